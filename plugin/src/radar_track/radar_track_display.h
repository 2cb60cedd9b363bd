#ifndef TARNVIEW_RADAR_TRACK_RADAR_TRACK_DISPLAY_H
#define TARNVIEW_RADAR_TRACK_RADAR_TRACK_DISPLAY_H

#include <custom/RadarTrackArray.h>

#include "radar_common/radar_display.h"
#include "radar_common/radar_settings.h"

namespace tarnview {

class RadarTrackVisual;

// Tracks of a radar in tracking mode: box outlines, velocity and acceleration arrows and
// texts of up to three selected fields. Every property change redraws the kept message.
class RadarTrackDisplay : public RadarDisplay<custom::RadarTrackArray, RadarTrackVisual, RadarTrackSettings> {
    Q_OBJECT
public:
    RadarTrackDisplay();
    ~RadarTrackDisplay() override;

protected:
    void InitDrawProperties() override;
};

}  // namespace tarnview

#endif
