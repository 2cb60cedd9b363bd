#include "msg_viewer_panel/data/msg_subscriber.h"

#include <boost/make_shared.hpp>
#include <ros/subscribe_options.h>
#include <ros/subscription_callback_helper.h>

#include "common/logger.h"
#include "common/plugin_helpers.h"
#include "msg_viewer_panel/msg_viewer_log.h"

namespace tarnview {

namespace {
// A panel's topics are taken from the inbox at most this often (the views' refresh interval).
const int kTakeIntervalMs = 100;
// Room for the messages of a fast topic while the inbox's thread waits for a core: every
// message is counted for the frequency.
const uint32_t kDisplayQueueSize = 100;
const char* const kRangeText =
    "In the sent data, the maximum value of the field of the int64 type exceeds 18014398509482060, or the maximum "
    "value of the field of the uint64 type exceeds 27137417339209760.";
}  // namespace

MsgSubscriber::MsgSubscriber() : pacer(kTakeIntervalMs, [this] { TakeArrivals(); }) {}

MsgSubscriber::~MsgSubscriber()
{
    // Copies end the subscriptions even where other copies of the handles live on.
    for (const auto& entry : subscribers) {
        ros::Subscriber copy = entry.second;
        copy.shutdown();
    }
}

void MsgSubscriber::ReportUnexpected(const std::string& topic, const char* what)
{
    if (!reportedTopics.insert(topic).second) {
        return;
    }
    LogMsgViewer(Tarn::Error,
                 what != nullptr ? std::string(Tarn::kUnexpectedExceptionWithInfo) + what : Tarn::kUnexpectedException);
}

void MsgSubscriber::TakeArrivals()
{
    pacer.Taking();
    if (!inbox) {
        return;
    }
    const RosMsgParser::TopicInbox::Arrivals arrivals = inbox->Take();
    for (const auto& arrival : arrivals.messages) {
        const std::string& topic = arrival.topic;
        try {
            // The messages the newest one overtook count as received, as each shown one does.
            auto count = arrivals.counts.find(topic);
            dataHandler.CountDataFrames(topic, count == arrivals.counts.end() ? 0 : count->second - 1);
            TopicCallbackDisplay(*arrival.message, topic);
        } catch (const std::exception& e) {
            ReportUnexpected(topic, e.what());
        } catch (...) {
            ReportUnexpected(topic, nullptr);
        }
    }
}

ros::Subscriber MsgSubscriber::Subscribe(const std::string& topic, bool display)
{
    if (display) {
        // Made with the first display subscription: the definition dialog's subscriber needs none.
        if (!inbox) {
            inbox = std::make_unique<RosMsgParser::TopicInbox>(RosMsgParser::TopicInbox::Keep::Newest, [this] {
                QMetaObject::invokeMethod(this, [this] { pacer.Arrived(); }, Qt::QueuedConnection);
            });
        }
        return inbox->Subscribe(nodeHandle, topic, kDisplayQueueSize);
    }
    using Event = const boost::shared_ptr<const RosMsgParser::ShapeShifter>&;
    boost::function<void(Event)> callback = [this, topic](Event message) {
        try {
            if (topicToDeserializedMsg.count(topic) == 0) {
                // The definition dialog reads only a topic's schema, which its first good
                // message brings: later messages of a busy graph are not parsed again.
                TopicCallbackSelect(*message, topic);
            }
        } catch (const std::exception& e) {
            ReportUnexpected(topic, e.what());
        } catch (...) {
            ReportUnexpected(topic, nullptr);
        }
    };
    ros::SubscribeOptions options;
    options.topic = topic;
    options.queue_size = 10;
    options.md5sum = "*";
    options.datatype = "*";
    options.helper = boost::make_shared<ros::SubscriptionCallbackHelperT<Event>>(callback);
    return nodeHandle.subscribe(options);
}

void MsgSubscriber::UpdateMsgDefinitionSubscriber()
{
    // Asked without waiting for a master: ros::master::getTopics would retry until one answers.
    std::vector<std::pair<std::string, std::string>> listed;
    try {
        if (!PublishedTopics(listed)) {
            return;
        }
    } catch (const std::exception& e) {
        ReportUnexpected(std::string(), e.what());
        return;
    }
    for (const auto& entry : listed) {
        const std::string& topic = entry.first;
        try {
            subscribers[topic] = Subscribe(topic, false);
        } catch (const std::exception& e) {
            ReportUnexpected(topic, e.what());
        }
    }
}

void MsgSubscriber::UpdateMsgDisplaySubscriber(const std::map<std::string, std::vector<std::string>>& topicsFields)
{
    // Ended, not only dropped: a copy of a handle must not keep calling into the inbox.
    ShutdownSubscriber();
    subscribers.clear();
    for (const auto& entry : topicsFields) {
        try {
            subscribers[entry.first] = Subscribe(entry.first, true);
        } catch (const std::exception& e) {
            ReportUnexpected(entry.first, e.what());
        }
    }
}

void MsgSubscriber::TopicCallbackSelect(const RosMsgParser::ShapeShifter& msg, const std::string& topic)
{
    if (failedTopics.count(topic) != 0) {
        return;
    }
    try {
        parsers.registerParser(topic, msg, 100);
    } catch (const std::exception& e) {
        // A definition the parser refuses: the topic is skipped from now on.
        failedTopics.insert(topic);
        ReportUnexpected(topic, e.what());
        return;
    }
    const MsgParsers::DeserializedMsg* parsed = nullptr;
    try {
        parsed = &parsers.deserializeMessage(topic, msg);
    } catch (const RosMsgParser::RangeException& e) {
        LogMsgViewer(Tarn::Error, e.what());
        emit SignalErrorCatched(QString::fromStdString(topic), kRangeText);
        return;
    } catch (const std::runtime_error&) {
        // Once per topic and type, not once per message.
        if (reportedTypeChanges.emplace(topic, msg.getDataType()).second) {
            LogMsgViewer(
                Tarn::Error,
                "The type of the newly received message whose topic is " + topic +
                    " is different from the type of the previously published message. Close or remove this MSG "
                    "Viewer and add a new one to subscribe to this topic, or restart Tarn and subscribe to this "
                    "topic again, or change the topic name of the message to be published.");
        }
        return;
    }
    emit SignalErrorCatched(QString(), QString());
    topicToDeserializedMsg[topic] = parsed;
}

void MsgSubscriber::TopicCallbackDisplay(const RosMsgParser::ShapeShifter& msg, const std::string& topic)
{
    TopicCallbackSelect(msg, topic);
    dataHandler.DisplaySelectedData(topicToDeserializedMsg, topic, maxArraySize);
    emit UpdateDisplayModel();
}

void MsgSubscriber::ShutdownSubscriber()
{
    for (auto& entry : subscribers) {
        entry.second.shutdown();
    }
    // Messages received before the end are not shown after it.
    pacer.Stop();
    if (inbox) {
        inbox->Take();
    }
}

}  // namespace tarnview
