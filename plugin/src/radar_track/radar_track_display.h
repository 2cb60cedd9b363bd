#ifndef TARNVIEW_RADAR_TRACK_RADAR_TRACK_DISPLAY_H
#define TARNVIEW_RADAR_TRACK_RADAR_TRACK_DISPLAY_H

#include <QRect>
#include <memory>

#include <custom/RadarTrackArray.h>
#include <rviz/properties/status_property.h>

#include "radar_common/radar_display.h"
#include "radar_common/radar_settings.h"

namespace rviz {
class BoolProperty;
class ColorProperty;
class FloatProperty;
class IntProperty;
class VectorProperty;
}  // namespace rviz
class RadarInfoProperty;

namespace rviz {
class PanelDockWidget;
}

namespace tarnview {

class RadarInfoWidget;

class RadarTrackVisual;

// Tracks of a radar in tracking mode: box outlines, velocity and acceleration arrows and
// texts of up to three selected fields. Every property change redraws the kept message.
class RadarTrackDisplay : public RadarDisplay<custom::RadarTrackArray> {
    Q_OBJECT
public:
    RadarTrackDisplay();
    ~RadarTrackDisplay() override;

    void onInitialize() override;
    void reset() override;

    RadarTrackVisual* GetVisual() const { return visual.get(); }

protected:
    void onEnable() override;
    void onDisable() override;
    void updateTopic() override;
    void processMessage(const boost::shared_ptr<const custom::RadarTrackArray>& msg) override;
    void ShowMsgInPanel(const boost::shared_ptr<const custom::RadarTrackArray>& msg) override;
    void ShowMsgInVisual(const boost::shared_ptr<const custom::RadarTrackArray>& msg) override;

private slots:
    void OnDataRecvStatusUpdateTimerTimeout();
    void AddStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text);
    void DelStatus(const QString& name);
    void OnQueueSizeChanged();
    void OnInfoTextPropertyChanged();
    void OnPolygonColorPropertyChanged();
    void OnPolygonAlphaPropertyChanged();
    void OnEdgeWidthPropertyChanged();
    void OnVelocityPropertyChanged();
    void OnVelocityArrowColorPropertyChanged();
    void OnVelocityArrowAlphaPropertyChanged();
    void OnVelocityArrowScalePropertyChanged();
    void OnAccelerationPropertyChanged();
    void OnAccelerationArrowColorPropertyChanged();
    void OnAccelerationArrowAlphaPropertyChanged();
    void OnAccelerationArrowScalePropertyChanged();
    void OnDetailPanelPropertyChanged();
    void OnRadarPanelClosed();
    void OnInfoPropertyChanged();

public:
    RadarInfoWidget* GetInfoWidget() const { return infoWidget; }
    rviz::PanelDockWidget* GetInfoPanelDock() const { return infoPanelDock; }
    // Where the floating detail panel first appears, near the lower left of the main window.
    static QRect DefaultPanelGeometry(const QRect& parentGeometry);

private:
    void InitProperties();
    void InitInfoProperties();
    void SetName();
    void Redraw();
    static RadarScale ClampScale(rviz::VectorProperty* property);

    // Owned by the property tree.
    rviz::IntProperty* queueSizeProperty = nullptr;
    rviz::ColorProperty* polygonColorProperty = nullptr;
    rviz::FloatProperty* polygonAlphaProperty = nullptr;
    rviz::FloatProperty* edgeWidthProperty = nullptr;
    rviz::BoolProperty* velocityProperty = nullptr;
    rviz::ColorProperty* velocityArrowColorProperty = nullptr;
    rviz::FloatProperty* velocityArrowAlphaProperty = nullptr;
    rviz::VectorProperty* velocityArrowScaleProperty = nullptr;
    rviz::BoolProperty* accelerationProperty = nullptr;
    rviz::ColorProperty* accelerationArrowColorProperty = nullptr;
    rviz::FloatProperty* accelerationArrowAlphaProperty = nullptr;
    rviz::VectorProperty* accelerationArrowScaleProperty = nullptr;
    rviz::BoolProperty* detailPanelProperty = nullptr;
    // The table of the floating "Detail Panel"; the dock owns it once there is one.
    RadarInfoWidget* infoWidget = nullptr;
    // Made by rviz's window manager, owned by the display; null without a window manager.
    rviz::PanelDockWidget* infoPanelDock = nullptr;
    RadarInfoProperty* infoProperty = nullptr;

    std::unique_ptr<RadarTrackSettings> settings;
    std::unique_ptr<RadarTrackVisual> visual;
};

}  // namespace tarnview

#endif
