/*
 * Both constructors call Init, which gives the label a 12 px grey Ubuntu style sheet.
 */
#include "ui_kit/name_label.h"

NameLabel::NameLabel(QWidget* parent) : Label(parent)
{
    Init();
}

NameLabel::NameLabel(const QString& text, QWidget* parent) : Label(text, parent)
{
    Init();
}

void NameLabel::Init()
{
    setStyleSheet("QLabel{    color: #666666;    font-family: Ubuntu;    font-size: 12px;}");
}
