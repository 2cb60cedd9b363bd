#ifndef TARNVIEW_QBX_VISION_DISPLAY_INPUT_MESSAGE_BASE_H
#define TARNVIEW_QBX_VISION_DISPLAY_INPUT_MESSAGE_BASE_H

#include <cstdint>
#include <memory>
#include <vector>

#include <QIcon>
#include <QString>
#include <rviz/properties/bool_property.h>
#include <rviz/properties/status_property.h>

#include "qbx_vision/pipeline/ipp_parameters.h"
#include "qbx_vision/pipeline/message_queue.h"

namespace rviz {
class IntProperty;
class RosTopicProperty;
class StatusList;
} // namespace rviz

namespace tarnview {

// One input of a vision item as a check-box row of the item's property tree: its
// topic and queue size, its status entries and receive frequency, and its enabled
// flag in the item's IppParameters. It subscribes nothing itself: it asks through
// Subscribe / UnSubscribe, which the item connects to the input's subscriber.
// GUI thread only; the enabled flag is written under the IppParameters mutex.
class InputMessageBase : public rviz::BoolProperty {
    Q_OBJECT
public:
    InputMessageBase(const std::unique_ptr<IppParameters>& ippParameters, const QString& name, bool defaultValue,
                     const QString& description);
    ~InputMessageBase() override;

    void Initialize(MessageId id, const QString& messageType, const QString& topicDescription,
                    const QString& queueSizeDescription);

    QVariant getViewData(int column, int role) const override;
    // Creates "Status", "Topic" and "Queue Size".
    virtual void InitializeBasicProperties(const QString& messageType, const QString& topicDescription,
                                           const QString& queueSizeDescription);

    rviz::RosTopicProperty* GetTopicProperty() const { return topicProperty; }
    rviz::IntProperty* GetQueueSizeProperty() const { return queueSizeProperty; }
    rviz::StatusList* GetStatusList() const { return statusList; }
    MessageId GetMessageId() const { return messageId; }
    bool IsEnable() const { return getBool(); }

signals:
    void UnSubscribe();
    void Subscribe(const QString& topic, int32_t queueSize);
    void ClearQueue(MessageId messageId);

public slots:
    void OnSetStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text);
    void OnDeleteStatus(const QString& name);
    virtual void OnSubscriptionInfoChanged();
    void OnFrequencyChanged(const unsigned int& freq);
    void OnValueChanged();
    void OnEnableDisplay();
    void OnDisableDisplay();

protected:
    void EmitSubscribe();
    // The "Status" list, its "Frequency" entry at 0 Hz.
    void AddStatusList();
    // "Topic" and "Queue Size" (30, within 5..10000), both resubscribing when changed.
    void AddTopicAndQueueSize(const QString& messageType, const QString& topicDescription,
                              const QString& queueSizeDescription);

    const std::unique_ptr<IppParameters>& ippParameters;
    rviz::StatusList* statusList = nullptr;
    rviz::RosTopicProperty* topicProperty = nullptr;
    rviz::IntProperty* queueSizeProperty = nullptr;
    MessageId messageId = IMAGE;
    // Indexed by rviz::StatusProperty::Level (Ok, Warn, Error).
    std::vector<QIcon> statusIcons;
};

} // namespace tarnview

#endif
