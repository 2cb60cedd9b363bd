#ifndef TARNVIEW_UI_KIT_CLOSE_BUTTON_H
#define TARNVIEW_UI_KIT_CLOSE_BUTTON_H

#include "ui_kit/button.h"

class QHBoxLayout;

// Flat 16 x 16 button showing a grey cross; the owner connects its clicked.
class CloseButton : public Button {
    Q_OBJECT

public:
    explicit CloseButton(QWidget* parent = nullptr);

private:
    QHBoxLayout* m_layout = nullptr;
};

#endif  // TARNVIEW_UI_KIT_CLOSE_BUTTON_H
