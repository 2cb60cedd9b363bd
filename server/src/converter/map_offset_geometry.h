#ifndef TARN_CONVERTER_MAP_OFFSET_GEOMETRY_H
#define TARN_CONVERTER_MAP_OFFSET_GEOMETRY_H

// Map offsets of the geometric message types: markers, marker arrays, paths, polygons,
// occupancy grids and grid cells. Same contract as map_offset.h: the caller has already
// asked the filter whether the topic is listed; only x and y change.

#include <array>
#include <cstdint>

#include <geometry_msgs/PolygonStamped.h>
#include <nav_msgs/GridCells.h>
#include <nav_msgs/OccupancyGrid.h>
#include <nav_msgs/Path.h>
#include <visualization_msgs/Marker.h>
#include <visualization_msgs/MarkerArray.h>

namespace Tarn {

class MapOffsetFilterSettingFile;

// Marker types whose geometry is given by their points, not by their pose:
// POINTS, LINE_STRIP, LINE_LIST, CUBE_LIST, SPHERE_LIST, TRIANGLE_LIST.
constexpr std::array<int32_t, 6> SHIFTED_MARKER_TYPES = {8, 4, 5, 6, 7, 11};

// Point-based types: every point shifted, pose kept (no points: nothing changes).
// An arrow given by exactly two points: both points shifted, pose kept.
// Everything else: the pose position shifted, points kept.
void ShiftMapCoordinates(visualization_msgs::Marker& marker, const MapOffsetFilterSettingFile& filter);
void ShiftMapCoordinates(visualization_msgs::MarkerArray& array, const MapOffsetFilterSettingFile& filter);
// Every pose's position (64-bit).
void ShiftMapCoordinates(nav_msgs::Path& path, const MapOffsetFilterSettingFile& filter);
// Every point; the 32-bit values are widened, shifted and rounded back.
void ShiftMapCoordinates(geometry_msgs::PolygonStamped& polygon, const MapOffsetFilterSettingFile& filter);
// The grid's origin, which moves the whole grid; the cells stay.
void ShiftMapCoordinates(nav_msgs::OccupancyGrid& grid, const MapOffsetFilterSettingFile& filter);
// Every cell centre.
void ShiftMapCoordinates(nav_msgs::GridCells& cells, const MapOffsetFilterSettingFile& filter);

}  // namespace Tarn

#endif
