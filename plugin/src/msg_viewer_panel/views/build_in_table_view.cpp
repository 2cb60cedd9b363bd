/*
 * Implements the table's own cell painter and a column drag that reorders columns. A left press on
 * a cell arms the drag and records the start column, header name and hot spot. Once the mouse
 * moves past the start distance, DoDrag runs a blocking QDrag. While it runs, dragMoveEvent tracks
 * targetColumn, dragLeaveEvent sets moveToEnd or moveToStart, and dropEvent moves the column. When
 * the drag returns, mouseMoveEvent applies a pending end or start move and disarms. MoveColumn
 * always updates the model and the header together so names stay with their data.
 */
#include "msg_viewer_panel/views/build_in_table_view.h"

#include <cstdlib>

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "msg_viewer_panel/views/table_header_view.h"
#include "msg_viewer_panel/views/table_model.h"

namespace tarnview {

namespace {

// Paints a cell straight from the model's roles: the background (or the selection colour),
// then the text, elided at the right, in the cell's alignment and the model's colour. The
// style (a style sheet's among the panel's ancestors) is asked once per table for the text
// margin, not per cell at every refresh; the width of a text is measured once per font, not
// each time a refresh paints the cell again (most cells keep their text from one to the next).
class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(QWidget* view) : QStyledItemDelegate(view)
    {
        // The margin is read once per view here, not for each painted cell; it is the focus
        // frame's horizontal margin plus one pixel.
        margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        // A selected cell gets the fixed orange fill and ignores the model's background colour.
        if (selected) {
            painter->fillRect(option.rect, kSelection);
        } else {
            const QVariant background = index.data(Qt::BackgroundRole);
            if (background.canConvert<QBrush>()) {
                painter->fillRect(option.rect, qvariant_cast<QBrush>(background));
            }
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        // An empty text paints only the background and skips the font and colour work below.
        if (text.isEmpty()) {
            return;
        }
        QColor color = option.palette.color(QPalette::Text);
        if (selected) {
            color = option.palette.color(QPalette::HighlightedText);
        } else {
            const QVariant foreground = index.data(Qt::ForegroundRole);
            if (foreground.canConvert<QBrush>()) {
                color = qvariant_cast<QBrush>(foreground).color();
            }
        }
        const QVariant alignment = index.data(Qt::TextAlignmentRole);
        // When the model gives no alignment, the text is drawn left-aligned and vertically
        // centred.
        const int flags = alignment.isValid() ? alignment.toInt() : static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
        // Insets the text by the margin on both sides; a 100-pixel cell with margin 5 leaves 90
        // pixels for text.
        const QRect area = option.rect.adjusted(margin, 0, -margin, 0);
        const QFontMetrics& metrics = option.fontMetrics;
        painter->setPen(color);
        painter->setFont(option.font);
        // Elides only when the cached width is larger than the area, so text that fits is drawn
        // without an elidedText call.
        painter->drawText(area, flags | Qt::TextSingleLine,
                          Width(metrics, option.font, text) <= area.width()
                              ? text
                              : metrics.elidedText(text, Qt::ElideRight, area.width()));
    }

private:
    // The advance of text in font, as metrics (of that font) gives it.
    int Width(const QFontMetrics& metrics, const QFont& font, const QString& text) const
    {
        // Clears the cache when the font changes or the cache already holds kMaxWidths entries;
        // the 8193rd distinct text clears the cache before it is stored.
        if (font != widthFont || widths.size() >= kMaxWidths) {
            widths.clear();
            widthFont = font;
        }
        auto known = widths.constFind(text);
        if (known != widths.constEnd()) {
            return known.value();
        }
        const int width = metrics.horizontalAdvance(text);
        widths.insert(text, width);
        return width;
    }

    // Enough for the texts of many tables' worth of cells; a topic whose values never repeat
    // starts the cache afresh now and then.
    static constexpr int kMaxWidths = 8192;
    // Same orange as the selection colour in the style sheet set by InitTableView.
    const QColor kSelection {0xEF, 0x77, 0x48};
    int margin = 4;
    // Mutable because paint and Width are const yet fill the cache.
    mutable QFont widthFont;
    mutable QHash<QString, int> widths;
};

}  // namespace

BuildInTableView::BuildInTableView(QWidget* parent) : QTableView(parent) {}

void BuildInTableView::InitTableView()
{
    setStyleSheet("QTableView::item{selection-background-color:#EF7748}");
    // The delegate is parented to the view, so it is deleted together with the view.
    setItemDelegate(new CellDelegate(this));
    InitDragStyle();
}

void BuildInTableView::InitDragStyle()
{
    dropIndicator = new QLabel(this);
    // The fixed width of 1 bounds each later setGeometry, so the indicatorWidth of 2 still gives a
    // 1-pixel line.
    dropIndicator->setFixedWidth(1);
    dropIndicator->setGeometry(QRect(indicatorX, indicatorY, indicatorWidth, indicatorHeight));
    dropIndicator->setStyleSheet("border: 1px solid #EF7748;");
    // Stays hidden until a drag passes the start distance in mouseMoveEvent.
    dropIndicator->hide();
}

void BuildInTableView::PlaceIndicator(int x)
{
    if (dropIndicator != nullptr) {
        // Draws a full-height line at x; dragMoveEvent passes -1 when no cell is under the strip's
        // left edge.
        dropIndicator->setGeometry(QRect(x, 0, 1, height()));
    }
}

void BuildInTableView::MoveColumn(int32_t from, int32_t to, bool toLast)
{
    // Moving a column onto itself changes nothing in the model or the header.
    if (from == to) {
        return;
    }
    // If either cast fails, only the other object is moved.
    if (auto* tableModel = qobject_cast<TableModel*>(model())) {
        tableModel->MoveColumnData(from, to, toLast);
    }
    if (auto* header = qobject_cast<TableHeaderView*>(horizontalHeader())) {
        header->MoveColumnData(from, to, toLast);
    }
}

void BuildInTableView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Drops are accepted from the first left press on; they are never switched off again here.
        setAcceptDrops(true);
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid()) {
            // Only a press on a valid cell arms a drag; a press on empty space records nothing.
            armed = true;
            pressPosition = event->pos();
            auto* header = qobject_cast<TableHeaderView*>(horizontalHeader());
            draggedHeaderName = header != nullptr ? header->GetHeaderName(static_cast<unsigned int>(index.column()))
                                                  : QString();
            // The x offset is measured from the column's left edge. The y offset adds the header
            // height plus one because the pixmap draws a header strip above the rows. A press at
            // (130, 40) in a column starting at 100 with a 24-pixel header gives (30, 65).
            hotSpot = QPoint(event->pos().x() - columnViewportPosition(index.column()),
                             event->pos().y() + horizontalHeader()->height() + 1);
            startColumn = index.column();
            selectColumn(index.column());
            PlaceIndicator(columnViewportPosition(index.column()));
        }
    }
    // Not QTableView's handler: a click neither selects a single cell nor moves the current index.
    QWidget::mousePressEvent(event);
}

void BuildInTableView::mouseReleaseEvent(QMouseEvent* /*event*/)
{
    if (dropIndicator != nullptr) {
        dropIndicator->hide();
    }
    // Emitted on every release, whether or not a drag took place.
    emit SignalOperateEnd();
}

void BuildInTableView::mouseMoveEvent(QMouseEvent* event)
{
    // Only a drag armed by a press on a cell, with the left button still down, can start.
    if (!armed || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint delta = event->pos() - pressPosition;
    // Uses the Manhattan distance. With a start distance of 10, a move of (6, 3) sums to 9 and
    // does nothing yet.
    if (std::abs(delta.x()) + std::abs(delta.y()) < QApplication::startDragDistance()) {
        return;
    }
    if (dropIndicator != nullptr) {
        dropIndicator->show();
        dropIndicator->raise();
    }
    // DoDrag blocks until the drop or the cancel, so the flags set by dragLeaveEvent during the
    // drag are read only after it returns.
    DoDrag();
    if (moveToEnd) {
        // A drop beyond the right edge sends the column to the last target seen, with toLast set.
        MoveColumn(startColumn, targetColumn, true);
        moveToEnd = false;
    } else if (moveToStart) {
        MoveColumn(startColumn, 0, false);
        moveToStart = false;
    }
    if (dropIndicator != nullptr) {
        dropIndicator->hide();
    }
    // Disarmed, so further moves do nothing until the next press on a cell.
    armed = false;
}

void BuildInTableView::DoDrag()
{
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData();
    // The header name is carried as text, and the enter, move and drop handlers accept only drags
    // that carry text.
    mime->setText(draggedHeaderName);
    drag->setMimeData(mime);
    // One pixel larger than the column and the view in each direction, filled white before the
    // strip is painted over it.
    QPixmap pixmap(columnWidth(startColumn) + 1, height() + 1);
    pixmap.fill(QColor(stripBackgroundGrey, stripBackgroundGrey, stripBackgroundGrey));
    SetDragPixmap(pixmap);
    drag->setPixmap(pixmap);
    drag->setHotSpot(hotSpot);
    drag->exec(Qt::MoveAction);
}

void BuildInTableView::SetDragPixmap(QPixmap& pixmap)
{
    const int w = columnWidth(startColumn);
    const int h = height();
    QPainter painter(&pixmap);
    const QColor strip(stripRed, stripGreen, stripBlue);
    QColor fill = strip;
    fill.setAlpha(stripFillAlpha);
    painter.setPen(strip);
    painter.setBrush(QBrush(fill, Qt::SolidPattern));
    // The rectangle ends at w-1 and h-1, so the pen outline stays inside the pixmap.
    painter.drawRect(QRect(QPoint(0, 0), QPoint(w - 1, h - 1)));
    QFont font("Ubuntu");
    font.setPixelSize(fontPixelSize);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0, textAlpha));
    const int headerHeight = horizontalHeader()->height();
    QFontMetrics metrics(font);
    QString name = draggedHeaderName;
    if (w < metrics.boundingRect(name).width()) {
        name = metrics.elidedText(name, Qt::ElideRight, w);
    }
    painter.drawText(QRect(0, 0, w, headerHeight), Qt::AlignCenter, name);
    auto* tableModel = qobject_cast<TableModel*>(model());
    if (tableModel == nullptr) {
        return;
    }
    int y = headerHeight;
    const int rows = tableModel->rowCount();
    // Each row draws a separator at its top and its centred text. The loop stops once y passes the
    // pixmap's height, so rows beyond the view are not drawn.
    for (int r = 0; r < rows && y <= pixmap.height(); ++r) {
        painter.setPen(QColor(rowLineRed, rowLineGreen, rowLineBlue));
        painter.drawLine(0, y, w - 1, y);
        painter.setPen(QColor(rowTextGrey, rowTextGrey, rowTextGrey, textAlpha));
        const int rowH = rowHeight(r);
        painter.drawText(QRect(0, y, w, rowH), Qt::AlignCenter,
                         tableModel->data(tableModel->index(r, startColumn), Qt::DisplayRole).toString());
        y += rowH;
    }
}

void BuildInTableView::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag that was not armed by a press on this view returns without being accepted.
    if (!armed) {
        return;
    }
    if (event->mimeData()->hasText()) {
        event->accept();
    } else {
        event->ignore();
        QWidget::dragEnterEvent(event);
    }
}

void BuildInTableView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        QWidget::dragMoveEvent(event);
        return;
    }
    // Clears both edge flags because the cursor is back over the view.
    moveToEnd = false;
    moveToStart = false;
    // Cursor x minus the hot spot's x gives the strip's left edge, and the column under that edge
    // becomes the target; a cursor at 260 with hot spot x 30 tests x 230.
    const QPoint edge(event->pos().x() - hotSpot.x(), event->pos().y());
    const QModelIndex index = indexAt(edge);
    if (index.isValid()) {
        // When the edge is over no cell, targetColumn keeps its last value.
        targetColumn = index.column();
    }
    PlaceIndicator(index.isValid() ? columnViewportPosition(index.column()) : -1);
    event->accept();
}

void BuildInTableView::dragLeaveEvent(QDragLeaveEvent* /*event*/)
{
    const int c = QCursor::pos().x();
    const int right = mapToGlobal(QPoint(width() - 1, 0)).x();
    const int left = mapToGlobal(QPoint(0, 0)).x();
    // Counts as leaving on the right once the cursor passes the right edge minus half of column
    // 0's width; with a right edge of 800 and a 100-pixel column 0, any x above 750 counts.
    if (right - columnWidth(0) / 2 < c) {
        moveToEnd = true;
        moveToStart = false;
        const int edge = width() - 1;
        // The indicator goes 25 pixels in from the edge when the vertical scroll bar shows, and 9
        // pixels otherwise.
        PlaceIndicator(verticalScrollBar()->isVisible() ? edge - 25 : edge - 9);
    } else if (c < left) {
        moveToStart = true;
        moveToEnd = false;
        PlaceIndicator(columnViewportPosition(0));
    }
    emit SignalOperateEnd();
}

void BuildInTableView::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        QWidget::dropEvent(event);
        return;
    }
    // A drop over the view never sets toLast, and a drop on the start column moves nothing.
    if (targetColumn != startColumn) {
        MoveColumn(startColumn, targetColumn, false);
    }
    event->accept();
    emit SignalOperateEnd();
    // Only a drop over the view emits this; the end and start moves made in mouseMoveEvent do not.
    emit SignalConfigChanged();
}

}  // namespace tarnview
