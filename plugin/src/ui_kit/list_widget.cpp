/*
 * Sets up a frameless QListWidget with the kit ScrollBar, 2 px item spacing, per-pixel scrolling
 * and a transparent background while disabled.
 */
#include "ui_kit/list_widget.h"

#include "ui_kit/scroll_bar.h"

ListWidget::ListWidget(QWidget* parent) : QListWidget(parent), m_scrollBar(new ScrollBar(this))
{
    setVerticalScrollBar(m_scrollBar);
    setFrameShape(QFrame::NoFrame);
    setSpacing(2);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
    setStyleSheet("QListWidget:disabled{    background: transparent;}");
}
