#ifndef TARNVIEW_TEST_SUPPORT_PUBLISH_UNTIL_H
#define TARNVIEW_TEST_SUPPORT_PUBLISH_UNTIL_H

// Sending until the receiving side shows the result. A message sent before a new subscription
// is fully connected, or while rviz drops it for a missing transform, is lost without a trace, so
// the tests send again until the effect they wait for is there, running Qt events (and so rviz's
// updates and the GUI queue's ROS callbacks) in between.
//
//   ASSERT_TRUE(tarnview_test::PublishUntil(publisher, message, [&] { return drawn(); }));

#include <functional>

#include <ros/publisher.h>

#include "support/rviz_test_host.h"

namespace tarnview_test {

// Runs `send`, then events until `done` holds or `perTryMilliseconds` pass, at most `tries`
// times. False when `send` fails or `done` never held.
inline bool SendUntil(const std::function<bool()>& send, const std::function<bool()>& done, int tries = 50,
                      int perTryMilliseconds = 200)
{
    for (int i = 0; i < tries; ++i) {
        if (!send()) {
            return false;
        }
        if (WaitForCondition(done, perTryMilliseconds)) {
            return true;
        }
    }
    return false;
}

// SendUntil with a roscpp publisher, once it has a subscriber (waited for up to 5 s; a message
// published before that goes nowhere and the tries go on).
template <class Message>
bool PublishUntil(const ros::Publisher& publisher, const Message& message, const std::function<bool()>& done,
                  int tries = 50, int perTryMilliseconds = 200)
{
    WaitForCondition([&publisher]() { return publisher.getNumSubscribers() > 0; }, 5000);
    return SendUntil(
        [&publisher, &message]() {
            publisher.publish(message);
            return true;
        },
        done, tries, perTryMilliseconds);
}

}  // namespace tarnview_test

#endif
