#ifndef TARNVIEW_UI_KIT_TEXT_BUTTON_H
#define TARNVIEW_UI_KIT_TEXT_BUTTON_H

#include "ui_kit/button.h"

// Flat, borderless, left-aligned text button. The scheme "bright" gives orange
// text, any other scheme dark grey.
class TextButton : public Button {
public:
    TextButton(const QString& text, const QString& scheme, QWidget* parent = nullptr);
};

#endif  // TARNVIEW_UI_KIT_TEXT_BUTTON_H
