#ifndef TARNVIEW_MSG_PARSER_TOPIC_INBOX_H
#define TARNVIEW_MSG_PARSER_TOPIC_INBOX_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <ros/callback_queue.h>
#include <ros/node_handle.h>
#include <ros/subscriber.h>

#include "msg_parser/shape_shifter.h"

namespace RosMsgParser {

// ros::Time::now() in seconds, or the wall clock outside a node (no ROS clock yet).
double ArrivalTime();

// Receives topics of any type on a thread of its own, so that a fast topic costs its owner's
// (GUI) thread nothing per message: the thread only counts each message and keeps its bytes,
// either the newest per topic or all of them, until the owner takes them. The owner is told
// by notify (called on the inbox's thread) when the first message arrives after a Take, so it
// can take them in one go at its own pace. Serving the subscriptions here also keeps roscpp's
// small subscription queues from overflowing while the owner's thread is busy.
//
// An inbox that keeps all messages holds at most its bound of each topic: beyond it, the
// topic's oldest messages are dropped and counted, so an owner that falls behind a topic
// costs bounded memory and a bounded next Take.
class TopicInbox {
public:
    using Message = boost::shared_ptr<const ShapeShifter>;
    enum class Keep { Newest, All };

    // Keep::All: how much of one topic is held until it is taken; 0 bounds nothing.
    struct Bound {
        std::size_t messages = 0;
        std::size_t bytes = 0;  // serialized bytes plus the type, definition and bookkeeping each message carries
    };
    // What is held of one topic, and what of it was dropped since the last Take.
    struct Backlog {
        std::size_t messages = 0;
        std::size_t bytes = 0;
        std::size_t dropped = 0;
    };

    struct Arrival {
        std::string topic;
        Message message;
        double received = 0;  // ros::Time (the wall clock outside a node) at receipt, seconds
    };
    struct Arrivals {
        std::map<std::string, int> counts;   // messages received per topic since the last Take
        std::vector<Arrival> messages;       // the newest of each topic, or all, in order of arrival
        std::map<std::string, int> dropped;  // Keep::All: messages dropped per topic for the bound
    };

    TopicInbox(Keep keep, std::function<void()> notify);
    TopicInbox(Keep keep, std::function<void()> notify, Bound bound);
    // Subscriptions made here must be shut down before (they call into the inbox).
    ~TopicInbox();
    TopicInbox(const TopicInbox&) = delete;
    TopicInbox& operator=(const TopicInbox&) = delete;

    // Subscribes topic with any type; its messages come to this inbox. Any thread.
    ros::Subscriber Subscribe(ros::NodeHandle& nodeHandle, const std::string& topic, uint32_t queueSize);
    // What arrived since the last Take; the inbox is empty afterwards.
    Arrivals Take();
    // Drops what is held and refuses every message until Reopen has been called as often as
    // Close: for an owner whose subscriptions are shut down on another thread, so that what
    // arrives before they are down is not handed on. Any thread.
    void Close();
    void Reopen();
    // What is held of topic now. Any thread.
    Backlog Held(const std::string& topic) const;

private:
    // Keep::All: one topic's messages, oldest first.
    struct Kept {
        std::uint64_t order = 0;  // place among all topics' arrivals
        Message message;
        double received = 0;
        std::size_t bytes = 0;
    };
    struct Queue {
        std::deque<Kept> held;
        std::size_t bytes = 0;
        int dropped = 0;
    };

    void Receive(const std::string& topic, const Message& message);

    const Keep keep;
    const std::function<void()> notify;
    const Bound bound;
    ros::CallbackQueue queue;
    mutable std::mutex lock;
    Arrivals arrivals;                          // under lock; Keep::All keeps only counts here
    std::map<std::string, std::size_t> newest;  // under lock; Keep::Newest: topic's place in arrivals.messages
    std::map<std::string, Queue> queues;        // under lock; Keep::All
    std::uint64_t arrived = 0;                  // under lock; Keep::All: the next message's order
    int closed = 0;                             // under lock; Close calls not yet reopened
    bool notified = false;                      // under lock
    std::atomic<bool> running {true};
    std::thread thread;
};

}  // namespace RosMsgParser

#endif
