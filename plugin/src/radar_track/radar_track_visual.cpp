/*
 * Draws a radar tracking message through four fixed pools of markers. SetMessage first picks the
 * tracks whose fields pass the ranges in the settings, then fills the line-list pool with box
 * outlines, the text pool with labels and the two arrow pools with velocity and acceleration.
 * Every render step reads the validCount and validIndexes that this selection leaves, so the
 * selection must run first. For each pool kind one scratch Marker message is refilled per track
 * and handed to that track's marker. Settings are read through the display's pointer at every use,
 * so a changed setting shows at the next redraw.
 */
#include "radar_track/radar_track_visual.h"

#include <cmath>

#include <OgreSceneNode.h>
#include <rviz/default_plugin/markers/arrow_marker.h>
#include <rviz/default_plugin/markers/line_list_marker.h>

#include "object_array/text_marker.h"

namespace tarnview {

// The base receives the message type name, a label, the pool size and the names of the checked
// fields, which must match the names used in SetInvalidStatus. Settings is bound to the display's
// pointer itself, so a replaced settings object is also seen.
RadarTrackVisual::RadarTrackVisual(std::unique_ptr<RadarTrackSettings>& settings)
    : RadarVisual("RadarTrackArray", "obstacles", maxTrackCount,
                  {"x", "y", "z", "vx", "vy", "ax", "ay", "length", "width", "height"}),
      settings(settings)
{
}

RadarTrackVisual::~RadarTrackVisual()
{
    DestroyNodes();
    DeleteMarkers();
}

void RadarTrackVisual::InitScene()
{
    // There is one node per pool, so each kind can be shown or hidden on its own: polygonNode is
    // made visible in RenderPolygon, and the arrow nodes are passed to DrawArrows.
    velocityNode = AddNode();
    accelerationNode = AddNode();
    polygonNode = AddNode();
    infoNode = AddNode();
    // The marker types are set once here; later calls change only the header, ns, id, pose,
    // colour, scale and points.
    polygonMsg.type = visualization_msgs::Marker::LINE_LIST;
    arrowMsg.type = visualization_msgs::Marker::ARROW;
}

void RadarTrackVisual::InitMarkers()
{
    // All markers are created up front, maxTrackCount per pool. They are addressed by the
    // accepted-track slot k, not by a track's index in the message.
    for (uint32_t i = 0; i < maxTrackCount; ++i) {
        polygonMarkers.push_back(new rviz::LineListMarker(nullptr, context, polygonNode));
        infoMarkers.push_back(new TextMarker(nullptr, context, infoNode));
        velocityMarkers.push_back(new rviz::ArrowMarker(nullptr, context, velocityNode));
        accelerationMarkers.push_back(new rviz::ArrowMarker(nullptr, context, accelerationNode));
    }
}

void RadarTrackVisual::DeleteMarkers()
{
    DeleteAll(polygonMarkers);
    DeleteAll(infoMarkers);
    DeleteAll(velocityMarkers);
    DeleteAll(accelerationMarkers);
}

void RadarTrackVisual::SetInvalidStatus(const custom::RadarTrack& t)
{
    const RadarTrackSettings& s = *settings;
    // Each field is checked against its range from the settings, under the same name the
    // constructor registered. Positions use CheckPosition and the other fields use CheckRange.
    CheckPosition("x", t.x, s.xRange);
    CheckPosition("y", t.y, s.yRange);
    CheckPosition("z", t.z, s.zRange);
    CheckRange("vx", t.vx, s.vxRange);
    CheckRange("vy", t.vy, s.vyRange);
    CheckRange("ax", t.ax, s.axRange);
    CheckRange("ay", t.ay, s.ayRange);
    CheckRange("length", t.length, s.lengthRange);
    CheckRange("width", t.width, s.widthRange);
    CheckRange("height", t.height, s.heightRange, true);
}

void RadarTrackVisual::SetMessage(const boost::shared_ptr<const custom::RadarTrackArray>& msg)
{
    // Selection comes first because it fixes validCount and validIndexes for every Render step.
    // Velocity and acceleration arrows are then drawn in turn through the shared arrowMsg.
    SelectValid(msg->trackList.size(), [&](unsigned int i) { SetInvalidStatus(msg->trackList[i]); });
    RenderPolygon(msg);
    RenderInfo(msg);
    RenderArrows(msg, false);
    RenderArrows(msg, true);
}

void RadarTrackVisual::AddPoints(const custom::RadarTrack& track)
{
    // Builds the box as LINE_LIST pairs in the track's own frame, centred on the origin; the pose
    // set in RenderPolygon places and turns it. The corner order walks the rectangle, so
    // neighbouring corners form an edge. For length 4, width 2, height 1.5: 8 bottom points at z
    // -0.75, 8 top points at +0.75 and 8 for the vertical edges, 24 in all.
    const float hl = 0.5F * track.length;
    const float hw = 0.5F * track.width;
    const float hh = 0.5F * track.height;
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    geometry_msgs::Point p;
    const auto add = [&](const float* c, float z) {
        p.x = static_cast<double>(c[0] * hl);
        p.y = static_cast<double>(c[1] * hw);
        p.z = static_cast<double>(z);
        polygonMsg.points.push_back(p);
    };
    for (int i = 0; i < 4; ++i) {
        add(corners[i], -hh);
        add(corners[(i + 1) % 4], -hh);
    }
    // A flat track gets only its bottom rectangle (8 points), because its top and vertical edges
    // would fall onto it.
    if (track.height == 0.0F) {
        return;
    }
    for (int i = 0; i < 4; ++i) {
        add(corners[i], hh);
        add(corners[(i + 1) % 4], hh);
    }
    for (int i = 0; i < 4; ++i) {
        add(corners[i], -hh);
        add(corners[i], hh);
    }
}

void RadarTrackVisual::RenderPolygon(const boost::shared_ptr<const custom::RadarTrackArray>& msg)
{
    const RadarTrackSettings& s = *settings;
    // The second argument also makes the node's children visible.
    polygonNode->setVisible(true, true);
    polygonMsg.header = msg->header;
    polygonMsg.ns = "polygon";
    AssignQcolorToColorRgba(polygonMsg.color, s.polygonColor);
    polygonMsg.scale.x = static_cast<double>(s.edgeWidth);
    polygonMsg.scale.y = polygonMsg.scale.z = 0.0;
    for (uint32_t k = 0; k < validCount; ++k) {
        const custom::RadarTrack& t = msg->trackList[validIndexes[k]];
        // The id is the slot k, so marker ids run from 0 to validCount-1 for every message.
        polygonMsg.id = static_cast<int32_t>(k);
        // Cleared because AddPoints only appends.
        polygonMsg.points.clear();
        AddPoints(t);
        // The points stay local; this position and the yaw below move and rotate the whole box
        // onto the track.
        polygonMsg.pose.position.x = static_cast<double>(t.x);
        polygonMsg.pose.position.y = static_cast<double>(t.y);
        polygonMsg.pose.position.z = static_cast<double>(t.z);
        SetYaw(polygonMsg.pose.orientation, static_cast<double>(t.orientation));
        polygonMarkers[k]->setMessage(polygonMsg);
    }
    // The message handed to Park then carries a zero yaw, not the last track's rotation.
    SetYaw(polygonMsg.pose.orientation, 0.0);
    Park(polygonMsg, polygonMarkers);
}

QString RadarTrackVisual::GenerateTexts(const custom::RadarTrack& t) const
{
    const RadarTrackSettings& s = *settings;
    // Lines come in this fixed order, one per enabled flag, and every value is passed as a double
    // so GeneralText formats them alike. With only showId and showVx on and id 7, the text is "id:
    // " plus GeneralText(7.0), a newline, then the vx line. With no flag on, the text is empty.
    const struct {
        bool on;
        const char* label;
        double value;
    } lines[] = {{s.showId, "id", static_cast<double>(t.id)},
                 {s.showLifetime, "lifetime", t.lifetime},
                 {s.showX, "x", t.x},
                 {s.showY, "y", t.y},
                 {s.showVx, "vx", t.vx},
                 {s.showVy, "vy", t.vy},
                 {s.showAx, "ax", t.ax},
                 {s.showAy, "ay", t.ay},
                 {s.showRcs, "rcs", t.rcs},
                 {s.showSnr, "snr", t.snr},
                 {s.showOrientation, "orientation", t.orientation},
                 {s.showLength, "length", t.length},
                 {s.showWidth, "width", t.width},
                 {s.showHeight, "height", t.height},
                 {s.showUnderpassProbability, "underpassProbability", t.underpassProbability},
                 {s.showOverpassProbability, "overpassProbability", t.overpassProbability},
                 {s.showExistProbability, "existProbability", static_cast<double>(t.existProbability)},
                 {s.showMovProperty, "movProperty", static_cast<double>(t.movProperty)},
                 {s.showTrackState, "trackState", static_cast<double>(t.trackState)},
                 {s.showTrackType, "trackType", static_cast<double>(t.trackType)}};
    QString text;
    for (const auto& line : lines) {
        if (line.on) {
            text += QString(line.label) + ": " + GeneralText(line.value) + "\n";
        }
    }
    return text;
}

void RadarTrackVisual::RenderInfo(const boost::shared_ptr<const custom::RadarTrackArray>& msg)
{
    // The lambda receives an index into trackList, fills the label's anchor position and returns
    // the label text.
    DrawInfo(msg->header, settings->showInfo, settings->infoSize, settings->infoColor,
             [&](uint32_t index, geometry_msgs::Point& position) {
                 const custom::RadarTrack& t = msg->trackList[index];
                 position.x = static_cast<double>(t.x);
                 position.y = static_cast<double>(t.y);
                 // On top of the box: a raised track keeps its label above it.
                 position.z = static_cast<double>(t.z + t.height);
                 return GenerateTexts(t);
             });
}

// One routine serves both arrow kinds. The flag picks the namespace, node, pool, switch, colour,
// scale and whether vx/vy or ax/ay are used.
void RadarTrackVisual::RenderArrows(const boost::shared_ptr<const custom::RadarTrackArray>& msg, bool acceleration)
{
    const RadarTrackSettings& s = *settings;
    arrowMsg.ns = acceleration ? "acceleration" : "velocity";
    // The acceleration arrow stands above the velocity arrow.
    const float lift = acceleration ? s.velocityArrowScale.z + s.accelerationArrowScale.z : 0.0F;
    DrawArrows(arrowMsg, acceleration ? accelerationNode : velocityNode,
               acceleration ? accelerationMarkers : velocityMarkers, msg->header,
               acceleration ? s.showAcceleration : s.showVelocity,
               acceleration ? s.accelerationArrowColor : s.velocityArrowColor,
               acceleration ? s.accelerationArrowScale : s.velocityArrowScale,
               [&](uint32_t index, float& ux, float& uy, geometry_msgs::Point& position) {
                   const custom::RadarTrack& t = msg->trackList[index];
                   // The vector components go out through ux and uy; the arrow starts at the
                   // track's position.
                   ux = acceleration ? t.ax : t.vx;
                   uy = acceleration ? t.ay : t.vy;
                   position.x = static_cast<double>(t.x);
                   position.y = static_cast<double>(t.y);
                   position.z = static_cast<double>(t.z + lift);
               });
}

}  // namespace tarnview
