/*
 * Shared styling for both one-pixel separators.
 */
#include "ui_kit/line.h"

namespace {
// Both background and text colour are set, so the line looks the same whichever one its plain
// frame is painted with.
const char* const kLineStyle = "background-color: #E6E6E6;color: #E6E6E6;";
}  // namespace

VerticalLine::VerticalLine(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::VLine);
    setFrameShadow(QFrame::Plain);
    setFixedWidth(1);
    setStyleSheet(kLineStyle);
}

HorizontalLine::HorizontalLine(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Plain);
    setFixedHeight(1);
    setStyleSheet(kLineStyle);
}
