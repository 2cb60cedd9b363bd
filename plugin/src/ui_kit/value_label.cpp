/*
 * Sets a medium font weight of 500 as the label's whole style sheet.
 */
#include "ui_kit/value_label.h"

ValueLabel::ValueLabel(const QString& text, QWidget* parent) : Label(text, parent)
{
    setStyleSheet("QLabel{    font-weight: 500;}");
}
