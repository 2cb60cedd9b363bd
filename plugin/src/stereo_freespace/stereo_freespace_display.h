#ifndef TARNVIEW_STEREO_FREESPACE_STEREO_FREESPACE_DISPLAY_H
#define TARNVIEW_STEREO_FREESPACE_STEREO_FREESPACE_DISPLAY_H

#include <cstdint>
#include <memory>

#include <QString>

#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <rviz/message_filter_display.h>
#include <rviz/properties/status_property.h>
#include <tarn_msgs/StereoFreespace.h>

namespace rviz {
class ColorProperty;
class FloatProperty;
class Property;
}  // namespace rviz

namespace tarnview {

class ReceiveCheck;
class StereoFreespaceChecker;
class StereoFreespaceVisual;
struct StereoFreespaceSettings;

// Shows the freespace grid of the vehicle's stereo camera: every valid cell as a flat
// square of the cell size, coloured by its status (non-freespace, freespace, unknown),
// placed at the pose of the message's frame. The last message is kept so that a colour
// change redraws it; a one-second check reports a silent topic. GUI thread only.
class StereoFreespaceDisplay : public rviz::MessageFilterDisplay<tarn_msgs::StereoFreespace> {
    Q_OBJECT
public:
    StereoFreespaceDisplay();
    ~StereoFreespaceDisplay() override;

    void reset() override;

protected:
    void onInitialize() override;
    void onEnable() override;
    void updateTopic() override;
    void processMessage(const tarn_msgs::StereoFreespace::ConstPtr& message) override;

private slots:
    void OnFreespaceColorChanged();
    void OnNonFreespaceColorChanged();
    void OnUnknownSpaceColorChanged();
    void AddStatus(rviz::StatusProperty::Level level, QString name, QString text);
    void DelStatus(QString name);

private:
    void ReRender();
    void SetName();
    void InitProperties();
    void InitQueueSizeProperty();
    void InitDisplayEffectsProperty();
    void DrawMessage(const tarn_msgs::StereoFreespace::ConstPtr& message);

    rviz::Property* displayEffectsProperty = nullptr;
    rviz::ColorProperty* freespaceColorProperty = nullptr;
    rviz::ColorProperty* nonFreespaceColorProperty = nullptr;
    rviz::ColorProperty* unknownColorProperty = nullptr;
    rviz::FloatProperty* freespaceAlphaProperty = nullptr;
    rviz::FloatProperty* nonFreespaceAlphaProperty = nullptr;
    rviz::FloatProperty* unknownAlphaProperty = nullptr;
    std::unique_ptr<StereoFreespaceSettings> settings;
    tarn_msgs::StereoFreespace::ConstPtr lastMessage;
    std::unique_ptr<ReceiveCheck> receiveCheck;  // "No StereoFreespace data ..." once a silent second
    std::unique_ptr<StereoFreespaceVisual> visual;
    std::unique_ptr<StereoFreespaceChecker> checker;
    // Pose of the last frame lookup that succeeded; used when a lookup fails, so that a
    // failed lookup never places the grid at an undefined position.
    Ogre::Vector3 lastGoodPosition = Ogre::Vector3::ZERO;
    Ogre::Quaternion lastGoodOrientation = Ogre::Quaternion::IDENTITY;
};

}  // namespace tarnview

#endif
