/*
 * Declares the "Image" input of a vision item, built on InputMessageBase. It owns a
 * DecoderProperty and a tree of cropping properties, and keeps a pointer to the item's video cell
 * for topic syncing. The getters hand out the child properties so the item can read and wire them.
 * The signals carry each cropping change to whatever the item connects them to, while the
 * inherited Subscribe / UnSubscribe handle the camera topic.
 */
#ifndef TARNVIEW_QBX_VISION_DISPLAY_IMAGE_PROPERTY_H
#define TARNVIEW_QBX_VISION_DISPLAY_IMAGE_PROPERTY_H

#include <cstdint>
#include <memory>

#include "qbx_vision/display/input_message_base.h"

namespace rviz {
class BoolProperty;
class EnumProperty;
class IntProperty;
} // namespace rviz

namespace tarnview {

class DecoderProperty;
class VideoControlWidget;

// The camera input "Image" of a vision item: always on, its topic kept in step with
// the topic combo box of the item's video cell, the decoder choice, and the cropping
// settings, which it forwards to the item's renderer as signals. GUI thread only.
class ImageProperty : public InputMessageBase {
    Q_OBJECT
public:
    // The parameters are held by reference in the base, so they must outlive this property.
    explicit ImageProperty(const std::unique_ptr<IppParameters>& ippParameters);
    ~ImageProperty() override;

    // Must be called once, before any slot runs, because the slots use the child pointers it
    // creates.
    void Initialize(VideoControlWidget* videoControlWidget);

    QVariant getViewData(int column, int role) const override;
    // Both overrides affect only column 1: there is no check box and no way to uncheck the input.
    Qt::ItemFlags getViewFlags(int column) const override;
    // Overridden to slot the decoder group between status and topic, then to add the cropping
    // group.
    void InitializeBasicProperties(const QString& messageType, const QString& topicDescription,
                                   const QString& queueSizeDescription) override;

    // All these pointers stay null until Initialize has run.
    DecoderProperty* GetDecoderProperty() const { return decoderProperty; }
    rviz::BoolProperty* GetCroppingProperty() const { return croppingProperty; }
    rviz::EnumProperty* GetCroppingTypeProperty() const { return croppingTypeProperty; }
    rviz::IntProperty* GetZoomFactorProperty() const { return zoomFactorProperty; }
    rviz::IntProperty* GetTopCroppingProperty() const { return topCroppingProperty; }
    rviz::IntProperty* GetDownCroppingProperty() const { return downCroppingProperty; }
    rviz::IntProperty* GetLeftCroppingProperty() const { return leftCroppingProperty; }
    rviz::IntProperty* GetRightCroppingProperty() const { return rightCroppingProperty; }

signals:
    void SendCroppingStatus(bool isApplied);
    void SendCroppingType(bool isZoom);
    // The zoom factor in percent, held within zoomFactorMin..zoomFactorMax.
    void SendZoomFactor(int32_t newZoomFactor);
    // position is one of the EdgePosition values 0..3 (top, down, left, right); the percentage
    // lies within 0..40.
    void SendCroppingPercentage(int32_t newCroppingPercentage, int32_t position);

public slots:
    // Syncs the combo box, then resubscribes as the base does.
    void OnSubscriptionInfoChanged() override;
    void OnSendTopicComboboxTextChanged(const QString& text);
    // Only a true argument acts: it turns cropping off and reports it.
    void OnVisibilityStatusChanged(bool isVisibilityApplied);

protected slots:
    void OnCroppingChange();
    void OnZoomChange();
    void OnZoomFactorChange();
    void OnTopCroppingChange();
    void OnDownCroppingChange();
    void OnLeftCroppingChange();
    void OnRightCroppingChange();

private:
    void InitCroppingProperties();

    DecoderProperty* decoderProperty = nullptr;
    VideoControlWidget* videoControlWidget = nullptr;
    // The zoom factor limits, applied to the property in InitCroppingProperties.
    const int zoomFactorMin = 100;
    const int zoomFactorMax = 200;
    rviz::BoolProperty* croppingProperty = nullptr;
    rviz::EnumProperty* croppingTypeProperty = nullptr;
    rviz::IntProperty* zoomFactorProperty = nullptr;
    rviz::IntProperty* topCroppingProperty = nullptr;
    rviz::IntProperty* downCroppingProperty = nullptr;
    rviz::IntProperty* leftCroppingProperty = nullptr;
    rviz::IntProperty* rightCroppingProperty = nullptr;
};

} // namespace tarnview

#endif
