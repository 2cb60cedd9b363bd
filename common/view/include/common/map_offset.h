#ifndef TARN_COMMON_MAP_OFFSET_H
#define TARN_COMMON_MAP_OFFSET_H

#include <string>

#include <OgreVector.h>
#include <geometry_msgs/PointStamped.h>
#include <visualization_msgs/Marker.h>

// Conversion between the shifted coordinates that rviz shows and map coordinates. The
// data server publishes map data minus the offset held in the ROS parameters "offsetX"
// and "offsetY"; these functions read both parameters on every call and leave their
// argument unchanged while either is missing (or not a number).
namespace Tarn {

// x += offsetX, y += offsetY; computed in double, narrowed once to float.
void ApplyMapOffset(Ogre::Vector3& position);
// x -= offsetX, y -= offsetY; computed in double, narrowed once to float.
void SubMapOffset(Ogre::Vector3& position);
// Point x += offsetX, y += offsetY in double; header and z stay.
void ApplyMapOffset(geometry_msgs::PointStamped& point);
// text = "x = <x+offsetX>\ny = <y+offsetY>\nz = <z>\n\n" (numbers as "%f").
void ApplyMapOffset(const Ogre::Vector3& position, std::string& text);
// marker.text = "x = <x+offsetX>\ny = <y+offsetY>\nz = <z>\n"; nothing else changes.
void ApplyMapOffset(const Ogre::Vector3& position, visualization_msgs::Marker& marker);

}  // namespace Tarn

#endif
