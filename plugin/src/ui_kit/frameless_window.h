#ifndef TARNVIEW_UI_KIT_FRAMELESS_WINDOW_H
#define TARNVIEW_UI_KIT_FRAMELESS_WINDOW_H

#include <QWidget>

// Window without a frame. Its white rounded background applies once the user
// gives the object the name "FramelessWindow".
class FramelessWindow : public QWidget {
public:
    explicit FramelessWindow(QWidget* parent = nullptr);
};

#endif  // TARNVIEW_UI_KIT_FRAMELESS_WINDOW_H
