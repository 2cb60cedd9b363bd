/*
 * Fixed 16 x 16 label whose style sheet paints the given image once, on a transparent background.
 */
#include "ui_kit/icon_label.h"

IconLabel::IconLabel(const QString& image, QWidget* parent) : Label(parent)
{
    setStyleSheet(QString("IconLabel{    background-image: %1;    background-repeat: no-repeat;    "
                          "background-color: transparent;}")
                      .arg(image));
    setFixedSize(16, 16);
}
