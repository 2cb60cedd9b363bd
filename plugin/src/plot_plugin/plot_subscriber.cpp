#include "plot_plugin/plot_subscriber.h"

#include <mutex>

#include <boost/make_shared.hpp>
#include <QMetaType>
#include <QThread>
#include <ros/subscribe_options.h>
#include <ros/subscription_callback_helper.h>

#include "common/logger.h"
#include "common/plugin_helpers.h"
#include "msg_parser/variant.h"
#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_log.h"

namespace tarnview {

namespace {

const char* const kRangeText =
    "In the sent data, the maximum value of the field of the int64 type exceeds 18014398509482060, or the maximum "
    "value of the field of the uint64 type exceeds 27137417339209760.";

// Display messages are handed on in batches at most this often.
constexpr int kTakeIntervalMs = 50;
// Room for a second of a 1 kHz topic while the inbox's thread waits for a core: no sample is lost.
constexpr uint32_t kDisplayQueueSize = 1000;

// How long destruction waits for the subscriber's thread before leaving it to end on its own.
constexpr unsigned long kJoinMilliseconds = 1500;

// roscpp keeps one subscription per topic and process. A subscribe on one thread while
// another subscriber of the same process shuts its handle of that topic down on another
// thread can join the subscription that is being torn down: the new handle looks valid
// but never receives a message. Each plot subscriber has a thread of its own (a record,
// a curve line's element look-up, the definition subscriber), so every subscribe and
// shutdown they make is done under its topic's lock, one after the other.
std::mutex& TopicLock(const std::string& topic)
{
    static std::mutex guard;
    // Never freed: a worker may end after static destruction has begun, and topics are few.
    static auto* locks = new std::map<std::string, std::unique_ptr<std::mutex>>();
    std::lock_guard<std::mutex> lock(guard);
    std::unique_ptr<std::mutex>& entry = (*locks)[topic];
    if (!entry) {
        entry = std::make_unique<std::mutex>();
    }
    return *entry;
}

// Shuts the handle down under its topic's lock.
void Shutdown(const std::string& topic, ros::Subscriber& handle)
{
    if (!handle) {
        return;
    }
    std::lock_guard<std::mutex> lock(TopicLock(topic));
    handle.shutdown();
}

}  // namespace

namespace plot_detail {

PlotSubscriberWorker::PlotSubscriberWorker(std::shared_ptr<CallbackTarget> target,
                                           std::shared_ptr<std::atomic<bool>> pending)
    : target(std::move(target)), definitionPending(std::move(pending))
{
}

namespace {

// The worker's side of CallbackTarget::handoff: taken when a request begins (what the
// subscriber wrote before posting it is seen) and when it ends (what the request did is
// seen by the subscriber that joins the thread).
class HandoffScope {
public:
    explicit HandoffScope(std::mutex& handoff) : handoff(handoff) { std::lock_guard<std::mutex> begin(handoff); }
    ~HandoffScope() { std::lock_guard<std::mutex> end(handoff); }
    HandoffScope(const HandoffScope&) = delete;
    HandoffScope& operator=(const HandoffScope&) = delete;

private:
    std::mutex& handoff;
};

}  // namespace

PlotSubscriberWorker::~PlotSubscriberWorker()
{
    ShutdownAll();
}

ros::Subscriber PlotSubscriberWorker::Subscribe(const std::string& topic, bool display)
{
    if (display) {
        std::lock_guard<std::mutex> lock(TopicLock(topic));
        return target->inbox->Subscribe(nodeHandle, topic, kDisplayQueueSize);
    }
    using Event = const boost::shared_ptr<const RosMsgParser::ShapeShifter>&;
    std::shared_ptr<CallbackTarget> reach = target;
    boost::function<void(Event)> callback = [reach, topic](Event message) {
        PlotSubscriber* owner = reach->owner.load();
        if (owner == nullptr || !message) {
            return;
        }
        // Nothing may leave a ROS callback: rviz would end.
        try {
            owner->TopicCallbackDefinition(*message, topic);
        } catch (const std::exception& e) {
            LogPlot(Tarn::Error, std::string(Tarn::kUnexpectedExceptionWithInfo) + e.what());
        } catch (...) {
            LogPlot(Tarn::Error, Tarn::kUnexpectedException);
        }
    };
    ros::SubscribeOptions options;
    options.topic = topic;
    options.queue_size = 10;
    options.md5sum = "*";
    options.datatype = "*";
    options.helper = boost::make_shared<ros::SubscriptionCallbackHelperT<Event>>(callback);
    std::lock_guard<std::mutex> lock(TopicLock(topic));
    return nodeHandle.subscribe(options);
}

void PlotSubscriberWorker::SlotSubscriber()
{
    const HandoffScope scope(target->handoff);
    std::vector<std::pair<std::string, std::string>> topics;
    bool listed = false;
    try {
        listed = PublishedTopics(topics);
    } catch (const std::exception& e) {
        LogPlot(Tarn::Error, std::string(Tarn::kUnexpectedExceptionWithInfo) + e.what());
    }
    // The next request may be made from now on: it will see a newer list.
    definitionPending->store(false);
    if (!listed) {
        return;
    }
    std::vector<std::string> names;
    for (const auto& topic : topics) {
        names.push_back(topic.first);
    }
    PlotGlobal::SetMasterTopics(names);
    for (const auto& topic : topics) {
        auto defined = definedTypes.find(topic.first);
        if (defined != definedTypes.end() && defined->second == topic.second) {
            // Its definition is known; its messages are needed nowhere here.
            continue;
        }
        auto held = subscribers.find(topic.first);
        if (held != subscribers.end() && held->second.handle && held->second.listedType == topic.second) {
            continue;
        }
        try {
            Held fresh {Subscribe(topic.first, false), topic.second};
            if (held != subscribers.end()) {
                // Ended here under the topic's lock, not by the assignment without it.
                Shutdown(held->first, held->second.handle);
            }
            subscribers[topic.first] = fresh;
        } catch (const std::exception& e) {
            LogPlot(Tarn::Error, std::string(Tarn::kUnexpectedExceptionWithInfo) + e.what());
        }
    }
}

void PlotSubscriberWorker::SlotDisplaySubscriber(const QVector<QString>& topics)
{
    const HandoffScope scope(target->handoff);
    std::set<std::string> wanted;
    for (const QString& topic : topics) {
        wanted.insert(topic.toStdString());
    }
    for (auto it = subscribers.begin(); it != subscribers.end();) {
        if (wanted.count(it->first) == 0 || !it->second.handle) {
            Shutdown(it->first, it->second.handle);
            it = subscribers.erase(it);
        } else {
            ++it;
        }
    }
    for (const std::string& topic : wanted) {
        if (subscribers.count(topic) != 0) {
            continue;
        }
        try {
            subscribers[topic] = Held {Subscribe(topic, true), std::string()};
        } catch (const std::exception& e) {
            LogPlot(Tarn::Error, std::string(Tarn::kUnexpectedExceptionWithInfo) + e.what());
        }
    }
}

void PlotSubscriberWorker::ShutdownAll()
{
    for (auto& entry : subscribers) {
        Shutdown(entry.first, entry.second.handle);
    }
    subscribers.clear();
}

void PlotSubscriberWorker::SlotShutdownSubscriber()
{
    const HandoffScope scope(target->handoff);
    ShutdownAll();
    // No callback of the ended subscriptions runs any more (roscpp waits for one that is
    // running): the inbox may take the messages of later subscriptions.
    target->inbox->Reopen();
}

void PlotSubscriberWorker::SlotTopicDefined(const QString& topic, const QString& type)
{
    const HandoffScope scope(target->handoff);
    const std::string name = topic.toStdString();
    definedTypes[name] = type.toStdString();
    auto held = subscribers.find(name);
    if (held != subscribers.end()) {
        Shutdown(held->first, held->second.handle);
        subscribers.erase(held);
    }
}

}  // namespace plot_detail

PlotSubscriber::PlotSubscriber(QObject* parent)
    : QObject(parent), target(std::make_shared<plot_detail::CallbackTarget>()),
      definitionPending(std::make_shared<std::atomic<bool>>(false)), pacer(kTakeIntervalMs, [this] { TakeArrivals(); })
{
    qRegisterMetaType<QVector<QString>>("QVector<QString>");
    target->owner.store(this);
    // Held weakly: the target owns the inbox, whose thread calls this.
    std::weak_ptr<plot_detail::CallbackTarget> weak = target;
    target->inbox = std::make_unique<RosMsgParser::TopicInbox>(
        RosMsgParser::TopicInbox::Keep::All,
        [weak] {
            std::shared_ptr<plot_detail::CallbackTarget> reach = weak.lock();
            if (!reach) {
                return;
            }
            std::lock_guard<std::mutex> lock(reach->postLock);
            PlotSubscriber* owner = reach->owner.load();
            if (owner != nullptr) {
                QMetaObject::invokeMethod(owner, "InboxArrived", Qt::QueuedConnection);
            }
        },
        RosMsgParser::TopicInbox::Bound {kBacklogMessages, kBacklogBytes});
    worker = new plot_detail::PlotSubscriberWorker(target, definitionPending);
    thread = new QThread();
    worker->moveToThread(thread);
    connect(this, &PlotSubscriber::SignaleUpdateSubscriber, worker, &plot_detail::PlotSubscriberWorker::SlotSubscriber);
    connect(this, &PlotSubscriber::SignaleUpdateDisplaySubscriber, worker,
            &plot_detail::PlotSubscriberWorker::SlotDisplaySubscriber);
    connect(this, &PlotSubscriber::SignalShutdownSubScriber, worker,
            &plot_detail::PlotSubscriberWorker::SlotShutdownSubscriber);
    connect(this, &PlotSubscriber::SignalTopicDefined, worker, &plot_detail::PlotSubscriberWorker::SlotTopicDefined);
    thread->start();
}

void PlotSubscriber::InboxArrived()
{
    pacer.Arrived();
}

PlotSubscriber::~PlotSubscriber()
{
    // Callbacks still queued from now on find no subscriber.
    {
        std::lock_guard<std::mutex> lock(target->postLock);
        target->owner.store(nullptr);
    }
    // What is held goes now, not with the worker, which a master that is down may keep.
    pacer.Stop();
    target->inbox->Close();
    {
        const std::lock_guard<std::mutex> post(target->handoff);
        emit SignalShutdownSubScriber();
    }
    thread->quit();
    if (thread->wait(kJoinMilliseconds)) {
        { const std::lock_guard<std::mutex> joined(target->handoff); }
        delete worker;
        delete thread;
        return;
    }
    // The thread waits in a master call that will not return soon; it ends on its own,
    // and then its worker and the thread object go.
    LogPlot(Tarn::Error, "The plot subscriber's thread is still waiting for the ROS master; it ends on its own.");
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

void PlotSubscriber::UpdateMsgDefinitionSubscriber()
{
    if (definitionPending->exchange(true)) {
        return;
    }
    const std::lock_guard<std::mutex> post(target->handoff);
    emit SignaleUpdateSubscriber();
}

void PlotSubscriber::UpdateMsgDisplaySubscriber(const std::map<std::string, std::vector<std::string>>& topicFields)
{
    QVector<QString> topics;
    for (const auto& entry : topicFields) {
        topics.append(QString::fromStdString(entry.first));
    }
    const std::lock_guard<std::mutex> post(target->handoff);
    emit SignaleUpdateDisplaySubscriber(topics);
}

void PlotSubscriber::ShutdownSubscriber()
{
    // Closed until the worker has ended the subscriptions: neither what is held nor what
    // arrives meanwhile is handed on (an InboxArrived already queued finds nothing).
    pacer.Stop();
    target->inbox->Close();
    dropping.clear();
    const std::lock_guard<std::mutex> post(target->handoff);
    emit SignalShutdownSubScriber();
}

RosMsgParser::TopicInbox::Backlog PlotSubscriber::Backlog(const std::string& topic) const
{
    return target->inbox->Held(topic);
}

void PlotSubscriber::LogOnce(const std::string& topic, const std::string& key, const std::string& text)
{
    if (logged.emplace(topic, key).second) {
        LogPlot(Tarn::Error, text);
    }
}

bool PlotSubscriber::TopicCallbackSelect(const RosMsgParser::ShapeShifter& msg, const std::string& topic)
{
    const std::pair<std::string, std::string> definition(topic, msg.getMD5Sum());
    if (failedDefinitions.count(definition) != 0) {
        return false;
    }
    try {
        parsers.registerParser(topic, msg, 100);
    } catch (const std::exception& e) {
        // A definition the parser refuses is not tried again for this topic and type.
        failedDefinitions.insert(definition);
        LogPlot(Tarn::Error, std::string(Tarn::kUnexpectedExceptionWithInfo) + e.what());
        return false;
    }
    const PlotParsers::DeserializedMsg* parsed = nullptr;
    try {
        parsed = &parsers.deserializeMessage(topic, msg);
    } catch (const RosMsgParser::RangeException& e) {
        LogPlot(Tarn::Error, e.what());
        emit SignalErrorCatched(QString::fromStdString(topic), kRangeText);
        return false;
    } catch (const std::runtime_error& e) {
        auto pack = parsers.packs.find(topic);
        if (pack != parsers.packs.end() &&
            (pack->second.dataType != msg.getDataType() || pack->second.md5Sum != msg.getMD5Sum())) {
            // Once per topic and type, not once per message.
            LogOnce(topic, "type:" + msg.getDataType() + ":" + msg.getMD5Sum(),
                    "The type of the newly received message whose topic is " + topic + " (" + msg.getDataType() +
                        ") is different from the type of the messages received on it before (" +
                        pack->second.dataType + "); its messages are not plotted.");
        } else {
            LogOnce(topic, "parse", "A message on topic " + topic + " could not be parsed: " + e.what());
        }
        return false;
    }
    emit SignalErrorCatched(QString(), QString());
    topicToMsg[topic] = parsed;
    return true;
}

void PlotSubscriber::TopicCallbackDefinition(const RosMsgParser::ShapeShifter& msg, const std::string& topic)
{
    const bool known = topicToMsg.count(topic) != 0;
    if (TopicCallbackSelect(msg, topic) && !known) {
        const std::lock_guard<std::mutex> post(target->handoff);
        emit SignalTopicDefined(QString::fromStdString(topic), QString::fromStdString(msg.getDataType()));
    }
}

void PlotSubscriber::TakeArrivals()
{
    pacer.Taking();
    const RosMsgParser::TopicInbox::Arrivals arrivals = target->inbox->Take();
    ReportDrops(arrivals.dropped);
    for (const auto& arrival : arrivals.messages) {
        // Nothing may leave a Qt slot; one message's failure does not stop the others.
        try {
            // An unstamped message's time is its arrival, not the moment its batch is handed on.
            dataHandler.SetArrivalTime(arrival.received);
            TopicCallbackDisplay(*arrival.message, arrival.topic);
        } catch (const std::exception& e) {
            LogPlot(Tarn::Error, std::string(Tarn::kUnexpectedExceptionWithInfo) + e.what());
        } catch (...) {
            LogPlot(Tarn::Error, Tarn::kUnexpectedException);
        }
    }
    dataHandler.SetArrivalTime(0.0);
}

void PlotSubscriber::ReportDrops(const std::map<std::string, int>& dropped)
{
    // A run of drops ends with the first take that finds none of the topic's messages dropped.
    for (auto it = dropping.begin(); it != dropping.end();) {
        it = dropped.count(*it) == 0 ? dropping.erase(it) : std::next(it);
    }
    for (const auto& entry : dropped) {
        if (dropping.insert(entry.first).second) {
            LogPlot(Tarn::Warn, "The plot falls behind topic " + entry.first + ": its " +
                                    std::to_string(entry.second) + " oldest messages waiting to be plotted were dropped (" +
                                    std::to_string(kBacklogMessages) + " messages or " +
                                    std::to_string(kBacklogBytes >> 20) + " MiB of a topic wait at most).");
        }
    }
}

void PlotSubscriber::TopicCallbackDisplay(const RosMsgParser::ShapeShifter& msg, const std::string& topic)
{
    // A message that did not flatten stores nothing: the previous one would be plotted again.
    if (!TopicCallbackSelect(msg, topic)) {
        return;
    }
    dataHandler.DisplaySelectedData(topicToMsg, topic, maxArraySize);
    emit SignalUpdateData(QString::fromStdString(topic));
}

}  // namespace tarnview
