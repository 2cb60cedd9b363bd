/*
 * Reads a display's status list, drives rviz's top-down orthographic view and maps world points to
 * pixels of a grabbed picture, and publishes static transforms and checks that the frame manager
 * resolves them. UseTopDownView records the centre and scale in file-local variables that ColourAt
 * reads later, so a picture has to be read against the view that was last set. The status helpers
 * find the StatusList child of a display and look through its StatusProperty children by name.
 */
#include "support/display_test_helpers.h"

#include <cstdlib>

#include <QRegularExpression>

#include <OgreQuaternion.h>
#include <OgreVector.h>
#include <geometry_msgs/Pose.h>
#include <geometry_msgs/TransformStamped.h>
#include <ros/ros.h>
#include <rviz/display.h>
#include <rviz/frame_manager.h>
#include <rviz/properties/status_list.h>
#include <rviz/render_panel.h>
#include <rviz/view_controller.h>
#include <rviz/view_manager.h>
#include <rviz/visualization_manager.h>
#include <tf2_ros/static_transform_broadcaster.h>

#include "support/rviz_test_host.h"

namespace tarnview_test {

const QColor kBackground(48, 48, 48);

namespace {
// The status list is found by its type among the display's direct children, not by name; the
// result is null when the display has none.
rviz::Property* StatusList(rviz::Display* display)
{
    for (int i = 0; i < display->numChildren(); ++i) {
        rviz::Property* child = display->childAt(i);
        if (dynamic_cast<rviz::StatusList*>(child) != nullptr) {
            return child;
        }
    }
    return nullptr;
}

// These mirror the view last set by UseTopDownView; until it is called, ColourAt assumes the
// centre is (0, 0) at 10 pixels per metre.
float viewX = 0.0F;
float viewY = 0.0F;
float viewScale = 10.0F;
}  // namespace

StatusEntry GetStatus(rviz::Display* display, const QString& name)
{
    StatusEntry entry;
    rviz::Property* list = StatusList(display);
    if (list == nullptr) {
        return entry;
    }
    for (int i = 0; i < list->numChildren(); ++i) {
        auto* status = dynamic_cast<rviz::StatusProperty*>(list->childAt(i));
        if (status != nullptr && status->getName() == name) {
            entry.present = true;
            entry.level = status->getLevel();
            entry.text = status->getValue().toString();
            return entry;
        }
    }
    return entry;
}

rviz::StatusProperty::Level HighestLevel(rviz::Display* display, const QString& ignored)
{
    // Starts at Ok, so a display with no status list, or with only the ignored entry, reports Ok;
    // a higher level replaces it through the enum's ordering.
    rviz::StatusProperty::Level level = rviz::StatusProperty::Ok;
    rviz::Property* list = StatusList(display);
    for (int i = 0; list != nullptr && i < list->numChildren(); ++i) {
        auto* status = dynamic_cast<rviz::StatusProperty*>(list->childAt(i));
        if (status != nullptr && status->getName() != ignored && status->getLevel() > level) {
            level = status->getLevel();
        }
    }
    return level;
}

int StatusCount(rviz::Display* display)
{
    rviz::Property* list = StatusList(display);
    // Counts every child of the list directly, without the name or type filter that GetStatus
    // applies.
    return list == nullptr ? 0 : list->numChildren();
}

void UseTopDownView(float centreX, float centreY, float scale)
{
    auto* views = RvizTestHost::Get().Manager()->getViewManager();
    views->setCurrentViewControllerType("rviz/TopDownOrtho");
    rviz::ViewController* view = views->getCurrent();
    view->subProp("Scale")->setValue(scale);
    view->subProp("X")->setValue(centreX);
    view->subProp("Y")->setValue(centreY);
    view->subProp("Angle")->setValue(0.0);
    viewX = centreX;
    viewY = centreY;
    viewScale = scale;
    // Runs the event loop so rviz applies the new view properties before any picture is taken.
    RvizTestHost::Get().ProcessEvents(100);
}

QImage GrabView(int settleMs)
{
    RvizTestHost::Get().ProcessEvents(settleMs);
    return GrabWidget(RvizTestHost::Get().Panel());
}

QColor ColourAt(const QImage& image, float x, float y)
{
    // World x grows to the right and y grows upward, while image rows grow downward, hence the
    // minus. Example: in a 640x480 image with centre (0, 0) and scale 10, point (2, 3) gives px =
    // 320 + 20 = 340 and py = 240 - 30 = 210.
    const int px = static_cast<int>(image.width() / 2.0F + (x - viewX) * viewScale);
    const int py = static_cast<int>(image.height() / 2.0F - (y - viewY) * viewScale);
    if (px < 0 || py < 0 || px >= image.width() || py >= image.height()) {
        // A point outside the picture gives an invalid QColor, and Near never matches an invalid
        // colour.
        return QColor();
    }
    return image.pixelColor(px, py);
}

bool Near(const QColor& a, const QColor& b, int tolerance)
{
    return a.isValid() && b.isValid() && std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance && std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string Describe(const QColor& colour)
{
    return QString("(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).toStdString();
}

void PublishStaticTransform(const std::string& parent, const std::string& child, double x, double y, double z)
{
    // Created on the first call and reused by later calls, so all static transforms in a run go
    // through one broadcaster.
    static tf2_ros::StaticTransformBroadcaster* broadcaster = new tf2_ros::StaticTransformBroadcaster();
    geometry_msgs::TransformStamped transform;
    transform.header.stamp = ros::Time::now();
    transform.header.frame_id = parent;
    transform.child_frame_id = child;
    transform.transform.translation.x = x;
    transform.transform.translation.y = y;
    transform.transform.translation.z = z;
    // An identity rotation, since only the translation is given.
    transform.transform.rotation.w = 1.0;
    broadcaster->sendTransform(transform);
}

bool FrameResolves(rviz::VisualizationManager* manager, const std::string& frame)
{
    geometry_msgs::Pose pose;
    pose.orientation.w = 1.0;
    Ogre::Vector3 position;
    Ogre::Quaternion orientation;
    // The frame manager is updated first so it uses the current fixed frame; ros::Time() asks for
    // the latest available transform.
    manager->getFrameManager()->update();
    return manager->getFrameManager()->transform(frame, ros::Time(), pose, position, orientation);
}

int ReceivedCount(rviz::Display* display)
{
    const StatusEntry topic = GetStatus(display, "Topic");
    static const QRegularExpression pattern("^(\\d+) messages received$");
    const QRegularExpressionMatch match = pattern.match(topic.text);
    // For example, "5 messages received" gives 5. Any other text, or a missing Topic status, gives
    // 0.
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

}  // namespace tarnview_test
