#ifndef TARNVIEW_RADAR_DETECT_RADAR_DETECT_DISPLAY_H
#define TARNVIEW_RADAR_DETECT_RADAR_DETECT_DISPLAY_H

#include <QRect>
#include <memory>

#include <custom/RadarDetectArray.h>
#include <rviz/properties/status_property.h>

#include "radar_common/radar_display.h"
#include "radar_common/radar_settings.h"

namespace rviz {
class BoolProperty;
class ColorProperty;
class EnumProperty;
class FloatProperty;
class IntProperty;
class VectorProperty;
}  // namespace rviz
class RadarInfoProperty;
class RadarInfoItemProperty;

namespace rviz {
class PanelDockWidget;
}

namespace tarnview {

class RadarInfoWidget;

class RadarDetectVisual;

// Detections of a radar in detection mode: points, optional velocity arrows and texts
// of up to three selected fields. Every property change redraws the kept message.
class RadarDetectDisplay : public RadarDisplay<custom::RadarDetectArray> {
    Q_OBJECT
public:
    RadarDetectDisplay();
    ~RadarDetectDisplay() override;

    void onInitialize() override;
    void reset() override;

    RadarDetectVisual* GetVisual() const { return visual.get(); }
    const RadarDetectSettings* GetSettings() const { return settings.get(); }

protected:
    void onEnable() override;
    void onDisable() override;
    void updateTopic() override;
    void processMessage(const boost::shared_ptr<const custom::RadarDetectArray>& msg) override;
    void ShowMsgInPanel(const boost::shared_ptr<const custom::RadarDetectArray>& msg) override;
    void ShowMsgInVisual(const boost::shared_ptr<const custom::RadarDetectArray>& msg) override;

private slots:
    void OnDataRecvStatusUpdateTimerTimeout();
    void AddStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text);
    void DelStatus(const QString& name);
    void OnQueueSizeChanged();
    void OnInfoTextPropertyChanged();
    void OnPointTypePropertyChanged();
    void OnPointColorPropertyChanged();
    void OnPointAlphaPropertyChanged();
    void OnPointScalePropertyChanged();
    void OnVelocityPropertyChanged();
    void OnArrowColorPropertyChanged();
    void OnArrowAlphaPropertyChanged();
    void OnArrowScalePropertyChanged();
    void OnDetailPanelPropertyChanged();
    void OnRadarPanelClosed();
    void OnInfoPropertyChanged();
    void OnIdPropertyChanged();
    void OnXPropertyChanged();
    void OnYPropertyChanged();
    void OnVxPropertyChanged();
    void OnVyPropertyChanged();
    void OnRcsPropertyChanged();
    void OnSnrPropertyChanged();
    void OnExistPropertyChanged();
    void OnFalsePropertyChanged();
    void OnMovPropertyChanged();
    void OnInvalidStatePropertyChanged();
    void OnAmbiguityPropertyChanged();

public:
    RadarInfoWidget* GetInfoWidget() const { return infoWidget; }
    rviz::PanelDockWidget* GetInfoPanelDock() const { return infoPanelDock; }
    // Where the floating detail panel first appears, near the lower left of the main window.
    static QRect DefaultPanelGeometry(const QRect& parentGeometry);

private:
    void InitProperties();
    void InitPointProperties();
    void InitVelocityProperties();
    void InitDetailPanelProperties();
    void InitInfoProperties();
    void SetName();
    void Redraw();
    void SetSwitch(bool RadarDetectSettings::*field, const rviz::BoolProperty* property);

    // Owned by the property tree.
    rviz::IntProperty* queueSizeProperty = nullptr;
    rviz::EnumProperty* pointTypeProperty = nullptr;
    rviz::ColorProperty* pointColorProperty = nullptr;
    rviz::FloatProperty* pointScaleProperty = nullptr;
    rviz::FloatProperty* pointAlphaProperty = nullptr;
    rviz::BoolProperty* velocityProperty = nullptr;
    rviz::ColorProperty* arrowColorProperty = nullptr;
    rviz::FloatProperty* arrowAlphaProperty = nullptr;
    rviz::VectorProperty* arrowScaleProperty = nullptr;
    rviz::BoolProperty* detailPanelProperty = nullptr;
    // The table of the floating "Detail Panel"; the dock owns it once there is one.
    RadarInfoWidget* infoWidget = nullptr;
    // Made by rviz's window manager, owned by the display; null without a window manager.
    rviz::PanelDockWidget* infoPanelDock = nullptr;
    RadarInfoProperty* infoProperty = nullptr;
    RadarInfoItemProperty* idProperty = nullptr;
    RadarInfoItemProperty* xProperty = nullptr;
    RadarInfoItemProperty* yProperty = nullptr;
    RadarInfoItemProperty* vxProperty = nullptr;
    RadarInfoItemProperty* vyProperty = nullptr;
    RadarInfoItemProperty* rcsProperty = nullptr;
    RadarInfoItemProperty* snrProperty = nullptr;
    RadarInfoItemProperty* existProperty = nullptr;
    RadarInfoItemProperty* falseProperty = nullptr;
    RadarInfoItemProperty* movProperty = nullptr;
    RadarInfoItemProperty* invalidStateProperty = nullptr;
    RadarInfoItemProperty* ambiguityProperty = nullptr;

    std::unique_ptr<RadarDetectSettings> settings;
    std::unique_ptr<RadarDetectVisual> visual;
};

}  // namespace tarnview

#endif
