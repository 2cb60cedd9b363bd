#include "converter/map_offset.h"

#include "common/map_offset_filter_setting_file.h"

namespace Tarn {

bool IsTopicShifted(const MapOffsetFilterSettingFile* filter, const std::string& topic)
{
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
    return static_cast<float>(static_cast<double>(value) - offset);
}

void ShiftXY(double& x, double& y, const MapOffsetFilterSettingFile& filter)
{
    x = SubtractOffset(x, filter.GetXOffset());
    y = SubtractOffset(y, filter.GetYOffset());
}

void ShiftXY(float& x, float& y, const MapOffsetFilterSettingFile& filter)
{
    x = SubtractOffset(x, filter.GetXOffset());
    y = SubtractOffset(y, filter.GetYOffset());
}

void ShiftMapCoordinates(geometry_msgs::PointStamped& message, const MapOffsetFilterSettingFile& filter)
{
    ShiftXY(message.point.x, message.point.y, filter);
}

void ShiftMapCoordinates(geometry_msgs::PoseStamped& message, const MapOffsetFilterSettingFile& filter)
{
    ShiftXY(message.pose.position.x, message.pose.position.y, filter);
}

void ShiftMapCoordinates(geometry_msgs::TransformStamped& message, const MapOffsetFilterSettingFile& filter)
{
    ShiftXY(message.transform.translation.x, message.transform.translation.y, filter);
}

}  // namespace Tarn
