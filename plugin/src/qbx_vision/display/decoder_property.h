#ifndef TARNVIEW_QBX_VISION_DISPLAY_DECODER_PROPERTY_H
#define TARNVIEW_QBX_VISION_DISPLAY_DECODER_PROPERTY_H

#include <cstdint>
#include <map>

#include <QObject>
#include <QString>
#include <custom/DecoderInfo.h>
#include <ros/node_handle.h>
#include <ros/subscriber.h>

namespace rviz {
class EnumProperty;
class IntProperty;
class Property;
} // namespace rviz

namespace tarnview {

// The decoder choice of one vision item: the visible "Decoder Selection" and the
// hidden, saved "Global Setting" below the camera input. Follows every decoder mode
// announced on "/decoder_selection_mode" and asks, through signals, for the item's
// decoder to be switched. Modes outside 0 to 2 have no decoder and are refused.
// GUI thread only (its ROS callback comes from the global queue, which rviz serves
// there); globalSettingNum is only touched on the GUI thread.
class DecoderProperty : public QObject {
    Q_OBJECT
public:
    DecoderProperty();
    ~DecoderProperty() override;

    void Initialize(rviz::Property* parent);
    void ReceiveDecoderSelectionModeSetting(const custom::DecoderInfo& message);

    rviz::IntProperty* GetGlobalSettingProperty() const { return globalSettingProperty; }
    rviz::EnumProperty* GetDecoderSelectionProperty() const { return decoderSelectionProperty; }

    // The decoder mode last chosen for all vision items; a new item starts with it.
    static int32_t globalSettingNum;

signals:
    void SendDecoderSelectionMode(int32_t newSelectionMode);
    void SendDecoderInformation();

public slots:
    void UpdateDecoderSelectionMode();
    void UpdateGlobalSelectionModeSetting();
    void OnChangeDecoderSelectionInternal(int32_t currSelection);

private:
    bool IsKnownMode(int32_t mode) const { return decoderNames.count(mode) != 0; }

    const int subscriberQueueSize = 30;
    const std::map<int, QString> decoderNames;
    bool isInternalChange = false;
    // True while a refused "Global Setting" is being put back.
    bool isRestoringGlobalSetting = false;
    rviz::IntProperty* globalSettingProperty = nullptr;
    rviz::EnumProperty* decoderSelectionProperty = nullptr;
    ros::NodeHandle nodeHandle;
    ros::Subscriber decoderSelectionSubscriber;
};

} // namespace tarnview

#endif
