/*
 * Shows a radar message as a read-only table in a floating panel. InitializeForDetect or
 * InitializeForTrack must run once first: Initialize builds the layout, the model with a fixed
 * number of rows, every item, and a delegate that marks out-of-range cells. Each ShowMsg writes
 * one row per list entry up to that row count and blanks the remaining rows. Until Initialize has
 * run, the model is null and ShowMsg does nothing.
 */
#include "radar_common/radar_info_widget.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTableView>

#include "radar_common/radar_item_delegate.h"

namespace tarnview {

namespace {

QString General(float value)
{
    // Six significant digits, e.g. 12.3456789 shows as "12.3457" and 1234567 as "1.23457e+06"; the
    // delegate parses this text back, so its range check sees the rounded value.
    return QString::number(static_cast<double>(value), 'g', 6);
}

QString Integer(int value)
{
    return QString::number(value, 10);
}

}  // namespace

RadarInfoWidget::RadarInfoWidget(QWidget* parent) : QWidget(parent) {}

void RadarInfoWidget::InitializeForDetect()
{
    // Twelve columns and 250 rows.
    Initialize(detectHeaders, maxDetectRows, new RadarDetectItemDelegate());
}

void RadarInfoWidget::InitializeForTrack()
{
    // Twenty columns and 100 rows.
    Initialize(trackHeaders, maxTrackRows, new RadarTrackItemDelegate());
}

void RadarInfoWidget::Initialize(const QStringList& headers, uint32_t rows, QStyledItemDelegate* delegate)
{
    layout = new QHBoxLayout(this);
    // Zero margins let the table fill the whole widget.
    layout->setContentsMargins(0, 0, 0, 0);
    model = new QStandardItemModel(this);
    model->setHorizontalHeaderLabels(headers);
    tableView = new QTableView(this);
    // Editing, focus and selection are all turned off, so the table only displays values.
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tableView->verticalHeader()->setMinimumWidth(32);
    tableView->setModel(model);
    tableView->setFocusPolicy(Qt::NoFocus);
    tableView->setSelectionMode(QAbstractItemView::NoSelection);
    // The delegate is made without a parent: the table keeps it for its whole life.
    delegate->setParent(tableView);
    tableView->setItemDelegate(delegate);
    layout->addWidget(tableView);
    // The header font at 12 pixels is applied to the cells and to the row-number header.
    QFont font = tableView->horizontalHeader()->font();
    font.setPixelSize(fontPixelSize);
    tableView->setFont(font);
    tableView->verticalHeader()->setFont(font);
    setLayout(layout);
    // Loads the table style sheet from the resource path; a load failure is logged under the
    // module named in the header.
    qss.SetStyle(tableView, qssPath);
    tableView->setShowGrid(false);
    model->setRowCount(static_cast<int>(rows));
    // Every cell gets a centred item now, so ShowMsg can call model->item(row, column) without
    // checking for null.
    for (int row = 0; row < static_cast<int>(rows); ++row) {
        for (int column = 0; column < headers.size(); ++column) {
            auto* item = new QStandardItem(QString());
            item->setTextAlignment(Qt::AlignCenter);
            model->setItem(row, column, item);
        }
    }
}

void RadarInfoWidget::ShowMsg(const boost::shared_ptr<const custom::RadarDetectArray>& msg)
{
    if (model == nullptr || !msg) {
        return;
    }
    // For example, 300 detections fill all 250 rows and the rest are dropped; 40 fill rows 0 to
    // 39.
    const int n = static_cast<int>(std::min<size_t>(maxDetectRows, msg->detectList.size()));
    for (int i = 0; i < n; ++i) {
        const custom::RadarDetect& d = msg->detectList[static_cast<size_t>(i)];
        // The order must match detectHeaders, since the delegate chooses each column's range by
        // its header text; the 12 in the loop below is that header count.
        const QString texts[] = {Integer(d.id),          General(d.x),
                                 General(d.y),           General(d.vx),
                                 General(d.vy),          General(d.rcs),
                                 General(d.snr),         Integer(d.existProbability),
                                 Integer(d.falseProbability), Integer(d.movProperty),
                                 Integer(d.invalidState), Integer(d.ambiguity)};
        for (int column = 0; column < 12; ++column) {
            model->item(i, column)->setText(texts[column]);
        }
    }
    // Clears rows left over from a longer previous message, e.g. rows 40 to 249 after 250 rows
    // were shown.
    for (int i = n; i < static_cast<int>(maxDetectRows); ++i) {
        for (int column = 0; column < detectHeaders.size(); ++column) {
            model->item(i, column)->setText(QString());
        }
    }
}

void RadarInfoWidget::ShowMsg(const boost::shared_ptr<const custom::RadarTrackArray>& msg)
{
    if (model == nullptr || !msg) {
        return;
    }
    const int n = static_cast<int>(std::min<size_t>(maxTrackRows, msg->trackList.size()));
    for (int i = 0; i < n; ++i) {
        const custom::RadarTrack& t = msg->trackList[static_cast<size_t>(i)];
        // The order must match trackHeaders, and the 20 below is its length.
        const QString texts[] = {Integer(t.id),       General(t.lifetime),  General(t.x),
                                 General(t.y),        General(t.vx),        General(t.vy),
                                 General(t.ax),       General(t.ay),        General(t.rcs),
                                 General(t.snr),      General(t.orientation), General(t.length),
                                 General(t.width),    General(t.height),    General(t.underpassProbability),
                                 General(t.overpassProbability), Integer(t.existProbability),
                                 Integer(t.movProperty), Integer(t.trackState), Integer(t.trackType)};
        for (int column = 0; column < 20; ++column) {
            model->item(i, column)->setText(texts[column]);
        }
    }
    // Blanks the track rows beyond this message's count.
    for (int i = n; i < static_cast<int>(maxTrackRows); ++i) {
        for (int column = 0; column < trackHeaders.size(); ++column) {
            model->item(i, column)->setText(QString());
        }
    }
}

}  // namespace tarnview
