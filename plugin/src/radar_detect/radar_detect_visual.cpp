#include "radar_detect/radar_detect_visual.h"

#include <cmath>

#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <rviz/default_plugin/markers/arrow_marker.h>
#include <rviz/default_plugin/markers/shape_marker.h>
#include <rviz/display_context.h>

#include "object_array/text_marker.h"

namespace tarnview {
namespace {

const double kPark = 9999999.0;
const QString kArrayName = "RadarDetectArray";
const QString kX = "x";
const QString kY = "y";
const QString kVx = "vx";
const QString kVy = "vy";

void AppendLine(QString& text, bool on, const char* label, double value)
{
    if (on) {
        text += QString(label) + ": " + GeneralText(value) + "\n";
    }
}

}  // namespace

RadarDetectVisual::RadarDetectVisual(std::unique_ptr<RadarDetectSettings>& settings) : settings(settings) {}

RadarDetectVisual::~RadarDetectVisual()
{
    if (sceneManager != nullptr) {
        sceneManager->destroySceneNode(infoNode);
        sceneManager->destroySceneNode(velocityNode);
        sceneManager->destroySceneNode(pointNode);
        sceneManager->destroySceneNode(frameNode);
    }
    DeleteMarkers();
}

void RadarDetectVisual::Init(rviz::DisplayContext* displayContext, Ogre::SceneNode* parent)
{
    context = displayContext;
    sceneManager = context->getSceneManager();
    frameNode = parent->createChildSceneNode();
    infoNode = frameNode->createChildSceneNode();
    velocityNode = frameNode->createChildSceneNode();
    pointNode = frameNode->createChildSceneNode();
    InitStatus();
    InitMarkers();
    pointMsg.ns = "point";
    infoMsg.ns = "info";
    velocityMsg.ns = "velocity";
    infoMsg.type = visualization_msgs::Marker::TEXT_VIEW_FACING;
    velocityMsg.type = visualization_msgs::Marker::ARROW;
    pointMsg.pose.orientation.w = 1.0;
    infoMsg.pose.orientation.w = 1.0;
    validIndexes.assign(maxPointCount, 0);
}

void RadarDetectVisual::InitMarkers()
{
    for (uint32_t i = 0; i < maxPointCount; ++i) {
        pointMarkers.push_back(new rviz::ShapeMarker(nullptr, context, pointNode));
        infoMarkers.push_back(new TextMarker(nullptr, context, infoNode));
        velocityMarkers.push_back(new rviz::ArrowMarker(nullptr, context, velocityNode));
    }
}

void RadarDetectVisual::DeleteMarkers()
{
    for (auto* m : pointMarkers) {
        delete m;
    }
    for (auto* m : infoMarkers) {
        delete m;
    }
    for (auto* m : velocityMarkers) {
        delete m;
    }
    pointMarkers.clear();
    infoMarkers.clear();
    velocityMarkers.clear();
}

void RadarDetectVisual::Reset()
{
    ResetCurrStatus();
    DeleteMarkers();
    InitMarkers();
    validCount = 0;
}

void RadarDetectVisual::InitStatus()
{
    currStatus = {{kX, QString()}, {kY, QString()}, {kVx, QString()}, {kVy, QString()}};
    pendingStatus = currStatus;
}

void RadarDetectVisual::ResetCurrStatus()
{
    for (const QString& key : {kX, kY, kVx, kVy}) {
        currStatus[key].clear();
    }
}

void RadarDetectVisual::SetInvalidStatus(const boost::shared_ptr<const custom::RadarDetectArray>& msg,
                                         unsigned int index)
{
    const custom::RadarDetect& d = msg->detectList[index];
    const RadarDetectSettings& s = *settings;
    const auto bounds = [](float minimum, float maximum) {
        return std::make_pair(GeneralText(minimum), GeneralText(maximum));
    };
    if (OutOfRange(d.x, s.xMin, s.xMax)) {
        const auto b = bounds(s.xMin, s.xMax);
        currStatus[kX] = QString("The value of x is out of range. Use the coordinate compensation function to adjust "
                                 "the value. Ensure it is within [%1, %2].").arg(b.first, b.second);
    }
    if (OutOfRange(d.y, s.yMin, s.yMax)) {
        const auto b = bounds(s.yMin, s.yMax);
        currStatus[kY] = QString("The value of y is out of range. Use the coordinate compensation function to adjust "
                                 "the value. Ensure it is within [%1, %2].").arg(b.first, b.second);
    }
    if (OutOfRange(d.vx, s.vxMin, s.vxMax)) {
        const auto b = bounds(s.vxMin, s.vxMax);
        currStatus[kVx] = QString("The value of vx in the received data exceeds the value range [%1, %2]. Ensure this "
                                  "value is within the range.").arg(b.first, b.second);
    }
    if (OutOfRange(d.vy, s.vyMin, s.vyMax)) {
        const auto b = bounds(s.vyMin, s.vyMax);
        currStatus[kVy] = QString("The value of vy in the received data exceeds the value range [%1, %2]. Ensure this "
                                  "value is within the range.").arg(b.first, b.second);
    }
}

void RadarDetectVisual::CheckInvalidData(const boost::shared_ptr<const custom::RadarDetectArray>& msg)
{
    validCount = 0;
    size_t n = msg->detectList.size();
    if (n <= maxPointCount) {
        emit DelStatus(kArrayName);
    } else {
        emit AddStatus(rviz::StatusProperty::Warn, kArrayName,
                       QString("The number of points in the received data exceeds %1, excessive points will not be "
                               "displayed.").arg(maxPointCount));
        n = maxPointCount;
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

void RadarDetectVisual::SetMessage(const boost::shared_ptr<const custom::RadarDetectArray>& msg)
{
    CheckInvalidData(msg);
    RenderPoint(msg);
    RenderInfo(msg);
    RenderVelocity(msg);
}

void RadarDetectVisual::RenderPoint(const boost::shared_ptr<const custom::RadarDetectArray>& msg)
{
    const RadarDetectSettings& s = *settings;
    pointNode->setVisible(true, true);
    pointMsg.header = msg->header;
    pointMsg.pose.position.z = 0.0;
    AssignQcolorToColorRgba(pointMsg.color, s.pointColor);
    pointMsg.scale.x = pointMsg.scale.y = pointMsg.scale.z = s.pointScale;
    pointMsg.type = s.pointType;
    for (uint32_t k = 0; k < validCount; ++k) {
        const custom::RadarDetect& d = msg->detectList[validIndexes[k]];
        pointMsg.id = static_cast<int32_t>(k);
        pointMsg.pose.position.x = static_cast<double>(d.x);
        pointMsg.pose.position.y = static_cast<double>(d.y);
        pointMarkers[k]->setMessage(pointMsg);
    }
    pointMsg.color.a = 0.0F;
    for (uint32_t k = validCount; k < maxPointCount; ++k) {
        pointMsg.id = static_cast<int32_t>(k);
        pointMsg.pose.position.x = pointMsg.pose.position.y = pointMsg.pose.position.z = kPark;
        pointMarkers[k]->setMessage(pointMsg);
    }
}

void RadarDetectVisual::RenderInfo(const boost::shared_ptr<const custom::RadarDetectArray>& msg)
{
    const RadarDetectSettings& s = *settings;
    if (!s.showInfo) {
        infoNode->setVisible(false, true);
        return;
    }
    infoNode->setVisible(true, true);
    infoMsg.header = msg->header;
    infoMsg.pose.position.z = s.infoSize;
    infoMsg.scale.x = infoMsg.scale.y = infoMsg.scale.z = s.infoSize;
    AssignQcolorToColorRgba(infoMsg.color, s.infoColor);
    for (uint32_t k = 0; k < validCount; ++k) {
        const custom::RadarDetect& d = msg->detectList[validIndexes[k]];
        infoMsg.id = static_cast<int32_t>(k);
        infoMsg.pose.position.x = static_cast<double>(d.x);
        infoMsg.pose.position.y = static_cast<double>(d.y);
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
        if (!text.isEmpty()) {
            infoMsg.color.a = static_cast<float>(s.infoColor.alphaF());
            infoMsg.text = text.toStdString();
        } else {
            infoMsg.color.a = 0.0F;
            infoMsg.text = "-";
        }
        infoMarkers[k]->setMessage(infoMsg);
        infoMarkers[k]->SetTextAlignment(rviz::MovableText::H_LEFT, rviz::MovableText::V_ABOVE);
    }
    infoMsg.color.a = 0.0F;
    for (uint32_t k = validCount; k < maxPointCount; ++k) {
        infoMsg.id = static_cast<int32_t>(k);
        infoMsg.pose.position.x = infoMsg.pose.position.y = infoMsg.pose.position.z = kPark;
        if (infoMsg.text.empty()) {
            infoMsg.text = "-";
        }
        infoMarkers[k]->setMessage(infoMsg);
        infoMarkers[k]->SetTextAlignment(rviz::MovableText::H_LEFT, rviz::MovableText::V_ABOVE);
    }
}

void RadarDetectVisual::RenderVelocity(const boost::shared_ptr<const custom::RadarDetectArray>& msg)
{
    const RadarDetectSettings& s = *settings;
    if (!s.showVelocity) {
        velocityNode->setVisible(false, true);
        return;
    }
    velocityNode->setVisible(true, true);
    velocityMsg.header = msg->header;
    velocityMsg.pose.position.z = 0.0;
    velocityMsg.scale.y = s.arrowScale.y;
    velocityMsg.scale.z = s.arrowScale.z;
    AssignQcolorToColorRgba(velocityMsg.color, s.arrowColor);
    for (uint32_t k = 0; k < validCount; ++k) {
        const custom::RadarDetect& d = msg->detectList[validIndexes[k]];
        velocityMsg.id = static_cast<int32_t>(k);
        const float speed = std::sqrt(d.vx * d.vx + d.vy * d.vy);
        velocityMsg.color.a = static_cast<double>(speed) < 0.1 ? 0.0F : static_cast<float>(s.arrowColor.alphaF());
        velocityMsg.scale.x = static_cast<double>(speed * s.arrowScale.x);
        velocityMsg.pose.position.x = static_cast<double>(d.x);
        velocityMsg.pose.position.y = static_cast<double>(d.y);
        const float yaw = std::atan2(d.vy, d.vx);
        velocityMsg.pose.orientation.x = 0.0;
        velocityMsg.pose.orientation.y = 0.0;
        velocityMsg.pose.orientation.z = std::sin(static_cast<double>(yaw) / 2.0);
        velocityMsg.pose.orientation.w = std::cos(static_cast<double>(yaw) / 2.0);
        velocityMarkers[k]->setMessage(velocityMsg);
    }
    velocityMsg.color.a = 0.0F;
    for (uint32_t k = validCount; k < maxPointCount; ++k) {
        velocityMsg.id = static_cast<int32_t>(k);
        velocityMsg.pose.position.x = velocityMsg.pose.position.y = velocityMsg.pose.position.z = kPark;
        velocityMarkers[k]->setMessage(velocityMsg);
    }
}

}  // namespace tarnview
