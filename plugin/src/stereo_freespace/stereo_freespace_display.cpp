/*
 * Shows each received freespace message through three collaborators built in onInitialize: the
 * checker decides whether the message may be drawn, the settings hold the three grid colours, and
 * the visual turns the cells into clouds under scene_node_. Each message that passes the transform
 * filter reaches processMessage, which keeps it as lastMessage and then draws it at the pose of
 * its frame. A colour or alpha change writes the new colour into the settings and redraws
 * lastMessage through ReRender. Statuses come from the checker, which writes to this display
 * directly, and from the visual's AddStatus and DelStatus signals.
 */
#include "stereo_freespace/stereo_freespace_display.h"

#include <exception>
#include <new>
#include <string>
#include <tuple>
#include <utility>

#include <OgreSceneNode.h>

#include <pluginlib/class_list_macros.hpp>
#include <rviz/display_context.h>
#include <rviz/frame_manager.h>
#include <rviz/properties/color_property.h>
#include <rviz/properties/float_property.h>
#include <rviz/properties/int_property.h>
#include <rviz/properties/property.h>

#include "common/logger.h"
#include "common/receive_check.h"
#include "common/utils.h"
#include "stereo_freespace/stereo_freespace_checker.h"
#include "stereo_freespace/stereo_freespace_log.h"
#include "stereo_freespace/stereo_freespace_visual.h"
#include "common/uninitialized_filter_guard.h"

namespace tarnview {

namespace {

// Name shown when no topic is set; SetName otherwise appends the topic.
const QString kDisplayName = QStringLiteral("StereoFreespace");
const QString kQueueSizeHelp = QStringLiteral(
    "Advanced: set the size of the incoming tarn_msgs/StereoFreespace message queue. Increasing this is useful if "
    "your incoming TF data is delayed significantly from your tarn_msgs/StereoFreespace data, but it can greatly "
    "increase memory usage if the messages are big. The default value is 10, and the value can range from 5 to "
    "10,000.");
const QString kDisplayEffectsName = QStringLiteral("Display Effects");
const QString kDisplayEffectsHelp = QStringLiteral(
    "Indicates the display effects of freespace data. You can modify the configuration items below Display "
    "Effects to change the way the freespace recognition result is displayed in the 3D area.");

// The names and help texts of one grid colour and its alpha.
struct ColourTexts {
    QString colourName;
    QString colourHelp;
    QString alphaName;
    QString alphaHelp;
};

const ColourTexts kNonFreespaceTexts {
    QStringLiteral("Non-Freespace Color"),
    QStringLiteral("Indicates the color of the non freespace. You can modify the value of this parameter to change "
                   "the mapping color displayed in the 3D area. "),
    QStringLiteral("Non-Freespace Alpha"),
    QStringLiteral("Indicates the color alpha of the non freespace. You can modify the value of this parameter to "
                   "change the opacity of the non-freespace color displayed in the 3D area. "),
};
const ColourTexts kFreespaceTexts {
    QStringLiteral("Freespace Color"),
    QStringLiteral("Indicates the color of the freespace. You can modify the value of this parameter to change the "
                   "mapping color displayed in the 3D area. "),
    QStringLiteral("Freespace Alpha"),
    QStringLiteral("Indicates the color alpha of the freespace. You can modify the value of this parameter to "
                   "change the opacity of the freespace color displayed in the 3D area. "),
};
const ColourTexts kUnknownTexts {
    QStringLiteral("Unknown Color"),
    QStringLiteral("Indicates the color of the unknown area. You can modify the value of this parameter to change "
                   "the mapping color displayed in the 3D area. "),
    QStringLiteral("Unknown Alpha"),
    QStringLiteral("Indicates the color alpha of the unknown area. You can modify the value of this parameter to "
                   "change the opacity of the unknown area color displayed in the 3D area. "),
};

// A colour with the opacity of its alpha property.
QColor ColourWithAlpha(const rviz::ColorProperty* colour, const rviz::FloatProperty* alpha)
{
    // The alpha property is bounded to 0..1, the range setAlphaF takes, so 0.5 gives a
    // half-transparent colour.
    QColor result = colour->getColor();
    result.setAlphaF(static_cast<qreal>(alpha->getFloat()));
    return result;
}

// Adds one grid colour under `parent`: its colour property and its alpha (0..1), both
// calling `slot` of `receiver` on a change. The alpha starts opaque, and so is made
// `colour`, the settings' colour.
std::pair<rviz::ColorProperty*, rviz::FloatProperty*> AddColourProperties(const ColourTexts& texts, QColor& colour,
                                                                          rviz::Property* parent, const char* slot,
                                                                          QObject* receiver)
{
    // The colour property starts from the settings' colour, so the panel and the first drawing
    // agree.
    auto* colourProperty = new rviz::ColorProperty(texts.colourName, colour, texts.colourHelp, parent, slot, receiver);
    auto* alphaProperty = new rviz::FloatProperty(texts.alphaName, 1.0F, texts.alphaHelp, parent, slot, receiver);
    // The alpha property starts at 1.0, so the settings' colour is made opaque too; otherwise a
    // drawing made before any change would use an alpha the panel does not show.
    colour.setAlphaF(1.0);
    alphaProperty->setMax(1.0F);
    alphaProperty->setMin(0.0F);
    return {colourProperty, alphaProperty};
}

}  // namespace

StereoFreespaceDisplay::StereoFreespaceDisplay() = default;

StereoFreespaceDisplay::~StereoFreespaceDisplay()
{
    GiveUninitializedDisplayAFilter(tf_filter_, update_nh_);
    // The visual holds references to the checker and settings pointers, not copies; its Render
    // returns early once either is null, and its destructor uses neither.
    checker.reset();
    visual.reset();
    receiveCheck.reset();
    lastMessage.reset();
    settings.reset();
}

void StereoFreespaceDisplay::onInitialize()
{
    // Installs a handler for the whole process, called whenever operator new cannot allocate.
    std::set_new_handler(Tarn::HandleMemoryException);
    // Checker and settings must exist before the visual, which binds references to these two
    // members and reads them on every drawing.
    checker = std::make_unique<StereoFreespaceChecker>(this);
    settings = std::make_unique<StereoFreespaceSettings>();
    visual = std::make_unique<StereoFreespaceVisual>(settings, checker);
    // The visual's nodes hang under scene_node_, so the pose DrawMessage gives scene_node_ moves
    // the whole grid.
    visual->Init(context_, scene_node_);
    connect(visual.get(), &StereoFreespaceVisual::AddStatus, this, &StereoFreespaceDisplay::AddStatus);
    connect(visual.get(), &StereoFreespaceVisual::DelStatus, this, &StereoFreespaceDisplay::DelStatus);
    InitProperties();
    receiveCheck = MakeDisplayReceiveCheck(
        this, [this]() { return messages_received_; }, QStringLiteral("StereoFreespace"));
    unreliable_property_->hide();
    // Called last, so the checker, visual and properties exist before messages can be delivered;
    // processMessage still returns early if either collaborator is missing.
    MFDClass::onInitialize();
}

void StereoFreespaceDisplay::InitProperties()
{
    InitQueueSizeProperty();
    InitDisplayEffectsProperty();
}

void StereoFreespaceDisplay::InitQueueSizeProperty()
{
    // rviz's own "Queue Size", with this display's help and bounds: saved under that key, and a
    // change both resizes the transform filter's queue and subscribes anew with the new queue.
    queue_size_property_->setDescription(kQueueSizeHelp);
    // These bounds, 5 to 10000, are the ones stated in kQueueSizeHelp.
    queue_size_property_->setMax(10000);
    queue_size_property_->setMin(5);
}

void StereoFreespaceDisplay::InitDisplayEffectsProperty()
{
    // Parent of the three colour and alpha pairs, in the panel order non-freespace, freespace,
    // unknown.
    displayEffectsProperty = new rviz::Property(kDisplayEffectsName, QVariant(), kDisplayEffectsHelp, this);
    std::tie(nonFreespaceColorProperty, nonFreespaceAlphaProperty) =
        AddColourProperties(kNonFreespaceTexts, settings->nonFreespaceColor, displayEffectsProperty,
                            SLOT(OnNonFreespaceColorChanged()), this);
    std::tie(freespaceColorProperty, freespaceAlphaProperty) = AddColourProperties(
        kFreespaceTexts, settings->freespaceColor, displayEffectsProperty, SLOT(OnFreespaceColorChanged()), this);
    std::tie(unknownColorProperty, unknownAlphaProperty) = AddColourProperties(
        kUnknownTexts, settings->unknownColor, displayEffectsProperty, SLOT(OnUnknownSpaceColorChanged()), this);
}

void StereoFreespaceDisplay::reset()
{
    // Dropping lastMessage means a later colour change redraws nothing until a new message
    // arrives.
    MFDClass::reset();
    lastMessage.reset();
    // The visual is null before onInitialize has run.
    if (visual) {
        visual->Reset();
    }
}

void StereoFreespaceDisplay::onEnable()
{
    subscribe();
    // Redraws the kept message, if any, as soon as the display is enabled.
    ReRender();
}

void StereoFreespaceDisplay::updateTopic()
{
    unsubscribe();
    // Resetting between the two subscriptions removes the old topic's grid and its last message,
    // so nothing from it is redrawn.
    reset();
    subscribe();
    context_->queueRender();
    SetName();
}

void StereoFreespaceDisplay::SetName()
{
    const QString topic = topic_property_->getTopic();
    // An empty topic gives "StereoFreespace"; the topic /stereo/freespace gives
    // "StereoFreespace(/stereo/freespace)".
    setName(topic.isEmpty() ? kDisplayName : QStringLiteral("StereoFreespace(%1)").arg(topic));
}

void StereoFreespaceDisplay::ReRender()
{
    if (lastMessage) {
        // Hold a reference of its own: processMessage replaces lastMessage.
        const tarn_msgs::StereoFreespace::ConstPtr message = lastMessage;
        processMessage(message);
    }
}

void StereoFreespaceDisplay::processMessage(const tarn_msgs::StereoFreespace::ConstPtr& message)
{
    // Kept before any check, so an invalid message is also what ReRender retries; the checks then
    // run again.
    lastMessage = message;
    if (!message || !checker || !visual) {
        return;
    }
    // No exception leaves processMessage: the message is logged as failed and not drawn, while
    // lastMessage stays set.
    try {
        DrawMessage(message);
    } catch (const std::exception& e) {
        LogStereoFreespace(Tarn::Error,
                           std::string(Tarn::kUnexpectedExceptionWithInfo) + e.what());
    } catch (...) {
        LogStereoFreespace(Tarn::Error, Tarn::kUnexpectedException);
    }
}

void StereoFreespaceDisplay::DrawMessage(const tarn_msgs::StereoFreespace::ConstPtr& message)
{
    // An invalid message changes neither the pose nor the clouds, so the previous drawing stays on
    // screen while the checker's Error statuses explain why.
    if (checker->IsInvalidStereoFreespaceData(message)) {
        return;
    }
    Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
    Ogre::Vector3 position = Ogre::Vector3::ZERO;
    // Looks up the pose of the message's frame in the fixed frame at the message's stamp.
    if (context_->getFrameManager()->getTransform(message->header.frame_id, message->header.stamp, position,
                                                  orientation)) {
        lastGoodPosition = position;
        lastGoodOrientation = orientation;
    } else {
        LogStereoFreespace(Tarn::Warn,
                           "Error transforming from frame '" + message->header.frame_id +
                               "' to frame '" + fixed_frame_.toStdString() + "'");
    }
    // On a failed lookup the last good pose is reused; before any lookup has succeeded that is the
    // origin with no rotation.
    scene_node_->setPosition(lastGoodPosition);
    scene_node_->setOrientation(lastGoodOrientation);
    visual->SetMessage(message);
}

void StereoFreespaceDisplay::OnFreespaceColorChanged()
{
    // The alpha travels inside the settings' colour; the visual reads it back to set the cloud's
    // alpha.
    settings->freespaceColor = ColourWithAlpha(freespaceColorProperty, freespaceAlphaProperty);
    ReRender();
}

void StereoFreespaceDisplay::OnNonFreespaceColorChanged()
{
    settings->nonFreespaceColor = ColourWithAlpha(nonFreespaceColorProperty, nonFreespaceAlphaProperty);
    ReRender();
}

void StereoFreespaceDisplay::OnUnknownSpaceColorChanged()
{
    settings->unknownColor = ColourWithAlpha(unknownColorProperty, unknownAlphaProperty);
    ReRender();
}

// Slot for the visual's AddStatus signal, forwarding it to this display's status list.
void StereoFreespaceDisplay::AddStatus(rviz::StatusProperty::Level level, QString name, QString text)
{
    setStatus(level, name, text);
}

void StereoFreespaceDisplay::DelStatus(QString name)
{
    deleteStatus(name);
}

}  // namespace tarnview

// Registers the class with pluginlib as an rviz::Display, so rviz can load it by name.
PLUGINLIB_EXPORT_CLASS(tarnview::StereoFreespaceDisplay, rviz::Display)
