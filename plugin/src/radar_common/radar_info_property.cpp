/*
 * Builds the radar "Info" property group: a switch that owns text colour, alpha and size settings
 * plus field tick boxes, with at most three boxes ticked at once. CreateTextProperties adds the
 * text settings and sends each of their changes to one callback. CreateManagedChild adds a box and
 * wires two listeners in order: first the caller's callback with the new value, then
 * OnManagedChildChanged. That slot recounts the ticked boxes and greys or frees the unticked ones
 * through each box's disabled flag, which getViewFlags reads.
 */
#include "radar_common/radar_info_property.h"

#include <rviz/properties/color_property.h>
#include <rviz/properties/float_property.h>
#include <rviz/properties/property_tree_model.h>

namespace {
const char* const kTextColorName = "Text Color";
const char* const kTextColorHelp =
    "Indicates the color of text in the 3D area.  Each value in the RGB color model can range from 0 to 255.";
const char* const kTextAlphaName = "Text Alpha";
const char* const kTextAlphaHelp = "Indicates the transparency of text in the 3D area. The value can range from 0 to 1.";
const char* const kTextSizeName = "Text Size";
const char* const kTextSizeHelp = "Indicates the size of text in the 3D area.  The value can range from 0 to 3.";
}  // namespace

RadarInfoItemProperty::RadarInfoItemProperty(const QString& name, bool defaultValue, const QString& description,
                                             rviz::Property* parent, const char* changedSlot, QObject* receiver)
    : rviz::BoolProperty(name, defaultValue, description, parent, changedSlot, receiver)
{
}

Qt::ItemFlags RadarInfoItemProperty::getViewFlags(int column) const
{
    // With no flags the row is neither enabled nor checkable, so the user cannot tick a greyed
    // box.
    if (disabled) {
        return Qt::NoItemFlags;
    }
    return rviz::BoolProperty::getViewFlags(column);
}

RadarInfoProperty::RadarInfoProperty(const QString& name, bool defaultValue, const QString& description,
                                     rviz::Property* parent, const char* changedSlot, QObject* receiver)
    : rviz::BoolProperty(name, defaultValue, description, parent, changedSlot, receiver)
{
}

void RadarInfoProperty::CreateTextProperties(const QColor& color, float scale, QObject* context,
                                             const std::function<void()>& onChanged)
{
    // The colour row holds the colour at full opacity; its transparency is kept apart in the alpha
    // child, e.g. an input alpha of 128 shows as alpha 255 with Text Alpha at about 0.502.
    QColor opaque = color;
    opaque.setAlpha(255);
    textColorProperty = new rviz::ColorProperty(kTextColorName, opaque, kTextColorHelp, this);
    textAlphaProperty =
        new rviz::FloatProperty(kTextAlphaName, static_cast<float>(color.alphaF()), kTextAlphaHelp, textColorProperty);
    textAlphaProperty->setMin(0.0F);
    textAlphaProperty->setMax(1.0F);
    textSizeProperty = new rviz::FloatProperty(kTextSizeName, scale, kTextSizeHelp, this);
    textSizeProperty->setMin(0.0F);
    textSizeProperty->setMax(3.0F);
    // All three settings share one callback, so the caller redraws the same way whichever one
    // changed.
    for (rviz::Property* property :
         {static_cast<rviz::Property*>(textColorProperty), static_cast<rviz::Property*>(textAlphaProperty),
          static_cast<rviz::Property*>(textSizeProperty)}) {
        connect(property, &rviz::Property::changed, context, onChanged);
    }
}

RadarInfoItemProperty* RadarInfoProperty::CreateManagedChild(const QString& name, bool defaultValue,
                                                             const QString& description, QObject* context,
                                                             const std::function<void(bool)>& onChanged)
{
    // No slot or receiver is passed here; both listeners are connected below.
    auto* item = new RadarInfoItemProperty(name, defaultValue, description, this, nullptr, nullptr);
    // The lambda reads the box's value when the signal fires, so the callback gets the state after
    // the click.
    connect(item, &rviz::Property::changed, context, [item, onChanged]() { onChanged(item->getBool()); });
    // Connected after the caller's callback, so Qt runs that callback first and the greying rule
    // second.
    connect(item, SIGNAL(changed()), this, SLOT(OnManagedChildChanged()));
    managedChildren.push_back(item);
    return item;
}

// Before CreateTextProperties has run, each getter returns a default (invalid colour, 0) instead
// of reading a property.
QColor RadarInfoProperty::GetTextColor() const
{
    return textColorProperty != nullptr ? textColorProperty->getColor() : QColor();
}

float RadarInfoProperty::GetTextAlpha() const
{
    return textAlphaProperty != nullptr ? textAlphaProperty->getFloat() : 0.0F;
}

float RadarInfoProperty::GetTextScale() const
{
    return textSizeProperty != nullptr ? textSizeProperty->getFloat() : 0.0F;
}

void RadarInfoProperty::OnManagedChildChanged()
{
    uint8_t checked = 0;
    for (const RadarInfoItemProperty* item : managedChildren) {
        checked = static_cast<uint8_t>(checked + (item->getBool() ? 1 : 0));
    }
    // For example, ticking a third box makes checked 3, so full is true and the unticked boxes are
    // greyed; unticking one leaves 2 and frees them again.
    const bool full = maxCheckedCount <= checked;
    for (RadarInfoItemProperty* item : managedChildren) {
        // Ticked boxes are never greyed, and boxes already in the target state are skipped, so
        // only rows that actually change get repainted.
        if (item->getBool() || item->IsDisabled() == full) {
            continue;
        }
        item->SetDisable(full);
        // Greying changes how the box looks, not a value. As rviz's own properties do for
        // such changes, only the tree view is told, to repaint the row (the configuration is
        // unchanged); no change signal goes out, so the display hears the click once, through
        // the box that was ticked, and redraws once.
        if (getModel() != nullptr) {
            getModel()->emitDataChanged(item, false);
        }
    }
}
