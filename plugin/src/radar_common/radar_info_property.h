#ifndef TARNVIEW_RADAR_COMMON_RADAR_INFO_PROPERTY_H
#define TARNVIEW_RADAR_COMMON_RADAR_INFO_PROPERTY_H

#include <cstdint>
#include <functional>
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
    bool IsDisabled() const { return disabled; }
    Qt::ItemFlags getViewFlags(int column) const override;

private:
    bool disabled = false;
};

// The "Info" switch: owns the text colour, alpha and size properties and keeps at most
// three field tick boxes ticked by greying the others. A tick is one change notification:
// the box's own; greying or freeing the other boxes only repaints their rows.
class RadarInfoProperty : public rviz::BoolProperty {
    Q_OBJECT
public:
    RadarInfoProperty(const QString& name, bool defaultValue, const QString& description, rviz::Property* parent,
                      const char* changedSlot, QObject* receiver);
    ~RadarInfoProperty() override = default;

    // `onChanged` runs in `context` whenever the text colour, alpha or size changes.
    void CreateTextProperties(const QColor& color, float scale, QObject* context,
                              const std::function<void()>& onChanged);
    // A field tick box; `onChanged` gets its new value in `context` at each change, before the
    // three-field rule greys or frees the other boxes.
    RadarInfoItemProperty* CreateManagedChild(const QString& name, bool defaultValue, const QString& description,
                                              QObject* context, const std::function<void(bool)>& onChanged);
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
