/*
 * Works out, from plain numbers, where panels dock over the 3D view. MeasureView turns the view's
 * size and screen origin into a column width and a row height. FillAreas uses those to place the
 * left and bottom areas. The capacity and keep functions decide how many panels a group holds at a
 * given size, and the slot functions lay the panels out inside an area.
 */
#include "msg_viewer_panel/docking/panel_docking.h"

namespace tarnview {
namespace docking {

ViewMetrics MeasureView(const QSize& size, const QPoint& origin)
{
    ViewMetrics view;
    view.width = size.width();
    view.height = size.height();
    // The divisions truncate: a 930 x 600 view gives usableWidth 900, columnWidth 300 and
    // rowHeight 200.
    view.usableWidth = view.width - 2 * kMargin;
    view.columnWidth = view.usableWidth / kColumns;
    view.rowHeight = view.height / kRows;
    view.origin = origin;
    return view;
}

bool BetweenTwoPoints(const QPoint& point, const QPoint& topLeft, const QPoint& bottomRight)
{
    return topLeft.x() < point.x() && point.x() < bottomRight.x() && topLeft.y() < point.y() &&
           point.y() < bottomRight.y();
}

void FillAreas(QVector<WindowDockPos>& areas, const ViewMetrics& view)
{
    areas.resize(2);
    const QPoint o = view.origin;
    const int a = view.columnWidth;
    const int b = view.rowHeight;
    areas[0].topLeft = o;
    // With a = 300 and b = 200, the left area spans (O.x, O.y) to (O.x + 300, O.y + 400), and the
    // bottom area spans (O.x, O.y + 400) to (O.x + 900, O.y + 600).
    areas[0].bottomRight = QPoint(o.x() + a, o.y() + kLeftRows * b);
    areas[1].topLeft = QPoint(o.x(), o.y() + kLeftRows * b);
    areas[1].bottomRight = QPoint(o.x() + kColumns * a, o.y() + kRows * b);
}

int BottomGroupKeeps(int width, int height, int n)
{
    const int twoWide = 2 * kMinDockWidth;
    const int threeWide = 3 * kMinDockWidth;
    // The tests run in order. Width 700 with n = 3 keeps 2, width 500 with n = 2 keeps 1, and
    // width 250 keeps 0.
    if (width > twoWide && width <= threeWide && n >= 3) {
        return n - 1;
    }
    if (width > kMinDockWidth && width <= twoWide && n >= 2) {
        return 1;
    }
    // Height only matters once the width tests above have not matched. For example, width 1000
    // with height 250 keeps 0.
    if (n > 0 && (width <= kMinDockWidth || height < kMinDockHeight)) {
        return 0;
    }
    return n;
}

int LeftGroupKeeps(int width, int height, int n)
{
    const int twoHigh = 2 * kMinDockHeight;
    const int threeHigh = 3 * kMinDockHeight;
    // Height 700 with n = 2 keeps 1. Height 500, or a width below 300, keeps none.
    if (height > twoHigh && height <= threeHigh && n >= 2) {
        return n - 1;
    }
    if (n > 0 && ((height > kMinDockHeight && height <= twoHigh) || width < kMinDockWidth)) {
        return 0;
    }
    return n;
}

int LeftCapacity(int height)
{
    // Height 560 or less takes 0 panels, 561 to 839 takes 1, and 840 or more takes 2.
    if (height <= 2 * kMinDockHeight) {
        return 0;
    }
    return height < 3 * kMinDockHeight ? 1 : kLeftMaxPanels;
}

int BottomCapacity(int width)
{
    // A width under 600 takes 1 panel, 600 to 899 takes 2, and 900 or more takes 3.
    if (width < 2 * kMinDockWidth) {
        return 1;
    }
    return width < 3 * kMinDockWidth ? 2 : kBottomMaxPanels;
}

QVector<QRect> LeftSlots(const ViewMetrics& view, int n, int visible)
{
    QVector<QRect> places;
    if (n <= 0) {
        return places;
    }
    // With b = 200 and n = 2, h = (400 - 6) / 2 = 197. Slot 0 starts 2 pixels below the origin and
    // slot 1 starts 201 pixels below it, both at x = O.x + 17.
    const int h = (kLeftRows * view.rowHeight - (n + 1) * kGap) / n;
    const int w = view.columnWidth - kGap;
    for (int k = 0; k < visible; ++k) {
        const QPoint topLeft(view.origin.x() + kMargin + kGap, view.origin.y() + k * h + kGap * (k + 1));
        places.append(QRect(topLeft, QSize(w, h)));
    }
    return places;
}

QVector<QRect> BottomSlots(const ViewMetrics& view, int n, int visible)
{
    QVector<QRect> places;
    if (n <= 0) {
        return places;
    }
    // With a = 300 and n = 3, w = (900 - 8) / 3 = 297. The slots start at O.x + 17, 316 and 615,
    // each one row high, at O.y + 2b.
    const int w = (kColumns * view.columnWidth - (n + 1) * kGap) / n;
    const int h = view.rowHeight;
    for (int k = 0; k < visible; ++k) {
        const QPoint topLeft(view.origin.x() + kMargin + k * w + kGap * (k + 1),
                             view.origin.y() + kLeftRows * view.rowHeight);
        places.append(QRect(topLeft, QSize(w, h)));
    }
    return places;
}

QPoint CascadePlace(int slot)
{
    // Each slot moves 24 pixels right and down: slot 2 gives (760, 362).
    return QPoint(kCascadeX + kCascadeStep * slot, kCascadeY + kCascadeStep * slot);
}

}  // namespace docking
}  // namespace tarnview
