/*
 * Overlays an EditLabel on each section of a table header, one per field of the topic, and keeps
 * labels, field mapping and the record's field nicknames in step. UpdateHeader rebuilds the labels
 * and resets columnMap to identity, so the label at view position p shows field columnMap[p].
 * paintSection places each label over its section and sets its text from the record, while
 * CountMaxIndex hides labels a paint pass no longer reaches. OnColorTitlesChanged supplies titles
 * and types and sets menus once; the move helpers shift columnMap and labels together and re-apply
 * deleted fields' visibility.
 */
#include "msg_viewer_panel/views/table_header_view.h"

#include <algorithm>

#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "common/logger.h"
#include "common/set_qss.h"
#include "msg_viewer_panel/data/column_kinds.h"
#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/msg_viewer_log.h"
#include "msg_viewer_panel/views/edit_label.h"

namespace tarnview {

namespace {
// Used for both the display label and the editor of each header label.
const int kLabelFontPixels = 14;

bool Contains(const std::vector<std::string>& names, const QString& name)
{
    return std::find(names.begin(), names.end(), name.toStdString()) != names.end();
}
}  // namespace

TableHeaderView::TableHeaderView(MsgRecord& record, Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent), record(record)
{
}

QSize TableHeaderView::sizeHint() const
{
    return QSize(40, 27);
}

void TableHeaderView::UpdateHeader(const std::string& topic)
{
    topicName = topic;
    // deleteLater defers destruction to the event loop, so a label whose signal led here is not
    // destroyed while its code still runs.
    for (EditLabel* label : labels) {
        label->deleteLater();
    }
    labels.clear();
    // columnMap becomes identity: position j shows field j.
    columnMap.clear();
    // A topic with no entry leaves no labels, and paintSection then returns at once.
    auto fields = record.topicsFields.find(topic);
    if (fields != record.topicsFields.end()) {
        for (std::size_t j = 0; j < fields->second.size(); ++j) {
            auto* label = new EditLabel(this);
            labels.push_back(label);
            columnMap.append(static_cast<int32_t>(j));
            label->InitEditLabel(true);
            label->SetEditIndex(static_cast<int>(j));
            label->SetStyleSheet(backgroundColor);
            InitFont(label);
            InitConnection(label);
            label->hide();
        }
    }
    SetBackgroundColor(backgroundColor);
    // UniqueConnection keeps a repeated call from connecting a label twice.
    InitEditHeaderConnection();
}

void TableHeaderView::InitFont(EditLabel* label)
{
    QFont font = label->font();
    font.setPixelSize(kLabelFontPixels);
    if (label->GetDisplayLabel() != nullptr) {
        label->GetDisplayLabel()->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->GetDisplayLabel()->setFont(font);
    }
    QLineEdit* editor = label->GetEditor();
    if (editor == nullptr) {
        return;
    }
    editor->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    editor->setFont(font);
    if (!SetStyleSheet(editor, labelStyleSheetPath)) {
        LogMsgViewer(Tarn::Error, "Failed to open the file.");
    }
}

void TableHeaderView::InitConnection(EditLabel* label)
{
    connect(label, &EditLabel::CompleteEdit, this, &TableHeaderView::UpdateNickName, Qt::UniqueConnection);
    // This connection is per header but made for each label; UniqueConnection leaves one.
    connect(this, &TableHeaderView::RecordIndex, this, &TableHeaderView::CountMaxIndex, Qt::UniqueConnection);
}

void TableHeaderView::InitEditHeaderConnection()
{
    for (EditLabel* label : labels) {
        connect(label, &EditLabel::DeleteColumn, this, &TableHeaderView::DeleteEditHeader, Qt::UniqueConnection);
        connect(label, &EditLabel::SortColumn, this, &TableHeaderView::OnColumnDataSorted, Qt::UniqueConnection);
        connect(label, &EditLabel::ConvertConstants, this, &TableHeaderView::ConvertConstants, Qt::UniqueConnection);
        connect(label, &EditLabel::ShowBlankLineData, this, &TableHeaderView::OnBlankDataIsVisibleSeted,
                Qt::UniqueConnection);
        connect(label, &EditLabel::SignalConfigChanged, this, &TableHeaderView::SignalConfigChanged,
                Qt::UniqueConnection);
    }
}

void TableHeaderView::SetBackgroundColor(const QString& color)
{
    backgroundColor = color;
    for (EditLabel* label : labels) {
        label->SetStyleSheet(color);
    }
}

void TableHeaderView::SetAlignment(const Qt::Alignment& alignment)
{
    for (EditLabel* label : labels) {
        label->SetAlignment(alignment);
    }
}

QString TableHeaderView::GetHeaderName(unsigned int index) const
{
    if (index >= labels.size() || labels[index]->GetDisplayLabel() == nullptr) {
        return QString();
    }
    return labels[index]->GetDisplayLabel()->text();
}

QString TableHeaderView::FieldOfTitle(const QString& title) const
{
    // A title matches a field either as is or with the first colour channel suffix appended; with
    // neither, the result is empty and callers skip the title.
    const auto& displayTitles = record.subscriber.dataHandler.msgData.GetDisplayTitle();
    if (Contains(displayTitles, title)) {
        return title;
    }
    if (Contains(displayTitles, title + kColorChannels[0])) {
        return title + kColorChannels[0];
    }
    return QString();
}

void TableHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // Each paint reports its section so CountMaxIndex can tell when a new paint pass has started
    // lower.
    emit RecordIndex(logicalIndex);
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    // Maps the painted section to its field; sections past columnMap map to themselves.
    const int f = logicalIndex < columnMap.size() ? columnMap[logicalIndex] : logicalIndex;
    if (f < 0 || f >= static_cast<int>(labels.size()) || logicalIndex < 0 ||
        logicalIndex >= static_cast<int>(labels.size())) {
        return;
    }
    // Picked by section, not by field: the move helpers keep labels in the same order as
    // columnMap.
    EditLabel* label = labels[static_cast<std::size_t>(logicalIndex)];
    label->setGeometry(rect);
    label->show();
    // Until OnColorTitlesChanged supplies titles, labels are placed but keep their text.
    if (titles.isEmpty() || f >= titles.size()) {
        return;
    }
    const auto& displayTitles = record.subscriber.dataHandler.msgData.GetDisplayTitle();
    if (f >= static_cast<int>(displayTitles.size())) {
        return;
    }
    const QString title = titles[f];
    label->SetOriginalKey(title);
    const QString field = FieldOfTitle(title);
    if (field.isEmpty()) {
        return;
    }
    // Read from the record on every paint, so a rename shows at the next repaint.
    nickName = record.GetFieldsNickName(topicName, field.toStdString());
    label->SetDisplayText(nickName, true, false);
}

void TableHeaderView::CountMaxIndex(int32_t index)
{
    // A lower index means a new pass: with five labels and a previous pass that reached 2, labels
    // 3 and 4 are hidden when painting restarts at 0.
    if (lastPaintedIndex > index) {
        for (std::size_t i = static_cast<std::size_t>(lastPaintedIndex) + 1; i < labels.size(); ++i) {
            labels[i]->hide();
        }
    }
    lastPaintedIndex = index;
}

void TableHeaderView::OnColorTitlesChanged(const QVector<QString>& newTitles, const QMap<QString, QString>& types)
{
    titles = newTitles;
    titleTypes = types;
    // Setup runs at most once: setUpCount becomes 1 only after a full run, and a call with no
    // display titles returns before that, so a later call retries.
    if (titles.isEmpty() || types.size() != titles.size() || setUpCount != 0) {
        return;
    }
    InitMenuType();
    const auto& displayTitles = record.subscriber.dataHandler.msgData.GetDisplayTitle();
    if (displayTitles.empty()) {
        return;
    }
    for (const QString& title : titles) {
        // For a title that is not itself a field but whose first-channel variant is, that channel
        // field's nickname is set to the bare title, so the header shows the title.
        if (Contains(displayTitles, title)) {
            continue;
        }
        if (Contains(displayTitles, title + kColorChannels[0])) {
            record.UpdateFieldsNickName(topicName, (title + kColorChannels[0]).toStdString(), title.toStdString());
        }
    }
    ++setUpCount;
}

void TableHeaderView::InitMenuType() const
{
    const QString topic = QString::fromStdString(topicName);
    for (int i = 0; i < titles.size() && i < static_cast<int>(labels.size()); ++i) {
        EditLabel* label = labels[static_cast<std::size_t>(i)];
        if (label == nullptr) {
            break;
        }
        // Types are keyed by topic name and title joined with no separator.
        const QString type = titleTypes.value(topic + titles[i]);
        // Integer columns keep every menu action; float columns lose blank-line and convert; all
        // others also lose sort.
        if (IsIntegerType(type)) {
            label->SetIsInt(true);
            continue;
        }
        label->SetBlankActionDisabled(true);
        label->SetConvertActionDisabled(true);
        if (!IsFloatType(type)) {
            label->SetSortActionDisabled(true);
        }
    }
}

void TableHeaderView::OnColumnDataSorted(int32_t index, bool isAscending)
{
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Among integer columns only the sorted one keeps its blank-line action.
        if (labels[i]->GetIsInt()) {
            labels[i]->SetBlankActionDisabled(static_cast<int32_t>(i) != index);
        }
    }
    emit SortColumnData(index, isAscending);
}

void TableHeaderView::OnBlankDataIsVisibleSeted(int32_t index, bool isShow, bool isAscending)
{
    blankLinesColumn = isShow ? index : -1;
    for (EditLabel* label : labels) {
        label->SortActionDisabled(isShow);
    }
    emit SetBlankDataIsVisible(index, isShow, isAscending);
}

void TableHeaderView::UpdateNickName(int32_t index, const QString& newNickName)
{
    const auto& displayTitles = record.subscriber.dataHandler.msgData.GetDisplayTitle();
    // index is the label's view position; columnMap turns it into a field index.
    if (index < 0 || index >= static_cast<int32_t>(displayTitles.size()) || index >= titles.size() ||
        index >= columnMap.size()) {
        return;
    }
    const int32_t field = columnMap[index];
    if (field < 0 || field >= titles.size()) {
        return;
    }
    const QString name = FieldOfTitle(titles[field]);
    if (name.isEmpty()) {
        return;
    }
    record.UpdateFieldsNickName(topicName, name.toStdString(), newNickName.toStdString());
}

void TableHeaderView::DeleteEditHeader(int32_t index, int32_t /*vectorIndex*/)
{
    if (index >= 0 && index < static_cast<int32_t>(labels.size())) {
        labels[static_cast<std::size_t>(index)]->hide();
    }
    emit DeleteHeader(index);
    if (blankLinesColumn != -1) {
        for (EditLabel* label : labels) {
            label->SortActionDisabled(false);
        }
    }
    // The field, not the position, is recorded once, so UpdateDeletedViewColumns keeps it hidden
    // after moves.
    if (index >= 0 && index < columnMap.size() && !deletedColumns.contains(columnMap[index])) {
        deletedColumns.append(columnMap[index]);
    }
}

void TableHeaderView::MoveColumnDataToLast(int32_t from, int32_t to)
{
    // No bounds checks here; MoveColumnData validates both indexes first. E.g. from 1 to 3 turns
    // columnMap [0,1,2,3] into [0,2,3,1].
    const int32_t field = columnMap[from];
    EditLabel* label = labels[static_cast<std::size_t>(from)];
    for (int32_t i = from + 1; i <= to; ++i) {
        columnMap[i - 1] = columnMap[i];
        labels[static_cast<std::size_t>(i - 1)] = labels[static_cast<std::size_t>(i)];
        labels[static_cast<std::size_t>(i - 1)]->SetEditIndex(i - 1);
    }
    columnMap[to] = field;
    labels[static_cast<std::size_t>(to)] = label;
    label->SetEditIndex(to);
}

void TableHeaderView::MoveColumnDataStartLessThanEnd(int32_t from, int32_t to)
{
    // Lands just before the target: from 1 to 3 turns [0,1,2,3] into [0,2,1,3].
    const int32_t field = columnMap[from];
    EditLabel* label = labels[static_cast<std::size_t>(from)];
    for (int32_t i = from + 1; i < to; ++i) {
        columnMap[i - 1] = columnMap[i];
        labels[static_cast<std::size_t>(i - 1)] = labels[static_cast<std::size_t>(i)];
        labels[static_cast<std::size_t>(i - 1)]->SetEditIndex(i - 1);
    }
    columnMap[to - 1] = field;
    labels[static_cast<std::size_t>(to - 1)] = label;
    label->SetEditIndex(to - 1);
}

void TableHeaderView::MoveColumnDataBackward(int32_t from, int32_t to)
{
    // From 3 to 1 turns [0,1,2,3] into [0,3,1,2].
    const int32_t field = columnMap[from];
    EditLabel* label = labels[static_cast<std::size_t>(from)];
    for (int32_t i = from - 1; i >= to; --i) {
        columnMap[i + 1] = columnMap[i];
        labels[static_cast<std::size_t>(i + 1)] = labels[static_cast<std::size_t>(i)];
        labels[static_cast<std::size_t>(i + 1)]->SetEditIndex(i + 1);
    }
    columnMap[to] = field;
    labels[static_cast<std::size_t>(to)] = label;
    label->SetEditIndex(to);
}

void TableHeaderView::MoveColumnData(int32_t from, int32_t to, bool toLast)
{
    // The smaller of the two sizes, so neither vector is indexed past its end.
    const int32_t count = static_cast<int32_t>(std::min<std::size_t>(labels.size(), columnMap.size()));
    if (from < 0 || to < 0 || from >= count || to >= count || from == to) {
        return;
    }
    if (from < to) {
        if (toLast) {
            MoveColumnDataToLast(from, to);
        } else {
            MoveColumnDataStartLessThanEnd(from, to);
        }
    } else {
        // Also for a move to the end whose target lies left of the start: as the model does.
        MoveColumnDataBackward(from, to);
    }
    // Positions changed, so visibility is recomputed for each label to keep deleted fields hidden
    // wherever they moved.
    UpdateDeletedViewColumns();
}

void TableHeaderView::UpdateDeletedViewColumns()
{
    for (EditLabel* label : labels) {
        const int p = label->GetEditIndex();
        if (p < 0 || p >= columnMap.size()) {
            continue;
        }
        const bool visible = !deletedColumns.contains(columnMap[p]);
        emit SetColumnVisible(p, visible);
        label->setVisible(visible);
    }
}

}  // namespace tarnview
