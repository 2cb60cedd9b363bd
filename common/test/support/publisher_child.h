#ifndef TARNVIEW_TEST_SUPPORT_PUBLISHER_CHILD_H
#define TARNVIEW_TEST_SUPPORT_PUBLISHER_CHILD_H

// Real publishers in another process for tests that need a node of their own beside the one
// under test: a child forked before this process becomes a ROS node, driven by one-letter
// commands (some with one argument byte) over a pipe and answering some of them with one byte
// over another. The child ends when the command pipe reaches its end.
//
// Header-only: the sanitizer builds compile the test sources without the support library.

#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include <QApplication>
#include <gtest/gtest.h>
#include <ros/callback_queue.h>
#include <ros/ros.h>

#include "support/child_process.h"
#include "support/cout_capture.h"
#include "support/rviz_test_host.h"

namespace tarnview_test {

// Serves the global callback queue (waiting up to `queueWait` seconds for a callback each
// round) and Qt's events, as rviz's GUI thread does, until the condition holds or the time
// is up. `deferredDeletes` also runs the deleteLater calls posted meanwhile, as QTest::qWait
// does outside an event loop.
inline bool SpinRosAndQt(const std::function<bool()>& condition, int milliseconds, double queueWait,
                         bool deferredDeletes)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        ros::getGlobalCallbackQueue()->callAvailable(ros::WallDuration(queueWait));
        QCoreApplication::processEvents();
        if (deferredDeletes) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (condition()) {
            return true;
        }
    }
    return condition();
}

// Waits up to ten seconds for the publisher's first subscriber (in the child).
template <typename Publisher>
void WaitForSubscriber(const Publisher& publisher)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (publisher.getNumSubscribers() == 0 && std::chrono::steady_clock::now() < deadline) {
        ros::WallDuration(0.005).sleep();
    }
}

class PublisherChild {
public:
    // Forks the child, which runs `publishers` and must never return (it ends with _exit).
    // False in the parent when the pipes or the fork failed.
    bool Start(const std::function<void()>& publishers)
    {
        if (pipe(commands) != 0 || pipe(replies) != 0) {
            return false;
        }
        child = fork();
        if (child < 0) {
            return false;
        }
        if (child == 0) {
            close(commands[1]);
            close(replies[0]);
            publishers();
            _exit(0);
        }
        close(commands[0]);
        close(replies[1]);
        return true;
    }

    // Closes the command pipe and waits for the child to end.
    void Stop()
    {
        if (commands[1] >= 0) {
            close(commands[1]);
            commands[1] = -1;
        }
        if (child > 0) {
            waitpid(child, nullptr, 0);
            child = -1;
        }
    }

    // --- In the child.

    // Waits up to `milliseconds` for a command byte; ends the child when the parent is gone.
    bool NextCommand(char* command, int milliseconds) const
    {
        pollfd ready {commands[0], POLLIN, 0};
        if (poll(&ready, 1, milliseconds) <= 0) {
            return false;
        }
        if (read(commands[0], command, 1) != 1) {
            _exit(0);
        }
        return true;
    }
    // The argument byte of a command.
    char Argument() const
    {
        char value = 0;
        (void)!read(commands[0], &value, 1);
        return value;
    }
    void Reply(char value) const { (void)!write(replies[1], &value, 1); }
    // Answers 'Q' with the subscriber count of the topic named by its argument byte, an index
    // into the topics the parent may ask for; 0 for a topic with no publisher yet.
    template <size_t N>
    void ReplySubscribers(const std::map<std::string, ros::Publisher>& counted, const char* const (&topics)[N]) const
    {
        const int index = Argument();
        const auto found = index >= 0 && index < static_cast<int>(N) ? counted.find(topics[index]) : counted.end();
        Reply(static_cast<char>(found == counted.end() ? 0 : found->second.getNumSubscribers()));
    }

    // --- In the parent.

    bool Send(const char* bytes, size_t size) const
    {
        return write(commands[1], bytes, size) == static_cast<ssize_t>(size);
    }
    // Waits up to 15 s for one reply byte.
    bool WaitReply(char* value = nullptr) const
    {
        pollfd ready {replies[0], POLLIN, 0};
        char c = 0;
        const bool ok = poll(&ready, 1, 15000) > 0 && read(replies[0], &c, 1) == 1;
        if (value != nullptr) {
            *value = c;
        }
        return ok;
    }
    // Whether a reply byte is there now (read without waiting).
    bool TakeReplyNow() const
    {
        pollfd ready {replies[0], POLLIN, 0};
        char c = 0;
        return poll(&ready, 1, 0) > 0 && read(replies[0], &c, 1) == 1;
    }
    // The subscriber count of topics[index] as the child's publisher counts it; -1 when the
    // topic is not one of them or the child did not answer.
    template <size_t N>
    int SubscribersOf(const std::string& topic, const char* const (&topics)[N]) const
    {
        for (size_t i = 0; i < N; ++i) {
            if (topic == topics[i]) {
                const char query[2] = {'Q', static_cast<char>(i)};
                if (!Send(query, 2)) {
                    return -1;
                }
                char count = 0;
                return WaitReply(&count) ? count : -1;
            }
        }
        return -1;
    }

private:
    int commands[2] = {-1, -1};
    int replies[2] = {-1, -1};
    pid_t child = -1;
};

// The publisher child for a whole test program: started before this process becomes the ROS
// node `nodeName` and ended, with ROS, after the last test.
class PublisherChildEnvironment : public testing::Environment {
public:
    PublisherChildEnvironment(PublisherChild& child, void (*publishers)(), std::string nodeName)
        : child(child), publishers(publishers), nodeName(std::move(nodeName))
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(child.Start(publishers));
        EnsureRosAndQt(nodeName);
    }
    void TearDown() override
    {
        child.Stop();
        ros::shutdown();
    }

private:
    PublisherChild& child;
    void (*const publishers)();
    const std::string nodeName;
};

} // namespace tarnview_test

#endif
