#ifndef TARN_CONVERTER_DATA_VALIDATION_H
#define TARN_CONVERTER_DATA_VALIDATION_H

// Range verification of converted messages. A converter calls IsDataValid for its
// message type after it has filled the message and shifted its map coordinates, and
// only when its range-verification switch is on; on false it publishes nothing. Every
// failed test writes one line at level Error under "DataValidation"; nothing is clamped.

#include <cstdint>
#include <string>

#include <custom/Video.h>
#include <geometry_msgs/Point.h>
#include <geometry_msgs/Point32.h>
#include <geometry_msgs/PointStamped.h>
#include <geometry_msgs/PolygonStamped.h>
#include <geometry_msgs/PoseStamped.h>
#include <geometry_msgs/Quaternion.h>
#include <geometry_msgs/TransformStamped.h>
#include <geometry_msgs/Vector3.h>
#include <nav_msgs/GridCells.h>
#include <nav_msgs/OccupancyGrid.h>
#include <nav_msgs/Path.h>
#include <sensor_msgs/PointCloud2.h>
#include <sensor_msgs/Range.h>
#include <visualization_msgs/Marker.h>
#include <visualization_msgs/MarkerArray.h>

namespace Tarn {

extern const char* const DATA_VALIDATION_MODULE;  // "DataValidation"

// Bounds of map coordinates (metres) and of transform translations.
constexpr double COORDINATE_LOWER_BOUND = -50000.0;
constexpr double COORDINATE_UPPER_BOUND = 50000.0;
constexpr double TRANSLATION_LOWER_BOUND = -50000000.0;
constexpr double TRANSLATION_UPPER_BOUND = 50000000.0;
constexpr double OFFSET_LOWER_BOUND = -50000000.0;
constexpr double OFFSET_UPPER_BOUND = 50000000.0;

// Start-up line: "Whether to enable data range verification. [true|false]".
void LogDataValidationSetting(bool enabled);

// ---- Building blocks, for the verification of any message type -------------------

// Writes one line at level Error under "DataValidation".
void LogValidationError(const std::string& text);

// A real value in the form of the verification's texts: fixed, 16 decimals
// (32-bit values are widened first).
std::string FormatValue(double value);

// A bound as the texts print it: truncated to an integer.
std::string FormatBound(double bound);

// The tolerant interval test: v passes when it lies above lo - e and below hi + e, the
// sums formed in the value's precision (e = 2^-52 for doubles, 2^-23 for floats).
// NaN never passes.
bool PassesLowerBound(double value, double lower);
bool PassesUpperBound(double value, double upper);
bool PassesLowerBound(float value, float lower);
bool PassesUpperBound(float value, float upper);
bool InTolerantRange(double value, double lower, double upper);
bool InTolerantRange(float value, float lower, float upper);

// ---- Shared tests -------------------------------------------------------------------

// Frame-id syntax without logging: empty, or the topic-name pattern as a whole.
bool IsFrameIdValid(const std::string& frameId);
// The syntax test with its log line ("Invalid header->FrameId (" ... / "Invalid childFrameId (" ...).
bool CheckHeaderFrameId(const std::string& frameId);
bool CheckChildFrameId(const std::string& childFrameId);

// x, y and z against [lower, upper], every axis tested, one line per bad axis.
// index is the element's position in a list, -1 for a single value.
bool CheckCoordinateRange(const geometry_msgs::Point& point, const std::string& typeName, int64_t index,
    double lower, double upper);
bool CheckCoordinateRange(const geometry_msgs::Vector3& point, const std::string& typeName, int64_t index,
    double lower, double upper);
bool CheckCoordinateRange(const geometry_msgs::Point32& point, const std::string& typeName, int64_t index,
    float lower, float upper);

// x, y, z and w within [-1, 1], every component tested, one line per bad component.
bool CheckOrientationRange(const geometry_msgs::Quaternion& orientation, const std::string& typeName,
    const std::string& fieldName, int64_t index);

// The two map offsets of a "CoordsOffset" packet within [-50000000, 50000000]; both tested.
bool CheckOffsetRange(double x, double y);

// For message types whose only test is the header's frame id.
template <typename T>
bool IsHeaderFrameIdValid(const T& message)
{
    return CheckHeaderFrameId(message.header.frame_id);
}

// ---- Entry points, one per message type ---------------------------------------------

bool IsDataValid(const geometry_msgs::PointStamped& message);
bool IsDataValid(const geometry_msgs::PoseStamped& message);
bool IsDataValid(const geometry_msgs::TransformStamped& message);
bool IsDataValid(const sensor_msgs::Range& message);
bool IsDataValid(const visualization_msgs::Marker& message);
bool IsDataValid(const visualization_msgs::MarkerArray& message);
bool IsDataValid(const nav_msgs::Path& message);
bool IsDataValid(const geometry_msgs::PolygonStamped& message);
bool IsDataValid(const nav_msgs::OccupancyGrid& message);
bool IsDataValid(const nav_msgs::GridCells& message);
bool IsDataValid(const sensor_msgs::PointCloud2& message);
bool IsDataValid(const custom::Video& message);

// The own message types whose only test is the header frame id (ObjectArray,
// VehicleStatus, ...) are verified by their converters with IsHeaderFrameIdValid.

}  // namespace Tarn

#endif
