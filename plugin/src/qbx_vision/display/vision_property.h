#ifndef TARNVIEW_QBX_VISION_DISPLAY_VISION_PROPERTY_H
#define TARNVIEW_QBX_VISION_DISPLAY_VISION_PROPERTY_H

#include <cstdint>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>
#include <rviz/properties/status_property.h>

#include "qbx_vision/pipeline/ipp_parameters.h"

namespace rviz {
class Display;
class DisplayContext;
class DisplayGroupVisibilityProperty;
class IntProperty;
class Property;
class StatusList;
} // namespace rviz

namespace tarnview {

class ImageFreespaceProperty;
class ImageLineProperty;
class ImageProperty;
class ImageRectangleProperty;
class ImageSemanticSegmentationProperty;
class InputMessageBase;
class MarkerArrayProperty;
class ObjectProperty;
class VideoControlWidget;

// Builds and holds the settings part of one vision item's property tree under the
// item's root property: "Global Status", "Time Sync Queue Size", the seven inputs and
// "Overlay". The properties belong to the tree; this object holds the item's
// visibility bit and keeps "Overlay" and the camera input's "Cropping" from being on
// together. GUI thread only; the queue size is written under the IppParameters mutex.
class VisionProperty : public QObject {
    Q_OBJECT
public:
    explicit VisionProperty(const std::unique_ptr<IppParameters>& ippParameters);
    ~VisionProperty() override;

    void Initialize(rviz::Property* parent, VideoControlWidget* videoControlWidget,
                    rviz::DisplayContext* displayContext, rviz::Display* display);
    void InitializedBasicProperties(rviz::Property* parent);

    rviz::StatusList* GetGlobalStatusList() const { return globalStatusList; }
    rviz::IntProperty* GetTimeSyncQueueSizeProperty() const { return timeSyncQueueSizeProperty; }
    ImageProperty* GetImageProperty() const { return imageProperty; }
    ObjectProperty* GetObjectProperty() const { return objectProperty; }
    ImageRectangleProperty* GetImageRectangleProperty() const { return imageRectangleProperty; }
    ImageLineProperty* GetImageLineProperty() const { return imageLineProperty; }
    ImageFreespaceProperty* GetImageFreespaceProperty() const { return imageFreespaceProperty; }
    ImageSemanticSegmentationProperty* GetImageSemanticSegmentationProperty() const
    {
        return imageSemanticSegmentationProperty;
    }
    MarkerArrayProperty* GetMarkerArrayProperty() const { return markerArrayProperty; }
    // The seven inputs in MessageId order (empty before Initialize), and the one of an id
    // (null for an id without an input).
    const std::vector<InputMessageBase*>& GetInputs() const { return inputs; }
    InputMessageBase* GetInput(MessageId id) const;
    rviz::DisplayGroupVisibilityProperty* GetOverlayProperty() const { return overlayProperty; }
    uint32_t GetVisibleBit() const { return visibleBit; }

signals:
    void SendVisibilityStatus(bool isVisibilityApplied);

public slots:
    void SetGlobalStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text);
    void DeleteGlobalStatus(const QString& name);
    void UpdateSyncQueueSize();
    void UpdateSingleFrameProcessingTime(float time);
    void OnUpdateVisibilityProperty();

protected slots:
    void OnCalibrationStateChange();
    void OnImageCroppingStatusChange(bool isApplied);

private:
    const std::unique_ptr<IppParameters>& ippParameters;
    rviz::StatusList* globalStatusList = nullptr;
    rviz::IntProperty* timeSyncQueueSizeProperty = nullptr;
    ImageProperty* imageProperty = nullptr;
    ObjectProperty* objectProperty = nullptr;
    ImageRectangleProperty* imageRectangleProperty = nullptr;
    ImageLineProperty* imageLineProperty = nullptr;
    ImageFreespaceProperty* imageFreespaceProperty = nullptr;
    ImageSemanticSegmentationProperty* imageSemanticSegmentationProperty = nullptr;
    MarkerArrayProperty* markerArrayProperty = nullptr;
    std::vector<InputMessageBase*> inputs;
    rviz::DisplayContext* displayContext = nullptr;
    uint32_t visibleBit = 0;
    rviz::DisplayGroupVisibilityProperty* overlayProperty = nullptr;
};

} // namespace tarnview

#endif
