#ifndef TARNVIEW_RADAR_COMMON_RADAR_INFO_PROPERTY_H
#define TARNVIEW_RADAR_COMMON_RADAR_INFO_PROPERTY_H

#include <cstdint>
#include <vector>

#include <QColor>
#include <rviz/properties/bool_property.h>

namespace rviz {
class ColorProperty;
class FloatProperty;
}  // namespace rviz

// One field tick box under "Info"; greyed (no flags at all) while its parent disables it.
class RadarInfoItemProperty : public rviz::BoolProperty {
    Q_OBJECT
public:
    RadarInfoItemProperty(const QString& name, bool defaultValue, const QString& description, rviz::Property* parent,
                          const char* changedSlot, QObject* receiver);
    void SetDisable(bool disable) { disabled = disable; }
    Qt::ItemFlags getViewFlags(int column) const override;

private:
    bool disabled = false;
};

// The "Info" switch: owns the text colour, alpha and size properties and keeps at most
// three field tick boxes ticked by greying the others.
class RadarInfoProperty : public rviz::BoolProperty {
    Q_OBJECT
public:
    RadarInfoProperty(const QString& name, bool defaultValue, const QString& description, rviz::Property* parent,
                      const char* changedSlot, QObject* receiver);
    ~RadarInfoProperty() override = default;

    void CreateTextProperties(const QColor& color, float scale, const char* changedSlot, QObject* receiver);
    RadarInfoItemProperty* CreateManagedChild(const QString& name, bool defaultValue, const QString& description,
                                              const char* changedSlot, QObject* receiver);
    QColor GetTextColor() const;
    float GetTextAlpha() const;
    float GetTextScale() const;

private slots:
    void OnManagedChildChanged();

private:
    rviz::ColorProperty* textColorProperty = nullptr;  // owned by the property tree
    rviz::FloatProperty* textAlphaProperty = nullptr;
    rviz::FloatProperty* textSizeProperty = nullptr;
    uint8_t maxCheckedCount = 3;
    std::vector<RadarInfoItemProperty*> managedChildren;  // not owned
};

#endif
