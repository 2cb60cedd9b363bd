#ifndef TARNVIEW_RADAR_COMMON_RADAR_DISPLAY_H
#define TARNVIEW_RADAR_COMMON_RADAR_DISPLAY_H

#include <cstdint>
#include <memory>
#include <vector>

#include <QColor>
#include <QRect>
#include <QString>
#include <boost/shared_ptr.hpp>
#include <rviz/message_filter_display.h>

#include "common/module_log.h"
#include "common/receive_check.h"
#include "radar_common/radar_settings.h"

class RadarInfoProperty;
namespace rviz {
class BoolProperty;
class ColorProperty;
class FloatProperty;
class PanelDockWidget;
class Property;
class VectorProperty;
}  // namespace rviz

namespace tarnview {

class RadarInfoWidget;

// One tick box under "Info": its name, the switch of the settings record it sets and its help.
template <class Settings>
struct RadarInfoField {
    const char* name;
    bool Settings::*field;
    const char* help;
};

// What tells one radar display from the other, besides its drawing properties.
template <class Settings>
struct RadarDisplayTraits {
    // The display's log lines.
    ModuleLog log;
    // The display's name and the detail panel's title.
    const char* typeName;
    // Sets up the detail panel's table for the message type.
    void (RadarInfoWidget::*initializeTable)();
    // The tick boxes under "Info", in their order.
    std::vector<RadarInfoField<Settings>> infoFields;
};

// Shared frame of the radar displays: owns the settings record, the visual and the
// floating detail panel, keeps the latest message (every property change redraws it)
// and runs a receive check once a second. "Queue Size" is rviz's own, with the display's help
// and bounds. The derived display adds the properties of its drawing between "Queue Size"
// and "Detail Panel". Property changes reach the display
// through lambdas, so the template needs no slots of its own. GUI thread only.
//
// The member functions are defined in radar_display_impl.h, which only the displays'
// sources include.
template <class T, class Visual, class Settings>
class RadarDisplay : public rviz::MessageFilterDisplay<T> {
public:
    ~RadarDisplay() override;

    void onInitialize() override;
    void reset() override;

    Visual* GetVisual() const { return visual.get(); }
    const Settings* GetSettings() const { return settings.get(); }
    RadarInfoWidget* GetInfoWidget() const { return infoWidget; }
    rviz::PanelDockWidget* GetInfoPanelDock() const { return infoPanelDock; }
    // Where the floating detail panel first appears, near the lower left of the main window.
    static QRect DefaultPanelGeometry(const QRect& parentGeometry)
    {
        return QRect(parentGeometry.left() + 100, parentGeometry.bottom() - 350, 1650, 250);
    }

protected:
    explicit RadarDisplay(const RadarDisplayTraits<Settings>& traits) : traits(traits) {}

    void onEnable() override;
    void onDisable() override;
    void updateTopic() override;
    void processMessage(const boost::shared_ptr<const T>& msg) override;

    // The derived display's properties, made between "Queue Size" and "Detail Panel".
    virtual void InitDrawProperties() = 0;

    // Properties that set one field of the settings record and redraw.
    rviz::BoolProperty* AddSwitch(const QString& name, bool Settings::*field, const QString& help);
    rviz::FloatProperty* AddFloat(const QString& name, float Settings::*field, const QString& help, float maximum);
    // A colour with its alpha as a child.
    rviz::ColorProperty* AddColor(const QString& colorName, QColor Settings::*field, const QString& colorHelp,
                                  const QString& alphaName, const QString& alphaHelp, rviz::Property* parent);
    // An arrow scale whose axes are held within [0, 3].
    rviz::VectorProperty* AddScale(const QString& name, RadarScale Settings::*field, const QString& help,
                                   rviz::Property* parent);
    void Redraw();

    std::unique_ptr<Settings> settings;

private:
    void InitProperties();
    void InitDetailPanelProperties();
    void InitInfoProperties();
    void UpdatePanelVisibility();
    void SetName();

    const RadarDisplayTraits<Settings>& traits;  // static, outlives the display
    std::unique_ptr<Visual> visual;
    // Owned by the property tree.
    rviz::BoolProperty* detailPanelProperty = nullptr;
    RadarInfoProperty* infoProperty = nullptr;
    // The table of the floating "Detail Panel"; the dock owns it once there is one.
    RadarInfoWidget* infoWidget = nullptr;
    // Made by rviz's window manager, owned by the display; null without a window manager.
    rviz::PanelDockWidget* infoPanelDock = nullptr;
    std::unique_ptr<ReceiveCheck> receiveCheck;  // "No Radar data ..." once a silent second
    boost::shared_ptr<const T> latestMsg;
};

}  // namespace tarnview

#endif
