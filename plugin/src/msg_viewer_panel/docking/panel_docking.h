#ifndef TARNVIEW_MSG_VIEWER_PANEL_DOCKING_PANEL_DOCKING_H
#define TARNVIEW_MSG_VIEWER_PANEL_DOCKING_PANEL_DOCKING_H

#include <QList>
#include <QPoint>
#include <QRect>
#include <QVector>

namespace rviz {
class PanelDockWidget;
}

namespace tarnview {

// One display panel docked in a group over the 3D view: its slot in screen coordinates.
struct WindowInfo {
    QPoint topLeft;
    QPoint bottomRight;
    rviz::PanelDockWidget* dock = nullptr;  // not owned
};

// One docking area over the 3D view (screen coordinates) and its group, in joining order.
struct WindowDockPos {
    QPoint topLeft;
    QPoint bottomRight;
    QList<WindowInfo> windows;
};

// The arithmetic of the docking groups, free of widgets. The 3D view is divided into three
// columns and three rows after taking a margin of 15 pixels twice from its width: the left
// area is the left column of the upper two rows, the bottom area the lower row.
namespace docking {

const int kDockWidth = 496;
const int kDockHeight = 452;
const int kMargin = 15;
const int kColumns = 3;
const int kRows = 3;
const int kLeftRows = 2;
const int kMinDockWidth = 300;
const int kMinDockHeight = 280;
const int kLeftMaxPanels = 2;
const int kBottomMaxPanels = 3;
const int kGap = 2;
const int kCascadeStep = 24;
const int kCascadeX = 712;
const int kCascadeY = 314;

// The 3D view measured: W and H its size, W' = W - 30, a = W' / 3, b = H / 3, O its
// top-left corner on screen.
struct ViewMetrics {
    int width = 0;
    int height = 0;
    int usableWidth = 0;
    int columnWidth = 0;
    int rowHeight = 0;
    QPoint origin;
};

ViewMetrics MeasureView(const QSize& size, const QPoint& origin);

// Strictly inside: points on an edge are outside.
bool BetweenTwoPoints(const QPoint& point, const QPoint& topLeft, const QPoint& bottomRight);

// Sets the two areas (index 0 left, 1 bottom), keeping their groups.
void FillAreas(QVector<WindowDockPos>& areas, const ViewMetrics& view);

// How many entries of a group of n stay when the view measures width (W') x height; the
// others are released (from the last one, or all of them when none stays).
int BottomGroupKeeps(int width, int height, int n);
int LeftGroupKeeps(int width, int height, int n);

// How many panels a group takes: the left one by the view's height H (0: none), the bottom
// one by W'.
int LeftCapacity(int height);
int BottomCapacity(int width);

// The slots (top left, size) of the visible panels of a group of n entries, of which
// visible are shown; hidden entries keep their share of the division but take no slot.
QVector<QRect> LeftSlots(const ViewMetrics& view, int n, int visible);
QVector<QRect> BottomSlots(const ViewMetrics& view, int n, int visible);

// The cascade place of slot k.
QPoint CascadePlace(int slot);

}  // namespace docking

}  // namespace tarnview

#endif
