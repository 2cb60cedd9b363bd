#ifndef TARNVIEW_UI_KIT_ICON_LABEL_H
#define TARNVIEW_UI_KIT_ICON_LABEL_H

#include "ui_kit/label.h"

// A 16 x 16 label showing one image, given as a style-sheet image value such
// as "url(:/ui_kit_1_5/icons/warning.png)". Its own meta-object lets its
// style sheet address it by the class name.
class IconLabel : public Label {
    Q_OBJECT

public:
    explicit IconLabel(const QString& image, QWidget* parent = nullptr);
};

#endif  // TARNVIEW_UI_KIT_ICON_LABEL_H
