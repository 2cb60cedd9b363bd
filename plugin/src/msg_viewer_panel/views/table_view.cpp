/*
 * Builds the table page of a table panel and turns the header's column requests into calls on the
 * model and the table. InitTableView must run first, because ReInitTable does nothing until the
 * layout it creates exists. Each UpdateTableView throws away the table and header and builds new
 * ones. It then lets the new header take every topic of the record and puts a fresh model on the
 * last of them, carrying over the stored background colour and alignment. Most handlers forward to
 * the model only when one exists, then emit SignalConfigChanged so the panel saves its state.
 */
#include "msg_viewer_panel/views/table_view.h"

#include <QCursor>
#include <QHeaderView>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include "msg_viewer_panel/common_helper.h"
#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/views/msg_transform_dialog.h"
#include "msg_viewer_panel/views/table_header_view.h"
#include "msg_viewer_panel/views/table_model.h"
#include "msg_viewer_panel/views/tool_tips.h"

namespace tarnview {

TableView::TableView(MsgRecord& record, QWidget* parent) : QWidget(parent), record(record) {}

TableView::~TableView()
{
    // The dialog is created without a parent, so nothing else deletes it.
    delete dialog;
}

void TableView::InitTableView()
{
    setAcceptDrops(true);
    InitTable();
    InitMsgTransFromDialog();
    layout = new QVBoxLayout();
    layout->addWidget(table);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);
}

void TableView::InitTable()
{
    table = new BuildInTableView(this);
    table->InitTableView();
    table->setSortingEnabled(true);
    table->resizeColumnsToContents();
    // Lets the table's entered signal, which drives ShowToolTip, fire while the cursor only hovers
    // over cells.
    table->setAttribute(Qt::WA_MouseTracking);
    table->setTextElideMode(Qt::ElideRight);
    connect(table, &QTableView::entered, this, &TableView::ShowToolTip);
    header = new TableHeaderView(record, Qt::Horizontal, this);
    connect(header, &TableHeaderView::DeleteHeader, this, &TableView::OnDeleteHeader);
    connect(header, &TableHeaderView::SetBlankDataIsVisible, this, &TableView::OnSetBlankDataIsVisible);
    connect(header, &TableHeaderView::SortColumnData, this, &TableView::SetSortIndexAndIsAcending);
    connect(header, &TableHeaderView::ConvertConstants, this, &TableView::OnConvertConstants);
    connect(header, &TableHeaderView::SetColumnVisible, this, &TableView::OnSetColumnVisible);
    connect(header, &TableHeaderView::SignalConfigChanged, this, &TableView::SignalConfigChanged);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setHorizontalHeader(header);
    // Set on the header just installed; every rebuild makes a new header, so this must follow
    // setHorizontalHeader each time.
    header->setSectionResizeMode(QHeaderView::Stretch);
    verticalBar = table->verticalScrollBar();
    horizontalBar = table->horizontalScrollBar();
    verticalBar->setObjectName("msg_view_scrollbar_ver");
    horizontalBar->setObjectName("msg_view_scrollbar_hor");
    // Each rebuild makes new scroll bars, which get the sheet here.
    SetScrollBarsStyle();
    connect(table, &BuildInTableView::SignalOperateEnd, this, &TableView::SignalOperateEnd);
    connect(table, &BuildInTableView::SignalConfigChanged, this, &TableView::SignalConfigChanged);
    InitFont();
}

void TableView::InitMsgTransFromDialog()
{
    dialog = new MsgTransformDialog(nullptr);
}

void TableView::InitFont()
{
    // The font copies the header's font at a fixed 12-pixel size and is applied to the table and
    // its hidden vertical header.
    QFont font = table->horizontalHeader()->font();
    font.setPixelSize(fontPixelSize);
    table->setFont(font);
    table->verticalHeader()->setFont(font);
}

void TableView::SetScrollBarsStyle()
{
    CommonHelper::SetStyleSheet(scrollBarStyleSheet, verticalBar);
    CommonHelper::SetStyleSheet(scrollBarStyleSheet, horizontalBar);
}

void TableView::ReInitTable()
{
    // Before InitTableView there is nothing to rebuild.
    if (layout == nullptr) {
        return;
    }
    layout->removeWidget(table);
    // Both pointers are cleared so that InitTable can build fresh ones. The model is not touched:
    // its parent is this widget, and UpdateTableView replaces it.
    delete header;
    header = nullptr;
    delete table;
    table = nullptr;
    InitTable();
    layout->addWidget(table);
}

void TableView::UpdateTableView()
{
    ReInitTable();
    QString topic;
    // Every topic goes to the header, and the model gets the name of the last entry visited.
    for (const auto& entry : record.topicsFields) {
        header->UpdateHeader(entry.first);
        topic = QString::fromStdString(entry.first);
    }
    // ReInitTable already deleted the table, so no view still shows the old model when it goes.
    delete model;
    model = new TableModel(record, topic, this);
    model->SetBackgroundColor(backgroundColor);
    model->StartTimer(true);
    SetAlignment(alignment);
    table->setModel(model);
    // The header is new on every call, so the connection must be made again.
    connect(model, &TableModel::SignalColorTitlesChanged, header, &TableHeaderView::OnColorTitlesChanged);
}

void TableView::SetBackgroundColor(const QString& color)
{
    backgroundColor = color;
    if (model != nullptr) {
        model->SetBackgroundColor(color);
    }
    if (header != nullptr) {
        header->SetBackgroundColor(color);
    }
    // Only this exact colour string selects the dark style; any other colour gets the light one.
    const bool black = color == "#0F0F0F";
    setStyleSheet(black ? "color: white; gridline-color:#333333;" : "color: black; gridline-color:#E6E6E6;");
    const char* status = black ? "blackBackground" : "whiteBackground";
    if (verticalBar != nullptr) {
        verticalBar->setProperty("status", status);
    }
    if (horizontalBar != nullptr) {
        horizontalBar->setProperty("status", status);
    }
    // Qt does not re-evaluate property selectors when a dynamic property changes, so the sheet is
    // applied again after "status" is set.
    SetScrollBarsStyle();
}

void TableView::SetAlignment(const Qt::Alignment& value)
{
    if (model != nullptr) {
        model->SetAlignment(value);
    }
    if (header != nullptr) {
        header->SetAlignment(value);
    }
}

void TableView::SetTableViewAlignment(const Qt::Alignment& value)
{
    // Stored so that the next UpdateTableView applies it to the new model and header; SetAlignment
    // alone does not store it.
    alignment = value;
    SetAlignment(value);
}

void TableView::StartTimer(bool start)
{
    if (model != nullptr) {
        model->StartTimer(start);
    }
}

void TableView::ShowToolTip(const QModelIndex& index)
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || model == nullptr) {
        return;
    }
    // The cell text can look like markup, so it is passed through PlainToolTip to show literally.
    QToolTip::showText(QCursor::pos(), PlainToolTip(model->data(index, Qt::DisplayRole).toString()));
}

void TableView::OnDeleteHeader(int32_t index)
{
    // Once any column stays visible, only the configuration changes. If every column is hidden, or
    // there is no model, the panel is told to show its no-data view as well.
    table->hideColumn(index);
    if (model != nullptr) {
        model->CancelColumnOperation(index);
        for (int c = 0; c < model->columnCount(); ++c) {
            if (!table->isColumnHidden(c)) {
                emit SignalConfigChanged();
                return;
            }
        }
    }
    emit SignalShowNoDataView();
    emit SignalConfigChanged();
}

void TableView::OnSetColumnVisible(int32_t column, bool isVisible)
{
    // Unlike the other handlers, this one emits no configuration change.
    table->setColumnHidden(column, !isVisible);
}

void TableView::OnSetBlankDataIsVisible(int32_t column, bool isVisible, bool isAscend)
{
    if (model != nullptr) {
        model->SetIsShowBlankData(isVisible, column, isAscend);
    }
    emit SignalConfigChanged();
}

void TableView::SetSortIndexAndIsAcending(int32_t index, bool isAscendingTemp)
{
    if (model != nullptr) {
        model->SortByColumn(index, isAscendingTemp);
    }
    emit SignalConfigChanged();
}

void TableView::OnConvertConstants(int32_t index, bool /*isConvert*/)
{
    if (dialog == nullptr || model == nullptr) {
        return;
    }
    dialog->SetIndex(index);
    dialog->ResetConvertConstants(model->GetConvertConstants(header->GetDisplayTopic()));
    dialog->SetSelectedConvertConstants(model->GetConvertConstantSelected(index));
    // The dialog outlives each model, so the old connection is dropped before a new one is made.
    // Without that, repeated opens would stack connections and the slot would run once per open.
    disconnect(dialog, &MsgTransformDialog::SignalConvertConstants, model,
               qOverload<int32_t, const QVector<QPair<int32_t, QString>>&>(&TableModel::ConvertConstants));
    connect(dialog, &MsgTransformDialog::SignalConvertConstants, model,
            qOverload<int32_t, const QVector<QPair<int32_t, QString>>&>(&TableModel::ConvertConstants));
    // The dialog is modal, and the configuration is reported as changed however it closes.
    dialog->exec();
    emit SignalConfigChanged();
}

}  // namespace tarnview
