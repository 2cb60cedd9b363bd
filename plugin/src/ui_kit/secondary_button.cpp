/*
 * Gives a Button the grey outlined 80 x 24 style and installs a centred layout with zero margins
 * on it.
 */
#include "ui_kit/secondary_button.h"

#include <QHBoxLayout>

SecondaryButton::SecondaryButton(const QString& text, QWidget* parent)
    : Button(text, parent), m_layout(new QHBoxLayout(this))
{
    setFixedSize(80, 24);
    // Only hover and pressed change the background here; there is no rule for the disabled state.
    setStyleSheet(
        "QPushButton{    border-radius: 4px;    border: 1px solid rgba(149,149,149,1);    background-color: "
        "qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 #EEEEEE, stop:0.2 #FFFEFE, stop:1 #F2F1F0);    "
        "color: #333333;    text-align: center;    font-family: Ubuntu;    font-size: 12px;}"
        "QPushButton:hover{    background-color: #B8B5B2;}"
        "QPushButton:pressed{    background-color: gray;}");
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setAlignment(Qt::AlignCenter);
}
