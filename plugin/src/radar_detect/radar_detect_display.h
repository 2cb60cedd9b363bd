#ifndef TARNVIEW_RADAR_DETECT_RADAR_DETECT_DISPLAY_H
#define TARNVIEW_RADAR_DETECT_RADAR_DETECT_DISPLAY_H

#include <custom/RadarDetectArray.h>

#include "radar_common/radar_display.h"
#include "radar_common/radar_settings.h"

namespace tarnview {

class RadarDetectVisual;

// Detections of a radar in detection mode: points, optional velocity arrows and texts
// of up to three selected fields. Every property change redraws the kept message.
class RadarDetectDisplay : public RadarDisplay<custom::RadarDetectArray, RadarDetectVisual, RadarDetectSettings> {
    Q_OBJECT
public:
    RadarDetectDisplay();
    ~RadarDetectDisplay() override;

protected:
    void InitDrawProperties() override;
};

}  // namespace tarnview

#endif
