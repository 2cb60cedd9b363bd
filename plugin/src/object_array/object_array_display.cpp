/*
 * Runs a MessageFilterDisplay for custom/ObjectArray that owns the shared settings, the field
 * checker and the visual, all created in onInitialize. The order is settings, then checker, then
 * visual, because each later one is handed the holders of the earlier ones. Panel properties write
 * into settings from their slots, and ReRender then replays the last message through
 * processMessage, so a change shows without waiting for new data. processMessage stores the
 * message, passes it to the visual and sets a size warning. save writes the configuration by hand
 * so the classification group keeps a fixed key. reset, onEnable and updateTopic empty the
 * visual's object pool.
 */
#include "object_array/object_array_display.h"

#include <algorithm>
#include <exception>
#include <new>

#include <pluginlib/class_list_macros.hpp>
#include <rviz/config.h>
#include <rviz/display_context.h>
#include <rviz/properties/bool_property.h>
#include <rviz/properties/color_property.h>
#include <rviz/properties/int_property.h>
#include <rviz/properties/status_property.h>
#include <rviz/properties/vector_property.h>

#include "common/logger.h"
#include "common/receive_check.h"
#include "common/uninitialized_filter_guard.h"
#include "common/utils.h"
#include "object_array/classification_setting_property.h"
#include "object_array/msg_checker.h"
#include "object_array/object_array_log.h"
#include "object_array/object_array_settings.h"
#include "object_array/object_array_visual.h"
#include "object_array/object_info_property.h"

namespace tarnview {
namespace {

const char* const kName = "ObjectArray";
const char* const kClassificationSetting = "Classification Setting";

}  // namespace

ObjectArrayDisplay::ObjectArrayDisplay() = default;

ObjectArrayDisplay::~ObjectArrayDisplay()
{
    GiveUninitializedDisplayAFilter(tf_filter_, update_nh_);
    // receiveCheck holds a callback that captures this and is released before the other members.
    receiveCheck.reset();
    lastMessage.reset();
    msgChecker.reset();
    settings.reset();
    visual.reset();
}

void ObjectArrayDisplay::onInitialize()
{
    // Installs the handler process-wide for a failing operator new.
    std::set_new_handler(Tarn::HandleMemoryException);
    settings = std::make_unique<ObjectArraySettings>();
    msgChecker = std::make_unique<MsgChecker>(this, settings);
    visual = std::make_unique<ObjectArrayVisual>(settings, msgChecker);
    visual->Init(context_, scene_node_);

    topic_property_->setDescription(
        "Indicates the topic for subscribing to the custom/ObjectArray data. The custom/ObjectArray data type is "
        "obtained after data of the qbx::visual::ObjectArray type is converted to ROS messages.");
    InitQueueSizeProperty();

    // Every property starts from the current settings value, so the panel and settings agree
    // before any slot runs.
    cuboidProperty = new rviz::BoolProperty("Cuboid", settings->showCuboid,
                                            "Displays objects drawn based on the objectBoxCenter, objectBoxSize, and "
                                            "objectBoxOrientation fields in the 3D display area.",
                                            this, SLOT(OnCubePropertyChanged()), this);
    polygonProperty = new rviz::BoolProperty(
        "Polygon", settings->showPolygon,
        "Displays objects drawn based on the boxPolygon field in the 3D display area.\nNote: The polygon is drawn in "
        "line_list mode. Every two points form a line segment, and the same point is used twice (once to connect to "
        "the previous point and once to connect to the next point). For example, the boxPolygon field contains four "
        "points A, B, C, and D, so the following line segments are drawn: A-B, B-C, C-D, and D-A.",
        this, SLOT(OnPolygonPropertyChanged()), this);
    velocityProperty = new rviz::BoolProperty(
        "Velocity", settings->showVelocity,
        "Displays the velocity arrow drawn based on the velocity field in the 3D display area.", this,
        SLOT(OnVelocityPropertyChanged()), this);
    // Arrow Color and Arrow Scale are greyed out while Velocity is off.
    velocityProperty->setDisableChildrenIfFalse(true);
    arrowColorProperty = new rviz::ColorProperty(
        "Arrow Color", settings->arrowColor,
        "Indicates the color of the velocity arrow. Each value in the RGB color model can range from 0 to 255.",
        velocityProperty, SLOT(OnArrowColorPropertyChanged()), this);
    arrowScaleProperty = new rviz::VectorProperty(
        "Arrow Scale", settings->arrowScale,
        "Indicates the scaling value of the velocity arrow in the X, Y, and Z directions. Change the arrow size as "
        "required. Each value can range from 0 to 3.",
        velocityProperty, SLOT(OnArrowScalePropertyChanged()), this);

    objectInfoProperty = new ObjectInfoProperty(settings, "Object Info", true, "Displays information besides objects.",
                                                this, SLOT(OnObjectInfoChanged()), this);
    objectInfoProperty->Init();
    // Changes in the sub-options also reach the same slot, so they cause a redraw as well.
    connect(objectInfoProperty, &ObjectInfoProperty::SubChanged, this, &ObjectArrayDisplay::OnObjectInfoChanged);

    classificationSettingProperty = new ClassificationSettingProperty(
        settings, kClassificationSetting, QString(),
        "Allows users to set Text and the cuboid and polygon colors, which correspond to Value under Classification. "
        "You can click Add to create a Classification record. A maximum of 255 records can be configured.",
        this, SLOT(OnClassificationChanged()), this);
    // Fills in the default records; load clears them before applying a saved configuration.
    classificationSettingProperty->InitDefaultClassifications();
    connect(classificationSettingProperty, &ClassificationSettingProperty::SubChanged, this,
            &ObjectArrayDisplay::OnClassificationChanged);

    unreliable_property_->setHidden(true);

    // The lambda reads the base class's received-message count.
    receiveCheck = MakeDisplayReceiveCheck(
        this, [this]() { return messages_received_; }, QStringLiteral("ObjectArray"));

    // The base initialization runs last, after every property exists.
    MFDClass::onInitialize();
}

void ObjectArrayDisplay::InitQueueSizeProperty()
{
    // rviz's own "Queue Size", with this display's help and bounds: saved under that key, and a
    // change both resizes the transform filter's queue and subscribes anew with the new queue.
    queue_size_property_->setDescription(
        "Advanced: set the size of the incoming ObjectArray message queue. Increasing this is useful if your incoming "
        "TF data is delayed significantly from your ObjectArray, but it can greatly increase memory usage if the "
        "messages are big. The default value is 10, and the value can range from 5 to 10,000.");
    // The bounds limit what the panel accepts to 5..10000.
    queue_size_property_->setMin(5);
    queue_size_property_->setMax(10000);
}

void ObjectArrayDisplay::processMessage(const custom::ObjectArray::ConstPtr& message)
{
    // The message is stored before any check, even when it is null, so ReRender can replay it
    // after an option change.
    lastMessage = message;
    try {
        if (!message || !visual || !settings) {
            return;
        }
        // The message goes to the visual whatever its size; the status only warns when objectList
        // has more than maxObjectCount entries and is removed again once a message is within the
        // limit.
        visual->SetMessage(message);
        const size_t size = message->objectList.size();
        if (size > settings->maxObjectCount) {
            setStatus(rviz::StatusProperty::Warn, "Incorrect objectList size",
                      QString("The objectList's size [%1] is too large, should less than %2.")
                          .arg(static_cast<qulonglong>(size))
                          .arg(static_cast<qulonglong>(settings->maxObjectCount)));
        } else {
            deleteStatus("Incorrect objectList size");
        }
    } catch (const std::exception& e) {
        LogObjectArray(Tarn::Error,
                       std::string(Tarn::kUnexpectedExceptionWithInfo) + e.what());
    } catch (...) {
        LogObjectArray(Tarn::Error, Tarn::kUnexpectedException);
    }
}

void ObjectArrayDisplay::reset()
{
    MFDClass::reset();
    // With the last message gone, ReRender draws nothing until new data arrives.
    lastMessage.reset();
    if (visual) {
        visual->ResetObjectPool();
    }
}

void ObjectArrayDisplay::onEnable()
{
    if (visual) {
        // Empties the pool, then replays the kept message so the objects reappear at once.
        visual->ResetObjectPool();
    }
    subscribe();
    ReRender();
}

void ObjectArrayDisplay::updateTopic()
{
    unsubscribe();
    // reset also drops the last message, so nothing from the old topic is redrawn.
    reset();
    subscribe();
    context_->queueRender();
    SetName();
}

void ObjectArrayDisplay::load(const rviz::Config& config)
{
    // Clears the default classification records so the loaded ones are not added on top of them.
    if (classificationSettingProperty != nullptr) {
        classificationSettingProperty->DeleteAllChildren();
    }
    MFDClass::load(config);
    // Copies the three loaded checkbox values into settings directly. The null check skips this
    // when load runs before onInitialize.
    if (settings && cuboidProperty != nullptr) {
        settings->showCuboid = cuboidProperty->getBool();
        settings->showPolygon = polygonProperty->getBool();
        settings->showVelocity = velocityProperty->getBool();
    }
    SetName();
}

void ObjectArrayDisplay::save(rviz::Config config) const
{
    // Follows the shape of a property save: children as a map, otherwise the value, otherwise an
    // empty map.
    const int children = numChildren();
    if (children > 0) {
        SavePropInternal(children, config);
    } else if (getValue().isValid()) {
        config.setValue(getValue());
    } else {
        config.setType(rviz::Config::Map);
    }
    config.mapSetValue("Class", getClassId());
    // The plain name is stored, not the name with the topic; SetName rebuilds that name after
    // load.
    config.mapSetValue("Name", kName);
    config.mapSetValue("Enabled", isEnabled());
}

void ObjectArrayDisplay::SavePropInternal(int childCount, rviz::Config& config) const
{
    if (getValue().isValid()) {
        config.mapSetValue("Value", getValue());
    }
    for (int i = 0; i < childCount; ++i) {
        const rviz::Property* child = childAt(i);
        // Properties that opt out of saving are skipped.
        if (child == nullptr || !child->shouldBeSaved()) {
            continue;
        }
        // The group shows its record count in its name; its key is the plain name.
        const QString key =
            child->getName().startsWith(kClassificationSetting) ? QString(kClassificationSetting) : child->getName();
        child->save(config.mapMakeChild(key));
    }
}

void ObjectArrayDisplay::SetName()
{
    const QString topic = topic_property_->getTopic();
    // For example, topic "/objects" gives "ObjectArray(/objects)", and an empty topic gives
    // "ObjectArray".
    setName(topic.isEmpty() ? QString(kName) : QString("%1(%2)").arg(kName, topic));
}

void ObjectArrayDisplay::ReRender()
{
    if (lastMessage) {
        processMessage(lastMessage);
    }
}

// Clamps to 0..3; 3.5 becomes 3 and -1 becomes 0. A NaN fails both comparisons and stays as it is.
void ObjectArrayDisplay::CheckBound(float& value) const
{
    if (value > 3.0F) {
        value = 3.0F;
    } else if (value < 0.0F) {
        value = 0.0F;
    }
}

void ObjectArrayDisplay::OnCubePropertyChanged()
{
    settings->showCuboid = cuboidProperty->getBool();
    ReRender();
}

void ObjectArrayDisplay::OnPolygonPropertyChanged()
{
    settings->showPolygon = polygonProperty->getBool();
    ReRender();
}

void ObjectArrayDisplay::OnVelocityPropertyChanged()
{
    settings->showVelocity = velocityProperty->getBool();
    ReRender();
}

void ObjectArrayDisplay::OnArrowColorPropertyChanged()
{
    settings->arrowColor = arrowColorProperty->getColor();
    ReRender();
}

void ObjectArrayDisplay::OnArrowScalePropertyChanged()
{
    Ogre::Vector3 scale = arrowScaleProperty->getVector();
    CheckBound(scale.x);
    CheckBound(scale.y);
    CheckBound(scale.z);
    // The clamped vector is written back so the panel shows the value actually used.
    arrowScaleProperty->setVector(scale);
    settings->arrowScale = scale;
    ReRender();
}

void ObjectArrayDisplay::OnObjectInfoChanged()
{
    settings->showObjectInfo = objectInfoProperty->getBool();
    ReRender();
}

// The property was given settings when it was built; this slot only replays the last message.
void ObjectArrayDisplay::OnClassificationChanged()
{
    ReRender();
}

}  // namespace tarnview

// Registers the class with pluginlib as an rviz::Display so rviz can load it.
PLUGINLIB_EXPORT_CLASS(tarnview::ObjectArrayDisplay, rviz::Display)
