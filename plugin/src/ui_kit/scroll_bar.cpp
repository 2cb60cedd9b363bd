#include "ui_kit/scroll_bar.h"

#include <QStyle>
#include <QVariant>

#include "ui_kit/style_sheet_resource.h"

ScrollBar::ScrollBar(QWidget* parent) : QScrollBar(parent)
{
    SetKitStyleSheet(this, QStringLiteral(":/ui_kit_1_5/scroll_bar/style/scroll_bar.qss"));
    connect(this, &QAbstractSlider::rangeChanged, this, &ScrollBar::OnRangeChanged);
}

void ScrollBar::OnRangeChanged(int min, int max)
{
    setProperty("visibility", QString(min == max ? "false" : "true"));
    // Property selectors are evaluated when the style is applied, so apply it again.
    setStyle(style());
}
