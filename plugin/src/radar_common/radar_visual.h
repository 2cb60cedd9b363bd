#ifndef TARNVIEW_RADAR_COMMON_RADAR_VISUAL_H
#define TARNVIEW_RADAR_COMMON_RADAR_VISUAL_H

#include <map>

#include <QColor>
#include <QObject>
#include <QString>
#include <geometry_msgs/Quaternion.h>
#include <rviz/properties/status_property.h>
#include <std_msgs/ColorRGBA.h>
#include <tf/LinearMath/Quaternion.h>

namespace tarnview {

// Base of the radar visuals: per-field status bookkeeping of the range checks, reported
// to the display through AddStatus/DelStatus. GUI thread only.
class RadarVisual : public QObject {
    Q_OBJECT
public:
    explicit RadarVisual(QObject* parent = nullptr) : QObject(parent) {}
    ~RadarVisual() override = default;

    virtual void InitStatus() = 0;
    bool IsAllStatusEmpty() const;
    // Reports what was collected since the previous call: a non-empty text becomes an
    // Error entry, an empty one removes the entry; all texts are emptied afterwards.
    void UpdateStatus();
    // A rejected element's failures are kept: a key stays failed when any rejected
    // element of the message failed it (the text of the last one that did).
    void CollectRejected();

    static void AssignQuaternionToOrientation(geometry_msgs::Quaternion& orientation, const tf::Quaternion& q);
    static void AssignQcolorToColorRgba(std_msgs::ColorRGBA& color, const QColor& qcolor);

signals:
    void AddStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text) const;
    void DelStatus(const QString& name) const;

protected:
    std::map<QString, QString> currStatus;     // field key -> error text of the element under test
    std::map<QString, QString> pendingStatus;  // field key -> text to report at the next UpdateStatus
};

// A value outside [min, max] fails; so does a non-finite value, which would otherwise
// reach a marker pose.
bool OutOfRange(float value, float minimum, float maximum);

// A double in the general format with six significant digits, as a text stream writes it.
QString GeneralText(double value);

}  // namespace tarnview

#endif
