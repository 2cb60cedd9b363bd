/*
 * Keeps one topic's message table as a Qt table model that is rebuilt on a timer, not at each
 * message. The subscriber's update signal only marks a reset. At each refresh UpdateDisplayData
 * reads the record's table through ConvertColorColumns into columns keyed by field index, and
 * collapses each complete RGBA group into one column of row numbers with a colour per row. By
 * status it then copies the columns as they are, sorts them, or sorts them with blank rows for
 * missing integers. columnOrder maps display positions to field indices; moves, sorting, constant
 * conversion and deletion go through it, and displayData and colorLists are keyed by display
 * position and cut to 100 rows.
 */
#include "msg_viewer_panel/views/table_model.h"

#include <algorithm>
#include <utility>

#include <QBrush>

#include "msg_viewer_panel/data/column_kinds.h"
#include "msg_viewer_panel/data/msg_path.h"
#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/views/tool_tips.h"
#include "msg_viewer_panel/views/view_constants.h"

namespace tarnview {

namespace {
// Most rows shown; sorting and blank-line filling use the full table, and the cut happens only
// when display columns are built.
const int kMaxRows = 100;
// The text of a missing cell; it also marks rows without a sort value and colour cells without a
// colour.
const QString kDash = QString(kMissingValue);

// A channel text times 255 in 32-bit float, cut toward zero; -1 when outside 0..255.
int Channel(const QString& text, int scale)
{
    bool ok = false;
    float value = text.toFloat(&ok);
    // Text that is not a number counts as 0, so an unreadable or absent channel gives 0 instead of
    // an invalid colour.
    if (!ok) {
        value = 0.0f;
    }
    const float scaled = value * static_cast<float>(scale);
    // Checked in float first: a cast of a value beyond int is undefined.
    if (!(scaled > -1.0f && scaled < 256.0f)) {
        return -1;
    }
    return static_cast<int>(scaled);
}

// The sort key of a cell: with a ".", the 32-bit float it reads as; otherwise the 32-bit
// integer, as a float; 0 for a text that reads as neither.
float SortKey(const QString& text)
{
    bool ok = false;
    // A number without a dot, such as "1e5", goes through toInt, fails and sorts as 0.
    if (text.contains('.')) {
        const float value = text.toFloat(&ok);
        return ok ? value : 0.0f;
    }
    const int value = text.toInt(&ok, 10);
    return ok ? static_cast<float>(value) : 0.0f;
}

int32_t IntegerOf(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // Used for blank-line gaps, so "3.5" or a missing cell counts as 0.
    return ok ? value : 0;
}
}  // namespace

// Channels are fractions 0..1; any channel out of range gives an invalid QColor, which every
// reader checks with isValid. Example: "1", "0.5", "0", "1" gives (255, 127, 0, 255).
QColor ChannelColor(const QString& red, const QString& green, const QString& blue, const QString& alpha)
{
    const int r = Channel(red, 255);
    const int g = Channel(green, 255);
    const int b = Channel(blue, 255);
    const int a = Channel(alpha, 255);
    if (r < 0 || g < 0 || b < 0 || a < 0) {
        return QColor();
    }
    return QColor(r, g, b, a);
}

QString ColorToolTip(const QColor& color)
{
    // Two significant digits per channel: 127/255 = 0.498 prints as "0.5" and 1.0 as "1", so the
    // example colour reads "1, 0.5, 0, 1".
    return QString("%1, %2, %3, %4")
        .arg(QString::number(color.redF(), 'g', 2))
        .arg(QString::number(color.greenF(), 'g', 2))
        .arg(QString::number(color.blueF(), 'g', 2))
        .arg(QString::number(color.alphaF(), 'g', 2));
}

QVector<QPair<int, QString>> TopicConstants(const MsgRecord& record, const std::string& topic)
{
    QVector<QPair<int, QString>> constants;
    const auto& all = record.subscriber.dataHandler.msgData.GetData();
    auto found = all.find(topic);
    // A topic with no constants gives an empty list.
    if (found == all.end()) {
        return constants;
    }
    for (const auto& constant : found->second) {
        bool ok = false;
        // A key that is not a base-10 integer is listed as value 0.
        int value = QString::fromStdString(constant.first).toInt(&ok, 10);
        constants.append(qMakePair(ok ? value : 0, QString::fromStdString(constant.second)));
    }
    // Stable, so constants with the same value keep the record's order.
    std::stable_sort(constants.begin(), constants.end(),
                     [](const QPair<int, QString>& a, const QPair<int, QString>& b) { return a.first < b.first; });
    return constants;
}

TableModel::TableModel(MsgRecord& record, const QString& topic, QObject* parent)
    : QAbstractTableModel(parent), record(record), topicName(topic), topic(topic.toStdString())
{
    InitConnection();
}

void TableModel::InitConnection()
{
    // The timer is only set up here; nothing refreshes until StartTimer(true).
    refreshTimer.setInterval(kViewRefreshMs);
    connect(&refreshTimer, &QTimer::timeout, this, &TableModel::UpdateDisplayData);
    // Messages only mark a reset; the actual read happens at the next timer tick.
    connect(&record.subscriber, &MsgSubscriber::UpdateDisplayModel, this, &TableModel::UpdateData);
    connect(&record.subscriber, &MsgSubscriber::SignalErrorCatched, this, &TableModel::OnErrorCatched);
}

void TableModel::StartTimer(bool start)
{
    if (start) {
        refreshTimer.start();
    } else {
        refreshTimer.stop();
    }
}

int TableModel::rowCount(const QModelIndex& /*parent*/) const
{
    // The height is taken from display column 0 only; an empty model has no rows.
    auto first = displayData.constFind(0);
    return first == displayData.constEnd() ? 0 : first->size();
}

int TableModel::columnCount(const QModelIndex& /*parent*/) const
{
    return displayData.size();
}

void TableModel::UpdateData()
{
    // Reset at the next refresh, together with the cells' update: one repaint of the views
    // per refresh, not another one at each message shown for the same rows.
    resetPending = true;
}

void TableModel::OnErrorCatched(const QString& topic, const QString& error)
{
    // An error for another topic sets the data valid again; for this topic it is valid only while
    // the error text is empty. While invalid, refreshes keep the rows on show.
    dataValid = topic != topicName ? true : error.isEmpty();
}

void TableModel::SetBackgroundColor(const QString& color)
{
    backgroundColor = color;
    // The brush roles read backgroundColor at each data() call; only cell (0,0) is announced, and
    // on an empty model that index is invalid.
    const QModelIndex first = index(0, 0);
    emit dataChanged(first, first);
}

void TableModel::SetAlignment(const Qt::Alignment& value)
{
    alignment = value;
    // Alignment is returned for every cell, so the whole layout is announced.
    emit layoutChanged();
}

void TableModel::SetStatusAndSortIndex(int statusValue, int sortIndexValue)
{
    status = statusValue;
    sortIndex = sortIndexValue;
    // A sort index outside the titles (a saved panel whose fields have changed) sorts nothing.
    if (!titles.isEmpty() && (sortIndex < 0 || sortIndex >= titles.size())) {
        status = 0;
    }
}

// ---- reading the table ----------------------------------------------------------------

TableModel::Columns TableModel::DataFromTable(const std::vector<std::vector<std::string>>& rows) const
{
    // Turns row-major strings into columns 0..width-1, where width is the longest row; short rows
    // and empty strings become kDash. Example: rows {"1","2"} and {"3"} give column 0 {"1","3"}
    // and column 1 {"2", kDash}.
    Columns columns;
    std::size_t width = 0;
    for (const auto& row : rows) {
        width = std::max(width, row.size());
    }
    const int height = static_cast<int>(rows.size());
    for (std::size_t j = 0; j < width; ++j) {
        QVector<QString>& column = columns[static_cast<int32_t>(j)];
        column.reserve(height);
        for (const auto& row : rows) {
            if (j < row.size() && !row[j].empty()) {
                column.append(QString::fromStdString(row[j]));
            } else {
                column.append(kDash);
            }
        }
    }
    return columns;
}

TableModel::Columns TableModel::ConvertColorColumns()
{
    const MsgData& data = record.subscriber.dataHandler.msgData;
    const auto& rows = data.GetTableData();
    const auto& dataTitles = data.GetDisplayTitle();
    auto types = record.topicsFieldsTypes.find(topic);
    // Empty Columns means "no new data": InitIndex and InsertDataToMap then leave the order and
    // the shown rows as they are.
    if (types == record.topicsFieldsTypes.end() || rows.empty() || dataTitles.empty() || types->second.empty()) {
        return Columns();
    }
    QMap<QString, QString> kept;
    QVector<QString> memberNames;
    for (const auto& type : types->second) {
        const std::string member = FieldPathOf(topic, type.first);
        // Only typed fields whose full path is among the display titles are kept.
        if (std::find(dataTitles.begin(), dataTitles.end(), member) != dataTitles.end()) {
            kept.insert(QString::fromStdString(type.first), QString::fromStdString(type.second));
            memberNames.append(QString::fromStdString(member));
        }
    }
    // Every display title must have a type; otherwise nothing is read this time and titles stay as
    // before.
    if (kept.size() != static_cast<int>(dataTitles.size())) {
        return Columns();
    }
    // Titles, types and colour lists are rebuilt on every successful read, so each refresh starts
    // from the uncollapsed fields.
    titles.clear();
    titleTypes.clear();
    fieldColorLists.clear();
    Columns columns = DataFromTable(rows);
    for (const auto& title : dataTitles) {
        titles.append(QString::fromStdString(title));
    }
    titleTypes = kept;
    SetColorTitles(memberNames, kept);
    // Fewer than four colour members cannot make one full RGBA group, so no collapsing is tried.
    if (colorTitles.size() >= 4) {
        ParseColorInfo(columns);
    }
    // Sent on every successful read, with the titles and types after collapsing.
    emit SignalColorTitlesChanged(titles, titleTypes);
    return columns;
}

void TableModel::SetColorTitles(const QVector<QString>& memberNames, const QMap<QString, QString>& memberTypes)
{
    // memberNames follow the full names' order, as memberTypes does.
    colorTitles.clear();
    int i = 0;
    // i counts every entry, colour or not, so names are paired by position, not by value.
    for (auto it = memberTypes.cbegin(); it != memberTypes.cend(); ++it, ++i) {
        if (IsColorMemberType(it.value()) && i < memberNames.size()) {
            colorTitles.append(memberNames[i]);
        }
    }
}

QMap<QString, QVector<QString>> TableModel::ComposeColorMap() const
{
    // ColorGroups gives each group's key, which becomes the collapsed column's title, with its
    // member titles.
    return ColorGroups(colorTitles);
}

void TableModel::ParseColorInfo(Columns& columns)
{
    const QMap<QString, QVector<QString>> groups = ComposeColorMap();
    if (groups.isEmpty()) {
        return;
    }
    // Work on (title, cells) in field order; each group collapses onto its first member.
    QVector<QPair<QString, QVector<QString>>> entries;
    for (int i = 0; i < titles.size(); ++i) {
        entries.append(qMakePair(titles[i], columns.value(i)));
    }
    const int height = columns.isEmpty() ? 0 : columns.constBegin()->size();
    QMap<QString, QVector<QColor>> groupColors;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        QVector<int> positions;
        QString channels[4];
        const QVector<QString>* channelCells[4] = {nullptr, nullptr, nullptr, nullptr};
        for (const QString& member : group.value()) {
            int position = -1;
            // Positions are searched by title for each group, after the removals of earlier
            // groups, so they always match the current entries.
            for (int i = 0; i < entries.size(); ++i) {
                if (entries[i].first == member) {
                    position = i;
                    break;
                }
            }
            if (position < 0) {
                continue;
            }
            positions.append(position);
            // Slot 0..3 is the channel; a member with a negative slot still counts toward the four
            // positions but gives no channel.
            const int slot = ColorChannelSlot(member);
            if (slot >= 0) {
                channelCells[slot] = &entries[position].second;
            }
        }
        // A group with any member missing is left as separate columns.
        if (positions.size() != 4) {
            continue;
        }
        QVector<QColor> colors;
        // Colours are built only when the red channel is present, and before entries change,
        // because channelCells point into entries. A missing channel cell reads as empty text,
        // which Channel counts as 0.
        if (channelCells[0] != nullptr) {
            colors.reserve(channelCells[0]->size());
            for (int row = 0; row < channelCells[0]->size(); ++row) {
                for (int c = 0; c < 4; ++c) {
                    channels[c] = channelCells[c] != nullptr && row < channelCells[c]->size() ? channelCells[c]->at(row)
                                                                                               : QString();
                }
                colors.append(ChannelColor(channels[0], channels[1], channels[2], channels[3]));
            }
        }
        QVector<QString> numbers;
        numbers.reserve(height);
        // The collapsed column holds each row's original number as text. It travels with its row
        // through sorting and blank-line filling, and the roles find the colour by that number,
        // not by the row shown.
        for (int row = 0; row < height; ++row) {
            numbers.append(QString::number(row));
        }
        // The group lands at its leftmost member; the others are removed from the back so the
        // lower positions stay valid. Example: members at {5,2,4,3} sort to {2,3,4,5}; entry 2
        // becomes the group and 5, 4, 3 are removed in that order.
        std::sort(positions.begin(), positions.end());
        entries[positions[0]] = qMakePair(group.key(), numbers);
        for (int k = positions.size() - 1; k >= 1; --k) {
            entries.remove(positions[k]);
        }
        for (const QString& member : group.value()) {
            titleTypes.remove(topicName + member);
        }
        titleTypes.insert(topicName + group.key(), kColorColumnType);
        groupColors.insert(group.key(), colors);
    }
    // Fields are renumbered 0..n-1 after collapsing, and fieldColorLists is keyed by these new
    // field indices.
    columns.clear();
    titles.clear();
    for (int i = 0; i < entries.size(); ++i) {
        titles.append(entries[i].first);
        columns.insert(i, entries[i].second);
        auto colors = groupColors.constFind(entries[i].first);
        if (colors != groupColors.constEnd()) {
            fieldColorLists.insert(i, colors.value());
        }
    }
}

void TableModel::InitIndex(const Columns& columns)
{
    // The order resets to identity only when the field count changes, so a user's order survives
    // refreshes of the same shape. Example: order {2,0,1,3,4} stays while there are 5 fields and
    // becomes {0..5} at 6.
    if (!columns.isEmpty() && columns.size() != columnOrder.size()) {
        columnOrder.clear();
        for (int i = 0; i < columns.size(); ++i) {
            columnOrder.append(i);
        }
    }
}

void TableModel::InsertDataToMap(const Columns& columns)
{
    if (!columns.isEmpty()) {
        UpdateDatasByIndex(columns);
    }
}

void TableModel::UpdateDatasByIndex(const Columns& columns)
{
    Columns shown;
    QMap<int32_t, QVector<QColor>> colors;
    // Each display position i shows field columnOrder[i]; a field with no column gives an empty
    // one, and colour lists move from field keys to display-position keys.
    for (int i = 0; i < columnOrder.size(); ++i) {
        QVector<QString> column = columns.value(columnOrder[i]);
        if (column.size() > kMaxRows) {
            column.resize(kMaxRows);
        }
        shown.insert(i, column);
        auto list = fieldColorLists.constFind(columnOrder[i]);
        if (list != fieldColorLists.constEnd()) {
            colors.insert(i, list.value());
        }
    }
    displayData = std::move(shown);
    colorLists = std::move(colors);
}

bool TableModel::SortIndexValid(const Columns& columns) const
{
    return sortIndex >= 0 && sortIndex < columns.size();
}

void TableModel::UpdateDisplayData()
{
    try {
        // The reset comes before reading, so views drop their cached shape before the new cells
        // are announced.
        if (resetPending) {
            resetPending = false;
            beginResetModel();
            endResetModel();
        }
        if (!dataValid) {
            return;
        }
        // Measured before rebuilding: cells are announced only when the shape did not change.
        const int rows = rowCount();
        const int width = columnCount();
        const Columns columns = ConvertColorColumns();
        InitIndex(columns);
        // A sort index outside the new fields turns sorting off until it is set again.
        if ((status >= 1 && status <= 4) && !columns.isEmpty() && !SortIndexValid(columns)) {
            status = 0;
        }
        switch (status) {
            case 0: InsertDataToMap(columns); break;
            case 1:
            case 2: ShowBlankLine(); break;
            case 3:
            case 4: SortColumnData(); break;
            default: break;
        }
        // The views repaint the cells now; a table of another shape they learn at the next message.
        if (rows > 0 && width > 0 && rows == rowCount() && width == columnCount()) {
            emit dataChanged(index(0, 0), index(rows - 1, width - 1));
        }
    } catch (...) {
        // Nothing leaves a timer slot; the rows on show stay.
    }
}

// ---- sorting and blank lines ------------------------------------------------------------

TableModel::Rows TableModel::SetTableStringByDisplayData(const Columns& columns) const
{
    Rows rows;
    // Height comes from column 0; rows come out in field order, so sortIndex indexes a row
    // directly.
    const int height = columns.value(0).size();
    rows.reserve(height);
    for (int r = 0; r < height; ++r) {
        QVector<QString> row;
        row.reserve(columns.size());
        for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
            const QString cell = r < it->size() ? it->at(r) : QString();
            // Empty or missing cells become kDash, as in DataFromTable.
            row.append(cell.isEmpty() ? kDash : cell);
        }
        rows.append(row);
    }
    return rows;
}

void TableModel::SortTableStringExtern(Rows& rows, bool ascending) const
{
    if (rows.size() < 2) {
        return;
    }
    // Keys are computed once per row and swapped along with the rows.
    QVector<float> keys;
    keys.reserve(rows.size());
    for (const auto& row : rows) {
        keys.append(sortIndex >= 0 && sortIndex < row.size() ? SortKey(row[sortIndex]) : 0.0f);
    }
    // An exchange sort over all rows, not only the shown 100. Example ascending keys {3,1,2}: i=0
    // swaps 3 with 1 giving {1,3,2}; i=1 swaps 3 with 2 giving {1,2,3}.
    for (int i = 0; i + 1 < rows.size(); ++i) {
        for (int j = i + 1; j < rows.size(); ++j) {
            if (ascending ? keys[i] > keys[j] : keys[i] < keys[j]) {
                std::swap(keys[i], keys[j]);
                std::swap(rows[i], rows[j]);
            }
        }
    }
}

TableModel::Rows TableModel::SortTableString(bool ascending)
{
    // Reads the table again, since this also runs outside the timer from SortByColumn and the
    // others.
    const Columns columns = ConvertColorColumns();
    if (columns.isEmpty() || !SortIndexValid(columns)) {
        return Rows();
    }
    InitIndex(columns);
    Rows rows = SetTableStringByDisplayData(columns);
    SortTableStringExtern(rows, ascending);
    return rows;
}

TableModel::Columns TableModel::DataFromTableString(const Rows& rows) const
{
    Columns columns;
    if (rows.isEmpty()) {
        return columns;
    }
    // Width comes from the first row, and shorter rows are padded with kDash; columns come out
    // keyed by field index, ready to be mapped through columnOrder.
    const int width = rows.first().size();
    for (int c = 0; c < width; ++c) {
        QVector<QString>& column = columns[c];
        column.reserve(rows.size());
        for (const auto& row : rows) {
            column.append(c < row.size() ? row[c] : kDash);
        }
    }
    return columns;
}

void TableModel::SortColumnData()
{
    // Status 3 sorts ascending and 4 descending; any other status here sorts descending.
    Rows rows = SortTableString(status == 3);
    if (rows.isEmpty()) {
        return;
    }
    // Rows without a value in the sort column go behind all others, in their order.
    std::stable_partition(rows.begin(), rows.end(),
                          [this](const QVector<QString>& row) { return row.value(sortIndex) != kDash; });
    UpdateDatasByIndex(DataFromTableString(rows));
}

void TableModel::ShowBlankLine()
{
    const bool ascending = status == 1;
    // Rows are sorted first, so neighbours differ by the gap to fill.
    Rows rows = SortTableString(ascending);
    if (rows.isEmpty()) {
        return;
    }
    const QVector<QString> blank(rows.first().size(), kDash);
    Rows shown;
    shown.reserve(kMaxRows);
    shown.append(rows.first());
    // Between neighbours with integer values a and b, gap-1 blank rows stand for the missing
    // values. Example ascending 3 then 6: gap 3, two blanks for 4 and 5; descending 6 then 3 gives
    // the same. Equal values add none, and non-integer cells count as 0.
    for (int k = 1; k < rows.size() && shown.size() < kMaxRows; ++k) {
        const int64_t a = IntegerOf(rows[k - 1].value(sortIndex));
        const int64_t b = IntegerOf(rows[k].value(sortIndex));
        // 64-bit: two 32-bit values may lie 2^32 apart. Rows beyond the 100 shown are never made.
        const int64_t gap = ascending ? b - a : a - b;
        for (int64_t n = 1; n < gap && shown.size() < kMaxRows; ++n) {
            shown.append(blank);
        }
        if (shown.size() < kMaxRows) {
            shown.append(rows[k]);
        }
    }
    UpdateDatasByIndex(DataFromTableString(shown));
}

void TableModel::SortByColumn(int column, bool ascending)
{
    if (!IsDisplayPosition(column)) {
        return;
    }
    // The display position becomes a field index, so the sort stays on its field when columns are
    // moved later; the status also keeps each refresh sorted.
    sortIndex = columnOrder[column];
    status = ascending ? 3 : 4;
    SortColumnData();
}

void TableModel::SetIsShowBlankData(bool showBlank, int column, bool ascending)
{
    if (!showBlank) {
        // Without blank lines this is a plain sort in the same direction.
        SortByColumn(column, ascending);
        return;
    }
    if (!IsDisplayPosition(column)) {
        return;
    }
    sortIndex = columnOrder[column];
    status = ascending ? 1 : 2;
    ShowBlankLine();
}

void TableModel::CancelColumnOperation(int column)
{
    if (!IsDisplayPosition(column)) {
        return;
    }
    // deletedTitles keeps the field's title; the column's data stays in the model.
    const int field = columnOrder[column];
    if (field >= 0 && field < titles.size()) {
        deletedTitles.append(titles[field]);
    }
    // Only when the deleted field is the sort field does sorting stop and the table get rebuilt
    // unsorted inside one reset.
    if (field == sortIndex) {
        status = 0;
        beginResetModel();
        const Columns columns = ConvertColorColumns();
        InitIndex(columns);
        InsertDataToMap(columns);
        endResetModel();
    }
}

// ---- column order -----------------------------------------------------------------------

void TableModel::MoveColumnDataToLast(int from, int to)
{
    // Shifts from+1..to left by one and puts the moved field at to. Example {a,b,c,d}, from 0 to 2
    // gives {b,c,a,d}.
    const int32_t moved = columnOrder[from];
    for (int i = from + 1; i <= to; ++i) {
        columnOrder[i - 1] = columnOrder[i];
    }
    columnOrder[to] = moved;
}

void TableModel::MoveColumnDataStartLessThanEnd(int from, int to)
{
    // Puts the moved field just before the target, at to-1. Example {a,b,c,d}, from 0 to 2 gives
    // {b,a,c,d}.
    const int32_t moved = columnOrder[from];
    for (int i = from + 1; i < to; ++i) {
        columnOrder[i - 1] = columnOrder[i];
    }
    columnOrder[to - 1] = moved;
}

void TableModel::MoveColumnDataBackward(int from, int to)
{
    // Shifts to..from-1 right by one and puts the moved field at to. Example {a,b,c,d}, from 3 to
    // 1 gives {a,d,b,c}.
    const int32_t moved = columnOrder[from];
    for (int i = from - 1; i >= to; --i) {
        columnOrder[i + 1] = columnOrder[i];
    }
    columnOrder[to] = moved;
}

void TableModel::MoveColumnData(int from, int to, bool toLast)
{
    // Both ends must be display positions; moving onto itself does nothing.
    if (!IsDisplayPosition(from) || !IsDisplayPosition(to) || from == to) {
        return;
    }
    if (from < to) {
        if (toLast) {
            MoveColumnDataToLast(from, to);
        } else {
            MoveColumnDataStartLessThanEnd(from, to);
        }
    } else {
        // Also for a move to the end whose target lies left of the start: the column lands at to.
        MoveColumnDataBackward(from, to);
    }
}

// ---- constants --------------------------------------------------------------------------

TableModel::Choice TableModel::GetConvertConstants(const std::string& topicOfField)
{
    return TopicConstants(record, topicOfField);
}

TableModel::Choice TableModel::GetConvertConstantSelected(int column)
{
    if (!IsDisplayPosition(column)) {
        return Choice();
    }
    const int32_t field = columnOrder[column];
    // Once asked for, a field has an empty choice, so its cells then go through ConvertConstants
    // and are shown as text, no longer as integers.
    if (!convertChoices.contains(field)) {
        convertChoices.insert(field, Choice());
    }
    return convertChoices.value(field);
}

void TableModel::ConvertConstants(int32_t column, const QVector<QPair<int32_t, QString>>& convertConstants)
{
    if (!IsDisplayPosition(column)) {
        return;
    }
    // Stored by field, so the conversion follows the field when columns move.
    convertChoices[columnOrder[column]] = convertConstants;
}

QString TableModel::ConvertConstants(int field, const QString& value) const
{
    auto choice = convertChoices.constFind(field);
    if (choice == convertChoices.constEnd()) {
        return value;
    }
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    if (!ok) {
        return value;
    }
    // The first pair with the cell's integer value wins. Example: choice {(1,"ON"),(0,"OFF")}
    // turns "1" into "ON"; "1.0" is not an integer and stays "1.0".
    for (const auto& pair : choice.value()) {
        if (pair.first == number) {
            return pair.second;
        }
    }
    return value;
}

// ---- item roles -------------------------------------------------------------------------

const QString* TableModel::Cell(const QModelIndex& index) const
{
    // Points into displayData; the pointer is only good until displayData is next replaced.
    if (!index.isValid() || index.column() < 0 || index.column() >= columnCount() || index.row() < 0) {
        return nullptr;
    }
    auto column = displayData.constFind(index.column());
    if (column == displayData.constEnd() || index.row() >= column->size()) {
        return nullptr;
    }
    return &column->at(index.row());
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    switch (role) {
        case Qt::DisplayRole: return ProcessDisplayRole(index);
        case Qt::ToolTipRole: return ProcessToolTipRole(index);
        case Qt::TextAlignmentRole: return QVariant(static_cast<unsigned int>(alignment | Qt::AlignVCenter));
        case Qt::BackgroundRole: return ProcessBackgroundColorRole(index);
        case Qt::ForegroundRole:
            // Only the two known backgrounds get a text colour; others use the view's default.
            if (backgroundColor == "white") {
                return QBrush(Qt::black);
            }
            if (backgroundColor == "#0F0F0F") {
                return QBrush(Qt::white);
            }
            return QVariant();
        default: return QVariant();
    }
}

QVariant TableModel::ProcessDisplayRole(const QModelIndex& index) const
{
    const QString* cell = Cell(index);
    if (cell == nullptr) {
        return QVariant();
    }
    if (colorLists.contains(index.column())) {
        // Colour cells show no text, only their background, unless they have no colour at all.
        return *cell == kDash ? QVariant(kDash) : QVariant();
    }
    // A position with no order entry is read as its own field.
    return ProcessDisplayRoleExtern(columnOrder.value(index.column(), index.column()), *cell);
}

QVariant TableModel::ProcessDisplayRoleExtern(int field, const QString& text) const
{
    if (convertChoices.contains(field)) {
        return ConvertConstants(field, text);
    }
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // Non-zero integers go out as numbers and "0" as 0; other texts that read as 0, such as "00",
    // stay text. Example: "007" shows 7, "000" shows "000".
    if (ok && value != 0) {
        return value;
    }
    if (text == "0") {
        return 0;
    }
    return text.left(kMaxShownText);
}

QVariant TableModel::ProcessToolTipRole(const QModelIndex& index) const
{
    const QString* cell = Cell(index);
    if (cell == nullptr) {
        return QVariant();
    }
    auto colors = colorLists.constFind(index.column());
    if (colors != colorLists.constEnd()) {
        if (*cell == kDash) {
            return QVariant();
        }
        bool ok = false;
        const int row = cell->toInt(&ok);
        // A colour cell's text is its original row number; an invalid colour falls through to the
        // text tooltip below.
        if (ok && row >= 0 && row < colors->size() && colors->at(row).isValid()) {
            return ColorToolTip(colors->at(row));
        }
    }
    const int field = columnOrder.value(index.column(), index.column());
    if (convertChoices.contains(field)) {
        return PlainToolTip(ToolTipFeedLine(ConvertConstants(field, *cell)));
    }
    return PlainToolTip(ToolTipFeedLine(cell->left(kMaxShownText)));
}

QVariant TableModel::ProcessBackgroundColorRole(const QModelIndex& index) const
{
    const QString* cell = Cell(index);
    if (cell == nullptr) {
        return QVariant();
    }
    auto colors = colorLists.constFind(index.column());
    if (colors != colorLists.constEnd()) {
        if (*cell == kDash) {
            return QColor(backgroundColor);
        }
        bool ok = false;
        const int row = cell->toInt(&ok);
        // A cell with a valid colour paints it; otherwise the cell gets the panel's background
        // rules below.
        if (ok && row >= 0 && row < colors->size() && colors->at(row).isValid()) {
            return colors->at(row);
        }
    }
    // Only the two known backgrounds are painted; others leave the view's default.
    if (backgroundColor == "white" || backgroundColor == "#0F0F0F") {
        return QColor(backgroundColor);
    }
    return QVariant();
}

}  // namespace tarnview
