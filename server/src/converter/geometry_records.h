#ifndef TARN_CONVERTER_GEOMETRY_RECORDS_H
#define TARN_CONVERTER_GEOMETRY_RECORDS_H

// Body walks of the geometric data types: each checks a packet body's lengths against
// the counts it carries and fills one message from it, reading no byte outside the body.
// They publish nothing, so they can be exercised without ROS. On a refused body they
// log the converter's own text under "Converter" (one line) and return false; the
// message is then unspecified.
//
// All record lengths are formed in 64 bits: a count that a 32-bit sum would wrap can
// never make a short body look complete.

#include <cstdint>
#include <vector>

#include <geometry_msgs/PolygonStamped.h>
#include <nav_msgs/GridCells.h>
#include <nav_msgs/OccupancyGrid.h>
#include <nav_msgs/Path.h>
#include <sensor_msgs/PointCloud2.h>
#include <visualization_msgs/Marker.h>
#include <visualization_msgs/MarkerArray.h>

#include "converter/converter_helpers.h"

namespace Tarn {

// InternalMarker: 772-byte fixed part, then P points of 24 bytes, then C colours of 16.
constexpr uint64_t MARKER_FIXED_LENGTH = 772;
constexpr uint64_t MARKER_POINT_SIZE = 24;
constexpr uint64_t MARKER_COLOR_SIZE = 16;
constexpr uint64_t MARKER_COUNTS_END = 259;        // P at 251, C at 255
constexpr uint64_t MARKER_ARRAY_COUNT_LENGTH = 4;  // N in front of the records
// Offsets of a marker array are bounded like 32-bit values.
constexpr uint64_t MARKER_ARRAY_OFFSET_LIMIT = 4294967295ULL;

// InternalPath / internalPolygonStamped: header, count m, then m elements.
constexpr uint64_t LIST_FIXED_LENGTH = 80;
constexpr uint64_t PATH_POSE_SIZE = 132;
constexpr uint64_t POLYGON_POINT_SIZE = 24;

// InternalPointCloud2: 102-byte fixed part, k descriptors of 73 bytes, d point bytes.
constexpr uint64_t CLOUD_FIXED_LENGTH = 102;
constexpr uint64_t CLOUD_FIELD_SIZE = 73;

// InternalOccupancyGrid: 152-byte fixed part, then width x height cell bytes.
constexpr uint64_t GRID_FIXED_LENGTH = 152;

// InternalGridCells: 88-byte fixed part, then n cells of 24 bytes.
constexpr uint64_t GRID_CELLS_FIXED_LENGTH = 88;
constexpr uint64_t GRID_CELL_SIZE = 24;

// The literals of each converter.
const ConverterTexts& MarkerTexts();
const ConverterTexts& MarkerArrayTexts();
const ConverterTexts& PathTexts();
const ConverterTexts& PolygonTexts();
const ConverterTexts& PointCloud2Texts();
const ConverterTexts& OccupancyGridTexts();  // lengthPrefix etc. unused: the grid has its own texts
const ConverterTexts& GridCellsTexts();

// Length of one InternalMarker from its counts.
uint64_t MarkerRecordLength(uint32_t pointCount, uint32_t colorCount);

// Fills one marker from the record at the offset, which must lie wholly inside the
// reader; removes one leading '/' from the frame id.
void FillMarker(const RecordReader& body, uint64_t offset, visualization_msgs::Marker& marker);

// Walks an InternalMarkerArray body and gives the offset of each record; false (logged)
// when the counts and the length disagree.
bool SplitMarkerArray(const uint8_t* buffer, uint32_t length, std::vector<uint64_t>& recordOffsets);

bool ParseMarkerBody(const uint8_t* buffer, uint32_t length, visualization_msgs::Marker& marker);
bool ParseMarkerArrayBody(const uint8_t* buffer, uint32_t length, visualization_msgs::MarkerArray& array);
bool ParsePathBody(const uint8_t* buffer, uint32_t length, nav_msgs::Path& path);
bool ParsePolygonBody(const uint8_t* buffer, uint32_t length, geometry_msgs::PolygonStamped& polygon);
// Only the length is checked (102 + 73 x k + d, without wrapping): row_step, point_step, width,
// height and the field offsets are passed on whatever they say.
bool ParsePointCloud2Body(const uint8_t* buffer, uint32_t length, sensor_msgs::PointCloud2& cloud);
// The same check and fields without the point bytes: cloud.data stays empty, the points are the
// dataSize bytes at dataOffset of the body.
bool ParsePointCloud2Layout(const uint8_t* buffer, uint32_t length, sensor_msgs::PointCloud2& cloud,
                            uint64_t& dataOffset, uint32_t& dataSize);
bool ParseOccupancyGridBody(const uint8_t* buffer, uint32_t length, nav_msgs::OccupancyGrid& grid);
bool ParseGridCellsBody(const uint8_t* buffer, uint32_t length, nav_msgs::GridCells& cells);

}  // namespace Tarn

#endif
