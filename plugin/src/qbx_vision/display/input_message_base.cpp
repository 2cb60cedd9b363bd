/*
 * Implements the common input row: a check-box property whose state is the input's enabled flag in
 * IppParameters. Initialize loads the status icons, records the MessageId, connects the row's
 * change signal, and then lets the virtual InitializeBasicProperties create the children. Toggling
 * the row writes the flag under the mutex and either emits Subscribe or emits UnSubscribe with
 * ClearQueue. Topic and queue-size edits resubscribe only while the row is checked. Status and
 * frequency arrive through slots and show as the row's colour and icon.
 */
#include "qbx_vision/display/input_message_base.h"

#include <mutex>

#include <rviz/load_resource.h>
#include <rviz/properties/int_property.h>
#include <rviz/properties/ros_topic_property.h>
#include <rviz/properties/status_list.h>

namespace tarnview {

namespace {
const QString kStatusName = "Status";
const QString kFrequencyName = "Frequency";
const QString kTopicName = "Topic";
const QString kQueueSizeName = "Queue Size";
const QString kFrequencyFormat = "%1 Hz";
constexpr int kDefaultQueueSize = 30;
constexpr int kMinimumQueueSize = 5;
constexpr int kMaximumQueueSize = 10000;
// The order must follow rviz::StatusProperty::Level (Ok, Warn, Error), because getViewData indexes
// the icons by level.
const char* const kStatusIconPaths[] = {"package://rviz/icons/ok.png", "package://rviz/icons/warning.png",
                                       "package://rviz/icons/error.png"};
} // namespace

InputMessageBase::InputMessageBase(const std::unique_ptr<IppParameters>& parameters, const QString& name,
                                   bool defaultValue, const QString& description)
    : rviz::BoolProperty(name, defaultValue, description), ippParameters(parameters)
{
}

InputMessageBase::~InputMessageBase() = default;

void InputMessageBase::Initialize(MessageId id, const QString& messageType, const QString& topicDescription,
                                  const QString& queueSizeDescription)
{
    // Cleared first, so a repeated Initialize does not add a second set of icons.
    statusIcons.clear();
    for (const char* path : kStatusIconPaths) {
        statusIcons.emplace_back(rviz::loadPixmap(path, true));
    }
    messageId = id;
    // Connected only here, so value changes made before Initialize neither touch IppParameters nor
    // subscribe.
    connect(this, &rviz::Property::changed, this, &InputMessageBase::OnValueChanged);
    InitializeBasicProperties(messageType, topicDescription, queueSizeDescription);
}

void InputMessageBase::InitializeBasicProperties(const QString& messageType, const QString& topicDescription,
                                                 const QString& queueSizeDescription)
{
    AddStatusList();
    AddTopicAndQueueSize(messageType, topicDescription, queueSizeDescription);
}

void InputMessageBase::AddStatusList()
{
    statusList = new rviz::StatusList(kStatusName, this);
    statusList->setStatus(rviz::StatusProperty::Ok, kFrequencyName, kFrequencyFormat.arg(0));
}

void InputMessageBase::AddTopicAndQueueSize(const QString& messageType, const QString& topicDescription,
                                            const QString& queueSizeDescription)
{
    // Both properties call the virtual OnSubscriptionInfoChanged, so a subclass override also runs
    // on each topic or queue edit.
    topicProperty = new rviz::RosTopicProperty(kTopicName, "", messageType, topicDescription, this,
                                               SLOT(OnSubscriptionInfoChanged()), this);
    queueSizeProperty = new rviz::IntProperty(kQueueSizeName, kDefaultQueueSize, queueSizeDescription, this,
                                              SLOT(OnSubscriptionInfoChanged()), this);
    queueSizeProperty->setMin(kMinimumQueueSize);
    queueSizeProperty->setMax(kMaximumQueueSize);
}

QVariant InputMessageBase::getViewData(int column, int role) const
{
    // Unchecked rows and rows without a status list fall back to the plain look.
    if (IsEnable() && column == 0 && statusList != nullptr) {
        const rviz::StatusProperty::Level level = statusList->getLevel();
        // The worst status level colours the name, but only while the row is enabled in the tree.
        if (role == Qt::ForegroundRole && (getViewFlags(0) & Qt::ItemIsEnabled)) {
            return rviz::StatusProperty::statusColor(level);
        }
        // The bounds check covers a level with no loaded icon.
        if (role == Qt::DecorationRole && static_cast<size_t>(level) < statusIcons.size()) {
            return statusIcons[static_cast<size_t>(level)];
        }
    }
    return rviz::Property::getViewData(column, role);
}

void InputMessageBase::OnSetStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text)
{
    if (statusList != nullptr) {
        statusList->setStatus(level, name, text);
    }
}

void InputMessageBase::OnDeleteStatus(const QString& name)
{
    if (statusList != nullptr) {
        statusList->deleteStatus(name);
    }
}

void InputMessageBase::EmitSubscribe()
{
    emit Subscribe(topicProperty->getTopic(), queueSizeProperty->getInt());
}

void InputMessageBase::OnSubscriptionInfoChanged()
{
    if (IsEnable()) {
        EmitSubscribe();
    }
}

void InputMessageBase::OnFrequencyChanged(const unsigned int& freq)
{
    if (IsEnable() && statusList != nullptr) {
        statusList->setStatus(rviz::StatusProperty::Ok, kFrequencyName, kFrequencyFormat.arg(freq));
    }
}

void InputMessageBase::OnValueChanged()
{
    {
        // The lock covers only the shared config write. It is released before the signals below,
        // which may lead to other locks.
        std::lock_guard<std::mutex> lock(ippParameters->mutex);
        // The messages entry is indexed by this input's MessageId.
        ippParameters->config.messages[messageId].enabled = IsEnable();
        ippParameters->changed = true;
    }
    if (!IsEnable()) {
        emit UnSubscribe();
        // Unsubscribing also asks for the queued messages of this input to be dropped.
        emit ClearQueue(messageId);
        return;
    }
    EmitSubscribe();
}

void InputMessageBase::OnEnableDisplay()
{
    // When the display comes back, an input with no topic set emits nothing.
    if (IsEnable() && !topicProperty->getTopic().isEmpty()) {
        EmitSubscribe();
    }
}

void InputMessageBase::OnDisableDisplay()
{
    emit UnSubscribe();
    emit ClearQueue(messageId);
}

} // namespace tarnview
