/*
 * Declares the "Object Info" switch property and the handles it keeps to its children.
 * Construction only sets up the switch; Init must be called afterwards to create the children, and
 * until then every slot does nothing. The slots are const and write through the settings
 * reference, so a child change alters the settings and never this object.
 */
#ifndef TARNVIEW_OBJECT_ARRAY_OBJECT_INFO_PROPERTY_H
#define TARNVIEW_OBJECT_ARRAY_OBJECT_INFO_PROPERTY_H

#include <memory>

#include <rviz/properties/bool_property.h>

namespace rviz {
class ColorProperty;
class FloatProperty;
}  // namespace rviz

namespace tarnview {

struct ObjectArraySettings;

// "Object Info": switches the information text beside each object; its twelve
// sub-properties choose the text's size, colour and lines. Each change is written into
// the settings at once and announced with SubChanged(). GUI thread only.
class ObjectInfoProperty : public rviz::BoolProperty {
    Q_OBJECT
public:
    ObjectInfoProperty(std::unique_ptr<ObjectArraySettings>& settings, const QString& name, bool defaultValue,
                       const QString& description, rviz::Property* parent, const char* changedSlot,
                       QObject* receiver);

    void Init();
    void load(const rviz::Config& config) override;

Q_SIGNALS:
    // Emitted after a child value has been copied into the settings, not on changes of the switch
    // itself.
    void SubChanged() const;

private Q_SLOTS:
    void OnTextScaleChanged() const;
    void OnTextColorChanged() const;
    void OnObjectIdChanged() const;
    void OnTrackIdChanged() const;
    void OnExistenceProbabilityChanged() const;
    void OnClassificationChanged() const;
    void OnClassificationConfidenceChanged() const;
    void OnBoxSizeChanged() const;
    void OnBoxCenterChanged() const;
    void OnBoxOrientationChanged() const;
    void OnVelocityChanged() const;
    void OnTextDisplayChanged() const;

private:
    // Writes the child's boolean into the named settings field; the ten boolean slots all go
    // through it.
    void Copy(const rviz::BoolProperty* property, bool ObjectArraySettings::*field) const;

    // These handles are null until Init creates them, each as a child of this property.
    rviz::FloatProperty* textScaleProperty = nullptr;
    rviz::ColorProperty* textColorProperty = nullptr;
    rviz::BoolProperty* classificationProperty = nullptr;
    rviz::BoolProperty* classificationConfidenceProperty = nullptr;
    rviz::BoolProperty* velocityProperty = nullptr;
    rviz::BoolProperty* objectIdProperty = nullptr;
    rviz::BoolProperty* trackIdProperty = nullptr;
    rviz::BoolProperty* existenceProbabilityProperty = nullptr;
    rviz::BoolProperty* sizeProperty = nullptr;
    rviz::BoolProperty* centerProperty = nullptr;
    rviz::BoolProperty* orientationProperty = nullptr;
    rviz::BoolProperty* textDisplayProperty = nullptr;
    // Bound to the display's pointer, so every use checks it for null first.
    std::unique_ptr<ObjectArraySettings>& settings;
};

}  // namespace tarnview

#endif
