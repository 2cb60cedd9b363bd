/*
 * Gives the panel its rounded light grey background through a style sheet.
 */
#include "ui_kit/background_rectangle.h"

BackgroundRectangle::BackgroundRectangle(QWidget* parent) : QWidget(parent)
{
    setStyleSheet(".QWidget{    border-radius: 4px;    background-color: #F2F1F0;}");
}
