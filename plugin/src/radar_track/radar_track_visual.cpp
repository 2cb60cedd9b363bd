#include "radar_track/radar_track_visual.h"

#include <cmath>

#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <rviz/default_plugin/markers/arrow_marker.h>
#include <rviz/default_plugin/markers/line_list_marker.h>
#include <rviz/display_context.h>

#include "object_array/text_marker.h"

namespace tarnview {
namespace {

const double kPark = 9999999.0;
const QString kArrayName = "RadarTrackArray";

QString PositionText(const char* field, float minimum, float maximum)
{
    return QString("The value of %1 is out of range. Use the coordinate compensation function to adjust the value. "
                   "Ensure it is within [%2, %3].")
        .arg(field, GeneralText(minimum), GeneralText(maximum));
}

QString RangeText(const char* field, float minimum, float maximum, bool that = false)
{
    return QString("The value of %1 in the received data exceeds the value range [%2, %3]. Ensure %4this value is "
                   "within the range.")
        .arg(field, GeneralText(minimum), GeneralText(maximum), that ? "that " : "");
}

void SetYaw(geometry_msgs::Quaternion& orientation, double yaw)
{
    orientation.x = 0.0;
    orientation.y = 0.0;
    orientation.z = std::sin(yaw / 2.0);
    orientation.w = std::cos(yaw / 2.0);
}

}  // namespace

RadarTrackVisual::RadarTrackVisual(std::unique_ptr<RadarTrackSettings>& settings) : settings(settings) {}

RadarTrackVisual::~RadarTrackVisual()
{
    if (sceneManager != nullptr) {
        sceneManager->destroySceneNode(velocityNode);
        sceneManager->destroySceneNode(accelerationNode);
        sceneManager->destroySceneNode(polygonNode);
        sceneManager->destroySceneNode(infoNode);
        sceneManager->destroySceneNode(frameNode);
    }
    DeleteMarkers();
}

void RadarTrackVisual::Init(rviz::DisplayContext* displayContext, Ogre::SceneNode* parent)
{
    context = displayContext;
    sceneManager = context->getSceneManager();
    frameNode = parent->createChildSceneNode();
    velocityNode = frameNode->createChildSceneNode();
    accelerationNode = frameNode->createChildSceneNode();
    polygonNode = frameNode->createChildSceneNode();
    infoNode = frameNode->createChildSceneNode();
    InitStatus();
    InitMarkers();
    infoMsg.type = visualization_msgs::Marker::TEXT_VIEW_FACING;
    infoMsg.pose.orientation.w = 1.0;
    polygonMsg.type = visualization_msgs::Marker::LINE_LIST;
    arrowMsg.type = visualization_msgs::Marker::ARROW;
    validIndexes.assign(maxTrackCount, 0);
}

void RadarTrackVisual::InitMarkers()
{
    for (uint32_t i = 0; i < maxTrackCount; ++i) {
        polygonMarkers.push_back(new rviz::LineListMarker(nullptr, context, polygonNode));
        infoMarkers.push_back(new TextMarker(nullptr, context, infoNode));
        velocityMarkers.push_back(new rviz::ArrowMarker(nullptr, context, velocityNode));
        accelerationMarkers.push_back(new rviz::ArrowMarker(nullptr, context, accelerationNode));
    }
}

void RadarTrackVisual::DeleteMarkers()
{
    for (auto* m : polygonMarkers) {
        delete m;
    }
    for (auto* m : infoMarkers) {
        delete m;
    }
    for (auto* m : velocityMarkers) {
        delete m;
    }
    for (auto* m : accelerationMarkers) {
        delete m;
    }
    polygonMarkers.clear();
    infoMarkers.clear();
    velocityMarkers.clear();
    accelerationMarkers.clear();
}

void RadarTrackVisual::Reset()
{
    ResetCurrStatus();
    DeleteMarkers();
    InitMarkers();
    validCount = 0;
}

void RadarTrackVisual::InitStatus()
{
    currStatus.clear();
    for (const char* key : {"x", "y", "z", "vx", "vy", "ax", "ay", "length", "width", "height"}) {
        currStatus[key] = QString();
    }
    pendingStatus = currStatus;
}

void RadarTrackVisual::ResetCurrStatus()
{
    for (auto& entry : currStatus) {
        entry.second.clear();
    }
}

void RadarTrackVisual::SetInvalidStatus(const boost::shared_ptr<const custom::RadarTrackArray>& msg,
                                        unsigned int index)
{
    const custom::RadarTrack& t = msg->trackList[index];
    const RadarTrackSettings& s = *settings;
    if (OutOfRange(t.x, s.xMin, s.xMax)) {
        currStatus["x"] = PositionText("x", s.xMin, s.xMax);
    }
    if (OutOfRange(t.y, s.yMin, s.yMax)) {
        currStatus["y"] = PositionText("y", s.yMin, s.yMax);
    }
    if (OutOfRange(t.z, s.zMin, s.zMax)) {
        currStatus["z"] = PositionText("z", s.zMin, s.zMax);
    }
    if (OutOfRange(t.vx, s.vxMin, s.vxMax)) {
        currStatus["vx"] = RangeText("vx", s.vxMin, s.vxMax);
    }
    if (OutOfRange(t.vy, s.vyMin, s.vyMax)) {
        currStatus["vy"] = RangeText("vy", s.vyMin, s.vyMax);
    }
    if (OutOfRange(t.ax, s.axMin, s.axMax)) {
        currStatus["ax"] = RangeText("ax", s.axMin, s.axMax);
    }
    if (OutOfRange(t.ay, s.ayMin, s.ayMax)) {
        currStatus["ay"] = RangeText("ay", s.ayMin, s.ayMax);
    }
    if (OutOfRange(t.length, s.lengthMin, s.lengthMax)) {
        currStatus["length"] = RangeText("length", s.lengthMin, s.lengthMax);
    }
    if (OutOfRange(t.width, s.widthMin, s.widthMax)) {
        currStatus["width"] = RangeText("width", s.widthMin, s.widthMax);
    }
    if (OutOfRange(t.height, s.heightMin, s.heightMax)) {
        currStatus["height"] = RangeText("height", s.heightMin, s.heightMax, true);
    }
}

void RadarTrackVisual::CheckInvalidData(const boost::shared_ptr<const custom::RadarTrackArray>& msg)
{
    validCount = 0;
    size_t n = msg->trackList.size();
    if (n <= maxTrackCount) {
        emit DelStatus(kArrayName);
    } else {
        emit AddStatus(rviz::StatusProperty::Warn, kArrayName,
                       QString("The number of obstacles in the received data exceeds %1, excessive obstacles will "
                               "not be displayed.").arg(maxTrackCount));
        n = maxTrackCount;
    }
    for (unsigned int i = 0; i < n; ++i) {
        ResetCurrStatus();
        SetInvalidStatus(msg, i);
        if (IsAllStatusEmpty()) {
            validIndexes[validCount++] = i;
        } else {
            CollectRejected();
        }
    }
    UpdateStatus();
}

void RadarTrackVisual::SetMessage(const boost::shared_ptr<const custom::RadarTrackArray>& msg)
{
    CheckInvalidData(msg);
    RenderPolygon(msg);
    RenderInfo(msg);
    RenderArrows(msg, false);
    RenderArrows(msg, true);
}

void RadarTrackVisual::AddPoints(const custom::RadarTrack& track)
{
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
    polygonNode->setVisible(true, true);
    polygonMsg.header = msg->header;
    polygonMsg.ns = "polygon";
    AssignQcolorToColorRgba(polygonMsg.color, s.polygonColor);
    polygonMsg.scale.x = static_cast<double>(s.edgeWidth);
    polygonMsg.scale.y = polygonMsg.scale.z = 0.0;
    for (uint32_t k = 0; k < validCount; ++k) {
        const custom::RadarTrack& t = msg->trackList[validIndexes[k]];
        polygonMsg.id = static_cast<int32_t>(k);
        polygonMsg.points.clear();
        AddPoints(t);
        polygonMsg.pose.position.x = static_cast<double>(t.x);
        polygonMsg.pose.position.y = static_cast<double>(t.y);
        polygonMsg.pose.position.z = static_cast<double>(t.z);
        SetYaw(polygonMsg.pose.orientation, static_cast<double>(t.orientation));
        polygonMarkers[k]->setMessage(polygonMsg);
    }
    polygonMsg.color.a = 0.0F;
    for (uint32_t k = validCount; k < maxTrackCount; ++k) {
        polygonMsg.id = static_cast<int32_t>(k);
        polygonMsg.pose.position.x = polygonMsg.pose.position.y = polygonMsg.pose.position.z = kPark;
        SetYaw(polygonMsg.pose.orientation, 0.0);
        polygonMarkers[k]->setMessage(polygonMsg);
    }
}

QString RadarTrackVisual::GenerateTexts(const custom::RadarTrack& t) const
{
    const RadarTrackSettings& s = *settings;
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
    const RadarTrackSettings& s = *settings;
    if (!s.showInfo) {
        infoNode->setVisible(false, true);
        return;
    }
    infoNode->setVisible(true, true);
    infoMsg.header = msg->header;
    infoMsg.ns = "info";
    infoMsg.scale.x = infoMsg.scale.y = infoMsg.scale.z = static_cast<double>(s.infoSize);
    AssignQcolorToColorRgba(infoMsg.color, s.infoColor);
    for (uint32_t k = 0; k < validCount; ++k) {
        const custom::RadarTrack& t = msg->trackList[validIndexes[k]];
        infoMsg.id = static_cast<int32_t>(k);
        infoMsg.pose.position.x = static_cast<double>(t.x);
        infoMsg.pose.position.y = static_cast<double>(t.y);
        // On top of the box: a raised track keeps its label above it.
        infoMsg.pose.position.z = static_cast<double>(t.z + t.height);
        const QString text = GenerateTexts(t);
        if (text.isEmpty()) {
            infoMsg.text = "-";
            infoMsg.color.a = 0.0F;
        } else {
            infoMsg.text = text.toStdString();
            infoMsg.color.a = static_cast<float>(s.infoColor.alphaF());
        }
        infoMarkers[k]->setMessage(infoMsg);
        infoMarkers[k]->SetTextAlignment(rviz::MovableText::H_LEFT, rviz::MovableText::V_ABOVE);
    }
    infoMsg.color.a = 0.0F;
    if (infoMsg.text.empty()) {
        infoMsg.text = "-";
    }
    for (uint32_t k = validCount; k < maxTrackCount; ++k) {
        infoMsg.id = static_cast<int32_t>(k);
        infoMsg.pose.position.x = infoMsg.pose.position.y = infoMsg.pose.position.z = kPark;
        infoMarkers[k]->setMessage(infoMsg);
        infoMarkers[k]->SetTextAlignment(rviz::MovableText::H_LEFT, rviz::MovableText::V_ABOVE);
    }
}

void RadarTrackVisual::RenderArrows(const boost::shared_ptr<const custom::RadarTrackArray>& msg, bool acceleration)
{
    const RadarTrackSettings& s = *settings;
    Ogre::SceneNode* node = acceleration ? accelerationNode : velocityNode;
    std::vector<rviz::ArrowMarker*>& markers = acceleration ? accelerationMarkers : velocityMarkers;
    const QColor& color = acceleration ? s.accelerationArrowColor : s.velocityArrowColor;
    const RadarTrackSettings::Scale& scale = acceleration ? s.accelerationArrowScale : s.velocityArrowScale;
    if (!(acceleration ? s.showAcceleration : s.showVelocity)) {
        node->setVisible(false, true);
        return;
    }
    node->setVisible(true, true);
    arrowMsg.header = msg->header;
    arrowMsg.ns = acceleration ? "acceleration" : "velocity";
    arrowMsg.scale.y = static_cast<double>(scale.y);
    arrowMsg.scale.z = static_cast<double>(scale.z);
    AssignQcolorToColorRgba(arrowMsg.color, color);
    // The acceleration arrow stands above the velocity arrow.
    const float lift = acceleration ? s.velocityArrowScale.z + s.accelerationArrowScale.z : 0.0F;
    for (uint32_t k = 0; k < validCount; ++k) {
        const custom::RadarTrack& t = msg->trackList[validIndexes[k]];
        const float ux = acceleration ? t.ax : t.vx;
        const float uy = acceleration ? t.ay : t.vy;
        arrowMsg.id = static_cast<int32_t>(k);
        const float magnitude = std::sqrt(ux * ux + uy * uy);
        arrowMsg.color.a = static_cast<double>(magnitude) < 0.1 ? 0.0F : static_cast<float>(color.alphaF());
        arrowMsg.scale.x = static_cast<double>(magnitude * scale.x);
        arrowMsg.pose.position.x = static_cast<double>(t.x);
        arrowMsg.pose.position.y = static_cast<double>(t.y);
        arrowMsg.pose.position.z = static_cast<double>(t.z + lift);
        SetYaw(arrowMsg.pose.orientation, static_cast<double>(std::atan2(uy, ux)));
        markers[k]->setMessage(arrowMsg);
    }
    arrowMsg.color.a = 0.0F;
    for (uint32_t k = validCount; k < maxTrackCount; ++k) {
        arrowMsg.id = static_cast<int32_t>(k);
        arrowMsg.pose.position.x = arrowMsg.pose.position.y = arrowMsg.pose.position.z = kPark;
        markers[k]->setMessage(arrowMsg);
    }
}

}  // namespace tarnview
