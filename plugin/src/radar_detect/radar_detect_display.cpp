#include "radar_detect/radar_detect_display.h"

#include <exception>
#include <new>

#include <pluginlib/class_list_macros.hpp>
#include <rviz/display_context.h>
#include <rviz/panel_dock_widget.h>
#include <rviz/window_manager_interface.h>
#include <rviz/properties/bool_property.h>
#include <rviz/properties/color_property.h>
#include <rviz/properties/enum_property.h>
#include <rviz/properties/float_property.h>
#include <rviz/properties/int_property.h>
#include <rviz/properties/ros_topic_property.h>
#include <rviz/properties/vector_property.h>

#include "common/logger.h"
#include "common/utils.h"
#include "radar_common/radar_info_property.h"
#include "radar_common/radar_info_widget.h"
#include "radar_detect/radar_detect_visual.h"

namespace tarnview {
namespace {

const char* const kModule = "RadarDetect";
const char* const kTypeName = "RadarDetectArray";
const char* const kExceptionText =
    "An unexpected exception occurs during service processing. Check whether the data is correct.";

}  // namespace

RadarDetectDisplay::RadarDetectDisplay()
{
    topic_property_->setMessageType("custom/RadarDetectArray");
    topic_property_->setDescription("custom/RadarDetectArray topic to subscribe to.");
}

RadarDetectDisplay::~RadarDetectDisplay()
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

void RadarDetectDisplay::onInitialize()
{
    std::set_new_handler(Tarn::HandleMemoryException);
    settings = std::make_unique<RadarDetectSettings>();
    visual = std::make_unique<RadarDetectVisual>(settings);
    visual->Init(context_, scene_node_);
    connect(visual.get(), &RadarVisual::AddStatus, this, &RadarDetectDisplay::AddStatus);
    connect(visual.get(), &RadarVisual::DelStatus, this, &RadarDetectDisplay::DelStatus);
    InitProperties();
    RadarDisplay<custom::RadarDetectArray>::onInitialize();
    connect(dataRecvStatusUpdateTimer, &QTimer::timeout, this,
            &RadarDetectDisplay::OnDataRecvStatusUpdateTimerTimeout);
}

void RadarDetectDisplay::InitProperties()
{
    queueSizeProperty = new rviz::IntProperty(
        "Queue Size", 10,
        "Advanced: set the size of the incoming custom/RadarDetectArray message queue. Increasing this is useful if "
        "your incoming TF data is delayed significantly from your custom/RadarDetectArray data, but it can greatly "
        "increase memory usage if the messages are big. The default value is 10, and the value can range from 5 to "
        "10,000.",
        this, SLOT(OnQueueSizeChanged()), this);
    queueSizeProperty->setMax(10000);
    queueSizeProperty->setMin(5);
    queue_size_property_->setHidden(true);
    InitPointProperties();
    InitVelocityProperties();
    InitDetailPanelProperties();
    InitInfoProperties();
}

void RadarDetectDisplay::InitPointProperties()
{
    pointTypeProperty = new rviz::EnumProperty("Point Type", "Spheres",
                                               "Indicates the style of the RadarDetectArray data point.", this,
                                               SLOT(OnPointTypePropertyChanged()), this);
    pointTypeProperty->addOption("Spheres", 2);
    pointTypeProperty->addOption("Boxes", 1);
    pointTypeProperty->setString("Spheres");
    QColor opaque = settings->pointColor;
    opaque.setAlpha(255);
    pointColorProperty = new rviz::ColorProperty(
        "Point Color", opaque,
        "Indicates the color of the RadarDetectArray data point. Each value in the RGB color model can range from 0 "
        "to 255.",
        this, SLOT(OnPointColorPropertyChanged()), this);
    pointAlphaProperty = new rviz::FloatProperty(
        "Point Alpha", static_cast<float>(settings->pointColor.alphaF()),
        "Indicates the transparency of the RadarDetectArray data point. The value can range from 0 to 1.",
        pointColorProperty, SLOT(OnPointAlphaPropertyChanged()), this);
    pointAlphaProperty->setMin(0.0F);
    pointAlphaProperty->setMax(1.0F);
    pointScaleProperty = new rviz::FloatProperty(
        "Point Size", settings->pointScale,
        "Indicates the size of the RadarDetectArray data point. The value can range from 0 to 3.", this,
        SLOT(OnPointScalePropertyChanged()), this);
    pointScaleProperty->setMin(0.0F);
    pointScaleProperty->setMax(3.0F);
}

void RadarDetectDisplay::InitVelocityProperties()
{
    velocityProperty = new rviz::BoolProperty("Velocity", settings->showVelocity,
                                              "Indicates whether to display the speed arrow.", this,
                                              SLOT(OnVelocityPropertyChanged()), this);
    velocityProperty->setDisableChildrenIfFalse(true);
    QColor opaque = settings->arrowColor;
    opaque.setAlpha(255);
    arrowColorProperty = new rviz::ColorProperty(
        "Arrow Color", opaque,
        "Indicates the color of the speed arrow.  Each value in the RGB color model can range from 0 to 255.",
        velocityProperty, SLOT(OnArrowColorPropertyChanged()), this);
    arrowAlphaProperty = new rviz::FloatProperty(
        "Arrow Alpha", static_cast<float>(settings->arrowColor.alphaF()),
        "Indicates the transparency of the speed arrow. The value can range from 0 to 1.", arrowColorProperty,
        SLOT(OnArrowAlphaPropertyChanged()), this);
    arrowAlphaProperty->setMin(0.0F);
    arrowAlphaProperty->setMax(1.0F);
    arrowScaleProperty = new rviz::VectorProperty(
        "Arrow Scale", Ogre::Vector3(settings->arrowScale.x, settings->arrowScale.y, settings->arrowScale.z),
        "Indicates the scale of the speed arrow. Each value can range from 0 to 3.", velocityProperty,
        SLOT(OnArrowScalePropertyChanged()), this);
}

void RadarDetectDisplay::InitDetailPanelProperties()
{
    detailPanelProperty = new rviz::BoolProperty("Detail Panel", settings->showDetailPanel,
                                                 "Indicates whether to display the full pane.", this,
                                                 SLOT(OnDetailPanelPropertyChanged()), this);
    infoWidget = new RadarInfoWidget();
    infoWidget->InitializeForDetect();
    rviz::WindowManagerInterface* windowManager = context_ != nullptr ? context_->getWindowManager() : nullptr;
    if (windowManager != nullptr) {
        infoPanelDock = windowManager->addPane(kTypeName, infoWidget, Qt::BottomDockWidgetArea, true);
        if (windowManager->getParentWindow() != nullptr) {
            infoPanelDock->setGeometry(DefaultPanelGeometry(windowManager->getParentWindow()->geometry()));
        }
        infoPanelDock->hide();
        infoPanelDock->setIcon(getIcon());
        connect(infoPanelDock, &rviz::PanelDockWidget::closed, this, &RadarDetectDisplay::OnRadarPanelClosed);
    }
}

void RadarDetectDisplay::InitInfoProperties()
{
    infoProperty = new RadarInfoProperty(
        "Info", settings->showInfo,
        "Indicates whether to display the values of selected fields in the 3D area. A maximum of three fields can be "
        "selected at a time. For more information, see the Detail Panel window.",
        this, SLOT(OnInfoPropertyChanged()), this);
    infoProperty->setDisableChildrenIfFalse(true);
    infoProperty->CreateTextProperties(settings->infoColor, settings->infoSize, SLOT(OnInfoTextPropertyChanged()),
                                       this);
    const auto field = [this](const char* name, bool value, const char* help, const char* slot) {
        return infoProperty->CreateManagedChild(name, value, help, slot, this);
    };
    const RadarDetectSettings& s = *settings;
    idProperty = field("id", s.showId,
                       "Indicates whether to display the value of the id field in the text of the 3D area.",
                       SLOT(OnIdPropertyChanged()));
    xProperty = field("x", s.showX,
                      "Indicates whether to display the value of the x field in the 3D area. This value should range "
                      "from -50,000 to 50,000.",
                      SLOT(OnXPropertyChanged()));
    yProperty = field("y", s.showY,
                      "Indicates whether to display the value of the y field in the 3D area. This value should range "
                      "from -50,000 to 50,000.",
                      SLOT(OnYPropertyChanged()));
    vxProperty = field("vx", s.showVx,
                       "Indicates whether to display the value of the vx field in the 3D area. This value should range "
                       "from -128 to 128.",
                       SLOT(OnVxPropertyChanged()));
    vyProperty = field("vy", s.showVy, "", SLOT(OnVyPropertyChanged()));
    rcsProperty = field("rcs", s.showRcs, "Indicates whether to display the value of the rsc field in the 3D area.",
                        SLOT(OnRcsPropertyChanged()));
    snrProperty = field("snr", s.showSnr, "Indicates whether to display the value of the snr field in the 3D area.",
                        SLOT(OnSnrPropertyChanged()));
    existProperty = field("existProbability", s.showExistProbability,
                          "Indicates whether to display the value of the existProbability field in the 3D area.",
                          SLOT(OnExistPropertyChanged()));
    falseProperty = field("falseProbability", s.showFalseProbability,
                          "Indicates whether to display the value of the falseProbability field in the 3D area.",
                          SLOT(OnFalsePropertyChanged()));
    movProperty = field("movProperty", s.showMovProperty,
                        "Indicates whether to display the value of the movProperty field in the 3D area.",
                        SLOT(OnMovPropertyChanged()));
    invalidStateProperty = field("invalidState", s.showInvalidState,
                                 "Indicates whether to display the value of the invalidState field in the 3D area.",
                                 SLOT(OnInvalidStatePropertyChanged()));
    ambiguityProperty = field("ambiguity", s.showAmbiguity,
                              "Indicates whether to display the value of the ambiguity field in the 3D area.",
                              SLOT(OnAmbiguityPropertyChanged()));
}

void RadarDetectDisplay::processMessage(const boost::shared_ptr<const custom::RadarDetectArray>& msg)
{
    if (!initialized()) {
        return;
    }
    RadarDisplay<custom::RadarDetectArray>::processMessage(msg);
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

void RadarDetectDisplay::ShowMsgInPanel(const boost::shared_ptr<const custom::RadarDetectArray>& msg)
{
    if (settings->showDetailPanel && infoWidget != nullptr && msg) {
        infoWidget->ShowMsg(msg);
    }
}

void RadarDetectDisplay::ShowMsgInVisual(const boost::shared_ptr<const custom::RadarDetectArray>& msg)
{
    visual->SetMessage(msg);
}

void RadarDetectDisplay::reset()
{
    RadarDisplay<custom::RadarDetectArray>::reset();
    if (visual) {
        visual->Reset();
    }
}

void RadarDetectDisplay::onEnable()
{
    subscribe();
    OnDetailPanelPropertyChanged();
    Redraw();
}

void RadarDetectDisplay::onDisable()
{
    unsubscribe();
    reset();
    OnDetailPanelPropertyChanged();
}

void RadarDetectDisplay::updateTopic()
{
    unsubscribe();
    reset();
    subscribe();
    context_->queueRender();
    SetName();
}

void RadarDetectDisplay::SetName()
{
    const QString topic = topic_property_->getTopic();
    const QString name = topic.isEmpty() ? QString(kTypeName) : QString("%1(%2)").arg(kTypeName, topic);
    setName(name);
    if (infoPanelDock != nullptr) {
        infoPanelDock->setWindowTitle(name);
    }
}

void RadarDetectDisplay::Redraw()
{
    if (latestMsg) {
        processMessage(latestMsg);
    }
}

void RadarDetectDisplay::OnDataRecvStatusUpdateTimerTimeout()
{
    CheckReceived();
}

void RadarDetectDisplay::AddStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text)
{
    setStatus(level, name, text);
}

void RadarDetectDisplay::DelStatus(const QString& name)
{
    deleteStatus(name);
}

void RadarDetectDisplay::OnQueueSizeChanged()
{
    if (tf_filter_ != nullptr) {
        tf_filter_->setQueueSize(static_cast<uint32_t>(queueSizeProperty->getInt()));
    }
}

void RadarDetectDisplay::OnInfoTextPropertyChanged()
{
    QColor color = infoProperty->GetTextColor();
    color.setAlphaF(static_cast<double>(infoProperty->GetTextAlpha()));
    settings->infoColor = color;
    settings->infoSize = infoProperty->GetTextScale();
    Redraw();
}

void RadarDetectDisplay::OnPointTypePropertyChanged()
{
    settings->pointType = pointTypeProperty->getOptionInt();
    Redraw();
}

void RadarDetectDisplay::OnPointColorPropertyChanged()
{
    QColor color = pointColorProperty->getColor();
    color.setAlphaF(static_cast<double>(pointAlphaProperty->getFloat()));
    settings->pointColor = color;
    Redraw();
}

void RadarDetectDisplay::OnPointAlphaPropertyChanged()
{
    settings->pointColor.setAlphaF(static_cast<double>(pointAlphaProperty->getFloat()));
    Redraw();
}

void RadarDetectDisplay::OnPointScalePropertyChanged()
{
    settings->pointScale = pointScaleProperty->getFloat();
    Redraw();
}

void RadarDetectDisplay::OnVelocityPropertyChanged()
{
    settings->showVelocity = velocityProperty->getBool();
    Redraw();
}

void RadarDetectDisplay::OnArrowColorPropertyChanged()
{
    QColor color = arrowColorProperty->getColor();
    color.setAlphaF(static_cast<double>(arrowAlphaProperty->getFloat()));
    settings->arrowColor = color;
    Redraw();
}

void RadarDetectDisplay::OnArrowAlphaPropertyChanged()
{
    settings->arrowColor.setAlphaF(static_cast<double>(arrowAlphaProperty->getFloat()));
    Redraw();
}

void RadarDetectDisplay::OnArrowScalePropertyChanged()
{
    Ogre::Vector3 scale = arrowScaleProperty->getVector();
    for (int i = 0; i < 3; ++i) {
        if (scale[i] > 3.0F) {
            scale[i] = 3.0F;
        } else if (scale[i] < 0.0F) {
            scale[i] = 0.0F;
        }
    }
    arrowScaleProperty->setVector(scale);
    settings->arrowScale = {scale.x, scale.y, scale.z};
    Redraw();
}

void RadarDetectDisplay::OnDetailPanelPropertyChanged()
{
    if (!initialized()) {
        return;
    }
    settings->showDetailPanel = detailPanelProperty->getBool();
    if (infoPanelDock != nullptr) {
        infoPanelDock->setVisible(settings->showDetailPanel && isEnabled());
    }
}

void RadarDetectDisplay::OnRadarPanelClosed()
{
    detailPanelProperty->setBool(false);
}

QRect RadarDetectDisplay::DefaultPanelGeometry(const QRect& parentGeometry)
{
    return QRect(parentGeometry.left() + 100, parentGeometry.bottom() - 350, 1650, 250);
}

void RadarDetectDisplay::OnInfoPropertyChanged()
{
    settings->showInfo = infoProperty->getBool();
    Redraw();
}

void RadarDetectDisplay::SetSwitch(bool RadarDetectSettings::*field, const rviz::BoolProperty* property)
{
    (*settings).*field = property->getBool();
    Redraw();
}

void RadarDetectDisplay::OnIdPropertyChanged() { SetSwitch(&RadarDetectSettings::showId, idProperty); }
void RadarDetectDisplay::OnXPropertyChanged() { SetSwitch(&RadarDetectSettings::showX, xProperty); }
void RadarDetectDisplay::OnYPropertyChanged() { SetSwitch(&RadarDetectSettings::showY, yProperty); }
void RadarDetectDisplay::OnVxPropertyChanged() { SetSwitch(&RadarDetectSettings::showVx, vxProperty); }
void RadarDetectDisplay::OnVyPropertyChanged() { SetSwitch(&RadarDetectSettings::showVy, vyProperty); }
void RadarDetectDisplay::OnRcsPropertyChanged() { SetSwitch(&RadarDetectSettings::showRcs, rcsProperty); }
void RadarDetectDisplay::OnSnrPropertyChanged() { SetSwitch(&RadarDetectSettings::showSnr, snrProperty); }
void RadarDetectDisplay::OnExistPropertyChanged()
{
    SetSwitch(&RadarDetectSettings::showExistProbability, existProperty);
}
void RadarDetectDisplay::OnFalsePropertyChanged()
{
    SetSwitch(&RadarDetectSettings::showFalseProbability, falseProperty);
}
void RadarDetectDisplay::OnMovPropertyChanged() { SetSwitch(&RadarDetectSettings::showMovProperty, movProperty); }
void RadarDetectDisplay::OnInvalidStatePropertyChanged()
{
    SetSwitch(&RadarDetectSettings::showInvalidState, invalidStateProperty);
}
void RadarDetectDisplay::OnAmbiguityPropertyChanged()
{
    SetSwitch(&RadarDetectSettings::showAmbiguity, ambiguityProperty);
}

}  // namespace tarnview

PLUGINLIB_EXPORT_CLASS(tarnview::RadarDetectDisplay, rviz::Display)
