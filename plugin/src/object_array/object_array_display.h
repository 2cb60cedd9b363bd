#ifndef TARNVIEW_OBJECT_ARRAY_OBJECT_ARRAY_DISPLAY_H
#define TARNVIEW_OBJECT_ARRAY_OBJECT_ARRAY_DISPLAY_H

#include <cstdint>
#include <memory>

#ifndef Q_MOC_RUN
#include <custom/ObjectArray.h>
#include <rviz/message_filter_display.h>
#endif

namespace rviz {
class BoolProperty;
class ColorProperty;
class VectorProperty;
}  // namespace rviz

namespace tarnview {

struct ObjectArraySettings;
class ClassificationSettingProperty;
class MsgChecker;
class ObjectArrayVisual;
class ObjectInfoProperty;
class ReceiveCheck;

// Draws the detected objects of a custom/ObjectArray topic: per object a cuboid, the
// outline of its box polygon, a velocity arrow and an information text, coloured and
// labelled by classification. Fields out of range are reported per object and hide
// only the items that use them. The last message is kept and drawn again when an option
// changes; a one-second check reports missing data. GUI thread only.
class ObjectArrayDisplay : public rviz::MessageFilterDisplay<custom::ObjectArray> {
    Q_OBJECT
public:
    ObjectArrayDisplay();
    ~ObjectArrayDisplay() override;

    void load(const rviz::Config& config) override;
    void save(rviz::Config config) const override;
    void reset() override;

    const ObjectArrayVisual* GetVisual() const { return visual.get(); }

protected:
    void onInitialize() override;
    void onEnable() override;
    void updateTopic() override;
    void processMessage(const custom::ObjectArray::ConstPtr& message) override;

private Q_SLOTS:
    void OnCubePropertyChanged();
    void OnPolygonPropertyChanged();
    void OnVelocityPropertyChanged();
    void OnArrowColorPropertyChanged();
    void OnArrowScalePropertyChanged();
    void OnObjectInfoChanged();
    void OnClassificationChanged();

private:
    void SavePropInternal(int childCount, rviz::Config& config) const;
    void SetName();
    void ReRender();
    void CheckBound(float& value) const;
    void InitQueueSizeProperty();

    std::unique_ptr<ObjectArrayVisual> visual;
    rviz::BoolProperty* cuboidProperty = nullptr;
    rviz::BoolProperty* polygonProperty = nullptr;
    rviz::BoolProperty* velocityProperty = nullptr;
    rviz::ColorProperty* arrowColorProperty = nullptr;
    rviz::VectorProperty* arrowScaleProperty = nullptr;
    ObjectInfoProperty* objectInfoProperty = nullptr;
    ClassificationSettingProperty* classificationSettingProperty = nullptr;
    std::unique_ptr<ObjectArraySettings> settings;
    std::unique_ptr<MsgChecker> msgChecker;
    custom::ObjectArray::ConstPtr lastMessage;  // empty after reset
    std::unique_ptr<ReceiveCheck> receiveCheck;  // "No ObjectArray data ..." once a silent second
};

}  // namespace tarnview

#endif
