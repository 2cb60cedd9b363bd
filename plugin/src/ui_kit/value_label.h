#ifndef TARNVIEW_UI_KIT_VALUE_LABEL_H
#define TARNVIEW_UI_KIT_VALUE_LABEL_H

#include "ui_kit/label.h"

// Label for values, in a medium weight.
class ValueLabel : public Label {
public:
    explicit ValueLabel(const QString& text, QWidget* parent = nullptr);
};

#endif  // TARNVIEW_UI_KIT_VALUE_LABEL_H
