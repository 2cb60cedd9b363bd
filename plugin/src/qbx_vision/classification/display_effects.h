#ifndef TARNVIEW_QBX_VISION_CLASSIFICATION_DISPLAY_EFFECTS_H
#define TARNVIEW_QBX_VISION_CLASSIFICATION_DISPLAY_EFFECTS_H

#include <memory>

#include <QString>
#include <rviz/properties/property.h>

#include "qbx_vision/pipeline/ipp_parameters.h"

namespace rviz {
class BoolProperty;
class Config;
class FloatProperty;
class IntProperty;
} // namespace rviz

namespace tarnview {

class ImageLineSettingProperty;
class ImageRectangleSettingProperty;
class ObjectSettingProperty;

// The "Display Effects" group of a perception input: how its results are labelled
// over the camera image. The children start from the vision item's IppParameters and
// every change is written back by a slot under the parameters' mutex, raising their
// change mark. The group's own value cell never opens an editor and greys out with a
// switched-off input. GUI thread only.
class BaseDisplayEffects : public rviz::Property {
    Q_OBJECT
public:
    BaseDisplayEffects(const QString& name, const QString& value, const QString& description,
                       rviz::Property* parent);
    ~BaseDisplayEffects() override;

    // Creates, in this order, "Text Scale" (0.000001..100), "Text Thickness" (1..100),
    // the text-display switch and the confidence switch, unnamed.
    void Initialization(const bool& showConfidence, const float& textScale, const int& textThickness,
                        const bool& textDisplay);

    Qt::ItemFlags getViewFlags(int column) const override;
    // Children under their names, a "Classification Setting (N)" group under the
    // fixed key "Classification Setting".
    void save(rviz::Config config) const override;

    virtual void InitConnection() const = 0;

    rviz::FloatProperty* GetTextScaleProperty() const { return textScaleProperty; }
    rviz::IntProperty* GetTextThicknessProperty() const { return textThicknessProperty; }
    rviz::BoolProperty* GetShowConfidenceProperty() const { return showConfidenceProperty; }
    rviz::BoolProperty* GetTextDisplayProperty() const { return textDisplayProperty; }

protected:
    rviz::FloatProperty* textScaleProperty = nullptr;
    rviz::IntProperty* textThicknessProperty = nullptr;
    rviz::BoolProperty* showConfidenceProperty = nullptr;
    rviz::BoolProperty* textDisplayProperty = nullptr;
};

class ObjectDisplayEffects : public BaseDisplayEffects {
    Q_OBJECT
public:
    explicit ObjectDisplayEffects(const std::unique_ptr<IppParameters>& parameters);
    ~ObjectDisplayEffects() override;

    void Initialize();
    void InitConnection() const override;
    // Renames the setting group to its fixed key first, so that it finds its entry.
    void load(const rviz::Config& config) override;

    ObjectSettingProperty* GetSettingProperty() const { return settingProperty; }

private Q_SLOTS:
    void UpdateTextStatus();
    void UpdateShowConfidenceStatus();
    void UpdateObjectIdStatus();
    void UpdateTrackIdStatus();
    void UpdateTextDisplayStatus();
    void UpdateTextScaleValue();
    void UpdateTextThicknessValue();

private:
    const std::unique_ptr<IppParameters>& ippParameters;
    rviz::BoolProperty* showTextProperty = nullptr;
    rviz::BoolProperty* objectIdProperty = nullptr;
    rviz::BoolProperty* trackIdProperty = nullptr;
    ObjectSettingProperty* settingProperty = nullptr;
};

class ImgRectDisplayEffects : public BaseDisplayEffects {
    Q_OBJECT
public:
    explicit ImgRectDisplayEffects(const std::unique_ptr<IppParameters>& parameters);
    ~ImgRectDisplayEffects() override;

    void Initialize();
    void InitConnection() const override;
    void load(const rviz::Config& config) override;

    ImageRectangleSettingProperty* GetSettingProperty() const { return settingProperty; }

private Q_SLOTS:
    void UpdateShowTextStatus();
    void UpdateShowConfidence();
    void UpdateTextScaleValue();
    void UpdateTextDisplayStatus();
    void UpdateTextThicknessValue();

private:
    const std::unique_ptr<IppParameters>& ippParameters;
    rviz::BoolProperty* showTextProperty = nullptr;
    ImageRectangleSettingProperty* settingProperty = nullptr;
};

class ImgLineDisplayEffects : public BaseDisplayEffects {
    Q_OBJECT
public:
    explicit ImgLineDisplayEffects(const std::unique_ptr<IppParameters>& parameters);
    ~ImgLineDisplayEffects() override;

    void Initialize();
    void InitConnection() const override;
    void load(const rviz::Config& config) override;

    ImageLineSettingProperty* GetSettingProperty() const { return settingProperty; }

private Q_SLOTS:
    void UpdateShowConfidenceStatus();
    void UpdateTextScaleValue();
    void UpdateTextThicknessValue();
    void UpdateTextDisplayStatus();

private:
    const std::unique_ptr<IppParameters>& ippParameters;
    ImageLineSettingProperty* settingProperty = nullptr;
};

// Marker arrays: one "Text Thickness", the size of view-facing text markers.
class MarkerArrayDisplayEffects : public BaseDisplayEffects {
    Q_OBJECT
public:
    explicit MarkerArrayDisplayEffects(const std::unique_ptr<IppParameters>& parameters);
    ~MarkerArrayDisplayEffects() override;

    void Initialize();
    void InitConnection() const override;

private Q_SLOTS:
    void UpdateThicknessValue();

private:
    const std::unique_ptr<IppParameters>& ippParameters;
};

// The freespace input's group: its input creates and handles the two children; the
// group only carries the name, the help text and the value-cell rule.
class FreespaceDisplayEffects : public rviz::Property {
public:
    explicit FreespaceDisplayEffects(rviz::Property* parent);
    ~FreespaceDisplayEffects() override;

    Qt::ItemFlags getViewFlags(int column) const override;
};

} // namespace tarnview

#endif
