/*
 * Receives each StereoTrafficLightArray through rviz's transform filter and moves the display's
 * scene node to the pose of the message's frame at its stamp. Every out-of-range field becomes an
 * Error status named after that field. The message is copied, cut to its first 50 intersections
 * when longer, and handed to the manager, which alone decides what is drawn; a bad field never
 * stops the message from reaching it. An exception raised while handling a message is logged and
 * goes no further.
 */
#include "stereo_trafficlight/stereo_traffic_light.h"

#include <exception>
#include <new>
#include <string>

#include <OgreQuaternion.h>
#include <OgreSceneNode.h>
#include <OgreVector.h>

#include <pluginlib/class_list_macros.hpp>
#include <rviz/display_context.h>
#include <rviz/frame_manager.h>
#include <rviz/properties/int_property.h>

#include "common/logger.h"
#include "common/receive_check.h"
#include "common/utils.h"
#include "common/uninitialized_filter_guard.h"
#include "stereo_trafficlight/stereo_trafficlight_log.h"
#include "stereo_trafficlight/traffic_light_field_check.h"
#include "stereo_trafficlight/trafficlight_manager.h"

namespace tarnview {

namespace {
const QString kQueueSizeHelp = QStringLiteral(
    "Advanced: set the size of the incoming tarn_msgs/StereoTrafficLightArray message queue. Increasing this is "
    "useful if your incoming TF data is delayed significantly from your tarn_msgs/StereoTrafficLightArray, but it "
    "can greatly increase memory usage if the messages are big. The default value is 10, and the value can range "
    "from 5 to 10,000.");
}  // namespace

StereoTrafficLight::StereoTrafficLight() = default;

StereoTrafficLight::~StereoTrafficLight()
{
    GiveUninitializedDisplayAFilter(tf_filter_, update_nh_);
    trafficlightManager.reset();
    receiveCheck.reset();
}

void StereoTrafficLight::onInitialize()
{
    // Installs a process-wide handler that operator new calls when an allocation fails; it
    // replaces whatever handler was set before.
    std::set_new_handler(Tarn::HandleMemoryException);
    InitQueueSizeProperty();
    // The base display's unreliable-transport option is not offered in the property tree.
    unreliable_property_->hide();
    // Built before the base class initialisation; processMessage still returns early while it is
    // null.
    trafficlightManager = std::make_unique<TrafficlightManager>(context_->getSceneManager(), scene_node_);
    // The check reads the base class's count of received messages, which the base reset sets back
    // to zero.
    receiveCheck = MakeDisplayReceiveCheck(
        this, [this]() { return messages_received_; }, QStringLiteral("StereoTrafficLightArray"));
    MFDClass::onInitialize();
}

void StereoTrafficLight::InitQueueSizeProperty()
{
    // rviz's own "Queue Size", with this display's help and bounds: saved under that key, and a
    // change both resizes the transform filter's queue and subscribes anew with the new queue.
    queue_size_property_->setDescription(kQueueSizeHelp);
    // rviz's IntProperty clamps any value entered to these bounds, which match the help text.
    queue_size_property_->setMin(5);
    queue_size_property_->setMax(10000);
}

void StereoTrafficLight::reset()
{
    // The base reset clears this display's statuses; the manager only hides its nodes and keeps
    // every model for the next message.
    MFDClass::reset();
    if (trafficlightManager) {
        trafficlightManager->HideAll();
    }
}

void StereoTrafficLight::onDisable()
{
    MFDClass::onDisable();
    // Turning the display off also hides every intersection.
    reset();
}

void StereoTrafficLight::processMessage(const tarn_msgs::StereoTrafficLightArray::ConstPtr& message)
{
    // Nothing is drawn or reported before onInitialize or for a null message.
    if (!trafficlightManager || !message) {
        return;
    }
    try {
        // A copy, because an over-long list is cut below and the received message is const and
        // shared.
        tarn_msgs::StereoTrafficLightArray copy = *message;
        Ogre::Vector3 position = Ogre::Vector3::ZERO;
        Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
        if (!context_->getFrameManager()->getTransform(copy.header.frame_id, copy.header.stamp, position,
                                                      orientation)) {
            // Without a transform for that frame and stamp the message is dropped, and the
            // previous drawing and statuses stay as they were.
            return;
        }
        // The groups' poses are given in the header's frame.
        scene_node_->setPosition(position);
        scene_node_->setOrientation(orientation);
        // Clears the statuses that any group may raise. Direction and scale are instead set or
        // deleted by each group in turn, so the last group decides them.
        ClearLightErrorStatus();
        const std::size_t count = copy.trafficLightList.size();
        if (TrafficLightFieldCheck::IntersectionNumAvailable(count)) {
            deleteStatus(TrafficLightText::kIntersectionNum);
        } else {
            SetFieldError(TrafficLightText::kIntersectionNum, QString::number(static_cast<qulonglong>(count)),
                          TrafficLightText::kIntersectionNumRange);
            // Example: 60 intersections give "The value is set to 60,A maximum of 50 intersections
            // can be displayed", and only the first 50 are checked and drawn.
            copy.trafficLightList.resize(TrafficLightFieldCheck::kMaxIntersections);
        }
        // Statuses raised here stay until the next message clears them, so a bad value in any
        // group is still shown after a good group follows.
        for (const tarn_msgs::StereoTrafficLight& group : copy.trafficLightList) {
            SetStereoTrafficLightErrorState(group);
        }
        trafficlightManager->SetData(copy);
    } catch (const std::exception& e) {
        LogStereoTrafficLight(Tarn::Error,
                              std::string(Tarn::kUnexpectedExceptionWithInfo) + e.what());
    } catch (...) {
        LogStereoTrafficLight(Tarn::Error, Tarn::kUnexpectedException);
    }
}

void StereoTrafficLight::ClearLightErrorStatus()
{
    using namespace TrafficLightText;
    for (const QString& name : {kType, kState, kCountdown, kLifetime, kTranslationX, kTranslationY, kTranslationZ,
                                kRotationX, kRotationY, kRotationZ, kRotationW}) {
        deleteStatus(name);
    }
}

void StereoTrafficLight::SetFieldError(const QString& name, const QString& value, const QString& rangeText)
{
    // The text is the prefix filled with the value, then the range, e.g. "The value is set to
    // 7,Value range: [0, 5]".
    setStatus(rviz::StatusProperty::Error, name, TrafficLightText::kValuePrefix.arg(value) + rangeText);
}

void StereoTrafficLight::SetStereoTrafficLightErrorState(const tarn_msgs::StereoTrafficLight& group)
{
    using namespace TrafficLightText;
    if (TrafficLightFieldCheck::DirectionAvailable(group.direction)) {
        deleteStatus(kDirection);
    } else {
        SetFieldError(kDirection, QString::number(group.direction), kDirectionRange);
    }
    // Tested as float, as StereoTrafficLightDataAvailable does, so the status agrees with whether
    // the manager draws the group.
    if (TrafficLightFieldCheck::ScaleAvailable(static_cast<float>(group.scale))) {
        deleteStatus(kScale);
    } else {
        SetFieldError(kScale, QString("%1").arg(group.scale), kScaleRange);
    }
    // Seconds and nanoseconds share the lifetime status: a negative value in either raises it.
    SetLifeTimeErrorState(group.lifetime.sec, kLifetime, kLifetimeRange);
    SetLifeTimeErrorState(group.lifetime.nsec, kLifetime, kLifetimeRange);
    const auto& t = group.transform.translation;
    SetTranslationErrorState(t.x, kTranslationX, kTranslationRange);
    SetTranslationErrorState(t.y, kTranslationY, kTranslationRange);
    SetTranslationErrorState(t.z, kTranslationZ, kTranslationRange);
    const auto& r = group.transform.rotation;
    SetRotationErrorState(r.x, kRotationX, kRotationRange);
    SetRotationErrorState(r.y, kRotationY, kRotationRange);
    SetRotationErrorState(r.z, kRotationZ, kRotationRange);
    SetRotationErrorState(r.w, kRotationW, kRotationRange);
    SetLightDataErrorState(group);
}

void StereoTrafficLight::SetLightDataErrorState(const tarn_msgs::StereoTrafficLight& group)
{
    using namespace TrafficLightText;
    // Every light of the group is checked; with several bad lights the status text shows the last
    // one's value.
    for (const tarn_msgs::Light& light : group.lightList) {
        if (!TrafficLightFieldCheck::LightTypeAvailable(light.type)) {
            SetFieldError(kType, QString::number(light.type), kTypeRange);
        }
        if (!TrafficLightFieldCheck::LightStateAvailable(light.state)) {
            SetFieldError(kState, QString::number(light.state), kStateRange);
        }
        // The manager leaves out a group with any bad countdown value, whatever the light's
        // type, so every such value is reported: an intersection never vanishes silently.
        if (!TrafficLightFieldCheck::CountdownAvailable(light.countdownValue)) {
            SetFieldError(kCountdown, QString::number(light.countdownValue), kCountdownRange);
        }
    }
}

void StereoTrafficLight::SetTranslationErrorState(double value, const QString& name, const QString& rangeText)
{
    // A NaN fails both comparisons of the range test and is reported too.
    if (!TrafficLightFieldCheck::TranslationAvailable(value)) {
        SetFieldError(name, QString("%1").arg(value), rangeText);
    }
}

void StereoTrafficLight::SetRotationErrorState(double value, const QString& name, const QString& rangeText)
{
    if (!TrafficLightFieldCheck::RotationAvailable(value)) {
        SetFieldError(name, QString("%1").arg(value), rangeText);
    }
}

void StereoTrafficLight::SetLifeTimeErrorState(int value, const QString& name, const QString& rangeText)
{
    if (!TrafficLightFieldCheck::LifetimeAvailable(value)) {
        SetFieldError(name, QString::number(value), rangeText);
    }
}

}  // namespace tarnview

// Registers the class with pluginlib as an rviz::Display so rviz can load it.
PLUGINLIB_EXPORT_CLASS(tarnview::StereoTrafficLight, rviz::Display)
