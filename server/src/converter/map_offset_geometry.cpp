#include "converter/map_offset_geometry.h"

#include <algorithm>

#include "converter/map_offset.h"

namespace Tarn {

namespace {

constexpr int32_t ARROW_TYPE = visualization_msgs::Marker::ARROW;

bool IsPointBased(int32_t type)
{
    return std::find(SHIFTED_MARKER_TYPES.begin(), SHIFTED_MARKER_TYPES.end(), type) != SHIFTED_MARKER_TYPES.end();
}

}  // namespace

void ShiftMapCoordinates(visualization_msgs::Marker& marker, const MapOffsetFilterSettingFile& filter)
{
    const bool twoPointArrow = marker.type == ARROW_TYPE && marker.points.size() == 2;
    if (IsPointBased(marker.type) || twoPointArrow) {
        for (auto& point : marker.points) {
            ShiftXY(point.x, point.y, filter);
        }
        return;
    }
    ShiftXY(marker.pose.position.x, marker.pose.position.y, filter);
}

void ShiftMapCoordinates(visualization_msgs::MarkerArray& array, const MapOffsetFilterSettingFile& filter)
{
    for (auto& marker : array.markers) {
        ShiftMapCoordinates(marker, filter);
    }
}

void ShiftMapCoordinates(nav_msgs::Path& path, const MapOffsetFilterSettingFile& filter)
{
    for (auto& pose : path.poses) {
        ShiftXY(pose.pose.position.x, pose.pose.position.y, filter);
    }
}

void ShiftMapCoordinates(geometry_msgs::PolygonStamped& polygon, const MapOffsetFilterSettingFile& filter)
{
    for (auto& point : polygon.polygon.points) {
        ShiftXY(point.x, point.y, filter);
    }
}

void ShiftMapCoordinates(nav_msgs::OccupancyGrid& grid, const MapOffsetFilterSettingFile& filter)
{
    ShiftXY(grid.info.origin.position.x, grid.info.origin.position.y, filter);
}

void ShiftMapCoordinates(nav_msgs::GridCells& cells, const MapOffsetFilterSettingFile& filter)
{
    for (auto& cell : cells.cells) {
        ShiftXY(cell.x, cell.y, filter);
    }
}

}  // namespace Tarn
