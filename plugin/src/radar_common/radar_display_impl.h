/*
 * Member definitions of the RadarDisplay template. onInitialize builds the settings record, then
 * the visual that receives it, then the properties. Each property handler writes one settings
 * field and calls Redraw, which feeds the kept latest message back through processMessage, so
 * every change repaints from the last data without waiting for a new message. processMessage
 * updates the detail table and the visual, and logs any exception instead of letting it leave the
 * handler. onDisable and updateTopic unsubscribe and drop the kept message through reset; onEnable
 * subscribes again.
 */
#ifndef TARNVIEW_RADAR_COMMON_RADAR_DISPLAY_IMPL_H
#define TARNVIEW_RADAR_COMMON_RADAR_DISPLAY_IMPL_H

// The member functions of RadarDisplay; included by the displays' sources only.

#include <exception>
#include <new>
#include <string>

#include <OgreVector.h>
#include <ros/message_traits.h>
#include <rviz/display_context.h>
#include <rviz/panel_dock_widget.h>
#include <rviz/properties/bool_property.h>
#include <rviz/properties/color_property.h>
#include <rviz/properties/float_property.h>
#include <rviz/properties/int_property.h>
#include <rviz/properties/ros_topic_property.h>
#include <rviz/properties/vector_property.h>
#include <rviz/window_manager_interface.h>

#include "common/logger.h"
#include "common/uninitialized_filter_guard.h"
#include "common/utils.h"
#include "radar_common/radar_display.h"
#include "radar_common/radar_info_property.h"
#include "radar_common/radar_info_widget.h"
#include "radar_common/radar_visual.h"

namespace tarnview {

template <class T, class Visual, class Settings>
RadarDisplay<T, Visual, Settings>::~RadarDisplay()
{
    GiveUninitializedDisplayAFilter(this->tf_filter_, this->update_nh_);
    // The dock owns the table; without a dock the display does.
    if (infoPanelDock != nullptr) {
        delete infoPanelDock;
    } else {
        delete infoWidget;
    }
    infoPanelDock = nullptr;
    infoWidget = nullptr;
    // The visual was built from the settings record, so it is released before the settings.
    visual.reset();
    settings.reset();
    latestMsg.reset();
    receiveCheck.reset();
}

template <class T, class Visual, class Settings>
void RadarDisplay<T, Visual, Settings>::onInitialize()
{
    // From here on, an allocation that fails makes operator new call Tarn::HandleMemoryException.
    std::set_new_handler(Tarn::HandleMemoryException);
    settings = std::make_unique<Settings>();
    // The visual must exist before the properties, because their handlers call Redraw, which
    // reaches the visual.
    visual = std::make_unique<Visual>(settings);
    visual->Init(this->context_, this->scene_node_);
    // The visual's status reports become entries in this display's status.
    QObject::connect(visual.get(), &RadarVisual::AddStatus, this,
                     [this](rviz::StatusProperty::Level level, const QString& name, const QString& text) {
                         this->setStatus(level, name, text);
                     });
    QObject::connect(visual.get(), &RadarVisual::DelStatus, this,
                     [this](const QString& name) { this->deleteStatus(name); });
    InitProperties();
    // The check reads the base class's count of received messages to tell whether data has
    // arrived.
    receiveCheck = MakeDisplayReceiveCheck(
        this, [this]() { return this->messages_received_; }, QStringLiteral("Radar"));
    this->unreliable_property_->setHidden(true);
    // The base initialization runs last, once the visual and properties that processMessage and
    // the handlers use all exist.
    rviz::MessageFilterDisplay<T>::onInitialize();
}

template <class T, class Visual, class Settings>
void RadarDisplay<T, Visual, Settings>::InitProperties()
{
    // rviz's own "Queue Size", with this display's help and bounds: saved under that key, and a
    // change both resizes the transform filter's queue and subscribes anew with the new queue.
    const QString type = QString::fromStdString(ros::message_traits::datatype<T>());
    this->queue_size_property_->setDescription(
        QString("Advanced: set the size of the incoming %1 message queue. Increasing this is useful if your incoming "
                "TF data is delayed significantly from your %1 data, but it can greatly increase memory usage if the "
                "messages are big. The default value is 10, and the value can range from 5 to 10,000.")
            .arg(type));
    // The queue size is bounded to the range 5 to 10000, as its help text states.
    this->queue_size_property_->setMax(10000);
    this->queue_size_property_->setMin(5);
    // This order is the order in the property tree: Queue Size, the drawing properties, Detail
    // Panel, then Info.
    InitDrawProperties();
    InitDetailPanelProperties();
    InitInfoProperties();
}

template <class T, class Visual, class Settings>
void RadarDisplay<T, Visual, Settings>::InitDetailPanelProperties()
{
    detailPanelProperty = new rviz::BoolProperty("Detail Panel", settings->showDetailPanel,
                                                 "Indicates whether to display the full pane.", this);
    QObject::connect(detailPanelProperty, &rviz::Property::changed, this, [this]() { UpdatePanelVisibility(); });
    // The table is made even without a window manager, so ShowMsg always has a target; the
    // destructor then deletes it directly.
    infoWidget = new RadarInfoWidget();
    (infoWidget->*traits.initializeTable)();
    rviz::WindowManagerInterface* windowManager =
        this->context_ != nullptr ? this->context_->getWindowManager() : nullptr;
    if (windowManager != nullptr) {
        infoPanelDock = windowManager->addPane(traits.typeName, infoWidget, Qt::BottomDockWidgetArea, true);
        if (windowManager->getParentWindow() != nullptr) {
            // For a parent window with left 0 and bottom 1079, the pane appears at (100, 729),
            // 1650 wide and 250 high.
            infoPanelDock->setGeometry(DefaultPanelGeometry(windowManager->getParentWindow()->geometry()));
        }
        // The pane stays hidden until UpdatePanelVisibility decides, from the property and the
        // enabled state, whether to show it.
        infoPanelDock->hide();
        infoPanelDock->setIcon(this->getIcon());
        QObject::connect(infoPanelDock, &rviz::PanelDockWidget::closed, this,
                         [this]() { detailPanelProperty->setBool(false); });
    }
}

template <class T, class Visual, class Settings>
void RadarDisplay<T, Visual, Settings>::InitInfoProperties()
{
    infoProperty = new RadarInfoProperty(
        "Info", settings->showInfo,
        "Indicates whether to display the values of selected fields in the 3D area. A maximum of three fields can be "
        "selected at a time. For more information, see the Detail Panel window.",
        this, nullptr, nullptr);
    QObject::connect(infoProperty, &rviz::Property::changed, this, [this]() {
        settings->showInfo = infoProperty->getBool();
        Redraw();
    });
    // While Info is off, its text and field children are disabled.
    infoProperty->setDisableChildrenIfFalse(true);
    infoProperty->CreateTextProperties(settings->infoColor, settings->infoSize, this, [this]() {
        QColor color = infoProperty->GetTextColor();
        // The colour and alpha are edited separately and joined here into the one stored colour.
        color.setAlphaF(static_cast<double>(infoProperty->GetTextAlpha()));
        settings->infoColor = color;
        settings->infoSize = infoProperty->GetTextScale();
        Redraw();
    });
    // Each traits field gets one tick box, in the traits' order, and each box writes only its own
    // member of the settings.
    for (const RadarInfoField<Settings>& f : traits.infoFields) {
        infoProperty->CreateManagedChild(f.name, (*settings).*(f.field), f.help, this,
                                         [this, field = f.field](bool on) {
                                             (*settings).*field = on;
                                             Redraw();
                                         });
    }
}

template <class T, class Visual, class Settings>
rviz::BoolProperty* RadarDisplay<T, Visual, Settings>::AddSwitch(const QString& name, bool Settings::*field,
                                                                 const QString& help)
{
    auto* property = new rviz::BoolProperty(name, (*settings).*field, help, this);
    QObject::connect(property, &rviz::Property::changed, this, [this, property, field]() {
        (*settings).*field = property->getBool();
        Redraw();
    });
    // Turning the switch off disables the properties nested under it.
    property->setDisableChildrenIfFalse(true);
    return property;
}

template <class T, class Visual, class Settings>
rviz::FloatProperty* RadarDisplay<T, Visual, Settings>::AddFloat(const QString& name, float Settings::*field,
                                                                 const QString& help, float maximum)
{
    auto* property = new rviz::FloatProperty(name, (*settings).*field, help, this);
    QObject::connect(property, &rviz::Property::changed, this, [this, property, field]() {
        (*settings).*field = property->getFloat();
        Redraw();
    });
    // The value is held within the range 0 to maximum.
    property->setMin(0.0F);
    property->setMax(maximum);
    return property;
}

template <class T, class Visual, class Settings>
rviz::ColorProperty* RadarDisplay<T, Visual, Settings>::AddColor(const QString& colorName, QColor Settings::*field,
                                                                 const QString& colorHelp, const QString& alphaName,
                                                                 const QString& alphaHelp, rviz::Property* parent)
{
    QColor opaque = (*settings).*field;
    // The colour is shown opaque and its alpha is edited as a child. A stored colour with alpha
    // 0.5 shows as the opaque colour with a child of 0.5, and the handler joins them again.
    opaque.setAlpha(255);
    auto* color = new rviz::ColorProperty(colorName, opaque, colorHelp, parent);
    auto* alpha =
        new rviz::FloatProperty(alphaName, static_cast<float>(((*settings).*field).alphaF()), alphaHelp, color);
    QObject::connect(color, &rviz::Property::changed, this, [this, color, alpha, field]() {
        QColor value = color->getColor();
        value.setAlphaF(static_cast<double>(alpha->getFloat()));
        (*settings).*field = value;
        Redraw();
    });
    QObject::connect(alpha, &rviz::Property::changed, this, [this, alpha, field]() {
        ((*settings).*field).setAlphaF(static_cast<double>(alpha->getFloat()));
        Redraw();
    });
    alpha->setMin(0.0F);
    alpha->setMax(1.0F);
    return color;
}

template <class T, class Visual, class Settings>
rviz::VectorProperty* RadarDisplay<T, Visual, Settings>::AddScale(const QString& name, RadarScale Settings::*field,
                                                                  const QString& help, rviz::Property* parent)
{
    const RadarScale& initial = (*settings).*field;
    auto* property = new rviz::VectorProperty(name, Ogre::Vector3(initial.x, initial.y, initial.z), help, parent);
    QObject::connect(property, &rviz::Property::changed, this, [this, property, field]() {
        Ogre::Vector3 scale = property->getVector();
        for (int i = 0; i < 3; ++i) {
            // Each axis is clamped and written back to the property; for example, (4, -1, 1.5)
            // becomes (3, 0, 1.5).
            if (scale[i] > 3.0F) {
                scale[i] = 3.0F;
            } else if (scale[i] < 0.0F) {
                scale[i] = 0.0F;
            }
        }
        property->setVector(scale);
        (*settings).*field = {scale.x, scale.y, scale.z};
        Redraw();
    });
    return property;
}

template <class T, class Visual, class Settings>
void RadarDisplay<T, Visual, Settings>::processMessage(const boost::shared_ptr<const T>& msg)
{
    // Messages that arrive before initialization are dropped.
    if (!this->initialized()) {
        return;
    }
    // The message is kept before drawing, so Redraw can replay it even if the drawing below
    // throws.
    latestMsg = msg;
    const char* const exceptionText =
        "An unexpected exception occurs during service processing. Check whether the data is correct.";
    try {
        // The table is filled only while the detail panel is wanted and the message is not null.
        if (settings->showDetailPanel && infoWidget != nullptr && msg) {
            infoWidget->ShowMsg(msg);
        }
        visual->SetMessage(msg);
    } catch (const std::exception& e) {
        traits.log(Tarn::Error,
                   std::string(exceptionText) + " The exception information is as follows: " + e.what());
    } catch (...) {
        traits.log(Tarn::Error, exceptionText);
    }
}

template <class T, class Visual, class Settings>
void RadarDisplay<T, Visual, Settings>::reset()
{
    rviz::MessageFilterDisplay<T>::reset();
    latestMsg.reset();
    // reset can run before onInitialize, when no visual exists yet.
    if (visual) {
        visual->Reset();
    }
}

template <class T, class Visual, class Settings>
void RadarDisplay<T, Visual, Settings>::onEnable()
{
    this->subscribe();
    UpdatePanelVisibility();
    // Redraw does nothing unless a message is still kept; after a disable, reset has already
    // dropped it.
    Redraw();
}

template <class T, class Visual, class Settings>
void RadarDisplay<T, Visual, Settings>::onDisable()
{
    this->unsubscribe();
    reset();
    UpdatePanelVisibility();
}

template <class T, class Visual, class Settings>
void RadarDisplay<T, Visual, Settings>::updateTopic()
{
    this->unsubscribe();
    // The old topic's message and drawing are dropped before the new subscription starts.
    reset();
    this->subscribe();
    this->context_->queueRender();
    SetName();
}

template <class T, class Visual, class Settings>
void RadarDisplay<T, Visual, Settings>::SetName()
{
    const QString topic = this->topic_property_->getTopic();
    // An empty topic gives the bare type name; with topic /front the name is the type name
    // followed by (/front).
    const QString name = topic.isEmpty() ? QString(traits.typeName) : QString("%1(%2)").arg(traits.typeName, topic);
    this->setName(name);
    if (infoPanelDock != nullptr) {
        infoPanelDock->setWindowTitle(name);
    }
}

template <class T, class Visual, class Settings>
void RadarDisplay<T, Visual, Settings>::Redraw()
{
    // With no message kept, nothing is redrawn.
    if (latestMsg) {
        processMessage(latestMsg);
    }
}

template <class T, class Visual, class Settings>
void RadarDisplay<T, Visual, Settings>::UpdatePanelVisibility()
{
    // Calls before initialization are ignored; they would otherwise reach a detail property that
    // does not exist yet.
    if (!this->initialized()) {
        return;
    }
    settings->showDetailPanel = detailPanelProperty->getBool();
    if (infoPanelDock != nullptr) {
        // The pane is shown only while the property is on and the display is enabled.
        infoPanelDock->setVisible(settings->showDetailPanel && this->isEnabled());
    }
}

}  // namespace tarnview

#endif
