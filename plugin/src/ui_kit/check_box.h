#ifndef TARNVIEW_UI_KIT_CHECK_BOX_H
#define TARNVIEW_UI_KIT_CHECK_BOX_H

#include <QCheckBox>

// Check box with the kit's checked, unchecked and partially checked images.
class CheckBox : public QCheckBox {
public:
    explicit CheckBox(QWidget* parent = nullptr);
};

#endif  // TARNVIEW_UI_KIT_CHECK_BOX_H
