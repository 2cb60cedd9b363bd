/*
 * End point tool: each clicked ground point goes out on "TopicEndPoint" through the base, leaving
 * an end flag with its own mesh and caption colour.
 */
#include <pluginlib/class_list_macros.hpp>

#include "send_point/point_tools.h"

namespace tarnview {

EndPoint::EndPoint()
{
    pointPublisher = nodeHandle.advertise<geometry_msgs::PointStamped>("TopicEndPoint", 1);
    flagMesh = "package://tarnview/media/EndFlag.dae";
    textColor.r = 1.0f;
    textColor.g = 239.0f / 255.0f;
    textColor.b = 64.0f / 255.0f;
    textColor.a = 1.0f;
}

EndPoint::~EndPoint()
{
    pointPublisher.shutdown();
}

void EndPoint::onInitialize()
{
    BasePoint::onInitialize();
}

// One end flag at most: choosing the tool again removes the flags of earlier uses.
void EndPoint::activate()
{
    BasePoint::activate();
    for (const auto& node : coordinateNodes) {
        // Each flag is shrunk to zero size before clear() destroys its CoordinateNode, so choosing
        // the tool again leaves no old end flag.
        node->SetScale(Ogre::Vector3::ZERO);
    }
    coordinateNodes.clear();
}

void EndPoint::MakeFlag(const Ogre::Vector3& point, Ogre::Camera* camera)
{
    SendPointAndMakeFlag(pointPublisher, point, camera);
}

}  // namespace tarnview

PLUGINLIB_EXPORT_CLASS(tarnview::EndPoint, rviz::Tool)
