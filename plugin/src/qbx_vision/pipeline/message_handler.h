#ifndef TARNVIEW_QBX_VISION_PIPELINE_MESSAGE_HANDLER_H
#define TARNVIEW_QBX_VISION_PIPELINE_MESSAGE_HANDLER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QObject>
#include <QString>
#include <message_filters/subscriber.h>
#include <ros/exception.h>
#include <ros/node_handle.h>
#include <ros/transport_hints.h>
#include <rviz/properties/status_property.h>

#include "common/receive_check.h"

namespace tarnview {

// The subscriber of one perception input of a vision item: subscribes the input's
// topic when asked, counts the messages, hands each one on (TypedMessageHandler's
// hand-off) and reports the subscription as the input's status entries "Topic" and,
// for every silent second, "Data receiving failure".
// GUI thread only: the subscription callbacks come from ROS's global queue, which
// rviz serves on its GUI thread, and the receive check's timer is a child of the
// handler; so the counters and the flag take no lock.
class MessageHandler : public QObject {
    Q_OBJECT
public:
    MessageHandler();
    ~MessageHandler() override;

    // Starts the once-a-second receive check.
    void Initialize();

    bool IsSubscribed() const { return isSubscribed; }
    uint32_t GetFrameCount() const { return frameCount; }

    // Makes the typed subscription; false with errorText set when ROS refuses it.
    virtual bool HasSubscribed(const QString& topic, int queueSize, QString& errorText) = 0;

signals:
    void SetStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text);
    void DeleteStatus(const QString& name);
    void RequestDisplayReset();
    void RequestDisplayRenderContext();

public slots:
    void OnSubscribe(const QString& topic, int32_t queueSize);
    virtual void OnUnsubscribe() = 0;

protected:
    void CountMsg();
    void Subscribed();
    void Unsubscribed();
    template <typename Message>
    bool SubscribeTyped(message_filters::Subscriber<Message>& subscriber, const QString& topic, int queueSize,
                        QString& errorText);
    // Runs a subscription callback's work; nothing may leave a ROS callback.
    void Guarded(const std::function<void()>& work);

    ros::NodeHandle nodeHandle;

private:
    uint32_t frameCount = 0;
    bool isSubscribed = false;
    // While subscribed, a silent second raises "Data receiving failure"; otherwise the
    // entry is removed at every tick.
    std::unique_ptr<ReceiveCheck> receiveCheck;
};

// The handler of one overlay type: subscribes message type M and hands every message,
// on the GUI thread, to the hand-off its owner set (the node's typed intake). Qt signals
// cannot be templates, so the typed hand-off is a function rather than a signal; the
// status entries and requests stay the base's signals.
template <typename M>
class TypedMessageHandler : public MessageHandler {
public:
    using Message = M;
    using HandOff = std::function<void(const typename M::ConstPtr&)>;

    TypedMessageHandler() { subscriber.registerCallback(&TypedMessageHandler::RecvMsg, this); }
    ~TypedMessageHandler() override { subscriber.unsubscribe(); }

    // Set by the owner before the first subscription; GUI thread.
    void SetHandOff(HandOff next) { handOff = std::move(next); }

    bool HasSubscribed(const QString& topic, int queueSize, QString& errorText) override
    {
        return SubscribeTyped(subscriber, topic, queueSize, errorText);
    }
    void RecvMsg(const typename M::ConstPtr& msg)
    {
        Guarded([this, &msg]() {
            CountMsg();
            if (handOff) {
                handOff(msg);
            }
        });
    }
    void OnUnsubscribe() override
    {
        subscriber.unsubscribe();
        Unsubscribed();
    }

private:
    message_filters::Subscriber<M> subscriber;
    HandOff handOff;
};

// Subscribes on the handler's node handle (ROS's global queue); an empty topic
// subscribes nothing and is no error.
template <typename Message>
bool MessageHandler::SubscribeTyped(message_filters::Subscriber<Message>& subscriber, const QString& topic,
                                    int queueSize, QString& errorText)
{
    const std::string topicText = topic.toUtf8().toStdString();
    try {
        subscriber.subscribe(nodeHandle, topicText, static_cast<uint32_t>(queueSize), ros::TransportHints(),
                             nullptr);
    } catch (const ros::Exception& exception) {
        errorText = QString::fromUtf8(exception.what());
        return false;
    }
    return true;
}

} // namespace tarnview

#endif
