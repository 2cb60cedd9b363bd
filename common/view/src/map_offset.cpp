/*
 * Moves positions between local and map coordinates by the offsetX and offsetY parameters, and
 * formats map-coordinate labels. Each public function reads both parameters again on every call.
 * If either parameter is missing, it leaves its arguments untouched. Only x and y are shifted; z
 * is passed through unchanged.
 */
#include "common/map_offset.h"

#include <cstdio>

#include <ros/node_handle.h>

namespace Tarn {
namespace {

// Both offsets from the parameter server, read anew on every call.
bool ReadMapOffsets(double& offsetX, double& offsetY)
{
    // A default handle resolves the parameter names relative to the node's namespace.
    ros::NodeHandle nodeHandle;
    offsetX = 0.0;
    offsetY = 0.0;
    // When offsetX exists but offsetY does not, the whole read fails, so no axis is shifted.
    if (!nodeHandle.getParam("offsetX", offsetX)) {
        return false;
    }
    return nodeHandle.getParam("offsetY", offsetY);
}

// Map coordinates reach 10^6 m and more: the sum is formed in double and rounded to
// float once, so the result is the float nearest to the exact value.
float ShiftComponent(float value, double offset)
{
    return static_cast<float>(static_cast<double>(value) + offset);
}

std::string FormatNumber(double value)
{
    char buffer[512];
    // "%f" prints six decimals with no exponent. A negative length means an encoding error, and an
    // empty string is returned.
    const int length = std::snprintf(buffer, sizeof(buffer), "%f", value);
    if (length < 0) {
        return std::string();
    }
    if (static_cast<std::size_t>(length) < sizeof(buffer)) {
        return std::string(buffer, static_cast<std::size_t>(length));
    }
    // One extra byte holds the terminating zero that snprintf writes; the resize drops it.
    std::string large(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(&large[0], large.size(), "%f", value);
    large.resize(static_cast<std::size_t>(length));
    return large;
}

std::string PositionLabel(const Ogre::Vector3& position, double offsetX, double offsetY)
{
    // The offset is added in double before printing, so the label shows the map value without
    // float rounding.
    return "x = " + FormatNumber(static_cast<double>(position.x) + offsetX) + "\n" +
           "y = " + FormatNumber(static_cast<double>(position.y) + offsetY) + "\n" +
           "z = " + FormatNumber(static_cast<double>(position.z)) + "\n";
}

}  // namespace

void ApplyMapOffset(Ogre::Vector3& position)
{
    double offsetX = 0.0;
    double offsetY = 0.0;
    if (!ReadMapOffsets(offsetX, offsetY)) {
        return;
    }
    position.x = ShiftComponent(position.x, offsetX);
    position.y = ShiftComponent(position.y, offsetY);
}

// The inverse of the Vector3 ApplyMapOffset: it takes map coordinates back to local ones.
void SubMapOffset(Ogre::Vector3& position)
{
    double offsetX = 0.0;
    double offsetY = 0.0;
    if (!ReadMapOffsets(offsetX, offsetY)) {
        return;
    }
    position.x = ShiftComponent(position.x, -offsetX);
    position.y = ShiftComponent(position.y, -offsetY);
}

void ApplyMapOffset(geometry_msgs::PointStamped& point)
{
    double offsetX = 0.0;
    double offsetY = 0.0;
    if (!ReadMapOffsets(offsetX, offsetY)) {
        return;
    }
    // The point's fields are already double, so the offset is added without narrowing.
    point.point.x += offsetX;
    point.point.y += offsetY;
}

void ApplyMapOffset(const Ogre::Vector3& position, std::string& text)
{
    double offsetX = 0.0;
    double offsetY = 0.0;
    if (!ReadMapOffsets(offsetX, offsetY)) {
        return;
    }
    // Ends with one more blank line than the Marker version.
    text = PositionLabel(position, offsetX, offsetY) + "\n";
}

void ApplyMapOffset(const Ogre::Vector3& position, visualization_msgs::Marker& marker)
{
    double offsetX = 0.0;
    double offsetY = 0.0;
    if (!ReadMapOffsets(offsetX, offsetY)) {
        return;
    }
    marker.text = PositionLabel(position, offsetX, offsetY);
}

}  // namespace Tarn
