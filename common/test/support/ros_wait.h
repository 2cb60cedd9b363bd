#ifndef TARN_TEST_SUPPORT_ROS_WAIT_H
#define TARN_TEST_SUPPORT_ROS_WAIT_H

// ROS helpers for tests that run against the private roscore of the test harness.

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <ros/callback_queue.h>
#include <ros/ros.h>

namespace TarnTest {

// Initialises this process as a ROS node (anonymous name built from the base name, no
// SIGINT handler) and starts it; later calls do nothing. Call it from each test
// program, e.g. in a test fixture's SetUpTestSuite or a global environment.
// The node is shut down after the program's last test, while every static still lives;
// a suite that starts a spinner stops and deletes it in its TearDownTestSuite, before that.
void InitRos(const std::string& nodeBaseName);

// Polls the predicate every 10 ms until it holds or the time is up; true when it held.
template <typename Predicate>
bool WaitUntil(Predicate predicate, double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Subscribes one topic on a callback queue of its own and keeps every message received.
// The queue is served only inside the Wait* calls, so the test thread sees the messages
// without any spinner.
template <typename M>
class MessageWaiter {
public:
    explicit MessageWaiter(const std::string& topic, uint32_t queueSize = 1000)
    {
        nodeHandle_.setCallbackQueue(&queue_);
        subscriber_ = nodeHandle_.subscribe<M>(topic, queueSize,
            [this](const typename M::ConstPtr& message) { messages_.push_back(*message); });
    }

    ~MessageWaiter()
    {
        subscriber_.shutdown();
        queue_.clear();
    }

    // True once at least `count` publishers are connected.
    bool WaitForPublishers(uint32_t count = 1, double timeoutSeconds = 10.0)
    {
        return WaitUntil([&] { return subscriber_.getNumPublishers() >= count; }, timeoutSeconds);
    }

    // Serves the queue until `count` messages have arrived in all, or the time is up.
    bool WaitForMessages(size_t count, double timeoutSeconds = 5.0)
    {
        return WaitUntil(
            [&] {
                queue_.callAvailable(ros::WallDuration(0.0));
                return messages_.size() >= count;
            },
            timeoutSeconds);
    }

    // Serves the queue for the given time and tells whether no further message came.
    bool ExpectNoMoreMessages(double seconds = 0.3)
    {
        const size_t before = messages_.size();
        WaitUntil([&] { queue_.callAvailable(ros::WallDuration(0.0)); return false; }, seconds);
        return messages_.size() == before;
    }

    const std::vector<M>& Messages() const { return messages_; }
    void Clear() { messages_.clear(); }

    MessageWaiter(const MessageWaiter&) = delete;
    MessageWaiter& operator=(const MessageWaiter&) = delete;

private:
    ros::NodeHandle nodeHandle_;
    ros::CallbackQueue queue_;
    ros::Subscriber subscriber_;
    std::vector<M> messages_;
};

}  // namespace TarnTest

#endif
