#ifndef TARNVIEW_OBJECT_ARRAY_OBJECT_ARRAY_SETTINGS_H
#define TARNVIEW_OBJECT_ARRAY_OBJECT_ARRAY_SETTINGS_H

#include <cstdint>
#include <map>

#include <OgreVector.h>
#include <QColor>
#include <QString>

namespace tarnview {

// How objects of one classification value are coloured and labelled.
struct ObjectClassification {
    QColor cubeColor = QColor(0, 0, 255, 128);
    QColor polygonColor = QColor(0, 255, 0, 128);
    float alpha = 0.5F;
    int32_t value = 0;  // always the record's key in ObjectArraySettings::classifications
    QString text = QStringLiteral("not_configured");
};

// Drawing options of one object array display. Owned by the display; every other part
// of the display reads and writes it through a reference to the display's unique
// pointer. GUI thread only.
struct ObjectArraySettings {
    bool showCuboid = true;
    bool showPolygon = true;
    bool showVelocity = true;
    QColor arrowColor = QColor(255, 0, 255, 255);
    Ogre::Vector3 arrowScale = Ogre::Vector3(0.4F, 0.2F, 0.2F);
    float textScale = 1.0F;
    QColor textColor = QColor(255, 255, 255, 255);
    bool showObjectInfo = true;
    bool showClassification = true;
    bool showClassificationConfidence = false;
    bool showVelocityInfo = true;
    bool showObjectId = false;
    bool showTrackId = true;
    bool showExistenceProbability = false;
    bool showSize = false;
    bool showCenter = false;
    bool showOrientation = false;
    bool showTextDisplay = false;
    uint32_t maxObjectCount = 100;  // fixed: objects drawn per message at most
    // One record per classification value, keyed by that value. Drawing only looks
    // values up; the classification properties add, move and remove entries.
    std::map<int, ObjectClassification> classifications;
};

}  // namespace tarnview

#endif
