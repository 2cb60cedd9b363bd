/*
 * Shifts map coordinates by subtracting the filter's x and y offsets. A null filter counts as "not
 * listed" in the topic and child-frame checks. Both double and float coordinates are subtracted in
 * 64 bits. The ShiftXY overloads take either a ready offset pair or the filter itself. The point,
 * pose and transform overloads each read the filter's pair once and move only the single x/y pair
 * their message carries.
 */
#include "converter/map_offset.h"

#include "common/map_offset_filter_setting_file.h"

namespace Tarn {

bool IsTopicShifted(const MapOffsetFilterSettingFile* filter, const std::string& topic)
{
    // A null filter means no offsets are configured, so the answer is false. The short-circuit
    // keeps the filter from being dereferenced.
    return filter != nullptr && filter->IsTopicNeedApplyOffset(topic);
}

bool IsChildFrameIdShifted(const MapOffsetFilterSettingFile* filter, const std::string& childFrameId)
{
    return filter != nullptr && filter->IsChildFrameIdNeedApplyOffset(childFrameId);
}

double SubtractOffset(double value, double offset)
{
    return value - offset;
}

float SubtractOffset(float value, double offset)
{
    // The difference is formed in double and only the result is narrowed to float. For example,
    // 1000.5f minus 1000.25 yields 0.25 before the cast.
    return static_cast<float>(static_cast<double>(value) - offset);
}

void ShiftXY(double& x, double& y, const MapOffsets& offsets)
{
    x = SubtractOffset(x, offsets.x);
    y = SubtractOffset(y, offsets.y);
}

void ShiftXY(float& x, float& y, const MapOffsets& offsets)
{
    x = SubtractOffset(x, offsets.x);
    y = SubtractOffset(y, offsets.y);
}

// The pair is fetched once per call, so x and y are shifted by the same offsets even if the filter
// is updated between them.
void ShiftXY(double& x, double& y, const MapOffsetFilterSettingFile& filter)
{
    ShiftXY(x, y, filter.GetOffsets());
}

void ShiftXY(float& x, float& y, const MapOffsetFilterSettingFile& filter)
{
    ShiftXY(x, y, filter.GetOffsets());
}

void ShiftMapCoordinates(geometry_msgs::PointStamped& message, const MapOffsetFilterSettingFile& filter)
{
    ShiftXY(message.point.x, message.point.y, filter.GetOffsets());
}

void ShiftMapCoordinates(geometry_msgs::PoseStamped& message, const MapOffsetFilterSettingFile& filter)
{
    ShiftXY(message.pose.position.x, message.pose.position.y, filter.GetOffsets());
}

void ShiftMapCoordinates(geometry_msgs::TransformStamped& message, const MapOffsetFilterSettingFile& filter)
{
    ShiftXY(message.transform.translation.x, message.transform.translation.y, filter.GetOffsets());
}

}  // namespace Tarn
