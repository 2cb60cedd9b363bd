/*
 * Flat, fixed-size button drawn entirely by a 16 x 16 image set through its style sheet.
 */
#include "ui_kit/close_button.h"

#include <QHBoxLayout>

CloseButton::CloseButton(QWidget* parent) : Button(parent), m_layout(new QHBoxLayout(this))
{
    setFlat(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setAlignment(Qt::AlignCenter);
    // border-image stretches the picture over the whole button, borders included.
    setStyleSheet("QPushButton{    border-image: url(:/ui_kit_1_5/icons/close_button.png);    width: 16px;    "
                  "height: 16px;}");
}
