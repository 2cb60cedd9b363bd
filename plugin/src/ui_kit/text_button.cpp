/*
 * Builds a flat, borderless, transparent Button whose normal text colour comes from the scheme;
 * the hover, pressed and disabled colours are the same for every scheme.
 */
#include "ui_kit/text_button.h"

TextButton::TextButton(const QString& text, const QString& scheme, QWidget* parent) : Button(text, parent)
{
    setFlat(true);
    const QString color = scheme == QLatin1String("bright") ? QStringLiteral("#EF7748") : QStringLiteral("#333333");
    setStyleSheet(QString("QPushButton{    border: none;    background-color:transparent;    text-align: left;    "
                          "color: %1;}QPushButton:hover{    color: #EF7748;}QPushButton:pressed{    color: #E55D28;}")
                      .arg(color) +
                  "QPushButton:disabled{    color: #CCCCCC;}");
}
