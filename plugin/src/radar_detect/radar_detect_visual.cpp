/*
 * Implements the detection visual. SetMessage first lets the base accept the detections whose x,
 * y, vx and vy lie within the ranges in the settings. It then draws the accepted detections as
 * points, info texts and velocity arrows, each kind from its own pool of maxPointCount markers.
 * The settings are read through the display's unique_ptr on every call, so changed properties take
 * effect at the next draw.
 */
#include "radar_detect/radar_detect_visual.h"

#include <OgreSceneNode.h>
#include <rviz/default_plugin/markers/arrow_marker.h>
#include <rviz/default_plugin/markers/shape_marker.h>

#include "object_array/text_marker.h"

namespace tarnview {
namespace {

void AppendLine(QString& text, bool on, const char* label, double value)
{
    // Adds "label: value" on its own line only when the switch is on; for example id 7 and x 12.5
    // give "id: 7\nx: 12.5\n". With every switch off the text stays empty and DrawInfo makes that
    // marker transparent.
    if (on) {
        text += QString(label) + ": " + GeneralText(value) + "\n";
    }
}

}  // namespace

// The four keys are the fields SetInvalidStatus checks; the base gives each one a status entry.
RadarDetectVisual::RadarDetectVisual(std::unique_ptr<RadarDetectSettings>& settings)
    : RadarVisual("RadarDetectArray", "points", maxPointCount, {"x", "y", "vx", "vy"}), settings(settings)
{
}

RadarDetectVisual::~RadarDetectVisual()
{
    DestroyNodes();
    DeleteMarkers();
}

void RadarDetectVisual::InitScene()
{
    infoNode = AddNode();
    velocityNode = AddNode();
    pointNode = AddNode();
    pointMsg.ns = "point";
    velocityMsg.ns = "velocity";
    velocityMsg.type = visualization_msgs::Marker::ARROW;
    // Only points need a fixed identity orientation; arrows get theirs from SetYaw for each
    // element.
    pointMsg.pose.orientation.w = 1.0;
}

void RadarDetectVisual::InitMarkers()
{
    for (uint32_t i = 0; i < maxPointCount; ++i) {
        // All three pools get the same count as the capacity given to the base, so the Draw loops
        // and Park can index each pool by k up to capacity.
        pointMarkers.push_back(new rviz::ShapeMarker(nullptr, context, pointNode));
        infoMarkers.push_back(new TextMarker(nullptr, context, infoNode));
        velocityMarkers.push_back(new rviz::ArrowMarker(nullptr, context, velocityNode));
    }
}

void RadarDetectVisual::DeleteMarkers()
{
    DeleteAll(pointMarkers);
    DeleteAll(infoMarkers);
    DeleteAll(velocityMarkers);
}

void RadarDetectVisual::SetInvalidStatus(const custom::RadarDetect& d)
{
    const RadarDetectSettings& s = *settings;
    // Positions use the text that points to coordinate compensation; velocities use the plain
    // range text.
    CheckPosition("x", d.x, s.xRange);
    CheckPosition("y", d.y, s.yRange);
    CheckRange("vx", d.vx, s.vxRange);
    CheckRange("vy", d.vy, s.vyRange);
}

void RadarDetectVisual::SetMessage(const boost::shared_ptr<const custom::RadarDetectArray>& msg)
{
    // The lambda checks detectList[i] for i below the smaller of the list size and maxPointCount;
    // the render steps read only the indexes it accepted.
    SelectValid(msg->detectList.size(), [&](unsigned int i) { SetInvalidStatus(msg->detectList[i]); });
    RenderPoint(msg);
    RenderInfo(msg);
    RenderVelocity(msg);
}

void RadarDetectVisual::RenderPoint(const boost::shared_ptr<const custom::RadarDetectArray>& msg)
{
    const RadarDetectSettings& s = *settings;
    pointNode->setVisible(true, true);
    pointMsg.header = msg->header;
    // Points lie in the z = 0 plane; only x and y come from the detection.
    pointMsg.pose.position.z = 0.0;
    AssignQcolorToColorRgba(pointMsg.color, s.pointColor);
    pointMsg.scale.x = pointMsg.scale.y = pointMsg.scale.z = s.pointScale;
    // The value set by the Point Type property, 2 for spheres or 1 for cubes.
    pointMsg.type = s.pointType;
    // Unlike the info texts and arrows, the points have no show switch, so their node is always
    // made visible.
    for (uint32_t k = 0; k < validCount; ++k) {
        const custom::RadarDetect& d = msg->detectList[validIndexes[k]];
        pointMsg.id = static_cast<int32_t>(k);
        pointMsg.pose.position.x = static_cast<double>(d.x);
        pointMsg.pose.position.y = static_cast<double>(d.y);
        pointMarkers[k]->setMessage(pointMsg);
    }
    Park(pointMsg, pointMarkers);
}

void RadarDetectVisual::RenderInfo(const boost::shared_ptr<const custom::RadarDetectArray>& msg)
{
    const RadarDetectSettings& s = *settings;
    DrawInfo(msg->header, s.showInfo, s.infoSize, s.infoColor, [&](uint32_t index, geometry_msgs::Point& position) {
        const custom::RadarDetect& d = msg->detectList[index];
        position.x = static_cast<double>(d.x);
        position.y = static_cast<double>(d.y);
        // The text anchor is raised above the detection by the text size.
        position.z = static_cast<double>(s.infoSize);
        QString text;
        AppendLine(text, s.showId, "id", d.id);
        AppendLine(text, s.showX, "x", static_cast<double>(d.x));
        AppendLine(text, s.showY, "y", static_cast<double>(d.y));
        AppendLine(text, s.showVx, "vx", static_cast<double>(d.vx));
        AppendLine(text, s.showVy, "vy", static_cast<double>(d.vy));
        AppendLine(text, s.showRcs, "rcs", static_cast<double>(d.rcs));
        AppendLine(text, s.showSnr, "snr", static_cast<double>(d.snr));
        AppendLine(text, s.showExistProbability, "existProbability", d.existProbability);
        AppendLine(text, s.showFalseProbability, "falseProbability", d.falseProbability);
        AppendLine(text, s.showMovProperty, "movProperty", d.movProperty);
        AppendLine(text, s.showInvalidState, "invalidState", d.invalidState);
        AppendLine(text, s.showAmbiguity, "ambiguity", d.ambiguity);
        return text;
    });
}

void RadarDetectVisual::RenderVelocity(const boost::shared_ptr<const custom::RadarDetectArray>& msg)
{
    const RadarDetectSettings& s = *settings;
    DrawArrows(velocityMsg, velocityNode, velocityMarkers, msg->header, s.showVelocity, s.arrowColor, s.arrowScale,
               [&](uint32_t index, float& ux, float& uy, geometry_msgs::Point& position) {
                   const custom::RadarDetect& d = msg->detectList[index];
                   // The arrow shows the velocity vector from the detection's position; vx 0 and
                   // vy 0 give magnitude 0, so DrawArrows makes that arrow transparent.
                   ux = d.vx;
                   uy = d.vy;
                   position.x = static_cast<double>(d.x);
                   position.y = static_cast<double>(d.y);
                   position.z = 0.0;
               });
}

}  // namespace tarnview
