#ifndef TARNVIEW_UI_KIT_BACKGROUND_RECTANGLE_H
#define TARNVIEW_UI_KIT_BACKGROUND_RECTANGLE_H

#include <QWidget>

// Light grey panel with rounded corners. It deliberately has no meta-object of
// its own: the style system sees it as exactly QWidget, which the ".QWidget"
// rule of its style sheet needs in order to paint the background.
class BackgroundRectangle : public QWidget {
public:
    explicit BackgroundRectangle(QWidget* parent = nullptr);
};

#endif  // TARNVIEW_UI_KIT_BACKGROUND_RECTANGLE_H
