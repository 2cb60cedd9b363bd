#include "msg_parser/topic_inbox.h"

#include <utility>

#include <boost/function.hpp>
#include <boost/make_shared.hpp>
#include <ros/subscribe_options.h>
#include <ros/subscription_callback_helper.h>

namespace RosMsgParser {

TopicInbox::TopicInbox(Keep keep, std::function<void()> notify) : TopicInbox(keep, std::move(notify), Bound()) {}

TopicInbox::TopicInbox(Keep keep, std::function<void()> notify, Bound bound)
    : keep(keep), notify(std::move(notify)), bound(bound)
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

namespace {

// What a held message costs beyond its serialized bytes: every received message carries its
// own copies of the type, MD5 sum and full definition (often longer than the message itself),
// and the message object, its shared count and the inbox's entry come on top.
std::size_t HeldBytes(const ShapeShifter& message)
{
    constexpr std::size_t kBookkeeping = sizeof(ShapeShifter) + 128;
    return message.size() + message.getDataType().size() + message.getMD5Sum().size() +
           message.getMessageDefinition().size() + kBookkeeping;
}

}  // namespace

void TopicInbox::Receive(const std::string& topic, const Message& message)
{
    if (!message) {
        return;
    }
    const double received = ArrivalTime();
    const std::size_t bytes = keep == Keep::All ? HeldBytes(*message) : 0;
    // Dropped messages are freed after the lock is let go.
    std::vector<Message> released;
    bool tell = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (closed > 0) {
            return;
        }
        ++arrivals.counts[topic];
        if (keep == Keep::All) {
            Queue& held = queues[topic];
            held.held.push_back(Kept {arrived++, message, received, bytes});
            held.bytes += bytes;
            // The newest message always stays, however large.
            while (held.held.size() > 1 &&
                   ((bound.messages != 0 && held.held.size() > bound.messages) ||
                    (bound.bytes != 0 && held.bytes > bound.bytes))) {
                held.bytes -= held.held.front().bytes;
                released.push_back(std::move(held.held.front().message));
                held.held.pop_front();
                ++held.dropped;
            }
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
    std::map<std::string, Queue> held;
    {
        std::lock_guard<std::mutex> guard(lock);
        std::swap(taken, arrivals);
        std::swap(held, queues);
        newest.clear();
        notified = false;
    }
    // Keep::All: the topics' messages merged back into their order of arrival (a plot
    // subscription has a handful of topics, so the earliest head is simply looked for).
    std::size_t total = 0;
    for (auto& entry : held) {
        total += entry.second.held.size();
        if (entry.second.dropped > 0) {
            taken.dropped[entry.first] = entry.second.dropped;
        }
    }
    taken.messages.reserve(taken.messages.size() + total);
    for (;;) {
        std::map<std::string, Queue>::iterator earliest = held.end();
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (!it->second.held.empty() &&
                (earliest == held.end() || it->second.held.front().order < earliest->second.held.front().order)) {
                earliest = it;
            }
        }
        if (earliest == held.end()) {
            break;
        }
        Kept& next = earliest->second.held.front();
        taken.messages.push_back(Arrival {earliest->first, std::move(next.message), next.received});
        earliest->second.held.pop_front();
    }
    return taken;
}

void TopicInbox::Close()
{
    Arrivals dropped;
    std::map<std::string, Queue> held;
    std::lock_guard<std::mutex> guard(lock);
    ++closed;
    std::swap(dropped, arrivals);
    std::swap(held, queues);
    newest.clear();
    notified = false;
}

void TopicInbox::Reopen()
{
    std::lock_guard<std::mutex> guard(lock);
    if (closed > 0) {
        --closed;
    }
}

TopicInbox::Backlog TopicInbox::Held(const std::string& topic) const
{
    Backlog backlog;
    std::lock_guard<std::mutex> guard(lock);
    if (keep == Keep::All) {
        auto found = queues.find(topic);
        if (found != queues.end()) {
            backlog.messages = found->second.held.size();
            backlog.bytes = found->second.bytes;
            backlog.dropped = static_cast<std::size_t>(found->second.dropped);
        }
    } else if (newest.count(topic) != 0) {
        backlog.messages = 1;
        backlog.bytes = HeldBytes(*arrivals.messages[newest.at(topic)].message);
    }
    return backlog;
}

}  // namespace RosMsgParser
