/*
 * Implements the range verification declared in data_validation.h. Each IsDataValid entry point
 * combines the shared tests: frame-id syntax, per-axis coordinate bounds, quaternion components,
 * colours, scales and type-specific limits. Each test writes its own Error line through
 * LogValidationError and returns false. Whether later tests still run after a failure depends on
 * how the entry point is written: chains joined with && stop at the first failed test, while loops
 * written as "test && valid" test every element, so each bad one is logged. Texts print values
 * with FormatValue (16 decimals) and bounds with FormatBound (integers).
 */
#include "converter/data_validation.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "common/logger.h"
#include "server/packet.h"

namespace Tarn {

const char* const DATA_VALIDATION_MODULE = "DataValidation";

namespace {

// One machine epsilon each. The tolerance only survives rounding near bounds of small magnitude:
// for a bound of -50000 the spacing of doubles is far above 2^-52, so -50000 - 2^-52 rounds back
// to -50000.
constexpr double DOUBLE_TOLERANCE = std::numeric_limits<double>::epsilon();  // 2^-52
constexpr float FLOAT_TOLERANCE = std::numeric_limits<float>::epsilon();     // 2^-23

// Tails of the frame-id log lines. The caller's text opens with "Invalid ... (" and the rejected
// id, and each rule begins by closing that parenthesis.
const std::string FRAME_ID_RULE =
    "). A valid FrameId must start with an English letter(a-z/A-Z) or / and consist of uppercase and lowercase "
    "letters,digits,slashes(/),or underscores(_)";
const std::string CHILD_FRAME_ID_RULE =
    "). A valid childFrameId must start with an English letter(a-z/A-Z) or / and consist of uppercase and "
    "lowercase letters,digits,slashes(/),or underscores(_)";
// Placed by AttributeOutOfRange between the type name and the lower bound.
const std::string OUT_OF_RANGE = " data type is out of range. Adjust the value to ensure it is within [";

// Type names that appear only in the log texts; they do not decide which tests run.
const std::string POINT_STAMPED = "geometry_msgs::PointStamped";
const std::string POSE_STAMPED = "geometry_msgs::PoseStamped";
const std::string TRANSFORM_STAMPED = "geometry_msgs::TransformStamped";
const std::string RANGE = "sensor_msgs::Range";
const std::string MARKER = "visualization_msgs::Marker";
const std::string PATH = "nav_msgs::Path";
const std::string POLYGON_STAMPED = "geometry_msgs::PolygonStamped";
const std::string OCCUPANCY_GRID = "nav_msgs::OccupancyGrid";
const std::string GRID_CELLS = "nav_msgs::GridCells";

// List prefix for the CheckAxes texts. -1 gives nothing, and 3 gives "[3]." so the text reads "the
// value in the [3].x direction".
std::string IndexPart(int64_t index)
{
    return index == -1 ? std::string() : "[" + std::to_string(index) + "].";
}

// "The <name> attribute (<value>) of the <type> data type is out of range. Adjust the
// value to ensure it is within [<lower>, <upper>]."
std::string AttributeOutOfRange(const std::string& name, const std::string& value, const std::string& typeName,
    const std::string& lower, const std::string& upper)
{
    return "The " + name + " attribute (" + value + ") of the " + typeName + OUT_OF_RANGE + lower + ", " + upper +
           "].";
}

// Shared body of the three CheckCoordinateRange overloads. B is the bound type and each component
// is cast to B before the tolerant test, so Point32 (float bounds) uses the 2^-23 tolerance and
// Point and Vector3 use the double one. The loop never breaks, so every bad axis gets its own
// line.
template <typename P, typename B>
bool CheckAxes(const P& point, const std::string& typeName, int64_t index, B lower, B upper)
{
    const std::string indexPart = IndexPart(index);
    const char* const axisNames[] = {"x", "y", "z"};
    const B values[] = {static_cast<B>(point.x), static_cast<B>(point.y), static_cast<B>(point.z)};
    bool valid = true;
    for (int axis = 0; axis < 3; ++axis) {
        if (InTolerantRange(values[axis], lower, upper)) {
            continue;
        }
        valid = false;
        LogValidationError("For the " + typeName + " type of data, the value in the " + indexPart +
                           axisNames[axis] + " direction (" + FormatValue(values[axis]) + ") is over " +
                           FormatBound(upper) +
                           " (meters) away from the origin of the coordinates. Therefore, use the coordinate "
                           "compensation function to offset the coordinate value in the " +
                           axisNames[axis] + " direction to ensure it is within [" + FormatBound(lower) + ", " +
                           FormatBound(upper) + "].");
    }
    return valid;
}

// One colour of a marker: r, g, b and a within [0, 1], tolerant, in 32 bits.
bool CheckColor(const std_msgs::ColorRGBA& color, const std::string& name)
{
    // All four components go through the float overload. A NaN component fails, and -1e-8 passes
    // because it lies above 0 - 2^-23.
    const char* const componentNames[] = {"r", "g", "b", "a"};
    const float values[] = {color.r, color.g, color.b, color.a};
    bool valid = true;
    for (int i = 0; i < 4; ++i) {
        if (InTolerantRange(values[i], 0.0F, 1.0F)) {
            continue;
        }
        valid = false;
        LogValidationError(AttributeOutOfRange(
            name + "." + componentNames[i], FormatValue(values[i]), MARKER, FormatBound(0), FormatBound(1)));
    }
    return valid;
}

// The lower side at 0 is tolerant and rejects NaN, while the upper side is a plain <= 5000. A
// scale of 5000 passes and 5000.5 fails. All three axes are tested.
bool CheckScale(const geometry_msgs::Vector3& scale)
{
    const char* const names[] = {"scale.x", "scale.y", "scale.z"};
    const double values[] = {scale.x, scale.y, scale.z};
    bool valid = true;
    for (int i = 0; i < 3; ++i) {
        if (PassesLowerBound(values[i], 0.0) && values[i] <= 5000.0) {
            continue;
        }
        valid = false;
        LogValidationError(
            AttributeOutOfRange(names[i], FormatValue(values[i]), MARKER, FormatBound(0), FormatBound(5000)));
    }
    return valid;
}

bool CheckMarkerType(const visualization_msgs::Marker& marker)
{
    bool valid = true;
    // type and action are cast to uint32_t, so a negative value becomes a large unsigned number
    // and fails the same test as an oversized one; -1 becomes 4294967295. Both fields are tested
    // even if the first fails.
    if (static_cast<uint32_t>(marker.type) > 11U) {
        valid = false;
        LogValidationError(AttributeOutOfRange(
            "type", std::to_string(marker.type), MARKER, FormatBound(0), FormatBound(11)));
    }
    if (static_cast<uint32_t>(marker.action) > 3U) {
        valid = false;
        LogValidationError(AttributeOutOfRange(
            "action", std::to_string(marker.action), MARKER, FormatBound(0), FormatBound(3)));
    }
    return valid;
}

// A Range field with plain bounds (NaN fails).
bool CheckRangeField(const char* name, float value, double lower, double upper)
{
    if (value >= lower && value <= upper) {
        return true;
    }
    LogValidationError(AttributeOutOfRange(name, FormatValue(value), RANGE, FormatBound(lower), FormatBound(upper)));
    return false;
}

// Resolution and data size are tested independently. The resolution text uses %f (six decimals),
// not FormatValue. The interval is open at 0, so a resolution of 0 fails while 20 passes. 500000
// cells pass and 500001 fail.
bool CheckMapInfo(const nav_msgs::OccupancyGrid& message)
{
    bool valid = true;
    const float resolution = message.info.resolution;
    // Written as "inside (0, 20]" rather than "outside", so that a NaN resolution fails.
    if (!(resolution > 0.0F && resolution <= 20.0F)) {
        valid = false;
        char text[64];
        std::snprintf(text, sizeof(text), "%f", static_cast<double>(resolution));
        LogValidationError("The resolution attribute (" + std::string(text) + ") of the " + OCCUPANCY_GRID +
                           " data type is out of range. Adjust the value to ensure it is within (" +
                           FormatBound(0) + ", " + FormatBound(20) + "].");
    }
    if (message.data.size() > 500000U) {
        valid = false;
        LogValidationError(AttributeOutOfRange("data.size()", std::to_string(message.data.size()), OCCUPANCY_GRID,
            FormatBound(0), FormatBound(500000)));
    }
    return valid;
}

// Same shape as CheckScale, with an upper bound of 20 and the float tolerance at 0: -1e-8 passes,
// while NaN and 20.5 fail.
bool CheckCellSize(const char* name, float value)
{
    if (PassesLowerBound(value, 0.0F) && value <= 20.0F) {
        return true;
    }
    LogValidationError(AttributeOutOfRange(name, FormatValue(value), GRID_CELLS, FormatBound(0), FormatBound(20)));
    return false;
}

}  // namespace

void LogDataValidationSetting(bool enabled)
{
    Logger::GetInstance().WriteLog(DATA_VALIDATION_MODULE, Info,
        std::string("Whether to enable data range verification. [") + (enabled ? "true" : "false") + "]");
}

void LogValidationError(const std::string& text)
{
    Logger::GetInstance().WriteLog(DATA_VALIDATION_MODULE, Error, text);
}

std::string FormatValue(double value)
{
    // Large enough for the 309 integer digits of the largest double plus 16 decimals.
    char text[400];
    std::snprintf(text, sizeof(text), "%.16f", value);
    return text;
}

// Truncates toward zero through int64_t, so 0.5 would print as "0". Every bound this file passes
// is a whole number.
std::string FormatBound(double bound)
{
    return std::to_string(static_cast<int64_t>(bound));
}

// The first alternative is what admits value == lower when both sums round back to lower; for
// -50000 this leaves value >= -50000. The second alternative applies the tolerance where it
// survives rounding, as at 0. A NaN fails both comparisons.
bool PassesLowerBound(double value, double lower)
{
    return value >= lower + DOUBLE_TOLERANCE || value > lower - DOUBLE_TOLERANCE;
}

// Mirror of PassesLowerBound: when the sums round to upper, value == upper passes through the
// first alternative.
bool PassesUpperBound(double value, double upper)
{
    return value <= upper - DOUBLE_TOLERANCE || value < upper + DOUBLE_TOLERANCE;
}

// The float overloads form the sums in float, so the tolerance is 2^-23 and rounds by float
// spacing.
bool PassesLowerBound(float value, float lower)
{
    return value >= lower + FLOAT_TOLERANCE || value > lower - FLOAT_TOLERANCE;
}

bool PassesUpperBound(float value, float upper)
{
    return value <= upper - FLOAT_TOLERANCE || value < upper + FLOAT_TOLERANCE;
}

// At a bound of 0 the tolerance is real: -1e-17 passes as a double. At the orientation bounds ±1,
// lower - e and upper + e are the doubles adjacent to the bound, and at ±50000 they round back to
// it. In those cases the test is the plain closed interval, so 1 + 2^-52 and -50000.01 both fail.
bool InTolerantRange(double value, double lower, double upper)
{
    return PassesLowerBound(value, lower) && PassesUpperBound(value, upper);
}

bool InTolerantRange(float value, float lower, float upper)
{
    return PassesLowerBound(value, lower) && PassesUpperBound(value, upper);
}

bool IsFrameIdValid(const std::string& frameId)
{
    // An empty frame id is accepted before the pattern is consulted.
    return frameId.empty() || MatchesNamePattern(frameId);
}

bool CheckHeaderFrameId(const std::string& frameId)
{
    if (IsFrameIdValid(frameId)) {
        return true;
    }
    // The rejected id is copied unchanged between "(" and the ")" that opens the rule text.
    LogValidationError("Invalid header->FrameId (" + frameId + FRAME_ID_RULE);
    return false;
}

bool CheckChildFrameId(const std::string& childFrameId)
{
    if (IsFrameIdValid(childFrameId)) {
        return true;
    }
    LogValidationError("Invalid childFrameId (" + childFrameId + CHILD_FRAME_ID_RULE);
    return false;
}

bool CheckCoordinateRange(const geometry_msgs::Point& point, const std::string& typeName, int64_t index,
    double lower, double upper)
{
    return CheckAxes(point, typeName, index, lower, upper);
}

bool CheckCoordinateRange(const geometry_msgs::Vector3& point, const std::string& typeName, int64_t index,
    double lower, double upper)
{
    return CheckAxes(point, typeName, index, lower, upper);
}

bool CheckCoordinateRange(const geometry_msgs::Point32& point, const std::string& typeName, int64_t index,
    float lower, float upper)
{
    return CheckAxes(point, typeName, index, lower, upper);
}

bool CheckOrientationRange(const geometry_msgs::Quaternion& orientation, const std::string& typeName,
    const std::string& fieldName, int64_t index)
{
    // When index is not -1 the list index is appended, and each bad component adds its own suffix,
    // giving for example "pose.orientation[2].w". All four components are tested.
    const std::string name = index == -1 ? fieldName : fieldName + "[" + std::to_string(index) + "]";
    const char* const componentNames[] = {"x", "y", "z", "w"};
    const double values[] = {orientation.x, orientation.y, orientation.z, orientation.w};
    bool valid = true;
    for (int i = 0; i < 4; ++i) {
        if (InTolerantRange(values[i], -1.0, 1.0)) {
            continue;
        }
        valid = false;
        LogValidationError(AttributeOutOfRange(
            name + "." + componentNames[i], FormatValue(values[i]), typeName, FormatBound(-1), FormatBound(1)));
    }
    return valid;
}

// Plain closed interval without tolerance, so NaN fails. Both axes are tested and each gets its
// own line.
bool CheckOffsetRange(double x, double y)
{
    const char* const axisNames[] = {"x", "y"};
    const double values[] = {x, y};
    bool valid = true;
    for (int i = 0; i < 2; ++i) {
        if (values[i] >= OFFSET_LOWER_BOUND && values[i] <= OFFSET_UPPER_BOUND) {
            continue;
        }
        valid = false;
        LogValidationError(std::string("The offset in the ") + axisNames[i] + " direction (" +
                           FormatValue(values[i]) + ") is out of range. Adjust the value to ensure it is within [" +
                           FormatBound(OFFSET_LOWER_BOUND) + ", " + FormatBound(OFFSET_UPPER_BOUND) + "].");
    }
    return valid;
}

bool IsDataValid(const geometry_msgs::PointStamped& message)
{
    // The frame id is tested first and short-circuits, so a bad id leaves the coordinates untested
    // and unlogged.
    return CheckHeaderFrameId(message.header.frame_id) &&
           CheckCoordinateRange(message.point, POINT_STAMPED, -1, COORDINATE_LOWER_BOUND, COORDINATE_UPPER_BOUND);
}

bool IsDataValid(const geometry_msgs::PoseStamped& message)
{
    // The chain stops at the first failing group, so a bad position hides any orientation or
    // frame-id errors. Within a group, every bad component is logged.
    return CheckCoordinateRange(
               message.pose.position, POSE_STAMPED, -1, COORDINATE_LOWER_BOUND, COORDINATE_UPPER_BOUND) &&
           CheckOrientationRange(message.pose.orientation, POSE_STAMPED, "pose.orientation", -1) &&
           CheckHeaderFrameId(message.header.frame_id);
}

bool IsDataValid(const geometry_msgs::TransformStamped& message)
{
    // The translation uses the wider ±50000000 bounds, not the map bounds. Rotation, child frame
    // id and header frame id follow, stopping at the first failure.
    return CheckCoordinateRange(message.transform.translation, TRANSFORM_STAMPED, -1, TRANSLATION_LOWER_BOUND,
               TRANSLATION_UPPER_BOUND) &&
           CheckOrientationRange(message.transform.rotation, TRANSFORM_STAMPED, "transform.rotation", -1) &&
           CheckChildFrameId(message.child_frame_id) && CheckHeaderFrameId(message.header.frame_id);
}

bool IsDataValid(const sensor_msgs::Range& message)
{
    // Each step returns at its first failure, so a packet logs at most one line here. Radiation
    // types 0 and 1 pass.
    if (message.radiation_type > 1U) {
        LogValidationError(AttributeOutOfRange("radiation_type", std::to_string(message.radiation_type), RANGE,
            FormatBound(0), FormatBound(1)));
        return false;
    }
    // The three field checks short-circuit, so a bad field_of_view leaves min_range and max_range
    // unlogged.
    if (!CheckRangeField("field_of_view", message.field_of_view, -3.0, 3.0) ||
        !CheckRangeField("min_range", message.min_range, -20.0, 20.0) ||
        !CheckRangeField("max_range", message.max_range, -20.0, 20.0)) {
        return false;
    }
    // Equal limits pass; range is then tested against that single value.
    if (message.min_range > message.max_range) {
        LogValidationError("The value of the min_range attribute (" + FormatValue(message.min_range) + ") of the " +
                           RANGE + " data type must be less than max_range (" + FormatValue(message.max_range) +
                           ").");
        return false;
    }
    // range is tested against the message's own limits with the float tolerance, and those limits
    // are printed with FormatValue rather than truncated. Example: min 0.5, max 4 and range 4.2
    // fails here.
    if (!InTolerantRange(message.range, message.min_range, message.max_range)) {
        LogValidationError(AttributeOutOfRange("range", FormatValue(message.range), RANGE,
            FormatValue(message.min_range), FormatValue(message.max_range)));
        return false;
    }
    return CheckHeaderFrameId(message.header.frame_id);
}

bool IsDataValid(const visualization_msgs::Marker& message)
{
    // Position, orientation and the single colour short-circuit. Every entry of colors and points
    // is then tested. Type, action and frame id come last and short-circuit.
    if (!CheckCoordinateRange(message.pose.position, MARKER, -1, COORDINATE_LOWER_BOUND, COORDINATE_UPPER_BOUND) ||
        !CheckOrientationRange(message.pose.orientation, MARKER, "pose.orientation", -1) ||
        !CheckColor(message.color, "color")) {
        return false;
    }
    bool colorsValid = true;
    for (size_t i = 0; i < message.colors.size(); ++i) {
        // The check is written before "&& colorsValid" so it still runs, and logs, after an
        // earlier entry has failed.
        colorsValid = CheckColor(message.colors[i], "colors[" + std::to_string(i) + "]") && colorsValid;
    }
    if (!colorsValid || !CheckScale(message.scale)) {
        return false;
    }
    bool pointsValid = true;
    for (size_t i = 0; i < message.points.size(); ++i) {
        pointsValid = CheckCoordinateRange(message.points[i], MARKER, static_cast<int64_t>(i),
                          COORDINATE_LOWER_BOUND, COORDINATE_UPPER_BOUND) &&
                      pointsValid;
    }
    return pointsValid && CheckMarkerType(message) && CheckHeaderFrameId(message.header.frame_id);
}

bool IsDataValid(const visualization_msgs::MarkerArray& message)
{
    bool valid = true;
    for (const auto& marker : message.markers) {
        // Every marker is verified even after one fails. An empty array passes.
        valid = IsDataValid(marker) && valid;
    }
    return valid;
}

bool IsDataValid(const nav_msgs::Path& message)
{
    bool valid = true;
    for (size_t i = 0; i < message.poses.size(); ++i) {
        const auto& pose = message.poses[i].pose;
        const auto index = static_cast<int64_t>(i);
        // Within one pose, a bad position skips that pose's orientation test, but the loop still
        // moves on to the next pose.
        if (!CheckCoordinateRange(pose.position, PATH, index, COORDINATE_LOWER_BOUND, COORDINATE_UPPER_BOUND) ||
            !CheckOrientationRange(pose.orientation, PATH, "pose.orientation", index)) {
            valid = false;
        }
    }
    // The frame id comes first in the return, so it is always tested. An empty path passes when
    // its frame id does.
    return CheckHeaderFrameId(message.header.frame_id) && valid;
}

bool IsDataValid(const geometry_msgs::PolygonStamped& message)
{
    bool valid = true;
    const auto& points = message.polygon.points;
    for (size_t i = 0; i < points.size(); ++i) {
        // Point32 has float fields, so the bounds are cast to float and the float tolerance
        // applies. Every point is tested.
        valid = CheckCoordinateRange(points[i], POLYGON_STAMPED, static_cast<int64_t>(i),
                    static_cast<float>(COORDINATE_LOWER_BOUND), static_cast<float>(COORDINATE_UPPER_BOUND)) &&
                valid;
    }
    return CheckHeaderFrameId(message.header.frame_id) && valid;
}

bool IsDataValid(const nav_msgs::OccupancyGrid& message)
{
    // Origin position, origin orientation, map info and frame id, stopping at the first failure.
    return CheckCoordinateRange(
               message.info.origin.position, OCCUPANCY_GRID, -1, COORDINATE_LOWER_BOUND, COORDINATE_UPPER_BOUND) &&
           CheckOrientationRange(message.info.origin.orientation, OCCUPANCY_GRID, "origin.orientation", -1) &&
           CheckMapInfo(message) && CheckHeaderFrameId(message.header.frame_id);
}

bool IsDataValid(const nav_msgs::GridCells& message)
{
    // Both sizes are tested, height first.
    bool valid = CheckCellSize("cell_height", message.cell_height);
    valid = CheckCellSize("cell_width", message.cell_width) && valid;
    for (size_t i = 0; i < message.cells.size(); ++i) {
        // Every cell is tested and logged even after a failure. The frame id, tested in the
        // return, always runs.
        valid = CheckCoordinateRange(message.cells[i], GRID_CELLS, static_cast<int64_t>(i), COORDINATE_LOWER_BOUND,
                    COORDINATE_UPPER_BOUND) &&
                valid;
    }
    return CheckHeaderFrameId(message.header.frame_id) && valid;
}

bool IsDataValid(const sensor_msgs::PointCloud2& message)
{
    // The point data is not inspected; only the frame id is tested.
    return IsHeaderFrameIdValid(message);
}

bool IsDataValid(const custom::Video& message)
{
    return IsHeaderFrameIdValid(message);
}

}  // namespace Tarn
