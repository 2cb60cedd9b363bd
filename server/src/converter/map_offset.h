#ifndef TARN_CONVERTER_MAP_OFFSET_H
#define TARN_CONVERTER_MAP_OFFSET_H

// Server-side map offsets: subtract the filter's current x and y offsets from the map
// coordinates of one converted message. A converter calls the overload of its message
// type after filling the message and before the range verification, and only when the
// filter lists its topic (a transform: its child frame id). z values, orientations and
// sizes never change.
//
// Converters of further message types add their overload here, next to the others,
// built from ShiftX/ShiftY or ShiftXY below.

#include <string>

#include <geometry_msgs/PointStamped.h>
#include <geometry_msgs/PoseStamped.h>
#include <geometry_msgs/TransformStamped.h>

#include "common/map_offset_filter_setting_file.h"

namespace Tarn {

class MapOffsetFilterSettingFile;

// True when a filter is set and it lists the topic / the child frame id.
bool IsTopicShifted(const MapOffsetFilterSettingFile* filter, const std::string& topic);
bool IsChildFrameIdShifted(const MapOffsetFilterSettingFile* filter, const std::string& childFrameId);

// value - offset in 64 bits; a 32-bit value is widened, shifted and rounded back.
double SubtractOffset(double value, double offset);
float SubtractOffset(float value, double offset);

// Shifts one x/y pair by one pair of offsets. A message with many coordinates takes the pair
// once (MapOffsetFilterSettingFile::GetOffsets) and shifts every coordinate by it.
void ShiftXY(double& x, double& y, const MapOffsets& offsets);
void ShiftXY(float& x, float& y, const MapOffsets& offsets);
// Shifts one x/y pair by the filter's offsets as they are at the time of the call.
void ShiftXY(double& x, double& y, const MapOffsetFilterSettingFile& filter);
void ShiftXY(float& x, float& y, const MapOffsetFilterSettingFile& filter);

void ShiftMapCoordinates(geometry_msgs::PointStamped& message, const MapOffsetFilterSettingFile& filter);
void ShiftMapCoordinates(geometry_msgs::PoseStamped& message, const MapOffsetFilterSettingFile& filter);
void ShiftMapCoordinates(geometry_msgs::TransformStamped& message, const MapOffsetFilterSettingFile& filter);

}  // namespace Tarn

#endif
