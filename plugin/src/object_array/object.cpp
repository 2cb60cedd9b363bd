/*
 * Draws one detected object as up to four rviz markers (a cuboid, a closed line-list outline, a
 * facing text and a velocity arrow), each on its own child node below a parent node handed over in
 * Init. Render checks its dependencies, shows the parent and has the checker examine the object's
 * fields. Each Render* step then either hides its node or fills a visualization_msgs::Marker and
 * passes it to its marker's setMessage. Settings and checker are reached through references to
 * unique_ptr holders owned by the caller, so the holders must outlive the Object, and Init must
 * run before Render draws anything. The free helpers format numbers and cut UTF-8 text by byte
 * count for the info text.
 */
#include "object_array/object.h"

#include <cmath>
#include <cstdio>

#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <rviz/default_plugin/markers/arrow_marker.h>
#include <rviz/default_plugin/markers/line_list_marker.h>
#include <rviz/default_plugin/markers/shape_marker.h>
#include <rviz/display_context.h>
#include <visualization_msgs/Marker.h>

#include "common/logger.h"
#include "object_array/msg_checker.h"
#include "object_array/object_array_log.h"
#include "object_array/object_array_settings.h"
#include "object_array/text_marker.h"

namespace tarnview {
namespace {

// Byte limit for the classification text and for each line of textDisplay in the info text.
constexpr unsigned int kTextPieceBytes = 30;
// Objects slower than this get no arrow.
constexpr double kMinimumArrowSpeed = 0.01;
// Line width of the polygon outline; a LINE_LIST marker takes its width from scale.x.
constexpr double kPolygonLineWidth = 0.1;

// Quaternion for a rotation of `angle` radians about z; for example, pi/2 gives z = w ≈ 0.707.
geometry_msgs::Quaternion Yaw(double angle)
{
    geometry_msgs::Quaternion q;
    q.x = 0.0;
    q.y = 0.0;
    q.z = std::sin(angle / 2.0);
    q.w = std::cos(angle / 2.0);
    return q;
}

// Copies the stamp and frame so rviz places the marker in the message's frame; all other fields
// keep their defaults for the caller to fill.
visualization_msgs::Marker MarkerFor(const std_msgs::Header& header, int32_t type)
{
    visualization_msgs::Marker marker;
    marker.header.stamp = header.stamp;
    marker.header.frame_id = header.frame_id;
    marker.type = type;
    return marker;
}

// UTF-8 continuation bytes have 10 in their two top bits, which the 0xC0 mask keeps.
bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

// The largest cut at or before `limit` that does not split a UTF-8 character. Input
// that is not UTF-8 there (more than three continuation bytes) is cut at the limit.
size_t Utf8Cut(const std::string& text, size_t limit)
{
    if (limit >= text.size()) {
        return text.size();
    }
    // text[limit] is the first byte left out; if it is a continuation byte, the character it
    // belongs to starts earlier and crosses the limit. For example, in "aé" (bytes 61 C3 A9) with
    // limit 2, the cut steps back to 1 and gives "a".
    size_t cut = limit;
    while (cut > 0 && limit - cut < 3 && IsContinuationByte(text[cut])) {
        --cut;
    }
    // Stepping that reaches the start of the text, or that stops still on a continuation byte
    // after three steps, gives back the limit unchanged.
    if (IsContinuationByte(text[cut]) || cut == 0) {
        return limit;
    }
    return cut;
}

// Planar speed from the x and y of the linear velocity, with z ignored; (3, 4) gives 5.
double Speed(const custom::Object& object)
{
    const double vx = object.velocity.twist.linear.x;
    const double vy = object.velocity.twist.linear.y;
    return std::sqrt(vx * vx + vy * vy);
}

void WriteLine(std::stringstream& stream, const std::string& label, const std::string& value)
{
    // The classification line is written as its value alone, without a label.
    if (label != "Classification") {
        stream << label << ": ";
    }
    stream << value << "\n";
}

}  // namespace

// The buffer holds any double printed with %.2f, even the largest ones. 0.05 keeps both of its
// digits, because only a trailing zero is removed.
QString ToStringAndTrimZero(double value)
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), "%.2f", value);
    std::string text(buffer);
    const size_t point = text.find('.');
    // The check makes sure that two digits follow the point before they are read.
    if (point != std::string::npos && point + 2 < text.size()) {
        const char first = text[point + 1];
        const char second = text[point + 2];
        if (first != '0' && second == '0') {
            text.erase(point + 2, 1);
        } else if (first == '0' && second == '0') {
            text.erase(point, 3);
        }
    }
    return QString::fromStdString(text);
}

std::string TrimStringBySize(const std::string& text, unsigned int size)
{
    if (text.size() <= size) {
        return text;
    }
    // The result can be up to three bytes longer than `size` because of the added "..."; 40 ASCII
    // bytes with size 30 give 33 bytes.
    return text.substr(0, Utf8Cut(text, size)) + "...";
}

std::vector<std::string> SplitUtf8BySize(const std::string& text, unsigned int size)
{
    std::vector<std::string> pieces;
    // A zero size takes the whole text as one piece.
    const size_t step = size == 0 ? text.size() : size;
    size_t pos = 0;
    while (pos < text.size()) {
        // One byte more than the step is passed, so Utf8Cut can see the byte just past the piece.
        // Near the end the substring is shorter than the limit and the whole rest is returned. For
        // example, 35 ASCII bytes with size 30 give pieces of 30 and 5 bytes.
        size_t cut = pos + Utf8Cut(text.substr(pos, step + 1), step);
        // If no progress was made, a full step (or the rest of the text) is taken, so the loop
        // always advances.
        if (cut == pos) {
            cut = std::min(text.size(), pos + step);
        }
        pieces.push_back(text.substr(pos, cut - pos));
        pos = cut;
    }
    return pieces;
}

// Only binds the holders; no node or marker exists until Init.
Object::Object(const std::unique_ptr<ObjectArraySettings>& settingsRef, std::unique_ptr<MsgChecker>& checkerRef)
    : settings(settingsRef), msgChecker(checkerRef)
{
}

// The item nodes are destroyed before their parent. A null sceneManager means Init stopped before
// it set parentSceneNode or created any node, so there is nothing to destroy.
Object::~Object()
{
    // The markers remove their own nodes below the item nodes first.
    delete infoMarker;
    delete polygonMarker;
    delete velocityMarker;
    delete cubeMarker;
    if (sceneManager != nullptr) {
        for (Ogre::SceneNode* node : {cubeNode, polygonNode, infoNode, velocityNode, parentSceneNode}) {
            if (node != nullptr) {
                sceneManager->destroySceneNode(node);
            }
        }
    }
}

// Each early return logs and leaves the object without markers; Render then refuses to draw
// because parentSceneNode stays null.
void Object::Init(rviz::DisplayContext* context, Ogre::SceneNode* sceneNode)
{
    if (context == nullptr) {
        LogObjectArray(Tarn::Error, "context is nullptr in Object");
        return;
    }
    sceneManager = context->getSceneManager();
    if (sceneManager == nullptr) {
        LogObjectArray(Tarn::Error, "sceneManager is nullptr in Object");
        return;
    }
    if (sceneNode == nullptr) {
        LogObjectArray(Tarn::Error, "sceneNode is nullptr in Object");
        return;
    }
    parentSceneNode = sceneNode;
    // The parent and, through the cascade flag, every child stay hidden until the first Render.
    parentSceneNode->setVisible(false, true);

    // A repeated Init reuses the existing item nodes and replaces only the markers, deleting the
    // old marker before a new one is created on the same node.
    if (cubeNode == nullptr) {
        cubeNode = parentSceneNode->createChildSceneNode();
    }
    delete cubeMarker;
    cubeMarker = new rviz::ShapeMarker(nullptr, context, cubeNode);
    if (polygonNode == nullptr) {
        polygonNode = parentSceneNode->createChildSceneNode();
    }
    delete polygonMarker;
    polygonMarker = new rviz::LineListMarker(nullptr, context, polygonNode);
    if (infoNode == nullptr) {
        infoNode = parentSceneNode->createChildSceneNode();
    }
    delete infoMarker;
    infoMarker = new TextMarker(nullptr, context, infoNode);
    if (velocityNode == nullptr) {
        velocityNode = parentSceneNode->createChildSceneNode();
    }
    delete velocityMarker;
    velocityMarker = new rviz::ArrowMarker(nullptr, context, velocityNode);
}

void Object::Render(const custom::Object& object, unsigned int index, const std_msgs::Header& header) const
{
    if (!settings) {
        LogObjectArray(Tarn::Error, "ObjectArraySettings in Object is nullptr, can not render objects");
        return;
    }
    if (parentSceneNode == nullptr) {
        LogObjectArray(Tarn::Error, "parentSceneNode in Object is nullptr, can not render objects");
        return;
    }
    if (!msgChecker) {
        LogObjectArray(Tarn::Error, "msgChecker in Object is nullptr, can not render objects");
        return;
    }
    // The parent is shown with its children; each Render* step then hides or shows its own node.
    parentSceneNode->setVisible(true, true);
    // CheckMsg runs before the four steps that read the checker's field verdicts.
    msgChecker->CheckMsg(object, index);
    RenderCube(object, header);
    RenderPolygon(object, header);
    RenderText(object, header);
    RenderVelocity(object, header);
    // The statuses of the whole message are settled by the visual after the last object.
}

void Object::Hide() const
{
    if (parentSceneNode != nullptr) {
        parentSceneNode->setVisible(false, true);
    }
}

// Like the other Render* steps, this uses settings and msgChecker without checking them, so a
// caller other than Render must make sure they are set.
void Object::RenderCube(const custom::Object& object, const std_msgs::Header& header) const
{
    if (cubeNode == nullptr) {
        LogObjectArray(Tarn::Error, "cubeNode is not initialized, can not render");
        return;
    }
    if (cubeMarker == nullptr) {
        LogObjectArray(Tarn::Error, "cubeMarker is not initialized, can not render");
        return;
    }
    if (!msgChecker->IsRenderItemValid(settings->showCuboid, msgChecker->boxFields)) {
        cubeNode->setVisible(false, true);
        return;
    }
    visualization_msgs::Marker marker = MarkerFor(header, visualization_msgs::Marker::CUBE);
    marker.pose.position = object.objectBoxCenter;
    marker.pose.orientation = Yaw(object.objectBoxOrientation);
    marker.scale.x = object.objectBoxSize.x;
    marker.scale.y = object.objectBoxSize.y;
    marker.scale.z = object.objectBoxSize.z;
    // An unknown classification gives an opaque white cuboid.
    marker.color = QColorToColorRgba(GetCubeColor(object.classification));
    cubeMarker->setMessage(marker);
    cubeNode->setVisible(true, true);
}

void Object::RenderPolygon(const custom::Object& object, const std_msgs::Header& header) const
{
    if (polygonNode == nullptr) {
        LogObjectArray(Tarn::Error, "polygonNode is not initialized, can not render");
        return;
    }
    if (polygonMarker == nullptr) {
        LogObjectArray(Tarn::Error, "polygonMarker is not initialized, can not render");
        return;
    }
    if (!msgChecker->IsRenderItemValid(settings->showPolygon, msgChecker->polygonFields)) {
        polygonNode->setVisible(false, true);
        return;
    }
    visualization_msgs::Marker marker = MarkerFor(header, visualization_msgs::Marker::LINE_LIST);
    marker.pose.orientation.w = 0.0;
    marker.scale.x = kPolygonLineWidth;
    marker.color = QColorToColorRgba(GetPolygonColor(object.classification));
    const auto& points = object.boxPolygon.points;
    // n points give n + (n - 1) + 1 = 2n list entries.
    marker.points.reserve(points.size() * 2);
    auto widen = [](const geometry_msgs::Point32& p) {
        geometry_msgs::Point point;
        point.x = static_cast<double>(p.x);
        point.y = static_cast<double>(p.y);
        point.z = static_cast<double>(p.z);
        return point;
    };
    // A LINE_LIST joins the entries in pairs, so every point after the first is pushed twice: once
    // to end a segment and once to start the next. The first point is appended again to close the
    // outline. A, B, C become A,B,B,C,C,A (three segments); a single point gives a zero-length
    // segment A,A; no points give an empty list.
    for (size_t i = 0; i < points.size(); ++i) {
        marker.points.push_back(widen(points[i]));
        if (i > 0) {
            marker.points.push_back(widen(points[i]));
        }
    }
    if (!points.empty()) {
        marker.points.push_back(widen(points.front()));
    }
    polygonMarker->setMessage(marker);
    polygonNode->setVisible(true, true);
}

void Object::RenderText(const custom::Object& object, const std_msgs::Header& header) const
{
    if (infoNode == nullptr) {
        LogObjectArray(Tarn::Error, "infoNode is not initialized, can not render");
        return;
    }
    if (infoMarker == nullptr) {
        LogObjectArray(Tarn::Error, "infoMarker is not initialized, can not render");
        return;
    }
    if (!msgChecker->IsObjectInfoValid()) {
        infoNode->setVisible(false, true);
        return;
    }
    const std::string text = GetObjectInfoText(object);
    if (text.empty()) {
        infoNode->setVisible(false, true);
        return;
    }
    visualization_msgs::Marker marker = MarkerFor(header, visualization_msgs::Marker::TEXT_VIEW_FACING);
    marker.pose.position.x = object.objectBoxCenter.x;
    marker.pose.position.y = object.objectBoxCenter.y;
    // Anchored at the top face of the box.
    marker.pose.position.z = object.objectBoxCenter.z + 0.5 * object.objectBoxSize.z;
    // When arrows are enabled, the text is raised by the arrow's z scale to sit above the arrow,
    // even for an object whose arrow is hidden for low speed. For example, center z 1, size z 2
    // and arrow z 0.4 put the arrow at 2.2 and the text at 2.4.
    if (settings->showVelocity) {
        marker.pose.position.z += settings->arrowScale.z;
    }
    marker.pose.orientation.w = 0.0;
    marker.scale.x = settings->textScale;
    marker.scale.y = settings->textScale;
    marker.scale.z = settings->textScale;
    marker.color = QColorToColorRgba(settings->textColor);
    marker.text = text;
    infoMarker->setMessage(marker);
    // The text grows to the right of and above its anchor.
    infoMarker->SetTextAlignment(rviz::MovableText::H_LEFT, rviz::MovableText::V_ABOVE);
    infoNode->setVisible(true, true);
}

void Object::RenderVelocity(const custom::Object& object, const std_msgs::Header& header) const
{
    if (velocityNode == nullptr) {
        LogObjectArray(Tarn::Error, "velocityNode is not initialized, can not render");
        return;
    }
    if (velocityMarker == nullptr) {
        LogObjectArray(Tarn::Error, "velocityMarker is not initialized, can not render");
        return;
    }
    // The condition is written as a negation, so a NaN speed also hides the arrow.
    const double speed = Speed(object);
    if (!msgChecker->IsRenderItemValid(settings->showVelocity, msgChecker->velocityFields) ||
        !(speed >= kMinimumArrowSpeed)) {
        velocityNode->setVisible(false, true);
        return;
    }
    const Ogre::Vector3& scale = settings->arrowScale;
    visualization_msgs::Marker marker = MarkerFor(header, visualization_msgs::Marker::ARROW);
    marker.pose.position.x = object.objectBoxCenter.x;
    marker.pose.position.y = object.objectBoxCenter.y;
    // The arrow is centred half its own z scale above the top face of the box.
    marker.pose.position.z = object.objectBoxCenter.z + 0.5 * object.objectBoxSize.z + 0.5 * scale.z;
    // The arrow points along the planar velocity.
    marker.pose.orientation =
        Yaw(std::atan2(object.velocity.twist.linear.y, object.velocity.twist.linear.x));
    // For an ARROW marker, scale.x is the length, y the shaft diameter and z the head diameter;
    // speed 5 with scale.x 0.5 gives a 2.5 long arrow.
    marker.scale.x = speed * scale.x;
    marker.scale.y = scale.y;
    marker.scale.z = scale.z;
    marker.color = QColorToColorRgba(settings->arrowColor);
    velocityMarker->setMessage(marker);
    velocityNode->setVisible(true, true);
}

QColor Object::GetCubeColor(unsigned char classification) const
{
    const auto entry = settings->classifications.find(classification);
    if (entry == settings->classifications.end()) {
        return QColor(255, 255, 255, 255);
    }
    QColor color = entry->second.cubeColor;
    // The class's own alpha replaces whatever alpha the stored cube colour has.
    color.setAlphaF(entry->second.alpha);
    return color;
}

// Unlike the cube colour, the stored polygon colour is used with its own alpha.
QColor Object::GetPolygonColor(unsigned char classification) const
{
    const auto entry = settings->classifications.find(classification);
    if (entry == settings->classifications.end()) {
        return QColor(255, 255, 255, 255);
    }
    return entry->second.polygonColor;
}

// The F accessors give 0..1 values; for example, 255 maps to 1.0 and 128 to about 0.502.
std_msgs::ColorRGBA Object::QColorToColorRgba(const QColor& color) const
{
    std_msgs::ColorRGBA rgba;
    rgba.r = static_cast<float>(color.redF());
    rgba.g = static_cast<float>(color.greenF());
    rgba.b = static_cast<float>(color.blueF());
    rgba.a = static_cast<float>(color.alphaF());
    return rgba;
}

void Object::GenerateText(std::stringstream& stream, bool show, const std::string& label,
                          const geometry_msgs::Point& point) const
{
    if (!show) {
        return;
    }
    // For example, size (1.50, 2, 0) is written as "Size: (1.5,2,0)".
    stream << label << ": (" << ToStringAndTrimZero(point.x).toStdString() << ","
           << ToStringAndTrimZero(point.y).toStdString() << "," << ToStringAndTrimZero(point.z).toStdString()
           << ")\n";
}

// Writes the lines in a fixed order, each only if its option is on. If no option is on, the text
// is empty and RenderText hides the node. settings is dereferenced without a check.
std::string Object::GetObjectInfoText(const custom::Object& object) const
{
    const ObjectArraySettings& s = *settings;
    std::stringstream stream;
    if (s.showClassification) {
        const auto entry = s.classifications.find(object.classification);
        // A class in the table shows its text, cut to the byte limit; otherwise the raw code is
        // shown, so 7 is written as "7".
        const std::string value = entry != s.classifications.end()
                                      ? TrimStringBySize(entry->second.text.toUtf8().toStdString(), kTextPieceBytes)
                                      : std::to_string(static_cast<int>(object.classification));
        WriteLine(stream, "Classification", value);
    }
    if (s.showClassificationConfidence) {
        // Negative confidences are shown as 0.
        const double confidence = object.classificationConfidence < 0.0 ? 0.0 : object.classificationConfidence;
        WriteLine(stream, "Classification Confidence", ToStringAndTrimZero(confidence).toStdString());
    }
    if (s.showVelocityInfo) {
        WriteLine(stream, "Velocity", ToStringAndTrimZero(Speed(object)).toStdString());
    }
    if (s.showObjectId) {
        WriteLine(stream, "Object Id", std::to_string(object.objectId));
    }
    if (s.showTrackId) {
        WriteLine(stream, "Track Id", std::to_string(object.trackId));
    }
    if (s.showExistenceProbability) {
        WriteLine(stream, "Existence Probability", ToStringAndTrimZero(object.existenceProbability).toStdString());
    }
    GenerateText(stream, s.showSize, "Size", object.objectBoxSize);
    GenerateText(stream, s.showCenter, "Center", object.objectBoxCenter);
    if (s.showOrientation) {
        WriteLine(stream, "Orientation", ToStringAndTrimZero(object.objectBoxOrientation).toStdString());
    }
    if (s.showTextDisplay) {
        // Long display text is broken into lines of at most kTextPieceBytes bytes each.
        for (const std::string& piece : SplitUtf8BySize(object.textDisplay, kTextPieceBytes)) {
            stream << piece << "\n";
        }
    }
    return stream.str();
}

}  // namespace tarnview
