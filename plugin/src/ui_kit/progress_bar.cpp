/*
 * Restyles a QProgressBar as a 4 px rounded green-on-grey bar with its percentage text hidden.
 */
#include "ui_kit/progress_bar.h"

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setStyleSheet(
        "QProgressBar{    background-color: #ADAFB4;    border-radius: 2px;}"
        "QProgressBar::chunk{    background-color: #2DB772;}");
    setFixedHeight(4);
    setTextVisible(false);
}
