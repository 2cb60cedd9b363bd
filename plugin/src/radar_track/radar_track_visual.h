#ifndef TARNVIEW_RADAR_TRACK_RADAR_TRACK_VISUAL_H
#define TARNVIEW_RADAR_TRACK_RADAR_TRACK_VISUAL_H

#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <custom/RadarTrackArray.h>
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
class LineListMarker;
}  // namespace rviz

namespace tarnview {

class TextMarker;

// Draws the accepted tracks of a message as box outlines, info texts, velocity and
// acceleration arrows from four pools of 100 markers made once; unused markers are
// parked far away and transparent. GUI thread only.
class RadarTrackVisual : public RadarVisual {
    Q_OBJECT
public:
    explicit RadarTrackVisual(std::unique_ptr<RadarTrackSettings>& settings);
    ~RadarTrackVisual() override;

    void Init(rviz::DisplayContext* context, Ogre::SceneNode* parent);
    void SetMessage(const boost::shared_ptr<const custom::RadarTrackArray>& msg);
    void Reset();

    uint32_t GetValidCount() const { return validCount; }
    const std::vector<rviz::LineListMarker*>& GetPolygonMarkers() const { return polygonMarkers; }
    const std::vector<TextMarker*>& GetInfoMarkers() const { return infoMarkers; }
    const std::vector<rviz::ArrowMarker*>& GetVelocityMarkers() const { return velocityMarkers; }
    const std::vector<rviz::ArrowMarker*>& GetAccelerationMarkers() const { return accelerationMarkers; }

    static const uint32_t maxTrackCount = 100;

private:
    void InitMarkers();
    void DeleteMarkers();
    void InitStatus() override;
    void ResetCurrStatus();
    void SetInvalidStatus(const boost::shared_ptr<const custom::RadarTrackArray>& msg, unsigned int index);
    void CheckInvalidData(const boost::shared_ptr<const custom::RadarTrackArray>& msg);
    void RenderPolygon(const boost::shared_ptr<const custom::RadarTrackArray>& msg);
    void AddPoints(const custom::RadarTrack& track);
    void RenderInfo(const boost::shared_ptr<const custom::RadarTrackArray>& msg);
    QString GenerateTexts(const custom::RadarTrack& track) const;
    void RenderArrows(const boost::shared_ptr<const custom::RadarTrackArray>& msg, bool acceleration);

    rviz::DisplayContext* context = nullptr;  // not owned
    Ogre::SceneManager* sceneManager = nullptr;
    Ogre::SceneNode* frameNode = nullptr;
    Ogre::SceneNode* velocityNode = nullptr;
    Ogre::SceneNode* accelerationNode = nullptr;
    Ogre::SceneNode* polygonNode = nullptr;
    Ogre::SceneNode* infoNode = nullptr;
    std::vector<rviz::LineListMarker*> polygonMarkers;     // owned
    std::vector<TextMarker*> infoMarkers;                  // owned
    std::vector<rviz::ArrowMarker*> velocityMarkers;       // owned
    std::vector<rviz::ArrowMarker*> accelerationMarkers;   // owned
    visualization_msgs::Marker polygonMsg;
    visualization_msgs::Marker infoMsg;
    visualization_msgs::Marker arrowMsg;
    uint32_t validCount = 0;
    std::vector<uint32_t> validIndexes;
    std::unique_ptr<RadarTrackSettings>& settings;  // the display's record, read at every use
};

}  // namespace tarnview

#endif
