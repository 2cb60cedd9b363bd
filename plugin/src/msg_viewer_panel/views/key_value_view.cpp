/*
 * Stacks one KeyValuePanel per topic of the shared MsgRecord in a vertical layout and lets the
 * user reorder whole panels by dragging. A press on a panel records it and its layout index, and a
 * move past the drag distance starts a QDrag. The drag events then swap the panel for a same-sized
 * placeholder, float it under the cursor, show a two-pixel drop line at the computed gap and
 * finally reinsert it. The static KeyValueGrid::gridDrag and viewDrag flags keep this panel drag
 * and a drag inside a grid from acting at once. The panels list follows the layout order, and a
 * drop emits SignalConfigChanged.
 */
#include "msg_viewer_panel/views/key_value_view.h"

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/views/key_value_grid.h"

namespace tarnview {

namespace {
// The drag carries only this format, with empty data, and the drag handlers refuse anything else,
// so only drags started by DoDrag move panels.
const char* const kViewMime = "INFO";
const char* const kDragColor = "#FFCFB3";
}  // namespace

KeyValueView::KeyValueView(MsgRecord& record, QWidget* parent) : QWidget(parent), record(record) {}

void KeyValueView::InitKeyValueView()
{
    // Must run before UpdateKeyValueView and before any mouse or drag event, since those use
    // layout, dropLine and placeholder without a null check.
    layout = new QVBoxLayout();
    layout->setSpacing(8);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);
    // The drop line and the placeholder are children but not layout items. The drop line can
    // therefore be placed anywhere with setGeometry, and the placeholder joins the layout only
    // while a drag is over the view.
    dropLine = new QLabel(this);
    dropLine->setFixedHeight(2);
    dropLine->setStyleSheet("border: 1px solid #EF7748;");
    dropLine->hide();
    placeholder = new QWidget(this);
    placeholder->hide();
    gapPosition = 0;
    setAcceptDrops(true);
}

void KeyValueView::ClearPanels()
{
    if (panels.isEmpty()) {
        return;
    }
    for (KeyValuePanel* panel : panels) {
        layout->removeWidget(panel);
        delete panel;
    }
    panels.clear();
}

void KeyValueView::ArrangePanels(const QVector<QString>& topics)
{
    if (layout == nullptr) {
        return;
    }
    // Topics are taken in the given order and each panel is added once. Example: panels a, b, c
    // with topics c, x, a give c, a, then b, which was not named. x matches nothing, and an empty
    // topic list keeps the order as it was.
    QList<KeyValuePanel*> arranged;
    for (const QString& topic : topics) {
        for (KeyValuePanel* panel : panels) {
            if (QString::fromStdString(panel->GetTopic()) == topic && !arranged.contains(panel)) {
                arranged.append(panel);
            }
        }
    }
    for (KeyValuePanel* panel : panels) {
        if (!arranged.contains(panel)) {
            arranged.append(panel);
        }
    }
    // Removing and then reinserting at i moves each panel into its slot, so the layout ends in the
    // same order as the new list.
    for (int i = 0; i < arranged.size(); ++i) {
        layout->removeWidget(arranged[i]);
        layout->insertWidget(i, arranged[i]);
    }
    panels = arranged;
}

void KeyValueView::UpdateKeyValueView()
{
    // Panels are rebuilt from scratch, one per entry of topicsFields in that container's order, so
    // any order set by dragging is lost here.
    ClearPanels();
    for (const auto& entry : record.topicsFields) {
        auto* panel = new KeyValuePanel(entry.first, record, this);
        connect(panel, &KeyValuePanel::SignalConfigChanged, this, &KeyValueView::SignalConfigChanged);
        panels.append(panel);
        panel->InitKeyValuePanel();
        panel->UpdateKeyValuePanel(entry.first);
        panel->setAttribute(Qt::WA_StyledBackground);
        layout->addWidget(panel);
    }
    // New panels do not know the stored colour and alignment, so both are applied again once all
    // panels exist.
    for (KeyValuePanel* panel : panels) {
        panel->SetBackgroundColor(backgroundColor);
    }
    SetKeyValuePanelsAlignment(alignment);
}

int KeyValueView::GetHeight() const
{
    int height = 0;
    for (const KeyValuePanel* panel : panels) {
        // Adds up each panel's estimated height from KeyValuePanel::GetHeight; layout spacing and
        // margins are not included.
        height += panel != nullptr ? panel->GetHeight() : 0;
    }
    return height;
}

void KeyValueView::SetKeyValueViewBackgroundColor(const QString& color)
{
    // The stored colour is the one MoveFrame restores after a drag and the one UpdateKeyValueView
    // gives new panels. SetBackgroundColor alone recolours the panels without storing the colour.
    backgroundColor = color;
    SetBackgroundColor(color);
}

void KeyValueView::SetBackgroundColor(const QString& color)
{
    for (KeyValuePanel* panel : panels) {
        if (panel != nullptr) {
            panel->SetBackgroundColor(color);
        }
    }
}

void KeyValueView::SetKeyValueViewAlignment(const Qt::Alignment& value)
{
    alignment = value;
    SetKeyValuePanelsAlignment(value);
}

void KeyValueView::SetKeyValuePanelsAlignment(const Qt::Alignment& value)
{
    for (KeyValuePanel* panel : panels) {
        if (panel != nullptr) {
            panel->SetAlignment(value);
        }
    }
}

void KeyValueView::StartTimer(bool start)
{
    for (KeyValuePanel* panel : panels) {
        if (panel != nullptr) {
            panel->StartTimer(start);
        }
    }
}

void KeyValueView::AdjustLayout(int columns)
{
    for (KeyValuePanel* panel : panels) {
        if (panel != nullptr) {
            panel->AdjustLayout(columns);
        }
    }
}

void KeyValueView::mousePressEvent(QMouseEvent* event)
{
    // A drag inside a grid takes priority. Otherwise the panel under the press becomes the drag
    // candidate, and its layout index becomes the source slot.
    if (KeyValueGrid::gridDrag) {
        return;
    }
    draggedPanel = nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        auto* panel = qobject_cast<KeyValuePanel*>(layout->itemAt(i)->widget());
        if (panel != nullptr && panel->geometry().contains(event->pos())) {
            KeyValueGrid::viewDrag = true;
            draggedPanel = panel;
            sourceIndex = i;
            pressed = true;
            pressPosition = event->pos();
        }
    }
}

void KeyValueView::mouseMoveEvent(QMouseEvent* event)
{
    if (KeyValueGrid::gridDrag) {
        return;
    }
    if (draggedPanel == nullptr) {
        event->ignore();
        return;
    }
    const QPoint delta = event->pos() - pressPosition;
    // Compares the Manhattan distance from the press point with the platform drag threshold.
    // pressed is cleared after DoDrag, so one press starts at most one drag.
    if (pressed && (event->buttons() & Qt::LeftButton) &&
        std::abs(delta.x()) + std::abs(delta.y()) >= QApplication::startDragDistance()) {
        dropLine->show();
        // QDrag::exec blocks in its own event loop, so the drag and drop handlers below all run
        // before this returns and the drop line is hidden again.
        DoDrag();
        dropLine->hide();
        pressed = false;
    }
}

void KeyValueView::DoDrag()
{
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData();
    mime->setData(kViewMime, QByteArray());
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}

void KeyValueView::mouseReleaseEvent(QMouseEvent* /*event*/)
{
    if (KeyValueGrid::gridDrag) {
        return;
    }
    if (KeyValueGrid::viewDrag) {
        KeyValueGrid::viewDrag = false;
        draggedPanel = nullptr;
    }
}

void KeyValueView::dragEnterEvent(QDragEnterEvent* event)
{
    // On entry the panel leaves the layout and a placeholder of its size holds its slot, so layout
    // indices still count the source slot while the panel floats.
    if (!KeyValueGrid::gridDrag && KeyValueGrid::viewDrag && draggedPanel != nullptr) {
        if (event->mimeData()->hasFormat(kViewMime)) {
            event->accept();
            placeholder->setFixedSize(draggedPanel->width(), draggedPanel->height());
            layout->insertWidget(sourceIndex, placeholder);
            placeholder->show();
            layout->removeWidget(draggedPanel);
        } else {
            event->ignore();
        }
    }
    QWidget::dragEnterEvent(event);
}

void KeyValueView::dragMoveEvent(QDragMoveEvent* event)
{
    if (KeyValueGrid::gridDrag || !KeyValueGrid::viewDrag || draggedPanel == nullptr) {
        return;
    }
    if (!event->mimeData()->hasFormat(kViewMime)) {
        event->ignore();
        QWidget::dragMoveEvent(event);
        return;
    }
    event->accept();
    outsidePanels = true;
    const QPoint cursor = event->pos();
    // The placeholder is not a KeyValuePanel and is skipped. Example with spacing 8, top margin 0
    // and panels of height 100 and 120 above index 2: gapPosition is 1 * 8 + 0 + 220 = 228, and a
    // cursor more than half the panel's height below that picks index 3 instead of 2.
    for (int i = 0; i < layout->count(); ++i) {
        auto* panel = qobject_cast<KeyValuePanel*>(layout->itemAt(i)->widget());
        if (panel == nullptr || !panel->geometry().contains(cursor)) {
            continue;
        }
        targetIndex = i;
        CalculateFrameHeight(i);
        if (cursor.y() - gapPosition > panel->height() / 2) {
            targetIndex = i + 1;
        }
        outsidePanels = false;
    }
    // Outside every panel, the drop line goes back to the source slot, which is also where a drop
    // would put the panel.
    CalculateFrameHeight(outsidePanels ? sourceIndex : targetIndex);
    dropLine->setGeometry(0, gapPosition, width(), 2);
    draggedPanel->SetBackgroundColor(kDragColor);
    draggedPanel->raise();
    // The floating panel is tinted, raised above its siblings and drawn 50 pixels left of and 20
    // pixels above the cursor.
    draggedPanel->move(cursor.x() - 50, cursor.y() - 20);
    QWidget::dragMoveEvent(event);
}

void KeyValueView::dropEvent(QDropEvent* event)
{
    if (KeyValueGrid::gridDrag || !KeyValueGrid::viewDrag || draggedPanel == nullptr) {
        return;
    }
    if (!event->mimeData()->hasFormat(kViewMime)) {
        event->ignore();
        QWidget::dropEvent(event);
        return;
    }
    // Only a drop over a panel changes the panels list. Otherwise the panel returns to its source
    // slot, where the list already has it. SignalConfigChanged is emitted in both cases.
    if (outsidePanels) {
        MoveFrame(sourceIndex);
    } else {
        MoveFrame(targetIndex);
        UpdatePanelVector();
    }
    KeyValueGrid::viewDrag = false;
    draggedPanel = nullptr;
    event->acceptProposedAction();
    emit SignalConfigChanged();
}

void KeyValueView::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (KeyValueGrid::viewDrag && draggedPanel != nullptr && !KeyValueGrid::gridDrag) {
        // Leaving the view puts the panel back in its source slot and takes out the placeholder.
        // The drag state itself ends only when the global cursor position lies outside this
        // widget's rectangle.
        MoveFrame(sourceIndex);
    }
    if (draggedPanel != nullptr && !QRect(mapToGlobal(QPoint(0, 0)), size()).contains(QCursor::pos())) {
        KeyValueGrid::viewDrag = false;
        draggedPanel = nullptr;
    }
    QWidget::dragLeaveEvent(event);
}

void KeyValueView::MoveFrame(int index)
{
    if (draggedPanel == nullptr) {
        return;
    }
    // Restores the stored colour over the drag tint, then clamps the index to 0 through count.
    draggedPanel->SetBackgroundColor(backgroundColor);
    // The index counts the placeholder, which leaves after the panel is in.
    layout->insertWidget(std::min(std::max(index, 0), layout->count()), draggedPanel);
    layout->removeWidget(placeholder);
    placeholder->hide();
    placeholder->setFixedSize(0, 0);
}

void KeyValueView::CalculateFrameHeight(int index)
{
    int height = 0;
    for (int i = 0; i < index && i < layout->count(); ++i) {
        if (QWidget* widget = layout->itemAt(i)->widget()) {
            height += widget->height();
        }
    }
    // Adds up the heights of the first index layout items. With spacing 8 and top margin 0, index
    // 0 gives -8.
    gapPosition = (index - 1) * layout->spacing() + layout->contentsMargins().top() + height;
}

void KeyValueView::UpdatePanelVector()
{
    // The layout index counts the placeholder at the source slot, so a move downward lands one
    // position earlier in the list. Example: A, B, C, D with A dragged from source 0 to below C
    // gives target 3. Removing A leaves B, C, D, and inserting at 2 gives B, C, A, D, which
    // matches the layout.
    const int position = sourceIndex < targetIndex ? targetIndex - 1 : targetIndex;
    panels.removeAll(draggedPanel);
    panels.insert(std::min(std::max(position, 0), static_cast<int>(panels.size())), draggedPanel);
}

}  // namespace tarnview
