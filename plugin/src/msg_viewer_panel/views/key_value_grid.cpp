/*
 * Lays out the fields of one topic as a grid of KeyValueItem widgets, columnCount per row,
 * refreshes their values on a timer, and lets the user rename keys and drag items to other cells.
 * Setup reads the selected fields and their types from the record into fieldList and typeMap and
 * folds every complete group of color channel fields into a single entry, so item i shows
 * fieldList[i]. Each tick UpdateData rebuilds keyValuePairs from the message data, merges the
 * color groups there too, and pushes keys, values and colors into the items. Dragging moves only
 * layout cells, never fieldList, and the static drag flags are shared by every grid.
 */
#include "msg_viewer_panel/views/key_value_grid.h"

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>

#include "msg_viewer_panel/data/column_kinds.h"
#include "msg_viewer_panel/data/msg_path.h"
#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/views/edit_label.h"
#include "msg_viewer_panel/views/key_value_item.h"
#include "msg_viewer_panel/views/table_model.h"
#include "msg_viewer_panel/views/view_constants.h"

namespace tarnview {

// Shared by all grids: while viewDrag is true every mouse and drag handler here steps aside;
// gridDrag is true from pressing on an item until its drag ends.
bool KeyValueGrid::gridDrag = false;
bool KeyValueGrid::viewDrag = false;

namespace {
// Drag payload format; the data is the dragged cell's layout index as decimal text.
const char* const kMime = "INFOGRID";
const char* const kHighlight = "#F9DCD0";
const char* const kTransparentItem = "QWidget#keyValueItem{background-color:transparent; border:none;}";
const char* const kDraggedItem =
    "QWidget#keyValueItem{background-color:#F9DCD0; border:1px solid rgba(239,119,72,1);}";
const QString kMissing = QString(kMissingValue);
}  // namespace

KeyValueGrid::KeyValueGrid(const std::string& topic, MsgRecord& record, QWidget* parent)
    : QWidget(parent), record(record), topicName(topic)
{
}

void KeyValueGrid::InitKeyValueGrid()
{
    // Items are created before the layout is installed on the widget.
    gridLayout = new QGridLayout();
    InsertKeyValueItem();
    gridLayout->setVerticalSpacing(verticalSpacing);
    gridLayout->setContentsMargins(margin, margin, margin, margin);
    setLayout(gridLayout);
    setAcceptDrops(true);
    draggedItem = nullptr;
    dropLine = new QLabel(this);
    dropLine->setStyleSheet("border: 1px solid #EF7748;");
    dropLine->setFixedWidth(2);
    dropLine->hide();
    // The first tick that finds data fills the items, so nothing shows until then.
    connect(&refreshTimer, &QTimer::timeout, this, &KeyValueGrid::UpdateData);
    refreshTimer.setInterval(kViewRefreshMs);
    refreshTimer.start();
}

void KeyValueGrid::InsertKeyValueItem()
{
    if (!ConvertColorItems()) {
        return;
    }
    // Ceiling division: 7 fields in 3 columns give 2 + 1 = 3 rows; stretching the row after the
    // last pushes the items to the top.
    rowCount = fieldList.size() / columnCount + (fieldList.size() % columnCount != 0 ? 1 : 0);
    gridLayout->setRowStretch(rowCount, 1);
    // The item count is fixed here, one per entry of fieldList after the color groups are folded.
    for (int i = 0; i < fieldList.size(); ++i) {
        auto* item = new KeyValueItem(topicName, record, this);
        connect(item, &KeyValueItem::SignalConfigChanged, this, &KeyValueGrid::SignalConfigChanged);
        items.append(item);
        gridLayout->addWidget(item, i / columnCount, i % columnCount);
        gridLayout->setColumnStretch(i % columnCount, 1);
    }
}

bool KeyValueGrid::ConvertColorItems()
{
    const std::map<std::string, std::string> types = record.GetFieldsTypes(topicName);
    auto selected = record.topicsFields.find(topicName);
    // A topic with no selected fields or no types builds nothing, and InsertKeyValueItem then
    // creates no items.
    if (selected == record.topicsFields.end() || selected->second.empty() || types.empty()) {
        return false;
    }
    fieldList.clear();
    typeMap.clear();
    colorMap.clear();
    const QString topic = QString::fromStdString(topicName);
    for (const std::string& field : selected->second) {
        fieldList.append(QString::fromStdString(FieldPathOf(topicName, field)));
    }
    // Keyed by topic and path, the same path rule as the values' keys.
    QVector<QString> candidates;
    for (const auto& type : types) {
        const QString path = QString::fromStdString(FieldPathOf(topicName, type.first));
        const QString typeText = QString::fromStdString(type.second);
        // typeMap is keyed by topic name plus path, so every lookup must use the same
        // concatenation.
        typeMap.insert(topic + path, typeText);
        if (IsColorMemberType(typeText)) {
            candidates.append(path);
        }
    }
    // ColorGroups decides the grouping; ConvertColorItemsDetail then drops the groups that are not
    // complete.
    colorMap = ComposeColorMap(candidates);
    ConvertColorItemsDetail();
    return true;
}

QMap<QString, QVector<QString>> KeyValueGrid::ComposeColorMap(const QVector<QString>& colorFields) const
{
    return ColorGroups(colorFields);
}

void KeyValueGrid::ConvertColorItemsDetail()
{
    const QString topic = QString::fromStdString(topicName);
    // Example: with members at fieldList indices 1, 3 and 4, the members are removed and the group
    // key is inserted at 1, the earliest member's place; removing them cannot shift index 1
    // because no member lies before it.
    for (auto group = colorMap.begin(); group != colorMap.end();) {
        int position = fieldList.size();
        bool complete = true;
        for (const QString& member : group.value()) {
            const int at = fieldList.indexOf(member);
            if (at < 0) {
                complete = false;
                break;
            }
            position = std::min(position, at);
        }
        if (!complete) {
            // Left as separate fields.
            group = colorMap.erase(group);
            continue;
        }
        for (const QString& member : group.value()) {
            fieldList.removeAll(member);
            typeMap.remove(topic + member);
        }
        fieldList.insert(position, group.key());
        // The group gets its own type so items and typeMap treat it as one color field.
        typeMap.insert(topic + group.key(), kColorColumnType);
        // The group is named by the key of its first channel: the group key becomes that key's
        // nickname, and UpdateData and UpdateNickName use the same key.
        record.UpdateFieldsNickName(topicName, (group.key() + kColorChannels[0]).toStdString(),
                                    group.key().toStdString());
        ++group;
    }
}

QMap<QString, QColor> KeyValueGrid::ParseDisplayDataMap(const QMap<QString, QString>& data)
{
    QMap<QString, QColor> colors;
    // Each group is merged only when every member appears in this tick's keyValuePairs; otherwise
    // its members stay as separate pairs and it gets no color.
    for (auto group = colorMap.cbegin(); group != colorMap.cend(); ++group) {
        QString channels[4];
        QVector<int> positions;
        bool missing = false;
        for (const QString& member : group.value()) {
            // A member with no channel slot leaves that channel string empty for ChannelColor.
            const int slot = ColorChannelSlot(member);
            if (slot >= 0) {
                channels[slot] = data.value(member);
            }
            int at = -1;
            for (int i = 0; i < keyValuePairs.size(); ++i) {
                if (keyValuePairs[i].first == member) {
                    at = i;
                    break;
                }
            }
            if (at < 0) {
                missing = true;
            }
            positions.append(at);
        }
        if (missing) {
            continue;
        }
        // Removing from the highest index down keeps the lower indices valid: positions 2, 5, 6
        // are removed as 6, 5, 2, and the group key is inserted at 2 with an empty value.
        std::sort(positions.begin(), positions.end());
        for (int k = positions.size() - 1; k >= 0; --k) {
            keyValuePairs.remove(positions[k]);
        }
        keyValuePairs.insert(positions.first(), qMakePair(group.key(), QString()));
        colors.insert(group.key(), ChannelColor(channels[0], channels[1], channels[2], channels[3]));
    }
    return colors;
}

void KeyValueGrid::UpdateData()
{
    try {
        // keyValuePairs and data are rebuilt from scratch on every tick; a topic missing or empty
        // in the data leaves the items as they were.
        const auto& all = record.subscriber.dataHandler.msgData.GeKeyValueData();
        auto topic = all.find(topicName);
        if (topic == all.end() || topic->second.empty()) {
            return;
        }
        keyValuePairs.clear();
        QMap<QString, QString> data;
        for (const auto& pair : topic->second) {
            const QString path = QString::fromStdString(pair.first);
            const QString value = QString::fromStdString(pair.second);
            keyValuePairs.append(qMakePair(path, value));
            data.insert(path, value);
        }
        // Also folds color members in keyValuePairs, so that list matches the grouped fieldList.
        const QMap<QString, QColor> colors = ParseDisplayDataMap(data);
        const QString topicText = QString::fromStdString(topicName);
        for (int i = 0; i < items.size(); ++i) {
            KeyValueItem* item = items[i];
            // Contents and the rename connection are created once, on the first tick that has
            // data, for every item.
            if (!itemsCreated) {
                item->CreateKeyValueItem();
                InitEditLabelConnection(item->GetKeyLabel());
            }
            if (i >= fieldList.size()) {
                continue;
            }
            // Each item shows its own field, found by path; a value the message lacks shows "-".
            const QString path = fieldList[i];
            const bool isColor = colorMap.contains(path);
            // Color groups are keyed by their first channel, the key their nickname is stored
            // under.
            const QString key = isColor ? path + kColorChannels[0] : path;
            item->SetOriginalKey(key);
            item->SetKeyText(record.GetFieldsNickName(topicName, key.toStdString()));
            if (isColor) {
                // A color item shows no text when its color was built and kMissing otherwise; the
                // color itself is applied after this loop.
                item->SetValueText(colors.contains(path) ? std::string() : kMissing.toStdString());
            } else {
                auto value = data.constFind(path);
                item->SetValueText(value != data.constEnd() ? value->toStdString() : kMissing.toStdString());
            }
            item->SetKeyIndex(i);
            const QString typeKey = topicText + path;
            // Paths without a known type get an empty entry, which is what IsIntegerType is then
            // given.
            if (!typeMap.contains(typeKey)) {
                typeMap.insert(typeKey, QString());
            }
            const QString type = typeMap.value(typeKey);
            item->SetIsNeedConvertConstants(IsIntegerType(type));
        }
        // Colors are placed by the group key's index in fieldList, which equals the item index.
        for (auto color = colors.cbegin(); color != colors.cend(); ++color) {
            const int at = fieldList.indexOf(color.key());
            if (at >= 0 && at < items.size()) {
                items[at]->SetValueColor(color.value());
            }
        }
        itemsCreated = true;
        // Emitted every tick with all items, even when nothing changed.
        emit SendUpdateKeyValue(items);
    } catch (...) {
        // Nothing leaves a timer slot; the items keep their texts.
    }
}

void KeyValueGrid::InitEditLabelConnection(const EditLabel* label) const
{
    if (label != nullptr) {
        connect(label, &EditLabel::CompleteEdit, this, &KeyValueGrid::UpdateNickName);
    }
}

void KeyValueGrid::UpdateNickName(int32_t index, const QString& nickName)
{
    // index is the item's key index, its position in fieldList; out-of-range values are ignored.
    if (index < 0 || index >= fieldList.size() || index >= items.size()) {
        return;
    }
    const QString path = fieldList[index];
    const QString key = colorMap.contains(path) ? path + kColorChannels[0] : path;
    record.UpdateFieldsNickName(topicName, key.toStdString(), nickName.toStdString());
    // Refreshes at once so the new nickname appears without waiting for the timer.
    UpdateData();
}

void KeyValueGrid::LayOutItems()
{
    // Places item i by its index, so any arrangement made by dragging or ArrangeItems is replaced.
    rowCount = fieldList.size() / columnCount + (fieldList.size() % columnCount != 0 ? 1 : 0);
    gridLayout->setRowStretch(rowCount, 1);
    for (int i = 0; i < items.size() && i < fieldList.size(); ++i) {
        gridLayout->addWidget(items[i], i / columnCount, i % columnCount);
        gridLayout->setColumnStretch(i % columnCount, 1);
    }
}

void KeyValueGrid::AdjustLayout(int columns)
{
    // At least one column: the item index is divided by it.
    if (columns < 1 || columns == columnCount) {
        return;
    }
    // columnCount is stored even before the layout exists, so a later InitKeyValueGrid lays out
    // with it.
    columnCount = columns;
    if (gridLayout == nullptr) {
        return;
    }
    // A fresh layout drops the stretches set for the old column count; an empty layout is reused
    // as it is.
    if (gridLayout->count() > 0) {
        for (KeyValueItem* item : items) {
            gridLayout->removeWidget(item);
        }
        delete gridLayout;
        gridLayout = new QGridLayout();
        gridLayout->setVerticalSpacing(verticalSpacing);
        gridLayout->setContentsMargins(margin, margin, margin, margin);
        setLayout(gridLayout);
    }
    LayOutItems();
}

void KeyValueGrid::ArrangeItems(const QVector<QString>& fields)
{
    if (gridLayout == nullptr) {
        return;
    }
    // Only indices valid in both lists take part; each requested field's item is placed first in
    // the given order, then the rest in index order, so with fieldList a, b, c and fields c, a the
    // cells hold c, a, b. fieldList is not changed, so each item keeps its key index.
    const int count = std::min(items.size(), fieldList.size());
    QVector<KeyValueItem*> arranged;
    for (const QString& field : fields) {
        const int at = fieldList.indexOf(field);
        if (at >= 0 && at < count && !arranged.contains(items[at])) {
            arranged.append(items[at]);
        }
    }
    for (int i = 0; i < count; ++i) {
        if (!arranged.contains(items[i])) {
            arranged.append(items[i]);
        }
    }
    for (KeyValueItem* item : arranged) {
        gridLayout->removeWidget(item);
    }
    for (int i = 0; i < arranged.size(); ++i) {
        gridLayout->addWidget(arranged[i], i / columnCount, i % columnCount);
    }
}

void KeyValueGrid::SetBackgroundColor(const QString& color)
{
    backgroundColor = color;
    for (KeyValueItem* item : items) {
        item->SetBackgroundColor(color);
    }
}

void KeyValueGrid::StartTimer(bool start)
{
    if (start) {
        // Restarting also resets the interval to kViewRefreshMs.
        refreshTimer.start(kViewRefreshMs);
    } else {
        refreshTimer.stop();
    }
}

// ---- dragging items ---------------------------------------------------------------------

KeyValueGrid::Cell KeyValueGrid::CellOf(QWidget* item) const
{
    Cell cell;
    if (gridLayout == nullptr || item == nullptr) {
        return cell;
    }
    // An item not in the layout leaves the cell as default-constructed.
    cell.index = gridLayout->indexOf(item);
    if (cell.index >= 0) {
        gridLayout->getItemPosition(cell.index, &cell.row, &cell.column, &cell.rowSpan, &cell.columnSpan);
    }
    return cell;
}

bool KeyValueGrid::ForeignDrag(const QDropEvent* event) const
{
    // A drag with no source widget is not treated as foreign.
    return event->source() != nullptr && event->source() != this;
}

void KeyValueGrid::RestoreDragged()
{
    // Needs a recorded cell; the item returns to the cell it held when pressed.
    if (draggedItem == nullptr || gridLayout == nullptr || draggedCell.row < 0) {
        return;
    }
    gridLayout->removeWidget(draggedItem);
    gridLayout->addWidget(draggedItem, draggedCell.row, draggedCell.column, draggedCell.rowSpan,
                          draggedCell.columnSpan);
}

void KeyValueGrid::mousePressEvent(QMouseEvent* event)
{
    if (!viewDrag) {
        draggedItem = nullptr;
        for (KeyValueItem* item : items) {
            // Only items still in the layout can be picked; the cell is recorded now because the
            // item leaves the layout while it is dragged.
            if (item->geometry().contains(event->pos()) && gridLayout->indexOf(item) >= 0) {
                draggedItem = item;
                gridDrag = true;
                pressPosition = event->pos();
                draggedCell = CellOf(item);
                pressed = true;
                break;
            }
        }
    }
    QWidget::mousePressEvent(event);
}

void KeyValueGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (viewDrag) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (draggedItem == nullptr) {
        event->ignore();
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint delta = event->pos() - pressPosition;
    // A drag starts only while the left button is held and the pointer has moved at least the
    // start distance by Manhattan length: with a distance of 10, a move of (4, 5) sums to 9 and
    // starts nothing.
    if (!pressed || !(event->buttons() & Qt::LeftButton) ||
        std::abs(delta.x()) + std::abs(delta.y()) < QApplication::startDragDistance()) {
        return;
    }
    const QRect geometry = draggedItem->geometry();
    // The drop line starts at the dragged item's left edge.
    dropLine->setGeometry(geometry.x(), geometry.y(), 2, geometry.height());
    dropLine->show();
    dropLine->raise();
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData();
    mime->setData(kMime, QByteArray::number(draggedCell.index));
    drag->setMimeData(mime);
    // exec runs the drag until it is dropped or cancelled; the drag and drop handlers below run
    // meanwhile.
    drag->exec(Qt::MoveAction);
    dropLine->hide();
    pressed = false;
    QWidget::mouseMoveEvent(event);
}

void KeyValueGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (!viewDrag && gridDrag) {
        gridDrag = false;
        draggedItem = nullptr;
    }
    QWidget::mouseReleaseEvent(event);
}

void KeyValueGrid::dragEnterEvent(QDragEnterEvent* event)
{
    // Only this grid's own item drags are accepted; an enter with no pressed item ends the grid
    // drag.
    if (!viewDrag && !ForeignDrag(event) && gridDrag) {
        if (draggedItem != nullptr) {
            if (event->mimeData()->hasFormat(kMime)) {
                event->accept();
            }
        } else {
            gridDrag = false;
        }
    }
    QWidget::dragEnterEvent(event);
}

void KeyValueGrid::dragMoveEvent(QDragMoveEvent* event)
{
    if (!viewDrag && !ForeignDrag(event) && gridDrag) {
        if (!event->mimeData()->hasFormat(kMime)) {
            event->ignore();
        } else if (draggedItem != nullptr) {
            SetDragMoveEvent(event);
        }
    }
    QWidget::dragMoveEvent(event);
}

void KeyValueGrid::SetDragMoveEvent(QDragMoveEvent* event)
{
    dropTarget = nullptr;
    // Taking the dragged item out of the layout keeps it from being its own target and lets it
    // float at the pointer.
    gridLayout->removeWidget(draggedItem);
    const QPoint cursor = event->pos();
    // When several items contain the pointer the last one in layout order wins; a pointer over no
    // item leaves dropTarget null, so a drop there restores the item.
    for (int i = 0; i < gridLayout->count(); ++i) {
        QWidget* widget = gridLayout->itemAt(i)->widget();
        auto* item = qobject_cast<KeyValueItem*>(widget);
        if (item == nullptr || !item->geometry().contains(cursor)) {
            continue;
        }
        dropTarget = item;
        pressed = true;
        pressPosition = cursor;
        targetCell = CellOf(item);
        const QRect target = item->geometry();
        // The half decides the side: for a target from x 100 to 199 the middle is 149, so x 150
        // drops after it and x 149 before it.
        if (cursor.x() > (target.left() + target.right()) / 2) {
            dropAfter = true;
            dropLine->setGeometry(target.right(), target.y(), 2, target.height());
        } else {
            dropAfter = false;
            dropLine->setGeometry(target.x(), target.y(), 2, target.height());
        }
    }
    draggedItem->raise();
    draggedItem->move(cursor);
    draggedItem->SetBackgroundColor(kHighlight);
    draggedItem->setStyleSheet(kDraggedItem);
    event->accept();
}

void KeyValueGrid::MoveItems()
{
    // Shifts the items between the two columns of the shared row one cell toward the source
    // column, then places the dragged item.
    const int r = targetCell.row;
    const int s = draggedCell.column;
    const int t = targetCell.column;
    const auto shift = [this, r](int from, int to) {
        QLayoutItem* cell = gridLayout->itemAtPosition(r, from);
        if (cell == nullptr || cell->widget() == nullptr) {
            return;
        }
        QWidget* widget = cell->widget();
        gridLayout->removeWidget(widget);
        gridLayout->addWidget(widget, r, to);
    };
    int destination = t;
    // Example, dragging from column 3 to 1: columns 2 and 1 shift to 3 and 2, and the item takes
    // column 1.
    if (s > t) {
        for (int c = s - 1; c >= t; --c) {
            shift(c, c + 1);
        }
    } else if (dropAfter) {
        // From column 1 to after column 3: columns 2 and 3 shift to 1 and 2, and the item takes
        // column 3.
        for (int c = s + 1; c <= t; ++c) {
            shift(c, c - 1);
        }
    } else {
        // From column 1 to before column 3: only column 2 shifts to 1, the item takes column 2 and
        // the target stays at 3.
        for (int c = s + 1; c <= t - 1; ++c) {
            shift(c, c - 1);
        }
        destination = t - 1;
    }
    gridLayout->addWidget(draggedItem, r, destination, draggedCell.rowSpan, draggedCell.columnSpan);
}

void KeyValueGrid::dropEvent(QDropEvent* event)
{
    if (!viewDrag && !ForeignDrag(event) && gridDrag && draggedItem != nullptr) {
        gridLayout->removeWidget(draggedItem);
        if (dropTarget == nullptr) {
            RestoreDragged();
        } else {
            // Across rows the two items swap cells; in the same row the items in between shift.
            if (targetCell.row != draggedCell.row) {
                gridLayout->removeWidget(dropTarget);
                gridLayout->addWidget(draggedItem, targetCell.row, targetCell.column, targetCell.rowSpan,
                                      targetCell.columnSpan);
                gridLayout->addWidget(dropTarget, draggedCell.row, draggedCell.column, draggedCell.rowSpan,
                                      draggedCell.columnSpan);
            } else {
                MoveItems();
            }
            // Emitted only when a target was found; a drop on no item just restores the item.
            emit SignalConfigChanged();
        }
        // Every drop of this grid's own drag clears the drag state and the dragged item's
        // highlight.
        gridDrag = false;
        draggedItem->setStyleSheet(kTransparentItem);
        draggedItem->SetBackgroundColor(backgroundColor);
        draggedItem = nullptr;
        dropTarget = nullptr;
    }
    QWidget::dropEvent(event);
}

void KeyValueGrid::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (!viewDrag && gridDrag) {
        // Leaving the grid puts the dragged item back and clears its highlight.
        if (draggedItem != nullptr) {
            draggedItem->setStyleSheet(kTransparentItem);
            draggedItem->SetBackgroundColor(backgroundColor);
            RestoreDragged();
            draggedItem = nullptr;
        }
        gridDrag = false;
    }
    QWidget::dragLeaveEvent(event);
}

}  // namespace tarnview
