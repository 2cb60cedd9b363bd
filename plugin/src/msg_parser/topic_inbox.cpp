#include "msg_parser/topic_inbox.h"

#include <utility>

#include <boost/function.hpp>
#include <boost/make_shared.hpp>
#include <ros/subscribe_options.h>
#include <ros/subscription_callback_helper.h>

namespace RosMsgParser {

TopicInbox::TopicInbox(Keep keep, std::function<void()> notify) : keep(keep), notify(std::move(notify))
{
    thread = std::thread([this] {
        while (running.load()) {
            queue.callAvailable(ros::WallDuration(0.05));
        }
    });
}

TopicInbox::~TopicInbox()
{
    running.store(false);
    if (thread.joinable()) {
        thread.join();
    }
}

ros::Subscriber TopicInbox::Subscribe(ros::NodeHandle& nodeHandle, const std::string& topic, uint32_t queueSize)
{
    using Event = const boost::shared_ptr<const ShapeShifter>&;
    boost::function<void(Event)> callback = [this, topic](Event message) {
        // Nothing may leave a ROS callback; a failed allocation loses this message only.
        try {
            Receive(topic, message);
        } catch (...) {
        }
    };
    ros::SubscribeOptions options;
    options.topic = topic;
    options.queue_size = queueSize;
    options.md5sum = "*";
    options.datatype = "*";
    options.callback_queue = &queue;
    options.helper = boost::make_shared<ros::SubscriptionCallbackHelperT<Event>>(callback);
    return nodeHandle.subscribe(options);
}

double ArrivalTime()
{
    try {
        return ros::Time::now().toSec();
    } catch (const ros::TimeNotInitializedException&) {
        // Outside a ROS node (no clock yet): the wall clock.
        return ros::WallTime::now().toSec();
    }
}

void TopicInbox::Receive(const std::string& topic, const Message& message)
{
    if (!message) {
        return;
    }
    const double received = ArrivalTime();
    bool tell = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        ++arrivals.counts[topic];
        if (keep == Keep::All) {
            arrivals.messages.push_back(Arrival {topic, message, received});
        } else {
            // The newest message of a topic takes its place at the end: the owner handles the
            // topics in the order their newest messages came (a topic's error is judged against
            // the messages after it, as it would be had every message been handled).
            auto place = newest.find(topic);
            if (place != newest.end()) {
                const std::size_t index = place->second;
                arrivals.messages.erase(arrivals.messages.begin() + static_cast<std::ptrdiff_t>(index));
                for (auto& entry : newest) {
                    if (entry.second > index) {
                        --entry.second;
                    }
                }
            }
            newest[topic] = arrivals.messages.size();
            arrivals.messages.push_back(Arrival {topic, message, received});
        }
        tell = !notified;
        notified = true;
    }
    if (tell && notify) {
        notify();
    }
}

TopicInbox::Arrivals TopicInbox::Take()
{
    Arrivals taken;
    std::lock_guard<std::mutex> guard(lock);
    std::swap(taken, arrivals);
    newest.clear();
    notified = false;
    return taken;
}

}  // namespace RosMsgParser
