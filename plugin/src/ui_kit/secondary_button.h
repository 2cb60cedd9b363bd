/*
 * Declares the secondary button, which keeps a pointer to the centred layout its constructor
 * installs on itself.
 */
#ifndef TARNVIEW_UI_KIT_SECONDARY_BUTTON_H
#define TARNVIEW_UI_KIT_SECONDARY_BUTTON_H

#include "ui_kit/button.h"

class QHBoxLayout;

// The grey, outlined 80 x 24 button.
class SecondaryButton : public Button {
public:
    explicit SecondaryButton(const QString& text, QWidget* parent = nullptr);

private:
    QHBoxLayout* m_layout = nullptr;
};

#endif  // TARNVIEW_UI_KIT_SECONDARY_BUTTON_H
