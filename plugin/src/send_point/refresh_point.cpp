#include <OgreCamera.h>
#include <pluginlib/class_list_macros.hpp>
#include <rviz/display_context.h>
#include <rviz/properties/property.h>
#include <rviz/view_controller.h>
#include <rviz/view_manager.h>

#include "common/logger.h"
#include "common/map_offset.h"
#include "send_point/base_point.h"
#include "send_point/point_tools.h"

namespace tarnview {

RefreshPoint::RefreshPoint()
{
    pointPublisher = nodeHandle.advertise<geometry_msgs::PointStamped>("TopicRefreshMap", 1);
}

RefreshPoint::~RefreshPoint()
{
    pointPublisher.shutdown();
}

// Sends the point straight ahead of the camera at the orbit's distance (its focal point) or,
// in other views, at the camera's distance from the origin; plus the map offsets.
void RefreshPoint::activate()
{
    geometry_msgs::PointStamped msg = ZeroPointMessage();
    const char* missing = nullptr;
    rviz::ViewController* view = nullptr;
    Ogre::Camera* camera = nullptr;
    if (context_ == nullptr) {
        missing = "context_";
    } else if (context_->getViewManager() == nullptr) {
        missing = "viewManager";
    } else if ((view = context_->getViewManager()->getCurrent()) == nullptr) {
        missing = "sourceView";
    } else if ((camera = view->getCamera()) == nullptr) {
        missing = "sourceCamera";
    }
    if (missing != nullptr) {
        // The refresh is never withheld: any message on the topic makes the data server
        // reload its filter file, so without a view the zero point goes out, unshifted.
        LogSendPoint(
            Tarn::Error,
            std::string("RefreshPoint: ") + missing + " is nullptr, the value of published point is (0, 0, 0).");
        pointPublisher.publish(msg);
        return;
    }
    const Ogre::Vector3 position = camera->getDerivedPosition();
    const Ogre::Quaternion orientation = camera->getDerivedOrientation();
    float distance = position.length();
    if (view->getClassId() == "rviz/Orbit") {
        rviz::Property* property = view->subProp("Distance");
        if (property != nullptr) {
            distance = property->getValue().toFloat();
        }
    }
    const Ogre::Vector3 point = position + orientation * Ogre::Vector3(0.0f, 0.0f, -distance);
    msg.point.x = point.x;
    msg.point.y = point.y;
    msg.point.z = point.z;
    Tarn::ApplyMapOffset(msg);
    pointPublisher.publish(msg);
}

void RefreshPoint::deactivate() {}

int RefreshPoint::processMouseEvent(rviz::ViewportMouseEvent& /*event*/)
{
    return Render | Finished;
}

}  // namespace tarnview

PLUGINLIB_EXPORT_CLASS(tarnview::RefreshPoint, rviz::Tool)
