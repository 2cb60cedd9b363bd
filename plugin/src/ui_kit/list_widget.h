#ifndef TARNVIEW_UI_KIT_LIST_WIDGET_H
#define TARNVIEW_UI_KIT_LIST_WIDGET_H

#include <QListWidget>

class ScrollBar;

// Frameless list with the kit scroll bar, scrolling per pixel.
class ListWidget : public QListWidget {
public:
    explicit ListWidget(QWidget* parent = nullptr);

private:
    ScrollBar* m_scrollBar = nullptr;
};

#endif  // TARNVIEW_UI_KIT_LIST_WIDGET_H
