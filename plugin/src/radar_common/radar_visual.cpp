/*
 * Implements the shared part of the radar visuals. Init builds the frame node, lets the derived
 * visual add its child nodes and marker pools, and sizes the list of accepted indexes to the
 * capacity. For each message, SelectValid runs the derived range checks one element at a time. It
 * keeps the indexes that pass in validIndexes and merges the failures of rejected elements into
 * pendingStatus, which UpdateStatus turns into AddStatus or DelStatus signals. DrawInfo,
 * DrawArrows and Park then fill the first validCount markers of a pool from those indexes and park
 * the rest, so the Draw calls must follow SelectValid for the same message.
 */
#include "radar_common/radar_visual.h"

#include <cmath>
#include <sstream>

#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <rviz/default_plugin/markers/arrow_marker.h>
#include <rviz/display_context.h>

#include "object_array/text_marker.h"

namespace tarnview {

RadarVisual::RadarVisual(const QString& arrayName, const QString& elements, uint32_t capacity,
                         const QStringList& statusKeys)
    : capacity(capacity), arrayName(arrayName), elements(elements), statusKeys(statusKeys)
{
}

void RadarVisual::Init(rviz::DisplayContext* displayContext, Ogre::SceneNode* parent)
{
    context = displayContext;
    sceneManager = context->getSceneManager();
    frameNode = parent->createChildSceneNode();
    infoMsg.ns = "info";
    infoMsg.type = visualization_msgs::Marker::TEXT_VIEW_FACING;
    infoMsg.pose.orientation.w = 1.0;
    // The order matters: InitScene creates the nodes that InitMarkers attaches markers to, and
    // InitStatus gives every key an entry in currStatus and pendingStatus before any check runs.
    InitScene();
    InitStatus();
    InitMarkers();
    // One slot per marker; SelectValid writes at most capacity indexes here, so the vector is
    // never resized per message.
    validIndexes.assign(capacity, 0);
}

Ogre::SceneNode* RadarVisual::AddNode()
{
    // Kept so DestroyNodes can destroy every child before their parent frame node.
    childNodes.push_back(frameNode->createChildSceneNode());
    return childNodes.back();
}

void RadarVisual::DestroyNodes()
{
    // Without a scene manager, before Init or after an earlier call, there is nothing to destroy;
    // the pointers are still cleared, so a repeated call does nothing.
    if (sceneManager != nullptr) {
        for (Ogre::SceneNode* node : childNodes) {
            sceneManager->destroySceneNode(node);
        }
        sceneManager->destroySceneNode(frameNode);
    }
    childNodes.clear();
    frameNode = nullptr;
    sceneManager = nullptr;
}

void RadarVisual::Reset()
{
    ResetCurrStatus();
    // Markers are deleted and made anew rather than parked; with validCount 0 the next Draw parks
    // every marker until a message accepts elements.
    DeleteMarkers();
    InitMarkers();
    validCount = 0;
}

void RadarVisual::InitStatus()
{
    currStatus.clear();
    for (const QString& key : statusKeys) {
        currStatus[key] = QString();
    }
    // pendingStatus starts as a copy with every key present, so the first UpdateStatus can remove
    // any stale status of each key.
    pendingStatus = currStatus;
}

void RadarVisual::ResetCurrStatus()
{
    for (auto& entry : currStatus) {
        // Only the texts are emptied; the keys stay, so IsAllStatusEmpty and CollectRejected still
        // see every field.
        entry.second.clear();
    }
}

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
            // emplace does not overwrite, so an earlier rejected element's failure of this key
            // survives a later element that passed it.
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
        // After reporting, every key is pending empty, so a key that no rejected element of the
        // next message fails is removed by DelStatus then.
        entry.second.clear();
    }
}

void RadarVisual::SelectValid(size_t count, const std::function<void(unsigned int index)>& check)
{
    validCount = 0;
    // Example: with capacity 250, 300 received elements raise the warning and only indexes 0 to
    // 249 are checked; 250 or fewer clear it.
    if (count <= capacity) {
        emit DelStatus(arrayName);
    } else {
        emit AddStatus(rviz::StatusProperty::Warn, arrayName,
                       QString("The number of %1 in the received data exceeds %2, excessive %1 will not be displayed.")
                           .arg(elements)
                           .arg(capacity));
        count = capacity;
    }
    for (unsigned int i = 0; i < count; ++i) {
        // currStatus must hold only the current element's failures, because the check writes a
        // text only for the keys it rejects.
        ResetCurrStatus();
        check(i);
        if (IsAllStatusEmpty()) {
            // Example: elements 0 and 2 pass and 1 fails, giving validIndexes {0, 2} and
            // validCount 2, with element 1's texts kept in pendingStatus.
            validIndexes[validCount++] = i;
        } else {
            CollectRejected();
        }
    }
    UpdateStatus();
}

void RadarVisual::CheckPosition(const QString& key, float value, const RadarRange& range)
{
    // Only a failure writes a text; a passing value leaves the key as empty as ResetCurrStatus
    // left it.
    if (OutOfRange(value, range.min, range.max)) {
        currStatus[key] =
            QString("The value of %1 is out of range. Use the coordinate compensation function to adjust the value. "
                    "Ensure it is within [%2, %3].")
                .arg(key, GeneralText(range.min), GeneralText(range.max));
    }
}

void RadarVisual::CheckRange(const QString& key, float value, const RadarRange& range, bool that)
{
    if (OutOfRange(value, range.min, range.max)) {
        currStatus[key] =
            QString("The value of %1 in the received data exceeds the value range [%2, %3]. Ensure %4this value is "
                    "within the range.")
                .arg(key, GeneralText(range.min), GeneralText(range.max), that ? "that " : "");
    }
}

void RadarVisual::DrawInfo(const std_msgs::Header& header, bool show, float size, const QColor& color,
                           const std::function<QString(uint32_t index, geometry_msgs::Point& position)>& place)
{
    if (!show) {
        // Hiding the node and its children is enough when switched off; the markers keep their
        // last messages.
        infoNode->setVisible(false, true);
        return;
    }
    infoNode->setVisible(true, true);
    infoMsg.header = header;
    infoMsg.scale.x = infoMsg.scale.y = infoMsg.scale.z = static_cast<double>(size);
    AssignQcolorToColorRgba(infoMsg.color, color);
    // Marker k shows the k-th accepted element, so ids run from 0 to validCount - 1 whatever the
    // element's index in the message.
    for (uint32_t k = 0; k < validCount; ++k) {
        infoMsg.id = static_cast<int32_t>(k);
        const QString text = place(validIndexes[k], infoMsg.pose.position);
        if (text.isEmpty()) {
            // An empty text becomes a fully transparent "-", so the marker still gets a text but
            // shows nothing.
            infoMsg.text = "-";
            infoMsg.color.a = 0.0F;
        } else {
            infoMsg.text = text.toStdString();
            // Alpha is restored from the colour because an earlier empty text in this loop may
            // have set it to 0.
            infoMsg.color.a = static_cast<float>(color.alphaF());
        }
        infoMarkers[k]->setMessage(infoMsg);
        infoMarkers[k]->SetTextAlignment(rviz::MovableText::H_LEFT, rviz::MovableText::V_ABOVE);
    }
    infoMsg.color.a = 0.0F;
    // Parked markers reuse the last drawn text, or "-" when infoMsg has never held one.
    if (infoMsg.text.empty()) {
        infoMsg.text = "-";
    }
    for (uint32_t k = validCount; k < capacity; ++k) {
        infoMsg.id = static_cast<int32_t>(k);
        infoMsg.pose.position.x = infoMsg.pose.position.y = infoMsg.pose.position.z = kPark;
        infoMarkers[k]->setMessage(infoMsg);
        infoMarkers[k]->SetTextAlignment(rviz::MovableText::H_LEFT, rviz::MovableText::V_ABOVE);
    }
}

void RadarVisual::DrawArrows(
    visualization_msgs::Marker& arrow, Ogre::SceneNode* node, const std::vector<rviz::ArrowMarker*>& markers,
    const std_msgs::Header& header, bool show, const QColor& color, const RadarScale& scale,
    const std::function<void(uint32_t index, float& ux, float& uy, geometry_msgs::Point& position)>& place)
{
    if (!show) {
        node->setVisible(false, true);
        return;
    }
    node->setVisible(true, true);
    arrow.header = header;
    arrow.scale.y = static_cast<double>(scale.y);
    arrow.scale.z = static_cast<double>(scale.z);
    // The colour is reassigned on every call because the previous Park left alpha 0 in the shared
    // arrow message.
    AssignQcolorToColorRgba(arrow.color, color);
    for (uint32_t k = 0; k < validCount; ++k) {
        float ux = 0.0F;
        float uy = 0.0F;
        arrow.id = static_cast<int32_t>(k);
        place(validIndexes[k], ux, uy, arrow.pose.position);
        // Example: ux 3 and uy 4 give magnitude 5, so the length is 5 * scale.x and the yaw is
        // atan2(4, 3), about 0.927 rad; below 0.1 the arrow is made transparent.
        const float magnitude = std::sqrt(ux * ux + uy * uy);
        arrow.color.a = static_cast<double>(magnitude) < 0.1 ? 0.0F : static_cast<float>(color.alphaF());
        arrow.scale.x = static_cast<double>(magnitude * scale.x);
        SetYaw(arrow.pose.orientation, static_cast<double>(std::atan2(uy, ux)));
        markers[k]->setMessage(arrow);
    }
    Park(arrow, markers);
}

void RadarVisual::SetYaw(geometry_msgs::Quaternion& orientation, double yaw)
{
    orientation.x = 0.0;
    orientation.y = 0.0;
    // Half angles of a rotation about z; for example yaw pi/2 gives z = w = about 0.707.
    orientation.z = std::sin(yaw / 2.0);
    orientation.w = std::cos(yaw / 2.0);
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
    // The F accessors give components in 0 to 1, the range ColorRGBA uses.
    color.r = static_cast<float>(qcolor.redF());
    color.g = static_cast<float>(qcolor.greenF());
    color.b = static_cast<float>(qcolor.blueF());
    color.a = static_cast<float>(qcolor.alphaF());
}

bool OutOfRange(float value, float minimum, float maximum)
{
    // isfinite is needed because NaN compares false with both bounds and would otherwise pass.
    return !std::isfinite(value) || value < minimum || value > maximum;
}

QString GeneralText(double value)
{
    std::ostringstream stream;
    // Default stream formatting, for example 50000 gives "50000", -0.5 gives "-0.5" and 1234567
    // gives "1.23457e+06".
    stream << value;
    return QString::fromStdString(stream.str());
}

}  // namespace tarnview
