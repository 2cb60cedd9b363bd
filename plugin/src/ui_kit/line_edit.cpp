/*
 * Single-line text input with a rounded grey frame that darkens on focus, and a grey fill when
 * read-only or disabled.
 */
#include "ui_kit/line_edit.h"

LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent)
{
    setStyleSheet(
        "QLineEdit{    border: 1px solid #CBCCCD;    border-radius: 4px;    height: 24px;    color: #4E5155;    "
        "background: white;    padding-left: 4px;    font-family: Ubuntu;    font-size: 12px;}"
        "QLineEdit:focus{    border: 1px solid #333333;}"
        "QLineEdit:read-only{    border: 1px solid #CBCCCD;    background: #F2F2F2;}"
        "QLineEdit:disabled{    border: 1px solid #D9D9D9;    background: #F2F2F2;}");
}
