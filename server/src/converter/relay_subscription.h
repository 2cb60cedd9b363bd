#ifndef TARN_CONVERTER_RELAY_SUBSCRIPTION_H
#define TARN_CONVERTER_RELAY_SUBSCRIPTION_H

#include <atomic>
#include <mutex>
#include <utility>

#include <ros/ros.h>

namespace Tarn {

// The subscription of a relay and what its current request says (Request: the delivery texts,
// the record size, ...). A new request replaces both together; a failed one leaves them as they
// were. Replace runs on the worker thread, Current and the drop flag on the thread that spins ROS,
// End on the listening thread.
//
// A subscription is never ended by its own callback, nor while the lock is held: ROS waits for a
// running callback when a subscription is ended from another thread (so the relay cannot go while
// its callback runs), and that callback may itself be waiting for the lock.
template <typename Request>
class RelaySubscription {
public:
    RelaySubscription() = default;
    // The owner calls End in its own destructor, before the members its callback uses go.
    ~RelaySubscription() { End(); }

    // Takes over the new subscription and request; the replaced subscription ends outside the lock.
    // An accepted request starts the relay afresh: a drop of the old subscription does not silence
    // the new one.
    void Replace(ros::Subscriber subscriber, Request request)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::swap(subscriber, subscriber_);
            request_ = std::move(request);
            dropped_ = false;
        }
        subscriber.shutdown();
    }

    // Ends the subscription; waits for its running callback, if any.
    void End()
    {
        ros::Subscriber subscriber;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            subscriber = subscriber_;
            subscriber_ = ros::Subscriber();
        }
        subscriber.shutdown();
    }

    // A copy of the current request.
    Request Current() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return request_;
    }

    // Set once the client's connection has failed: later messages are not even queued.
    bool Dropped() const { return dropped_; }
    void Drop() { dropped_ = true; }

    RelaySubscription(const RelaySubscription&) = delete;
    RelaySubscription& operator=(const RelaySubscription&) = delete;

private:
    mutable std::mutex mutex_;
    ros::Subscriber subscriber_;  // guarded by mutex_
    Request request_ {};          // guarded by mutex_
    std::atomic<bool> dropped_ {false};
};

}  // namespace Tarn

#endif
