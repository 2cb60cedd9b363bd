#ifndef TARNVIEW_QBX_VISION_CLASSIFICATIONS_H
#define TARNVIEW_QBX_VISION_CLASSIFICATIONS_H

#include <cstdint>
#include <memory>

#include "qbx_vision/base_classifications.h"
#include "qbx_vision/ipp_parameters.h"

namespace rviz {
class BoolProperty;
class FloatProperty;
class IntProperty;
class StringProperty;
} // namespace rviz

namespace tarnview {

// The rows of the four classified inputs. Each keeps the entry filed under its class
// value in its input's table of the vision item's IppParameters in step with its
// children. Every write holds the parameters' mutex and raises their change mark;
// reads take no lock since only the GUI thread writes the tables.
//
// `ippParameters` is the vision item's owning pointer (the holder), followed at every
// use; the row never owns the parameters.

// Objects: "Value", "Color", "Text"; row text "value, text".
class ObjectClassifications : public BaseClassifications {
    Q_OBJECT
public:
    explicit ObjectClassifications(const std::unique_ptr<IppParameters>& parameters);
    ~ObjectClassifications() override;

    void InitClassification(const uint32_t& value);
    void InitConnection() const override;
    void UpdatePropertyValue();
    void ChangeContentValue(QStringList parts) override;
    void UpdateClassificationData();

    rviz::StringProperty* GetTextProperty() const { return textProperty; }

private Q_SLOTS:
    void UpdateClassificationText();
    void UpdateClassificationValue();
    void UpdateClassificationColor();

private:
    rviz::StringProperty* textProperty = nullptr;
    const std::unique_ptr<IppParameters>& ippParameters;
};

// Traffic lights (image rectangles): as objects, on the rectangle table.
class ImgRectClassifications : public BaseClassifications {
    Q_OBJECT
public:
    explicit ImgRectClassifications(const std::unique_ptr<IppParameters>& parameters);
    ~ImgRectClassifications() override;

    void InitImgRectClassifications(const uint32_t& value);
    void InitConnection() const override;
    void UpdatePropertyValue();
    void ChangeContentValue(QStringList parts) override;
    void RefreshIppParameterData();

    rviz::StringProperty* GetTextProperty() const { return textProperty; }

private Q_SLOTS:
    void UpdateClassificationValue();
    void UpdateClassificationText();
    void UpdateClassificationColor();

private:
    const std::unique_ptr<IppParameters>& ippParameters;
    rviz::StringProperty* textProperty = nullptr;
};

// Semantic segmentation: "Value", "Color", "Alpha" (0..1, stored as 0..255); row
// text "value".
class SemanticSegmentationClassifications : public BaseClassifications {
    Q_OBJECT
public:
    explicit SemanticSegmentationClassifications(const std::unique_ptr<IppParameters>& parameters);
    ~SemanticSegmentationClassifications() override;

    void InitClassification(const uint32_t& value);
    void InitConnection() const override;
    void UpdatePropertyValue();
    void ChangeContentValue(QStringList parts) override;
    void UpdateClassificationData();

    rviz::FloatProperty* GetAlphaProperty() const { return alphaProperty; }

private Q_SLOTS:
    void UpdateClassificationColor();
    void UpdateClassificationValue();
    void UpdateClassificationAlpha();

private:
    const std::unique_ptr<IppParameters>& ippParameters;
    rviz::FloatProperty* alphaProperty = nullptr;
};

// Road lines (image lines): "Value", "Color", "Is Solid", "Line Thickness"; row text
// "value, solid|dash, thickness".
class ImgLineClassifications : public BaseClassifications {
    Q_OBJECT
public:
    explicit ImgLineClassifications(const std::unique_ptr<IppParameters>& parameters);
    ~ImgLineClassifications() override;

    void InitImgLineClassifications(const uint32_t& value);
    void InitConnection() const override;
    void UpdatePropertyValue();
    void ChangeContentValue(QStringList parts) override;
    void RefreshIppParameter();

    rviz::BoolProperty* GetSolidProperty() const { return solidProperty; }
    rviz::IntProperty* GetThicknessProperty() const { return thicknessProperty; }

private Q_SLOTS:
    void UpdateClassificationValue();
    void UpdateClassificationScale();
    void UpdateClassificationSolid();
    void UpdateClassificationColor();

private:
    rviz::BoolProperty* solidProperty = nullptr;
    rviz::IntProperty* thicknessProperty = nullptr;
    const std::unique_ptr<IppParameters>& ippParameters;
};

} // namespace tarnview

#endif
