/*
 * Shifts x and y in geometric ROS messages. Each message-level overload reads the filter's offsets
 * once and applies that one pair to every point, pose, cell or origin the message holds. Single
 * markers and marker arrays both go through ShiftMarker. ShiftMarker chooses between a marker's
 * points and its pose, using SHIFTED_MARKER_TYPES and the two-point arrow rule, so one marker
 * never has both moved.
 */
#include "converter/map_offset_geometry.h"

#include <algorithm>

#include "converter/map_offset.h"

namespace Tarn {

namespace {

constexpr int32_t ARROW_TYPE = visualization_msgs::Marker::ARROW;

// This is a linear search over the listed types. Any type not in the list, including ARROW, falls
// through to the pose rule unless the arrow check applies.
bool IsPointBased(int32_t type)
{
    return std::find(SHIFTED_MARKER_TYPES.begin(), SHIFTED_MARKER_TYPES.end(), type) != SHIFTED_MARKER_TYPES.end();
}

}  // namespace

static void ShiftMarker(visualization_msgs::Marker& marker, const MapOffsets& offsets)
{
    // An arrow with 0, 1 or 3 points does not take this branch, so its pose is shifted instead of
    // its points.
    const bool twoPointArrow = marker.type == ARROW_TYPE && marker.points.size() == 2;
    if (IsPointBased(marker.type) || twoPointArrow) {
        for (auto& point : marker.points) {
            ShiftXY(point.x, point.y, offsets);
        }
        // Returning here leaves the pose untouched, so a point-based marker never has both its
        // points and its pose moved.
        return;
    }
    ShiftXY(marker.pose.position.x, marker.pose.position.y, offsets);
}

void ShiftMapCoordinates(visualization_msgs::Marker& marker, const MapOffsetFilterSettingFile& filter)
{
    ShiftMarker(marker, filter.GetOffsets());
}

void ShiftMapCoordinates(visualization_msgs::MarkerArray& array, const MapOffsetFilterSettingFile& filter)
{
    // All markers in the array share this pair. A reload of the offsets during the loop cannot
    // leave the array half-shifted by different values.
    const MapOffsets offsets = filter.GetOffsets();  // one pair for the whole message
    for (auto& marker : array.markers) {
        ShiftMarker(marker, offsets);
    }
}

void ShiftMapCoordinates(nav_msgs::Path& path, const MapOffsetFilterSettingFile& filter)
{
    const MapOffsets offsets = filter.GetOffsets();  // one pair for the whole message
    for (auto& pose : path.poses) {
        ShiftXY(pose.pose.position.x, pose.pose.position.y, offsets);
    }
}

void ShiftMapCoordinates(geometry_msgs::PolygonStamped& polygon, const MapOffsetFilterSettingFile& filter)
{
    const MapOffsets offsets = filter.GetOffsets();  // one pair for the whole message
    for (auto& point : polygon.polygon.points) {
        ShiftXY(point.x, point.y, offsets);
    }
}

void ShiftMapCoordinates(nav_msgs::OccupancyGrid& grid, const MapOffsetFilterSettingFile& filter)
{
    const MapOffsets offsets = filter.GetOffsets();  // one pair for the whole message
    // Only the origin changes. The cells are laid out relative to it, so the whole grid moves
    // while the data array stays as it is.
    ShiftXY(grid.info.origin.position.x, grid.info.origin.position.y, offsets);
}

void ShiftMapCoordinates(nav_msgs::GridCells& cells, const MapOffsetFilterSettingFile& filter)
{
    const MapOffsets offsets = filter.GetOffsets();  // one pair for the whole message
    for (auto& cell : cells.cells) {
        ShiftXY(cell.x, cell.y, offsets);
    }
}

}  // namespace Tarn
