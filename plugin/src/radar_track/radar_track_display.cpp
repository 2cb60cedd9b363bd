#include "radar_track/radar_track_display.h"

#include <exception>
#include <new>

#include <pluginlib/class_list_macros.hpp>
#include <rviz/display_context.h>
#include <rviz/panel_dock_widget.h>
#include <rviz/window_manager_interface.h>
#include <rviz/properties/bool_property.h>
#include <rviz/properties/color_property.h>
#include <rviz/properties/float_property.h>
#include <rviz/properties/int_property.h>
#include <rviz/properties/ros_topic_property.h>
#include <rviz/properties/vector_property.h>

#include "common/logger.h"
#include "common/utils.h"
#include "radar_common/radar_info_property.h"
#include "radar_common/radar_info_widget.h"
#include "radar_track/radar_track_visual.h"

namespace tarnview {
namespace {

const char* const kModule = "RadarTrack";
const char* const kTypeName = "RadarTrackArray";
const char* const kExceptionText =
    "An unexpected exception occurs during service processing. Check whether the data is correct.";

QColor Opaque(QColor color)
{
    color.setAlpha(255);
    return color;
}

struct FieldSwitch {
    const char* name;
    bool RadarTrackSettings::*field;
    const char* help;
};

const FieldSwitch kFieldSwitches[] = {
    {"id", &RadarTrackSettings::showId,
     "Indicates whether to display the value of the id field in the text of the 3D area."},
    {"lifetime", &RadarTrackSettings::showLifetime,
     "Indicates whether to display the value of the lifetime field in the text of the 3D area."},
    {"x", &RadarTrackSettings::showX,
     "Indicates whether to display the value of the x field in the text of the 3D area. This value should range from "
     "-50000 to 50000."},
    {"y", &RadarTrackSettings::showY,
     "Indicates whether to display the value of the y field in the text of the 3D area. This value should range from "
     "-50000 to 50000."},
    {"vx", &RadarTrackSettings::showVx,
     "Indicates whether to display the value of the vx field in the text of the 3D area. This value should range "
     "from -128 to 128."},
    {"vy", &RadarTrackSettings::showVy,
     "Indicates whether to display the value of the vy field in the text of the 3D area. This value should range "
     "from -64 to 64."},
    {"ax", &RadarTrackSettings::showAx, ""},
    {"ay", &RadarTrackSettings::showAy, ""},
    {"rcs", &RadarTrackSettings::showRcs,
     "Indicates whether to display the value of the rsc field in the text of the 3D area."},
    {"snr", &RadarTrackSettings::showSnr,
     "Indicates whether to display the value of the snr field in the text of the 3D area."},
    {"orientation", &RadarTrackSettings::showOrientation,
     "Indicates whether to display the value of the orientation field in the text of the 3D area."},
    {"length", &RadarTrackSettings::showLength,
     "Indicates whether to display the value of the length field in the text of the 3D area. This value should range "
     "from 0 to 204.7."},
    {"width", &RadarTrackSettings::showWidth,
     "Indicates whether to display the value of the width field in the text of the 3D area. This value should range "
     "from 0 to 51.1."},
    {"height", &RadarTrackSettings::showHeight,
     "Indicates whether to display the value of the height field in the text of the 3D area. This value should range "
     "from 0 to 51.1."},
    {"underpassProbability", &RadarTrackSettings::showUnderpassProbability,
     "Indicates whether to display the value of the underpassProbability field in the text of the 3D area."},
    {"overpassProbability", &RadarTrackSettings::showOverpassProbability,
     "Indicates whether to display the value of the overpassProbability field in the text of the 3D area."},
    {"existProbability", &RadarTrackSettings::showExistProbability,
     "Indicates whether to display the value of the existProbability field in the 3D area."},
    {"movProperty", &RadarTrackSettings::showMovProperty,
     "Indicates whether to display the value of the movProperty field in the 3D area."},
    {"trackState", &RadarTrackSettings::showTrackState,
     "Indicates whether to display the value of the trackState field in the 3D area."},
    {"trackType", &RadarTrackSettings::showTrackType,
     "Indicates whether to display the value of the trackType field in the 3D area."},
};

}  // namespace

RadarTrackDisplay::RadarTrackDisplay()
{
    topic_property_->setMessageType("custom/RadarTrackArray");
    topic_property_->setDescription("custom/RadarTrackArray topic to subscribe to.");
}

RadarTrackDisplay::~RadarTrackDisplay()
{
    // The dock owns the table; without a dock the display does.
    if (infoPanelDock != nullptr) {
        delete infoPanelDock;
    } else {
        delete infoWidget;
    }
    infoPanelDock = nullptr;
    infoWidget = nullptr;
    visual.reset();
    settings.reset();
}

void RadarTrackDisplay::onInitialize()
{
    std::set_new_handler(Tarn::HandleMemoryException);
    settings = std::make_unique<RadarTrackSettings>();
    visual = std::make_unique<RadarTrackVisual>(settings);
    visual->Init(context_, scene_node_);
    connect(visual.get(), &RadarVisual::AddStatus, this, &RadarTrackDisplay::AddStatus);
    connect(visual.get(), &RadarVisual::DelStatus, this, &RadarTrackDisplay::DelStatus);
    InitProperties();
    RadarDisplay<custom::RadarTrackArray>::onInitialize();
    connect(dataRecvStatusUpdateTimer, &QTimer::timeout, this, &RadarTrackDisplay::OnDataRecvStatusUpdateTimerTimeout);
}

void RadarTrackDisplay::InitProperties()
{
    const RadarTrackSettings& s = *settings;
    queueSizeProperty = new rviz::IntProperty(
        "Queue Size", 10,
        "Advanced: set the size of the incoming custom/RadarTrackArray message queue. Increasing this is useful if "
        "your incoming TF data is delayed significantly from your custom/RadarTrackArray data, but it can greatly "
        "increase memory usage if the messages are big. The default value is 10, and the value can range from 5 to "
        "10,000.",
        this, SLOT(OnQueueSizeChanged()), this);
    queueSizeProperty->setMax(10000);
    queueSizeProperty->setMin(5);
    queue_size_property_->setHidden(true);

    polygonColorProperty = new rviz::ColorProperty(
        "Polygon Color", Opaque(s.polygonColor),
        "Indicates the color of the obstacle represented by RadarTrack data. Each value in the RGB color model can "
        "range from 0 to 255.",
        this, SLOT(OnPolygonColorPropertyChanged()), this);
    polygonAlphaProperty = new rviz::FloatProperty(
        "Polygon Alpha", static_cast<float>(s.polygonColor.alphaF()),
        "Indicates the transparency of the obstacle represented by RadarTrack data. The value can range from 0 to 1.",
        polygonColorProperty, SLOT(OnPolygonAlphaPropertyChanged()), this);
    polygonAlphaProperty->setMin(0.0F);
    polygonAlphaProperty->setMax(1.0F);
    edgeWidthProperty = new rviz::FloatProperty(
        "Edge Width", s.edgeWidth, "Indicates the width of the polygon edge. The value can range from 0 to 1.", this,
        SLOT(OnEdgeWidthPropertyChanged()), this);
    edgeWidthProperty->setMin(0.0F);
    edgeWidthProperty->setMax(1.0F);

    velocityProperty = new rviz::BoolProperty("Velocity", s.showVelocity,
                                              "Indicates whether to display the speed arrow.", this,
                                              SLOT(OnVelocityPropertyChanged()), this);
    velocityProperty->setDisableChildrenIfFalse(true);
    velocityArrowColorProperty = new rviz::ColorProperty(
        "Arrow Color", Opaque(s.velocityArrowColor),
        "Indicates the color of the speed arrow. Each value in the RGB color model can range from 0 to 255.",
        velocityProperty, SLOT(OnVelocityArrowColorPropertyChanged()), this);
    velocityArrowAlphaProperty = new rviz::FloatProperty(
        "Arrow Alpha", static_cast<float>(s.velocityArrowColor.alphaF()),
        "Indicates the transparency of the speed arrow. The value can range from 0 to 1.", velocityArrowColorProperty,
        SLOT(OnVelocityArrowAlphaPropertyChanged()), this);
    velocityArrowAlphaProperty->setMin(0.0F);
    velocityArrowAlphaProperty->setMax(1.0F);
    velocityArrowScaleProperty = new rviz::VectorProperty(
        "Arrow Scale", Ogre::Vector3(s.velocityArrowScale.x, s.velocityArrowScale.y, s.velocityArrowScale.z),
        "Indicates the scale of the speed arrow. Each value can range from 0 to 3.", velocityProperty,
        SLOT(OnVelocityArrowScalePropertyChanged()), this);

    accelerationProperty = new rviz::BoolProperty("Acceleration", s.showAcceleration,
                                                  "Indicates whether to display the acceleration arrow.", this,
                                                  SLOT(OnAccelerationPropertyChanged()), this);
    accelerationProperty->setDisableChildrenIfFalse(true);
    accelerationArrowColorProperty = new rviz::ColorProperty(
        "Arrow Color", Opaque(s.accelerationArrowColor),
        "Indicates the color of the acceleration arrow. Each value in the RGB color model can range from 0 to 255.",
        accelerationProperty, SLOT(OnAccelerationArrowColorPropertyChanged()), this);
    accelerationArrowAlphaProperty = new rviz::FloatProperty(
        "Arrow Alpha", static_cast<float>(s.accelerationArrowColor.alphaF()),
        "Indicates the transparency of the acceleration arrow. The value can range from 0 to 1.",
        accelerationArrowColorProperty, SLOT(OnAccelerationArrowAlphaPropertyChanged()), this);
    accelerationArrowAlphaProperty->setMin(0.0F);
    accelerationArrowAlphaProperty->setMax(1.0F);
    accelerationArrowScaleProperty = new rviz::VectorProperty(
        "Arrow Scale",
        Ogre::Vector3(s.accelerationArrowScale.x, s.accelerationArrowScale.y, s.accelerationArrowScale.z),
        "Indicates the scale of the acceleration arrow. Each value can range from 0 to 3.", accelerationProperty,
        SLOT(OnAccelerationArrowScalePropertyChanged()), this);

    detailPanelProperty = new rviz::BoolProperty("Detail Panel", s.showDetailPanel,
                                                 "Indicates whether to display the full pane.", this,
                                                 SLOT(OnDetailPanelPropertyChanged()), this);
    infoWidget = new RadarInfoWidget();
    infoWidget->InitializeForTrack();
    rviz::WindowManagerInterface* windowManager = context_ != nullptr ? context_->getWindowManager() : nullptr;
    if (windowManager != nullptr) {
        infoPanelDock = windowManager->addPane(kTypeName, infoWidget, Qt::BottomDockWidgetArea, true);
        if (windowManager->getParentWindow() != nullptr) {
            infoPanelDock->setGeometry(DefaultPanelGeometry(windowManager->getParentWindow()->geometry()));
        }
        infoPanelDock->hide();
        infoPanelDock->setIcon(getIcon());
        connect(infoPanelDock, &rviz::PanelDockWidget::closed, this, &RadarTrackDisplay::OnRadarPanelClosed);
    }
    InitInfoProperties();
}

void RadarTrackDisplay::InitInfoProperties()
{
    infoProperty = new RadarInfoProperty(
        "Info", settings->showInfo,
        "Indicates whether to display the values of selected fields in the 3D area. A maximum of three fields can be "
        "selected at a time. For more information, see the Detail Panel window.",
        this, SLOT(OnInfoPropertyChanged()), this);
    infoProperty->setDisableChildrenIfFalse(true);
    infoProperty->CreateTextProperties(settings->infoColor, settings->infoSize, SLOT(OnInfoTextPropertyChanged()),
                                       this);
    for (const FieldSwitch& s : kFieldSwitches) {
        RadarInfoItemProperty* item =
            infoProperty->CreateManagedChild(s.name, (*settings).*(s.field), s.help, nullptr, nullptr);
        // The switch's own effect runs before the three-field rule: reconnect the rule behind it.
        disconnect(item, SIGNAL(changed()), infoProperty, nullptr);
        connect(item, &rviz::Property::changed, this, [this, item, field = s.field]() {
            (*settings).*field = item->getBool();
            Redraw();
        });
        connect(item, SIGNAL(changed()), infoProperty, SLOT(OnManagedChildChanged()));
    }
}

void RadarTrackDisplay::processMessage(const boost::shared_ptr<const custom::RadarTrackArray>& msg)
{
    if (!initialized()) {
        return;
    }
    RadarDisplay<custom::RadarTrackArray>::processMessage(msg);
    try {
        ShowMsgInPanel(msg);
        ShowMsgInVisual(msg);
    } catch (const std::exception& e) {
        Tarn::Logger::GetInstance().WriteLog(kModule, Tarn::Error,
                                             std::string(kExceptionText) +
                                                 " The exception information is as follows: " + e.what());
    } catch (...) {
        Tarn::Logger::GetInstance().WriteLog(kModule, Tarn::Error, kExceptionText);
    }
}

void RadarTrackDisplay::ShowMsgInPanel(const boost::shared_ptr<const custom::RadarTrackArray>& msg)
{
    if (settings->showDetailPanel && infoWidget != nullptr && msg) {
        infoWidget->ShowMsg(msg);
    }
}

void RadarTrackDisplay::ShowMsgInVisual(const boost::shared_ptr<const custom::RadarTrackArray>& msg)
{
    visual->SetMessage(msg);
}

void RadarTrackDisplay::reset()
{
    RadarDisplay<custom::RadarTrackArray>::reset();
    if (visual) {
        visual->Reset();
    }
}

void RadarTrackDisplay::onEnable()
{
    subscribe();
    OnDetailPanelPropertyChanged();
    Redraw();
}

void RadarTrackDisplay::onDisable()
{
    unsubscribe();
    reset();
    OnDetailPanelPropertyChanged();
}

void RadarTrackDisplay::updateTopic()
{
    unsubscribe();
    reset();
    subscribe();
    context_->queueRender();
    SetName();
}

void RadarTrackDisplay::SetName()
{
    const QString topic = topic_property_->getTopic();
    const QString name = topic.isEmpty() ? QString(kTypeName) : QString("%1(%2)").arg(kTypeName, topic);
    setName(name);
    if (infoPanelDock != nullptr) {
        infoPanelDock->setWindowTitle(name);
    }
}

void RadarTrackDisplay::Redraw()
{
    if (latestMsg) {
        processMessage(latestMsg);
    }
}

void RadarTrackDisplay::OnDataRecvStatusUpdateTimerTimeout() { CheckReceived(); }

void RadarTrackDisplay::AddStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text)
{
    setStatus(level, name, text);
}

void RadarTrackDisplay::DelStatus(const QString& name) { deleteStatus(name); }

void RadarTrackDisplay::OnQueueSizeChanged()
{
    if (tf_filter_ != nullptr) {
        tf_filter_->setQueueSize(static_cast<uint32_t>(queueSizeProperty->getInt()));
    }
}

void RadarTrackDisplay::OnInfoTextPropertyChanged()
{
    QColor color = infoProperty->GetTextColor();
    color.setAlphaF(static_cast<double>(infoProperty->GetTextAlpha()));
    settings->infoColor = color;
    settings->infoSize = infoProperty->GetTextScale();
    Redraw();
}

void RadarTrackDisplay::OnPolygonColorPropertyChanged()
{
    QColor color = polygonColorProperty->getColor();
    color.setAlphaF(static_cast<double>(polygonAlphaProperty->getFloat()));
    settings->polygonColor = color;
    Redraw();
}

void RadarTrackDisplay::OnPolygonAlphaPropertyChanged()
{
    settings->polygonColor.setAlphaF(static_cast<double>(polygonAlphaProperty->getFloat()));
    Redraw();
}

void RadarTrackDisplay::OnEdgeWidthPropertyChanged()
{
    settings->edgeWidth = edgeWidthProperty->getFloat();
    Redraw();
}

void RadarTrackDisplay::OnVelocityPropertyChanged()
{
    settings->showVelocity = velocityProperty->getBool();
    Redraw();
}

void RadarTrackDisplay::OnVelocityArrowColorPropertyChanged()
{
    QColor color = velocityArrowColorProperty->getColor();
    color.setAlphaF(static_cast<double>(velocityArrowAlphaProperty->getFloat()));
    settings->velocityArrowColor = color;
    Redraw();
}

void RadarTrackDisplay::OnVelocityArrowAlphaPropertyChanged()
{
    settings->velocityArrowColor.setAlphaF(static_cast<double>(velocityArrowAlphaProperty->getFloat()));
    Redraw();
}

RadarScale RadarTrackDisplay::ClampScale(rviz::VectorProperty* property)
{
    Ogre::Vector3 scale = property->getVector();
    for (int i = 0; i < 3; ++i) {
        if (scale[i] > 3.0F) {
            scale[i] = 3.0F;
        } else if (scale[i] < 0.0F) {
            scale[i] = 0.0F;
        }
    }
    property->setVector(scale);
    return {scale.x, scale.y, scale.z};
}

void RadarTrackDisplay::OnVelocityArrowScalePropertyChanged()
{
    settings->velocityArrowScale = ClampScale(velocityArrowScaleProperty);
    Redraw();
}

void RadarTrackDisplay::OnAccelerationPropertyChanged()
{
    settings->showAcceleration = accelerationProperty->getBool();
    Redraw();
}

void RadarTrackDisplay::OnAccelerationArrowColorPropertyChanged()
{
    QColor color = accelerationArrowColorProperty->getColor();
    color.setAlphaF(static_cast<double>(accelerationArrowAlphaProperty->getFloat()));
    settings->accelerationArrowColor = color;
    Redraw();
}

void RadarTrackDisplay::OnAccelerationArrowAlphaPropertyChanged()
{
    settings->accelerationArrowColor.setAlphaF(static_cast<double>(accelerationArrowAlphaProperty->getFloat()));
    Redraw();
}

void RadarTrackDisplay::OnAccelerationArrowScalePropertyChanged()
{
    settings->accelerationArrowScale = ClampScale(accelerationArrowScaleProperty);
    Redraw();
}

void RadarTrackDisplay::OnDetailPanelPropertyChanged()
{
    if (!initialized()) {
        return;
    }
    settings->showDetailPanel = detailPanelProperty->getBool();
    if (infoPanelDock != nullptr) {
        infoPanelDock->setVisible(settings->showDetailPanel && isEnabled());
    }
}

void RadarTrackDisplay::OnRadarPanelClosed()
{
    detailPanelProperty->setBool(false);
}

QRect RadarTrackDisplay::DefaultPanelGeometry(const QRect& parentGeometry)
{
    return QRect(parentGeometry.left() + 100, parentGeometry.bottom() - 350, 1650, 250);
}

void RadarTrackDisplay::OnInfoPropertyChanged()
{
    settings->showInfo = infoProperty->getBool();
    Redraw();
}

}  // namespace tarnview

PLUGINLIB_EXPORT_CLASS(tarnview::RadarTrackDisplay, rviz::Display)
