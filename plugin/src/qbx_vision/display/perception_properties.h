#ifndef TARNVIEW_QBX_VISION_DISPLAY_PERCEPTION_PROPERTIES_H
#define TARNVIEW_QBX_VISION_DISPLAY_PERCEPTION_PROPERTIES_H

#include <memory>

#include "qbx_vision/display/input_message_base.h"

namespace rviz {
class ColorProperty;
class Config;
class FloatProperty;
} // namespace rviz

namespace tarnview {

class FreespaceDisplayEffects;
class ImgLineDisplayEffects;
class ImgRectDisplayEffects;
class MarkerArrayDisplayEffects;
class ObjectDisplayEffects;
class SemanticSegmentationSettingProperty;

// The six perception inputs of a vision item: check boxes, unchecked by default, each
// with its drawing settings as last child. GUI thread only.

// "Objects": custom/ObjectArray.
class ObjectProperty : public InputMessageBase {
    Q_OBJECT
public:
    explicit ObjectProperty(const std::unique_ptr<IppParameters>& ippParameters);
    ~ObjectProperty() override;
    void Initialize();
    ObjectDisplayEffects* GetDrawingSettings() const { return drawingSettings; }

private:
    ObjectDisplayEffects* drawingSettings = nullptr;
};

// "Traffic Lights": custom/ImageRectangleArray.
class ImageRectangleProperty : public InputMessageBase {
    Q_OBJECT
public:
    explicit ImageRectangleProperty(const std::unique_ptr<IppParameters>& ippParameters);
    ~ImageRectangleProperty() override;
    void Initialize();
    ImgRectDisplayEffects* GetDrawingSettings() const { return drawingSettings; }

private:
    ImgRectDisplayEffects* drawingSettings = nullptr;
};

// "Road Lines": custom/ImageLineArray.
class ImageLineProperty : public InputMessageBase {
    Q_OBJECT
public:
    explicit ImageLineProperty(const std::unique_ptr<IppParameters>& ippParameters);
    ~ImageLineProperty() override;
    void Initialize();
    ImgLineDisplayEffects* GetDrawingSettings() const { return drawingSettings; }

private:
    ImgLineDisplayEffects* drawingSettings = nullptr;
};

// "Freespace": tarn_msgs/ImageFreespace, with its colour and alpha of its own, written
// into IppParameters under its mutex.
class ImageFreespaceProperty : public InputMessageBase {
    Q_OBJECT
public:
    explicit ImageFreespaceProperty(const std::unique_ptr<IppParameters>& ippParameters);
    ~ImageFreespaceProperty() override;
    void Initialize();
    FreespaceDisplayEffects* GetDisplayEffects() const { return displayEffects; }
    rviz::ColorProperty* GetColorProperty() const { return colorProperty; }
    rviz::FloatProperty* GetAlphaProperty() const { return alphaProperty; }

private slots:
    void OnColorChanged();
    void OnColorAlphaChanged();

private:
    FreespaceDisplayEffects* displayEffects = nullptr;
    rviz::ColorProperty* colorProperty = nullptr;
    rviz::FloatProperty* alphaProperty = nullptr;
};

// "Semantic Segmentation": tarn_msgs/SemanticSegmentation. Its classification setting,
// whose name carries its row count, is kept under the fixed key "Classification Setting".
class ImageSemanticSegmentationProperty : public InputMessageBase {
    Q_OBJECT
public:
    explicit ImageSemanticSegmentationProperty(const std::unique_ptr<IppParameters>& ippParameters);
    ~ImageSemanticSegmentationProperty() override;
    void Initialize();
    SemanticSegmentationSettingProperty* GetDrawingSettings() const { return drawingSettings; }

    void load(const rviz::Config& config) override;
    void save(rviz::Config config) const override;

private:
    SemanticSegmentationSettingProperty* drawingSettings = nullptr;
};

// "MarkerArray": visualization_msgs/MarkerArray.
class MarkerArrayProperty : public InputMessageBase {
    Q_OBJECT
public:
    explicit MarkerArrayProperty(const std::unique_ptr<IppParameters>& ippParameters);
    ~MarkerArrayProperty() override;
    void Initialize();
    MarkerArrayDisplayEffects* GetDrawingSettings() const { return drawingSettings; }

private:
    MarkerArrayDisplayEffects* drawingSettings = nullptr;
};

} // namespace tarnview

#endif
