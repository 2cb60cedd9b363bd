/*
 * Defines the way point tool and the zero message shared by the point tools. The constructor
 * advertises "TopicByWayPoint" and picks the way flag mesh and caption colour. Activation shows
 * the moving flag and adds a read-only "Point " row. Each placed point goes through the base's
 * publish-then-flag path without removing earlier flags, so way flags accumulate.
 */
#include <pluginlib/class_list_macros.hpp>
#include <rviz/properties/property.h>
#include <rviz/properties/vector_property.h>

#include "common/logger.h"
#include "send_point/base_point.h"
#include "send_point/point_tools.h"

namespace tarnview {

geometry_msgs::PointStamped ZeroPointMessage()
{
    geometry_msgs::PointStamped msg;
    // Every header field and coordinate is set explicitly, so the message has seq 0, a zero stamp,
    // no frame id and the origin as its point.
    msg.header.seq = 0;
    msg.header.stamp.sec = 0;
    msg.header.stamp.nsec = 0;
    msg.header.frame_id.clear();
    msg.point.x = msg.point.y = msg.point.z = 0.0;
    return msg;
}

WayPoint::WayPoint()
{
    pointPublisher = nodeHandle.advertise<geometry_msgs::PointStamped>("TopicByWayPoint", 1);
    flagMesh = "package://tarnview/media/WayFlag.dae";
    textColor.r = 62.0f / 255.0f;
    textColor.g = 1.0f;
    textColor.b = 250.0f / 255.0f;
    textColor.a = 1.0f;
}

WayPoint::~WayPoint()
{
    pointPublisher.shutdown();
}

void WayPoint::onInitialize()
{
    BasePoint::onInitialize();
}

// Unlike the base, keeps the earlier entries: the panel lists one read-only "Point " per
// placed way point, followed by the one of the current mouse point.
void WayPoint::activate()
{
    // Returns before any row is added, so a tool without a moving flag lists no mouse point.
    if (movingFlagNode == nullptr) {
        return;
    }
    // The second argument applies the visibility to the node's children too.
    movingFlagNode->setVisible(true, true);
    pointProperty = new rviz::VectorProperty("Point ", Ogre::Vector3::ZERO, "");
    pointProperty->setReadOnly(true);
    rviz::Property* container = getPropertyContainer();
    if (container == nullptr) {
        LogSendPoint(Tarn::Error,
                     "WayPoint: failed to get property from getPropertyContainer.");
        return;
    }
    container->addChild(pointProperty);
}

void WayPoint::MakeFlag(const Ogre::Vector3& point, Ogre::Camera* camera)
{
    // The base sends the point before it leaves the flag.
    SendPointAndMakeFlag(pointPublisher, point, camera);
}

}  // namespace tarnview

PLUGINLIB_EXPORT_CLASS(tarnview::WayPoint, rviz::Tool)
