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
class SceneNode;
}  // namespace Ogre
namespace rviz {
class ArrowMarker;
class LineListMarker;
}  // namespace rviz

namespace tarnview {

// Draws the accepted tracks of a message as box outlines, info texts, velocity and
// acceleration arrows from four pools of 100 markers. GUI thread only.
class RadarTrackVisual : public RadarVisual {
    Q_OBJECT
public:
    explicit RadarTrackVisual(std::unique_ptr<RadarTrackSettings>& settings);
    ~RadarTrackVisual() override;

    void SetMessage(const boost::shared_ptr<const custom::RadarTrackArray>& msg);

    const std::vector<rviz::LineListMarker*>& GetPolygonMarkers() const { return polygonMarkers; }
    const std::vector<rviz::ArrowMarker*>& GetAccelerationMarkers() const { return accelerationMarkers; }

    static const uint32_t maxTrackCount = 100;

private:
    void InitScene() override;
    void InitMarkers() override;
    void DeleteMarkers() override;
    void SetInvalidStatus(const custom::RadarTrack& track);
    void RenderPolygon(const boost::shared_ptr<const custom::RadarTrackArray>& msg);
    void AddPoints(const custom::RadarTrack& track);
    void RenderInfo(const boost::shared_ptr<const custom::RadarTrackArray>& msg);
    QString GenerateTexts(const custom::RadarTrack& track) const;
    void RenderArrows(const boost::shared_ptr<const custom::RadarTrackArray>& msg, bool acceleration);

    Ogre::SceneNode* accelerationNode = nullptr;
    Ogre::SceneNode* polygonNode = nullptr;
    std::vector<rviz::LineListMarker*> polygonMarkers;    // owned
    std::vector<rviz::ArrowMarker*> accelerationMarkers;  // owned
    visualization_msgs::Marker polygonMsg;
    visualization_msgs::Marker arrowMsg;            // of both arrow pools
    std::unique_ptr<RadarTrackSettings>& settings;  // the display's record, read at every use
};

}  // namespace tarnview

#endif
