#ifndef TARNVIEW_RADAR_COMMON_RADAR_SETTINGS_H
#define TARNVIEW_RADAR_COMMON_RADAR_SETTINGS_H

#include <cstdint>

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

// What the radar track display's properties set; read by its visual at every use.
struct RadarTrackSettings {
    struct Scale {
        float x;
        float y;
        float z;
    };
    QColor infoColor{255, 255, 255, 255};
    QColor polygonColor{29, 161, 243, 255};
    float edgeWidth = 0.1F;
    QColor velocityArrowColor{255, 255, 255, 102};
    Scale velocityArrowScale{0.3F, 0.3F, 0.3F};
    QColor accelerationArrowColor{249, 255, 22, 128};
    Scale accelerationArrowScale{1.0F, 0.3F, 0.3F};
    float xMax = 50000.0F;
    float xMin = -50000.0F;
    float yMax = 50000.0F;
    float yMin = -50000.0F;
    float zMax = 50000.0F;
    float zMin = -50000.0F;
    float vxMax = 128.0F;
    float vxMin = -128.0F;
    float vyMax = 64.0F;
    float vyMin = -64.0F;
    float axMax = 25.55F;
    float axMin = -25.6F;
    float ayMax = 25.55F;
    float ayMin = -25.6F;
    float lengthMax = 204.7F;
    float lengthMin = 0.0F;
    float widthMax = 51.1F;
    float widthMin = 0.0F;
    float heightMax = 51.1F;
    float heightMin = 0.0F;
    float infoSize = 1.0F;
    bool showVelocity = true;
    bool showAcceleration = false;
    bool showInfo = true;
    bool showDetailPanel = false;
    bool showId = false;
    bool showLifetime = false;
    bool showX = true;
    bool showY = true;
    bool showVx = false;
    bool showVy = false;
    bool showAx = false;
    bool showAy = false;
    bool showRcs = false;
    bool showSnr = false;
    bool showOrientation = false;
    bool showLength = false;
    bool showWidth = false;
    bool showHeight = false;
    bool showUnderpassProbability = false;
    bool showOverpassProbability = false;
    bool showExistProbability = false;
    bool showMovProperty = false;
    bool showTrackState = false;
    bool showTrackType = false;
};

#endif
