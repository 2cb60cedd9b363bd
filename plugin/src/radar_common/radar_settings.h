#ifndef TARNVIEW_RADAR_COMMON_RADAR_SETTINGS_H
#define TARNVIEW_RADAR_COMMON_RADAR_SETTINGS_H

#include <QColor>

// What the radar detection display's properties set; its visual reads the record at
// every use, so a changed property takes effect with the next drawing. The bounds are
// never changed by a property.
struct RadarDetectSettings {
    struct Scale {
        float x;
        float y;
        float z;
    };
    QColor infoColor{255, 255, 255, 255};
    int32_t pointType = 2;  // 2 sphere, 1 cube (marker type codes)
    QColor pointColor{77, 220, 74, 255};
    QColor arrowColor{255, 255, 255, 102};
    Scale arrowScale{0.3F, 0.3F, 0.3F};
    float infoSize = 1.0F;
    float pointScale = 0.3F;
    float xMax = 50000.0F;
    float xMin = -50000.0F;
    float yMax = 50000.0F;
    float yMin = -50000.0F;
    float vxMax = 128.0F;
    float vxMin = -128.0F;
    float vyMax = 64.0F;
    float vyMin = -64.0F;
    bool showVelocity = false;
    bool showInfo = false;
    bool showDetailPanel = false;
    bool showId = false;
    bool showX = true;
    bool showY = true;
    bool showVx = false;
    bool showVy = false;
    bool showRcs = false;
    bool showSnr = false;
    bool showExistProbability = false;
    bool showFalseProbability = false;
    bool showMovProperty = false;
    bool showInvalidState = false;
    bool showAmbiguity = false;
};

#endif
