/*
 * When chosen, publishes one all-zero point on "ClearPoints"; every point tool removes all its
 * placed flags on such a message.
 */
#include <pluginlib/class_list_macros.hpp>

#include "send_point/point_tools.h"

namespace tarnview {

ClearPoint::ClearPoint()
{
    pointPublisher = nodeHandle.advertise<geometry_msgs::PointStamped>("ClearPoints", 1);
}

ClearPoint::~ClearPoint()
{
    pointPublisher.shutdown();
}

void ClearPoint::activate()
{
    pointPublisher.publish(ZeroPointMessage());
}

void ClearPoint::deactivate() {}

int ClearPoint::processMouseEvent(rviz::ViewportMouseEvent& /*event*/)
{
    // Finished makes rviz leave this tool at the first mouse event.
    return Render | Finished;
}

}  // namespace tarnview

PLUGINLIB_EXPORT_CLASS(tarnview::ClearPoint, rviz::Tool)
