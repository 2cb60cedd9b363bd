#ifndef TARNVIEW_MSG_PARSER_TOPIC_INBOX_H
#define TARNVIEW_MSG_PARSER_TOPIC_INBOX_H

#include <atomic>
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
class TopicInbox {
public:
    using Message = boost::shared_ptr<const ShapeShifter>;
    enum class Keep { Newest, All };

    struct Arrival {
        std::string topic;
        Message message;
        double received = 0;  // ros::Time (the wall clock outside a node) at receipt, seconds
    };
    struct Arrivals {
        std::map<std::string, int> counts;  // messages received per topic since the last Take
        std::vector<Arrival> messages;      // the newest of each topic, or all, in order of arrival
    };

    TopicInbox(Keep keep, std::function<void()> notify);
    // Subscriptions made here must be shut down before (they call into the inbox).
    ~TopicInbox();
    TopicInbox(const TopicInbox&) = delete;
    TopicInbox& operator=(const TopicInbox&) = delete;

    // Subscribes topic with any type; its messages come to this inbox. Any thread.
    ros::Subscriber Subscribe(ros::NodeHandle& nodeHandle, const std::string& topic, uint32_t queueSize);
    // What arrived since the last Take; the inbox is empty afterwards.
    Arrivals Take();

private:
    void Receive(const std::string& topic, const Message& message);

    const Keep keep;
    const std::function<void()> notify;
    ros::CallbackQueue queue;
    std::mutex lock;
    Arrivals arrivals;                          // under lock
    std::map<std::string, std::size_t> newest;  // Keep::Newest: topic's place in arrivals.messages
    bool notified = false;                      // under lock
    std::atomic<bool> running {true};
    std::thread thread;
};

}  // namespace RosMsgParser

#endif
