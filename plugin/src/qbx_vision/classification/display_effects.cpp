/*
 * Builds the rviz property groups that set how classification results are labelled: object boxes,
 * traffic-light rectangles, road lines and marker arrays, plus a bare freespace group. Each
 * group's Initialize takes its starting values from the shared IppParameters record, or from
 * default-constructed effects when there is no record. It then creates and names its children and
 * connects each child's changed() signal to a slot. Every slot copies one child's value into the
 * record through StoreUnderLock, which holds the record's mutex and raises its changed flag. save
 * and load keep the nested classification-setting group under one fixed config key, whatever its
 * displayed name.
 */
#include "qbx_vision/classification/display_effects.h"

#include <mutex>

#include <rviz/config.h>
#include <rviz/properties/bool_property.h>
#include <rviz/properties/float_property.h>
#include <rviz/properties/int_property.h>

#include "qbx_vision/classification/classification_texts.h"
#include "qbx_vision/classification/setting_properties.h"

namespace tarnview {

namespace {

// Shared display name of every effects group, including the freespace one.
constexpr const char* kEffectsName = "Display Effects";
// Fixed config key of the nested setting group; save maps any child whose name starts with this
// text to it.
constexpr const char* kEffectsSettingKey = "Classification Setting";
// The lower bound is just above zero, so the text scale stays positive and cannot be set to 0.
constexpr float kTextScaleMinimum = 0.000001F;
constexpr float kTextScaleMaximum = 100.0F;
// Thickness bounds shared by the base group's thickness child and the marker-array thickness
// child.
constexpr int kThicknessMinimum = 1;
constexpr int kThicknessMaximum = 100;

// Runs `write` on the record under its mutex and raises the change mark.
template <typename Write>
void StoreUnderLock(const std::unique_ptr<IppParameters>& parameters, Write write)
{
    // With no record the edit is dropped and nothing is marked changed, though the property itself
    // keeps showing the new value.
    if (!parameters) {
        return;
    }
    // The write and the changed mark happen under one lock, so code that reads the record under
    // the same mutex sees both together.
    std::lock_guard<std::mutex> lock(parameters->mutex);
    write(parameters->config);
    parameters->changed = true;
}

// The value cell never gets ItemIsEditable, so it never opens an editor. It is enabled only when
// the parent does not disable its children; for example, a parent whose getDisableChildren() is
// true leaves just ItemIsSelectable, and the cell greys out.
Qt::ItemFlags ValueCellFlags(const rviz::Property* property)
{
    rviz::Property* parent = property->getParent();
    const bool disabled = parent != nullptr && parent->getDisableChildren();
    return disabled ? Qt::ItemFlags(Qt::ItemIsSelectable) : Qt::ItemFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

// The setting group takes back its fixed key, so that rviz's load finds its entry.
void RenameSetting(BaseSettingProperty* setting)
{
    // The null check covers load running before Initialize has created the setting group; in that
    // case nothing is renamed.
    if (setting != nullptr) {
        setting->setName(kEffectsSettingKey);
    }
}

} // namespace

// ---------------------------------------------------------------------------------
// Base

BaseDisplayEffects::BaseDisplayEffects(const QString& name, const QString& value, const QString& description,
                                       rviz::Property* parent)
    : rviz::Property(name, value, description, parent)
{
}

BaseDisplayEffects::~BaseDisplayEffects() = default;

// The four children are created with empty names, and each caller must name and describe them.
// Their creation order (scale, thickness, text display, confidence) fixes their order in the tree.
void BaseDisplayEffects::Initialization(const bool& showConfidence, const float& textScale, const int& textThickness,
                                        const bool& kTextDisplay)
{
    textScaleProperty = new rviz::FloatProperty(QString(), textScale, QString(), this);
    textScaleProperty->setMin(kTextScaleMinimum);
    textScaleProperty->setMax(kTextScaleMaximum);
    textThicknessProperty = new rviz::IntProperty(QString(), textThickness, QString(), this);
    textThicknessProperty->setMin(kThicknessMinimum);
    textThicknessProperty->setMax(kThicknessMaximum);
    textDisplayProperty = new rviz::BoolProperty(QString(), kTextDisplay, QString(), this);
    showConfidenceProperty = new rviz::BoolProperty(QString(), showConfidence, QString(), this);
}

Qt::ItemFlags BaseDisplayEffects::getViewFlags(int column) const
{
    // Only column 1 is the value cell; the name column keeps rviz's default flags.
    if (column != 1) {
        return rviz::Property::getViewFlags(column);
    }
    return ValueCellFlags(this);
}

// A leaf writes its value straight into the entry, or an empty map when the value is unset. A
// group writes "Value" only when its value is set, then each saveable child under its own name.
// The one exception is a child named, for example, "Classification Setting (8)", which is stored
// under "Classification Setting" so that its entry key does not depend on the count.
void BaseDisplayEffects::save(rviz::Config config) const
{
    if (numChildren() == 0) {
        if (value_.isValid()) {
            config.setValue(value_);
        } else {
            // Without this the entry would have no type; forcing a map keeps a well-formed, empty
            // entry.
            config.setType(rviz::Config::Map);
        }
        return;
    }
    if (value_.isValid()) {
        config.mapSetValue("Value", value_);
    }
    for (int i = 0; i < numChildren(); ++i) {
        const rviz::Property* child = childAt(i);
        // Null children and those whose shouldBeSaved() is false get no entry at all.
        if (child == nullptr || !child->shouldBeSaved()) {
            continue;
        }
        const QString key = child->getName().startsWith(kEffectsSettingKey) ? QString(kEffectsSettingKey) : child->getName();
        child->save(config.mapMakeChild(key));
    }
}

// ---------------------------------------------------------------------------------
// Objects

ObjectDisplayEffects::ObjectDisplayEffects(const std::unique_ptr<IppParameters>& parameters)
    : BaseDisplayEffects(kEffectsName, QString(), ClassificationTexts::kObjectEffects, nullptr),
      ippParameters(parameters)
{
}

ObjectDisplayEffects::~ObjectDisplayEffects() = default;

// The order matters. Children are created and named first, then the setting group is filled and
// attached, and connections are made last, because every slot dereferences a child pointer that
// must already exist.
void ObjectDisplayEffects::Initialize()
{
    BoxAndTextEffects effects;
    // Without a record, effects keeps BoxAndTextEffects' own defaults and the slots later write
    // nothing.
    if (ippParameters) {
        effects = ippParameters->config.objectEffects;
    }
    Initialization(effects.showConfidence, effects.textScale, effects.textThickness, effects.showTextDisplay);
    showConfidenceProperty->setName("Classification Confidence");
    showConfidenceProperty->setDescription(ClassificationTexts::kObjectConfidence);
    textScaleProperty->setName("Text Scale");
    textScaleProperty->setDescription(ClassificationTexts::kObjectTextScale);
    textThicknessProperty->setName("Text Thickness");
    textThicknessProperty->setDescription(ClassificationTexts::kObjectTextThickness);
    textDisplayProperty->setName("Text Display");
    textDisplayProperty->setDescription(ClassificationTexts::kTextDisplay);
    showTextProperty =
        new rviz::BoolProperty("Classification Text", effects.showText, ClassificationTexts::kObjectShowText, this);
    objectIdProperty =
        new rviz::BoolProperty("Object ID", effects.showObjectId, ClassificationTexts::kObjectId, this);
    trackIdProperty =
        new rviz::BoolProperty("Track ID", effects.showTrackId, ClassificationTexts::kObjectTrackId, this);
    // The group is created without a parent and attached by addChild after its own Initialize has
    // run.
    settingProperty = new ObjectSettingProperty(ippParameters);
    settingProperty->Initialize();
    addChild(settingProperty);
    InitConnection();
}

void ObjectDisplayEffects::InitConnection() const
{
    // InitConnection is const, but connect needs a non-const receiver, hence the cast.
    auto* self = const_cast<ObjectDisplayEffects*>(this);
    // These string-based SIGNAL/SLOT connections are checked only at run time: a misspelt slot
    // name makes Qt print a warning and the edit is never stored.
    connect(showConfidenceProperty, SIGNAL(changed()), self, SLOT(UpdateShowConfidenceStatus()));
    connect(textScaleProperty, SIGNAL(changed()), self, SLOT(UpdateTextScaleValue()));
    connect(textThicknessProperty, SIGNAL(changed()), self, SLOT(UpdateTextThicknessValue()));
    connect(objectIdProperty, SIGNAL(changed()), self, SLOT(UpdateObjectIdStatus()));
    connect(trackIdProperty, SIGNAL(changed()), self, SLOT(UpdateTrackIdStatus()));
    connect(textDisplayProperty, SIGNAL(changed()), self, SLOT(UpdateTextDisplayStatus()));
    connect(showTextProperty, SIGNAL(changed()), self, SLOT(UpdateTextStatus()));
}

void ObjectDisplayEffects::load(const rviz::Config& config)
{
    // rviz's load looks children up by name, so the setting group must carry the bare key again
    // before the base load runs, or its saved entry is not found.
    RenameSetting(settingProperty);
    rviz::Property::load(config);
}

// Each slot reads the child's value at signal time, so the record always holds the most recent
// edit of that one field.
void ObjectDisplayEffects::UpdateTextStatus()
{
    StoreUnderLock(ippParameters, [this](IppConfig& c) { c.objectEffects.showText = showTextProperty->getBool(); });
}

void ObjectDisplayEffects::UpdateShowConfidenceStatus()
{
    StoreUnderLock(ippParameters,
                   [this](IppConfig& c) { c.objectEffects.showConfidence = showConfidenceProperty->getBool(); });
}

void ObjectDisplayEffects::UpdateObjectIdStatus()
{
    StoreUnderLock(ippParameters, [this](IppConfig& c) { c.objectEffects.showObjectId = objectIdProperty->getBool(); });
}

void ObjectDisplayEffects::UpdateTrackIdStatus()
{
    StoreUnderLock(ippParameters, [this](IppConfig& c) { c.objectEffects.showTrackId = trackIdProperty->getBool(); });
}

void ObjectDisplayEffects::UpdateTextDisplayStatus()
{
    StoreUnderLock(ippParameters,
                   [this](IppConfig& c) { c.objectEffects.showTextDisplay = textDisplayProperty->getBool(); });
}

void ObjectDisplayEffects::UpdateTextScaleValue()
{
    // Stored as a float, within the 0.000001..100 range set on the child.
    StoreUnderLock(ippParameters, [this](IppConfig& c) { c.objectEffects.textScale = textScaleProperty->getFloat(); });
}

void ObjectDisplayEffects::UpdateTextThicknessValue()
{
    // Stored as an int, within 1..100.
    StoreUnderLock(ippParameters,
                   [this](IppConfig& c) { c.objectEffects.textThickness = textThicknessProperty->getInt(); });
}

// ---------------------------------------------------------------------------------
// Traffic lights

ImgRectDisplayEffects::ImgRectDisplayEffects(const std::unique_ptr<IppParameters>& parameters)
    : BaseDisplayEffects(kEffectsName, QString(), ClassificationTexts::kTrafficEffects, nullptr),
      ippParameters(parameters)
{
}

ImgRectDisplayEffects::~ImgRectDisplayEffects() = default;

// Same build order as the object group but without the ID switches. Here the setting group is
// attached before its Initialize runs.
void ImgRectDisplayEffects::Initialize()
{
    BoxAndTextEffects effects;
    if (ippParameters) {
        // The traffic-light group reads and writes the rectangleEffects part of the record.
        effects = ippParameters->config.rectangleEffects;
    }
    Initialization(effects.showConfidence, effects.textScale, effects.textThickness, effects.showTextDisplay);
    showConfidenceProperty->setName("Classification Confidence");
    showConfidenceProperty->setDescription(ClassificationTexts::kTrafficConfidence);
    textScaleProperty->setName("Text Scale");
    textScaleProperty->setDescription(ClassificationTexts::kTrafficTextScale);
    textThicknessProperty->setName("Text Thickness");
    textThicknessProperty->setDescription(ClassificationTexts::kTrafficTextThickness);
    textDisplayProperty->setName("Text Display");
    textDisplayProperty->setDescription(ClassificationTexts::kTextDisplay);
    showTextProperty =
        new rviz::BoolProperty("Classification Text", effects.showText, ClassificationTexts::kTrafficShowText, this);
    settingProperty = new ImageRectangleSettingProperty(ippParameters);
    addChild(settingProperty);
    settingProperty->Initialize();
    InitConnection();
}

void ImgRectDisplayEffects::InitConnection() const
{
    auto* self = const_cast<ImgRectDisplayEffects*>(this);
    // Five connections: the three shared switches, text scale and thickness, with no ID switches.
    connect(showTextProperty, SIGNAL(changed()), self, SLOT(UpdateShowTextStatus()));
    connect(showConfidenceProperty, SIGNAL(changed()), self, SLOT(UpdateShowConfidence()));
    connect(textScaleProperty, SIGNAL(changed()), self, SLOT(UpdateTextScaleValue()));
    connect(textThicknessProperty, SIGNAL(changed()), self, SLOT(UpdateTextThicknessValue()));
    connect(textDisplayProperty, SIGNAL(changed()), self, SLOT(UpdateTextDisplayStatus()));
}

void ImgRectDisplayEffects::load(const rviz::Config& config)
{
    RenameSetting(settingProperty);
    rviz::Property::load(config);
}

void ImgRectDisplayEffects::UpdateShowTextStatus()
{
    StoreUnderLock(ippParameters,
                   [this](IppConfig& c) { c.rectangleEffects.showText = showTextProperty->getBool(); });
}

void ImgRectDisplayEffects::UpdateShowConfidence()
{
    StoreUnderLock(ippParameters,
                   [this](IppConfig& c) { c.rectangleEffects.showConfidence = showConfidenceProperty->getBool(); });
}

void ImgRectDisplayEffects::UpdateTextScaleValue()
{
    StoreUnderLock(ippParameters,
                   [this](IppConfig& c) { c.rectangleEffects.textScale = textScaleProperty->getFloat(); });
}

void ImgRectDisplayEffects::UpdateTextDisplayStatus()
{
    StoreUnderLock(ippParameters,
                   [this](IppConfig& c) { c.rectangleEffects.showTextDisplay = textDisplayProperty->getBool(); });
}

void ImgRectDisplayEffects::UpdateTextThicknessValue()
{
    StoreUnderLock(ippParameters,
                   [this](IppConfig& c) { c.rectangleEffects.textThickness = textThicknessProperty->getInt(); });
}

// ---------------------------------------------------------------------------------
// Road lines

ImgLineDisplayEffects::ImgLineDisplayEffects(const std::unique_ptr<IppParameters>& parameters)
    : BaseDisplayEffects(kEffectsName, QString(), ClassificationTexts::kLineEffects, nullptr),
      ippParameters(parameters)
{
}

ImgLineDisplayEffects::~ImgLineDisplayEffects() = default;

// Uses LineEffects and has no classification-text switch, so only the four base children plus the
// setting group exist.
void ImgLineDisplayEffects::Initialize()
{
    LineEffects effects;
    if (ippParameters) {
        effects = ippParameters->config.lineEffects;
    }
    Initialization(effects.showConfidence, effects.textScale, effects.textThickness, effects.showTextDisplay);
    showConfidenceProperty->setName("Classification Confidence");
    showConfidenceProperty->setDescription(ClassificationTexts::kLineConfidence);
    textScaleProperty->setName("Text Scale");
    textScaleProperty->setDescription(ClassificationTexts::kLineTextScale);
    textThicknessProperty->setName("Text Thickness");
    textThicknessProperty->setDescription(ClassificationTexts::kLineTextThickness);
    textDisplayProperty->setName("Text Display");
    textDisplayProperty->setDescription(ClassificationTexts::kTextDisplay);
    settingProperty = new ImageLineSettingProperty(ippParameters);
    addChild(settingProperty);
    settingProperty->Initialize();
    InitConnection();
}

void ImgLineDisplayEffects::InitConnection() const
{
    auto* self = const_cast<ImgLineDisplayEffects*>(this);
    connect(textThicknessProperty, SIGNAL(changed()), self, SLOT(UpdateTextThicknessValue()));
    connect(textScaleProperty, SIGNAL(changed()), self, SLOT(UpdateTextScaleValue()));
    connect(showConfidenceProperty, SIGNAL(changed()), self, SLOT(UpdateShowConfidenceStatus()));
    connect(textDisplayProperty, SIGNAL(changed()), self, SLOT(UpdateTextDisplayStatus()));
}

void ImgLineDisplayEffects::load(const rviz::Config& config)
{
    RenameSetting(settingProperty);
    rviz::Property::load(config);
}

void ImgLineDisplayEffects::UpdateShowConfidenceStatus()
{
    StoreUnderLock(ippParameters,
                   [this](IppConfig& c) { c.lineEffects.showConfidence = showConfidenceProperty->getBool(); });
}

void ImgLineDisplayEffects::UpdateTextScaleValue()
{
    StoreUnderLock(ippParameters, [this](IppConfig& c) { c.lineEffects.textScale = textScaleProperty->getFloat(); });
}

void ImgLineDisplayEffects::UpdateTextThicknessValue()
{
    StoreUnderLock(ippParameters,
                   [this](IppConfig& c) { c.lineEffects.textThickness = textThicknessProperty->getInt(); });
}

void ImgLineDisplayEffects::UpdateTextDisplayStatus()
{
    StoreUnderLock(ippParameters,
                   [this](IppConfig& c) { c.lineEffects.showTextDisplay = textDisplayProperty->getBool(); });
}

// ---------------------------------------------------------------------------------
// Marker arrays

MarkerArrayDisplayEffects::MarkerArrayDisplayEffects(const std::unique_ptr<IppParameters>& parameters)
    : BaseDisplayEffects(kEffectsName, QString(), ClassificationTexts::kMarkerEffects, nullptr),
      ippParameters(parameters)
{
}

MarkerArrayDisplayEffects::~MarkerArrayDisplayEffects() = default;

// Skips the base Initialization and creates only a thickness child. Text scale, confidence and
// text display therefore stay null, and so do their getters.
void MarkerArrayDisplayEffects::Initialize()
{
    // Without a record the thickness starts at 1, the lowest allowed value.
    const int thickness = ippParameters ? ippParameters->config.markerThickness : 1;
    textThicknessProperty =
        new rviz::IntProperty("Text Thickness", thickness, ClassificationTexts::kMarkerThickness, this);
    textThicknessProperty->setMin(kThicknessMinimum);
    textThicknessProperty->setMax(kThicknessMaximum);
    InitConnection();
}

void MarkerArrayDisplayEffects::InitConnection() const
{
    connect(textThicknessProperty, SIGNAL(changed()), const_cast<MarkerArrayDisplayEffects*>(this),
            SLOT(UpdateThicknessValue()));
}

// Writes the record's top-level markerThickness rather than a field of one of the effects structs.
void MarkerArrayDisplayEffects::UpdateThicknessValue()
{
    StoreUnderLock(ippParameters, [this](IppConfig& c) { c.markerThickness = textThicknessProperty->getInt(); });
}

// ---------------------------------------------------------------------------------
// Freespace

FreespaceDisplayEffects::FreespaceDisplayEffects(rviz::Property* parent)
    : rviz::Property(kEffectsName, QVariant(), ClassificationTexts::kFreespaceEffects, parent)
{
}

FreespaceDisplayEffects::~FreespaceDisplayEffects() = default;

// Same value-cell rule as the base group, repeated here because this class derives from
// rviz::Property directly.
Qt::ItemFlags FreespaceDisplayEffects::getViewFlags(int column) const
{
    if (column != 1) {
        return rviz::Property::getViewFlags(column);
    }
    return ValueCellFlags(this);
}

} // namespace tarnview
