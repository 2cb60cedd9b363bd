#ifndef TARNVIEW_RADAR_DETECT_RADAR_DETECT_VISUAL_H
#define TARNVIEW_RADAR_DETECT_RADAR_DETECT_VISUAL_H

#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <custom/RadarDetectArray.h>
#include <visualization_msgs/Marker.h>

#include "radar_common/radar_settings.h"
#include "radar_common/radar_visual.h"

namespace Ogre {
class SceneManager;
class SceneNode;
}  // namespace Ogre
namespace rviz {
class ArrowMarker;
class DisplayContext;
class ShapeMarker;
}  // namespace rviz

namespace tarnview {

class TextMarker;

// Draws the accepted detections of a message as points, info texts and velocity arrows
// from three pools of 250 markers made once; unused markers are parked far away and
// transparent. GUI thread only.
class RadarDetectVisual : public RadarVisual {
    Q_OBJECT
public:
    explicit RadarDetectVisual(std::unique_ptr<RadarDetectSettings>& settings);
    ~RadarDetectVisual() override;

    void Init(rviz::DisplayContext* context, Ogre::SceneNode* parent);
    void SetMessage(const boost::shared_ptr<const custom::RadarDetectArray>& msg);
    void Reset();

    // For tests and the display: what the last message drew.
    uint32_t GetValidCount() const { return validCount; }
    const std::vector<rviz::ShapeMarker*>& GetPointMarkers() const { return pointMarkers; }
    const std::vector<TextMarker*>& GetInfoMarkers() const { return infoMarkers; }
    const std::vector<rviz::ArrowMarker*>& GetVelocityMarkers() const { return velocityMarkers; }
    Ogre::SceneNode* GetInfoNode() const { return infoNode; }
    Ogre::SceneNode* GetVelocityNode() const { return velocityNode; }

    static const uint32_t maxPointCount = 250;

private:
    void InitMarkers();
    void DeleteMarkers();
    void InitStatus() override;
    void ResetCurrStatus();
    void SetInvalidStatus(const boost::shared_ptr<const custom::RadarDetectArray>& msg, unsigned int index);
    void CheckInvalidData(const boost::shared_ptr<const custom::RadarDetectArray>& msg);
    void RenderPoint(const boost::shared_ptr<const custom::RadarDetectArray>& msg);
    void RenderInfo(const boost::shared_ptr<const custom::RadarDetectArray>& msg);
    void RenderVelocity(const boost::shared_ptr<const custom::RadarDetectArray>& msg);

    rviz::DisplayContext* context = nullptr;  // not owned
    Ogre::SceneManager* sceneManager = nullptr;
    Ogre::SceneNode* frameNode = nullptr;
    Ogre::SceneNode* pointNode = nullptr;
    Ogre::SceneNode* infoNode = nullptr;
    Ogre::SceneNode* velocityNode = nullptr;
    std::vector<rviz::ShapeMarker*> pointMarkers;  // owned
    std::vector<TextMarker*> infoMarkers;          // owned
    std::vector<rviz::ArrowMarker*> velocityMarkers;  // owned
    visualization_msgs::Marker pointMsg;
    visualization_msgs::Marker infoMsg;
    visualization_msgs::Marker velocityMsg;
    uint32_t validCount = 0;
    std::vector<uint32_t> validIndexes;
    std::unique_ptr<RadarDetectSettings>& settings;  // the display's record, read at every use
};

}  // namespace tarnview

#endif
