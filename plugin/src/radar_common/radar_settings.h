#ifndef TARNVIEW_RADAR_COMMON_RADAR_SETTINGS_H
#define TARNVIEW_RADAR_COMMON_RADAR_SETTINGS_H

#include <cstdint>

#include <QColor>

// The accepted values of one field, bounds included.
struct RadarRange {
    float min;
    float max;
};

// The size of an arrow along its own three axes.
struct RadarScale {
    float x;
    float y;
    float z;
};

// What the radar detection display's properties set; its visual reads the record at
// every use, so a changed property takes effect with the next drawing. The bounds are
// never changed by a property.
struct RadarDetectSettings {
    QColor infoColor{255, 255, 255, 255};
    int32_t pointType = 2;  // 2 sphere, 1 cube (marker type codes)
    QColor pointColor{77, 220, 74, 255};
    QColor arrowColor{255, 255, 255, 102};
    RadarScale arrowScale{0.3F, 0.3F, 0.3F};
    float infoSize = 1.0F;
    float pointScale = 0.3F;
    RadarRange xRange{-50000.0F, 50000.0F};
    RadarRange yRange{-50000.0F, 50000.0F};
    RadarRange vxRange{-128.0F, 128.0F};
    RadarRange vyRange{-64.0F, 64.0F};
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
    QColor infoColor{255, 255, 255, 255};
    QColor polygonColor{29, 161, 243, 255};
    float edgeWidth = 0.1F;
    QColor velocityArrowColor{255, 255, 255, 102};
    RadarScale velocityArrowScale{0.3F, 0.3F, 0.3F};
    QColor accelerationArrowColor{249, 255, 22, 128};
    RadarScale accelerationArrowScale{1.0F, 0.3F, 0.3F};
    RadarRange xRange{-50000.0F, 50000.0F};
    RadarRange yRange{-50000.0F, 50000.0F};
    RadarRange zRange{-50000.0F, 50000.0F};
    RadarRange vxRange{-128.0F, 128.0F};
    RadarRange vyRange{-64.0F, 64.0F};
    RadarRange axRange{-25.6F, 25.55F};
    RadarRange ayRange{-25.6F, 25.55F};
    RadarRange lengthRange{0.0F, 204.7F};
    RadarRange widthRange{0.0F, 51.1F};
    RadarRange heightRange{0.0F, 51.1F};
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
