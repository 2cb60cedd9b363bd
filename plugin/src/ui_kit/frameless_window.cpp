/*
 * Sets only the frameless flag, replacing all other window flags, and styles the window by object
 * name.
 */
#include "ui_kit/frameless_window.h"

FramelessWindow::FramelessWindow(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setStyleSheet("QWidget#FramelessWindow{    border-radius: 4px;    background-color: #FFFFFF;}");
}
