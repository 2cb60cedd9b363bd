#ifndef TARNVIEW_RADAR_COMMON_RADAR_VISUAL_H
#define TARNVIEW_RADAR_COMMON_RADAR_VISUAL_H

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <geometry_msgs/Point.h>
#include <geometry_msgs/Quaternion.h>
#include <rviz/properties/status_property.h>
#include <std_msgs/ColorRGBA.h>
#include <std_msgs/Header.h>
#include <tf/LinearMath/Quaternion.h>
#include <visualization_msgs/Marker.h>

#include "radar_common/radar_settings.h"

namespace Ogre {
class SceneManager;
class SceneNode;
}  // namespace Ogre
namespace rviz {
class ArrowMarker;
class DisplayContext;
}  // namespace rviz

namespace tarnview {

class TextMarker;

// Base of the radar visuals: the scene nodes, the marker pools of the info texts and the
// velocity arrows, the choice of the elements to draw and the per-field status bookkeeping
// of the range checks, reported to the display through AddStatus/DelStatus. Every pool has
// `capacity` markers made once; unused markers are parked far away and transparent. GUI
// thread only.
class RadarVisual : public QObject {
    Q_OBJECT
public:
    // `arrayName` names the overflow status, `elements` the array's elements in its text;
    // `statusKeys` are the fields that the range checks report.
    RadarVisual(const QString& arrayName, const QString& elements, uint32_t capacity, const QStringList& statusKeys);
    ~RadarVisual() override = default;

    void Init(rviz::DisplayContext* context, Ogre::SceneNode* parent);
    // Forgets the drawing: every marker is made anew, nothing is drawn.
    void Reset();

    void InitStatus();
    bool IsAllStatusEmpty() const;
    // Reports what was collected since the previous call: a non-empty text becomes an
    // Error entry, an empty one removes the entry; all texts are emptied afterwards.
    void UpdateStatus();
    // A rejected element's failures are kept: a key stays failed when any rejected
    // element of the message failed it (the text of the last one that did).
    void CollectRejected();

    // For tests and the display: what the last message drew.
    uint32_t GetValidCount() const { return validCount; }
    const std::vector<TextMarker*>& GetInfoMarkers() const { return infoMarkers; }
    const std::vector<rviz::ArrowMarker*>& GetVelocityMarkers() const { return velocityMarkers; }
    Ogre::SceneNode* GetInfoNode() const { return infoNode; }
    Ogre::SceneNode* GetVelocityNode() const { return velocityNode; }

    static void AssignQuaternionToOrientation(geometry_msgs::Quaternion& orientation, const tf::Quaternion& q);
    static void AssignQcolorToColorRgba(std_msgs::ColorRGBA& color, const QColor& qcolor);

signals:
    void AddStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text) const;
    void DelStatus(const QString& name) const;

protected:
    // Makes the derived visual's scene nodes through AddNode, in the order it wants them,
    // and sets up its marker messages.
    virtual void InitScene() = 0;
    // Fill and empty every marker pool, the base's included.
    virtual void InitMarkers() = 0;
    virtual void DeleteMarkers() = 0;

    // A child of the visual's frame node, destroyed by DestroyNodes.
    Ogre::SceneNode* AddNode();
    // For the derived destructor, before it deletes the markers.
    void DestroyNodes();

    // Chooses the elements to draw among the first `count` (at most `capacity`, with a
    // warning beyond): `check` runs the range checks of one element by its index.
    void SelectValid(size_t count, const std::function<void(unsigned int index)>& check);
    // A failed range check of one element: the message of a position or of another value.
    void CheckPosition(const QString& key, float value, const RadarRange& range);
    void CheckRange(const QString& key, float value, const RadarRange& range, bool that = false);

    // The info texts of the accepted elements: `place` gets an element's index, sets the
    // anchor of its text and returns the text (an empty one is drawn transparent).
    void DrawInfo(const std_msgs::Header& header, bool show, float size, const QColor& color,
                  const std::function<QString(uint32_t index, geometry_msgs::Point& position)>& place);
    // One pool of arrows of the accepted elements: `place` gets an element's index, sets
    // the arrow's start and returns the vector it shows through `ux`, `uy`.
    void DrawArrows(
        visualization_msgs::Marker& arrow, Ogre::SceneNode* node, const std::vector<rviz::ArrowMarker*>& markers,
        const std_msgs::Header& header, bool show, const QColor& color, const RadarScale& scale,
        const std::function<void(uint32_t index, float& ux, float& uy, geometry_msgs::Point& position)>& place);
    // Parks the markers past the accepted elements: far away and transparent.
    template <class Marker>
    void Park(visualization_msgs::Marker& msg, const std::vector<Marker*>& markers)
    {
        msg.color.a = 0.0F;
        for (uint32_t k = validCount; k < capacity; ++k) {
            msg.id = static_cast<int32_t>(k);
            msg.pose.position.x = msg.pose.position.y = msg.pose.position.z = kPark;
            markers[k]->setMessage(msg);
        }
    }
    template <class Marker>
    static void DeleteAll(std::vector<Marker*>& markers)
    {
        for (Marker* marker : markers) {
            delete marker;
        }
        markers.clear();
    }
    // A rotation about z only.
    static void SetYaw(geometry_msgs::Quaternion& orientation, double yaw);

    static constexpr double kPark = 9999999.0;

    const uint32_t capacity;
    rviz::DisplayContext* context = nullptr;  // not owned
    Ogre::SceneNode* infoNode = nullptr;
    Ogre::SceneNode* velocityNode = nullptr;
    std::vector<TextMarker*> infoMarkers;             // owned
    std::vector<rviz::ArrowMarker*> velocityMarkers;  // owned
    uint32_t validCount = 0;
    std::vector<uint32_t> validIndexes;        // the accepted elements' indexes in the message
    std::map<QString, QString> currStatus;     // field key -> error text of the element under test
    std::map<QString, QString> pendingStatus;  // field key -> text to report at the next UpdateStatus

private:
    void ResetCurrStatus();

    const QString arrayName;
    const QString elements;
    const QStringList statusKeys;
    Ogre::SceneManager* sceneManager = nullptr;
    Ogre::SceneNode* frameNode = nullptr;
    std::vector<Ogre::SceneNode*> childNodes;  // in the order made
    visualization_msgs::Marker infoMsg;
};

// A value outside [min, max] fails; so does a non-finite value, which would otherwise
// reach a marker pose.
bool OutOfRange(float value, float minimum, float maximum);

// A double in the general format with six significant digits, as a text stream writes it.
QString GeneralText(double value);

}  // namespace tarnview

#endif
