/*
 * Builds the children of the "Object Info" switch and keeps the shared settings in step with them.
 * Init seeds the twelve children from the current settings and wires each one to its own slot on
 * this object. Each slot copies one value into one settings field. Changes of the switch itself
 * write nothing into the settings; they reach the receiver only through the changedSlot given to
 * the constructor.
 */
#include "object_array/object_info_property.h"

#include <rviz/properties/color_property.h>
#include <rviz/properties/float_property.h>

#include "object_array/object_array_settings.h"

namespace tarnview {

ObjectInfoProperty::ObjectInfoProperty(std::unique_ptr<ObjectArraySettings>& settingsRef, const QString& name,
                                       bool defaultValue, const QString& description, rviz::Property* parent,
                                       const char* changedSlot, QObject* receiver)
    : rviz::BoolProperty(name, defaultValue, description, parent, changedSlot, receiver), settings(settingsRef)
{
    // While the switch is false, rviz disables every child, so the text lines can only be edited
    // with the information text switched on.
    setDisableChildrenIfFalse(true);
}

void ObjectInfoProperty::Init()
{
    // Without settings no child is made; every slot then finds its pointer null and does nothing.
    if (!settings) {
        return;
    }
    // The children start from the current settings values, so the tree and the settings agree
    // before any slot runs.
    const ObjectArraySettings& s = *settings;
    textScaleProperty = new rviz::FloatProperty(
        "Text Scale", s.textScale,
        "Zooms in or out the object information displayed in the 3D display area. The value can range from 0 to 3.",
        this, SLOT(OnTextScaleChanged()), this);
    // These limits hold the scale within 0 to 3, the range named in the description.
    textScaleProperty->setMin(0.0F);
    textScaleProperty->setMax(3.0F);
    textColorProperty = new rviz::ColorProperty("Text Color", s.textColor,
                                                "Indicates the color of the displayed object information. Each value "
                                                "in the RGB color model can range from 0 to 255.",
                                                this, SLOT(OnTextColorChanged()), this);
    classificationProperty = new rviz::BoolProperty("Classification", s.showClassification,
                                                    "Displays the object type.", this,
                                                    SLOT(OnClassificationChanged()), this);
    classificationConfidenceProperty = new rviz::BoolProperty(
        "Classification Confidence", s.showClassificationConfidence,
        "Displays confidence of the object type classification.", this, SLOT(OnClassificationConfidenceChanged()),
        this);
    // This child feeds showVelocityInfo, the text line, not showVelocity.
    velocityProperty = new rviz::BoolProperty("Velocity", s.showVelocityInfo,
                                              "Displays the object velocity, which corresponds to the liner field in "
                                              "twistData under velocity of the Object structure.",
                                              this, SLOT(OnVelocityChanged()), this);
    objectIdProperty = new rviz::BoolProperty("Object ID", s.showObjectId, "Displays the object ID.", this,
                                              SLOT(OnObjectIdChanged()), this);
    trackIdProperty = new rviz::BoolProperty("Track ID", s.showTrackId, "Displays the track ID.", this,
                                             SLOT(OnTrackIdChanged()), this);
    existenceProbabilityProperty =
        new rviz::BoolProperty("Existence Probability", s.showExistenceProbability,
                               "Displays the object existence probability.", this,
                               SLOT(OnExistenceProbabilityChanged()), this);
    sizeProperty = new rviz::BoolProperty("Size", s.showSize,
                                          "Displays the X, Y, and Z values that specify an object size.", this,
                                          SLOT(OnBoxSizeChanged()), this);
    centerProperty = new rviz::BoolProperty("Center", s.showCenter,
                                            "Displays the coordinates (X, Y, Z) of the object center.", this,
                                            SLOT(OnBoxCenterChanged()), this);
    orientationProperty = new rviz::BoolProperty("Orientation", s.showOrientation, "Displays the object orientation.",
                                                 this, SLOT(OnBoxOrientationChanged()), this);
    textDisplayProperty = new rviz::BoolProperty("Text Display", s.showTextDisplay,
                                                 "Displays custom data that you want to view in Label.", this,
                                                 SLOT(OnTextDisplayChanged()), this);
}

void ObjectInfoProperty::load(const rviz::Config& config)
{
    // The base load sets values through setValue, which stays silent when a loaded value equals
    // the current one. Emitting changed() here makes the receiver's slot run after every load.
    rviz::BoolProperty::load(config);
    Q_EMIT changed();
}

void ObjectInfoProperty::Copy(const rviz::BoolProperty* property, bool ObjectArraySettings::*field) const
{
    // Example: OnTrackIdChanged passes trackIdProperty and &ObjectArraySettings::showTrackId, so
    // the Track ID box's getBool() lands in settings->showTrackId. SubChanged is emitted only
    // after such a write.
    if (settings && property != nullptr) {
        (*settings).*field = property->getBool();
        Q_EMIT SubChanged();
    }
}

void ObjectInfoProperty::OnTextScaleChanged() const
{
    if (settings && textScaleProperty != nullptr) {
        // The value has already been kept within 0 to 3 by the limits set in Init.
        settings->textScale = textScaleProperty->getFloat();
        Q_EMIT SubChanged();
    }
}

void ObjectInfoProperty::OnTextColorChanged() const
{
    if (settings && textColorProperty != nullptr) {
        settings->textColor = textColorProperty->getColor();
        Q_EMIT SubChanged();
    }
}

void ObjectInfoProperty::OnObjectIdChanged() const
{
    Copy(objectIdProperty, &ObjectArraySettings::showObjectId);
}

void ObjectInfoProperty::OnTrackIdChanged() const
{
    Copy(trackIdProperty, &ObjectArraySettings::showTrackId);
}

void ObjectInfoProperty::OnExistenceProbabilityChanged() const
{
    Copy(existenceProbabilityProperty, &ObjectArraySettings::showExistenceProbability);
}

void ObjectInfoProperty::OnClassificationChanged() const
{
    Copy(classificationProperty, &ObjectArraySettings::showClassification);
}

void ObjectInfoProperty::OnClassificationConfidenceChanged() const
{
    Copy(classificationConfidenceProperty, &ObjectArraySettings::showClassificationConfidence);
}

void ObjectInfoProperty::OnBoxSizeChanged() const
{
    Copy(sizeProperty, &ObjectArraySettings::showSize);
}

void ObjectInfoProperty::OnBoxCenterChanged() const
{
    Copy(centerProperty, &ObjectArraySettings::showCenter);
}

void ObjectInfoProperty::OnBoxOrientationChanged() const
{
    Copy(orientationProperty, &ObjectArraySettings::showOrientation);
}

void ObjectInfoProperty::OnVelocityChanged() const
{
    Copy(velocityProperty, &ObjectArraySettings::showVelocityInfo);
}

void ObjectInfoProperty::OnTextDisplayChanged() const
{
    Copy(textDisplayProperty, &ObjectArraySettings::showTextDisplay);
}

}  // namespace tarnview
