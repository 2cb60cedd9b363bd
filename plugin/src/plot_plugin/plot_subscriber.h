#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_SUBSCRIBER_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_SUBSCRIBER_H

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>
#include <QVector>
#include <ros/node_handle.h>
#include <ros/subscriber.h>

#include "msg_parser/inbox_pacer.h"
#include "msg_parser/shape_shifter.h"
#include "msg_parser/topic_inbox.h"
#include "plot_plugin/plot_data_handler.h"
#include "plot_plugin/plot_parsers.h"

class QThread;

namespace tarnview {

class PlotSubscriber;

namespace plot_detail {

// What a subscription's callback reaches its subscriber through. The subscriber clears
// owner when it is destroyed; callbacks still queued then do nothing. The display
// subscriptions deliver to inbox, which tells the owner under postLock.
struct CallbackTarget {
    std::atomic<PlotSubscriber*> owner {nullptr};
    // Orders the subscriber's requests and its worker's work where a thread checker can see
    // it (Qt's event queue and thread join keep their locks out of its sight): the subscriber
    // posts each request holding it, the worker takes it as a request begins and as it ends,
    // and the subscriber takes it before it destroys the joined worker. Never held while
    // the master is called.
    std::mutex handoff;
    std::mutex postLock;
    std::unique_ptr<RosMsgParser::TopicInbox> inbox;
};

// The part of a subscriber that lives on its own thread: it alone subscribes, re-subscribes
// and shuts subscriptions down, in request order. It may outlive its subscriber while a
// master call blocks; it then ends with its thread.
class PlotSubscriberWorker : public QObject {
    Q_OBJECT

public:
    PlotSubscriberWorker(std::shared_ptr<CallbackTarget> target, std::shared_ptr<std::atomic<bool>> pending);
    ~PlotSubscriberWorker() override;

public slots:
    // Definition subscription of every topic the master lists.
    void SlotSubscriber();
    // Display subscription of exactly these topics; topics that stay keep their subscription.
    void SlotDisplaySubscriber(const QVector<QString>& topics);
    // Ends every subscription, then lets the inbox take messages again (its subscriber
    // closed it when it asked for this).
    void SlotShutdownSubscriber();
    // A definition subscription whose topic has delivered its first message of this type ends.
    void SlotTopicDefined(const QString& topic, const QString& type);

private:
    struct Held {
        ros::Subscriber handle;
        std::string listedType;  // the master's type when subscribed (definition role)
    };
    ros::Subscriber Subscribe(const std::string& topic, bool display);
    void ShutdownAll();

    std::shared_ptr<CallbackTarget> target;
    // Set by the subscriber when it asks for a definition subscription, cleared here when done.
    std::shared_ptr<std::atomic<bool>> definitionPending;
    // Worker thread only (and its destructor, after the thread ended).
    ros::NodeHandle nodeHandle;
    std::map<std::string, Held> subscribers;
    // Definition role: the type each topic has delivered its first message in.
    std::map<std::string, std::string> definedTypes;
};

}  // namespace plot_detail

// The plot's generic subscriber of topics of any type. As definition subscriber it
// subscribes every topic the master lists until the topic's first message has built its
// parser and flattened message (GetDeserializedMsg); as display subscriber it subscribes
// exactly a record's topics, hands every message that flattens to its data handler and
// announces it with SignalUpdateData. Subscribe requests run in order on a thread of the
// subscriber's own; the definition callbacks run where the global ROS callback queue is
// served (the GUI thread in rviz), as do the parser cache, the flattened map and the data
// handler. Display messages are received by an inbox on a thread of its own that keeps every
// one of them up to a bound per topic; the GUI thread takes them in batches, at most one per
// tick, and hands each on in order of arrival, so no sample is lost while the GUI thread keeps
// up and a fast topic costs no GUI work per message beyond its parse. When it falls behind a
// topic by more than the bound, the topic's oldest messages are dropped, with one Warn line
// per run of takes that found drops. After a shutdown nothing received before it is handed on.
// No exception leaves a callback; no request blocks the owner's thread.
class PlotSubscriber : public QObject {
    Q_OBJECT

public:
    explicit PlotSubscriber(QObject* parent = nullptr);
    // Shuts the subscriptions down and stops the thread; waits for it at most about a
    // second and a half (a thread held by a master that is down ends on its own later).
    ~PlotSubscriber() override;

    // The display messages held per topic for the GUI thread. They wait only while it is busy
    // elsewhere, and the take after that hands them all on in one go, so the bound caps both
    // the memory and that take's stall. Measured (bench_plot_subscription backlog: a record of
    // five fields on custom/VehicleStatus at 20 kHz, the GUI thread held for 3 s): handing a
    // message on costs the GUI thread 8 to 11 us, so 20000 messages are a take of about 0.2 s
    // of its time (0.5 to 0.65 s on a loaded machine): 2 s of a 10 kHz topic, 20 s of a 1 kHz
    // one. Each message carries its own copy of its definition (about 3 KB here), so they
    // held 59 MiB and raised the resident memory by 61 MiB: 64 MiB is where the count bound
    // ends for such messages, and it keeps larger ones (64 of 1 MB) to the same memory.
    static constexpr std::size_t kBacklogMessages = 20000;
    static constexpr std::size_t kBacklogBytes = std::size_t(64) << 20;

    // At most one definition request is pending at a time; further ones are dropped.
    void UpdateMsgDefinitionSubscriber();
    void UpdateMsgDisplaySubscriber(const std::map<std::string, std::vector<std::string>>& topicFields);
    // Ends every subscription; what the inbox holds and whatever still arrives before the
    // subscriptions are down is dropped, not handed on.
    void ShutdownSubscriber();
    PlotTopicToMsg& GetDeserializedMsg() { return topicToMsg; }
    // What the inbox holds of a display topic now. Any thread.
    RosMsgParser::TopicInbox::Backlog Backlog(const std::string& topic) const;

    // Flattens the message into the topic's cache entry; false when it failed (logged).
    bool TopicCallbackSelect(const RosMsgParser::ShapeShifter& msg, const std::string& topic);
    void TopicCallbackDisplay(const RosMsgParser::ShapeShifter& msg, const std::string& topic);
    // Definition role: flattens the message; the topic's first message ends its subscription.
    void TopicCallbackDefinition(const RosMsgParser::ShapeShifter& msg, const std::string& topic);
    // Hands on every display message the inbox holds now, whatever the tick.
    void TakeArrivals();

    // The record's handler; GUI thread.
    PlotDataHandler dataHandler;
    int maxArraySize = 100;

signals:
    void SignalUpdateData(const QString& topic);
    void SignalErrorCatched(const QString& topic, const QString& text);
    void SignaleUpdateSubscriber();
    void SignaleUpdateDisplaySubscriber(const QVector<QString>& topics);
    void SignalShutdownSubScriber();
    void SignalTopicDefined(const QString& topic, const QString& type);

private slots:
    // The inbox's thread posts this by name: the queued call carries no data of ours, so
    // nothing that thread wrote is read here outside Qt's own locked event queue.
    void InboxArrived();

private:
    void LogOnce(const std::string& topic, const std::string& key, const std::string& text);
    // One Warn line per topic for each run of takes that found its oldest messages dropped.
    void ReportDrops(const std::map<std::string, int>& dropped);

    PlotParsers parsers;
    PlotTopicToMsg topicToMsg;
    std::shared_ptr<plot_detail::CallbackTarget> target;
    std::shared_ptr<std::atomic<bool>> definitionPending;
    plot_detail::PlotSubscriberWorker* worker = nullptr;
    QThread* thread = nullptr;
    // (topic, MD5) whose definition the parser refused: not tried again.
    std::set<std::pair<std::string, std::string>> failedDefinitions;
    // (topic, text key) already logged.
    std::set<std::pair<std::string, std::string>> logged;
    // Topics whose last take found dropped messages: their run of drops has been reported.
    std::set<std::string> dropping;
    RosMsgParser::InboxPacer pacer;
};

}  // namespace tarnview

#endif
