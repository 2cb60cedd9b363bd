#include "radar_common/radar_visual.h"

#include <cmath>
#include <sstream>

namespace tarnview {

bool RadarVisual::IsAllStatusEmpty() const
{
    for (const auto& entry : currStatus) {
        if (!entry.second.isEmpty()) {
            return false;
        }
    }
    return true;
}

void RadarVisual::CollectRejected()
{
    for (const auto& entry : currStatus) {
        if (!entry.second.isEmpty()) {
            pendingStatus[entry.first] = entry.second;
        } else {
            pendingStatus.emplace(entry.first, QString());
        }
    }
}

void RadarVisual::UpdateStatus()
{
    for (auto& entry : pendingStatus) {
        if (!entry.second.isEmpty()) {
            emit AddStatus(rviz::StatusProperty::Error, entry.first, entry.second);
        } else {
            emit DelStatus(entry.first);
        }
        entry.second.clear();
    }
}

void RadarVisual::AssignQuaternionToOrientation(geometry_msgs::Quaternion& orientation, const tf::Quaternion& q)
{
    orientation.x = static_cast<double>(q.x());
    orientation.y = static_cast<double>(q.y());
    orientation.z = static_cast<double>(q.z());
    orientation.w = static_cast<double>(q.w());
}

void RadarVisual::AssignQcolorToColorRgba(std_msgs::ColorRGBA& color, const QColor& qcolor)
{
    color.r = static_cast<float>(qcolor.redF());
    color.g = static_cast<float>(qcolor.greenF());
    color.b = static_cast<float>(qcolor.blueF());
    color.a = static_cast<float>(qcolor.alphaF());
}

bool OutOfRange(float value, float minimum, float maximum)
{
    return !std::isfinite(value) || value < minimum || value > maximum;
}

QString GeneralText(double value)
{
    std::ostringstream stream;
    stream << value;
    return QString::fromStdString(stream.str());
}

}  // namespace tarnview
