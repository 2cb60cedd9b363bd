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
class SceneNode;
}  // namespace Ogre
namespace rviz {
class ShapeMarker;
}  // namespace rviz

namespace tarnview {

// Draws the accepted detections of a message as points, info texts and velocity arrows
// from three pools of 250 markers. GUI thread only.
class RadarDetectVisual : public RadarVisual {
    Q_OBJECT
public:
    explicit RadarDetectVisual(std::unique_ptr<RadarDetectSettings>& settings);
    ~RadarDetectVisual() override;

    void SetMessage(const boost::shared_ptr<const custom::RadarDetectArray>& msg);

    const std::vector<rviz::ShapeMarker*>& GetPointMarkers() const { return pointMarkers; }

    static const uint32_t maxPointCount = 250;

private:
    void InitScene() override;
    void InitMarkers() override;
    void DeleteMarkers() override;
    void SetInvalidStatus(const custom::RadarDetect& detect);
    void RenderPoint(const boost::shared_ptr<const custom::RadarDetectArray>& msg);
    void RenderInfo(const boost::shared_ptr<const custom::RadarDetectArray>& msg);
    void RenderVelocity(const boost::shared_ptr<const custom::RadarDetectArray>& msg);

    Ogre::SceneNode* pointNode = nullptr;
    std::vector<rviz::ShapeMarker*> pointMarkers;  // owned
    visualization_msgs::Marker pointMsg;
    visualization_msgs::Marker velocityMsg;
    std::unique_ptr<RadarDetectSettings>& settings;  // the display's record, read at every use
};

}  // namespace tarnview

#endif
