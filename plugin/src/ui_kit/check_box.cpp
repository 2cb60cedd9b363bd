#include "ui_kit/check_box.h"

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent)
{
    // The last, unqualified rule serves the partially checked state.
    setStyleSheet(
        "QCheckBox::indicator:checked{    image: url(:/ui_kit_1_5/icons/checkbox_checked.png);}"
        "QCheckBox::indicator:unchecked{    image: url(:/ui_kit_1_5/icons/checkbox_unchecked.png);}"
        "QCheckBox::indicator{    image: url(:/ui_kit_1_5/icons/checkbox_partiallyChecked.png);}");
}
