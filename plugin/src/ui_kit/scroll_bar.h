#ifndef TARNVIEW_UI_KIT_SCROLL_BAR_H
#define TARNVIEW_UI_KIT_SCROLL_BAR_H

#include <QScrollBar>

// The kit's thin scroll bar with an orange handle, which it hides while there
// is nothing to scroll (dynamic property "visibility" read by its style sheet).
class ScrollBar : public QScrollBar {
public:
    explicit ScrollBar(QWidget* parent = nullptr);

    void OnRangeChanged(int min, int max);
};

#endif  // TARNVIEW_UI_KIT_SCROLL_BAR_H
