#ifndef TARNVIEW_TEST_SUPPORT_QUEUE_SIZE_H
#define TARNVIEW_TEST_SUPPORT_QUEUE_SIZE_H

// The "Queue Size" of our message-filter displays, which is rviz's own property configured
// with the display's help and bounds:
//
//   tarnview_test::ExpectQueueSizeRestoredAndSaved([&] { return MakeDisplay(); },
//       "Class: tarnview::RadarDetectDisplay\nTopic: /radar_saved\n", "Advanced: set the size ...");
//   rviz::Property* queue = tarnview_test::ShownQueueSize(display);

#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <gtest/gtest.h>
#include <ros/callback_queue.h>
#include <ros/ros.h>
#include <rviz/config.h>
#include <rviz/display.h>

#include "support/display_test_helpers.h"
#include "support/publish_until.h"
#include "support/rviz_test_host.h"
#include "support/rviz_yaml.h"

namespace tarnview_test {

// The children of `parent` named `name`, in order.
inline std::vector<rviz::Property*> ChildrenNamed(rviz::Property* parent, const QString& name)
{
    std::vector<rviz::Property*> found;
    for (int i = 0; i < parent->numChildren(); ++i) {
        if (parent->childAt(i)->getName() == name) {
            found.push_back(parent->childAt(i));
        }
    }
    return found;
}

// The "Queue Size" that the Displays panel shows; null without one.
inline rviz::Property* ShownQueueSize(rviz::Display* display)
{
    rviz::Property* shown = nullptr;
    for (rviz::Property* property : ChildrenNamed(display, "Queue Size")) {
        shown = property->getHidden() ? shown : property;
    }
    return shown;
}

// A display's part of a saved .rviz file (`savedDisplay`, YAML lines) with "Queue Size:
// <queueSize>" added unless it is null.
inline QString WithQueueSize(const QString& savedDisplay, const char* queueSize)
{
    return queueSize != nullptr ? savedDisplay + QString("Queue Size: %1\n").arg(queueSize) : savedDisplay;
}

// Loads each of a table of saved "Queue Size" values into a display that `make` makes: the
// property is there once, shown, with help that starts with `helpStart`; the value comes back
// held within 5 to 10000 (10 when none is saved) and is saved again under the same key.
inline void ExpectQueueSizeRestoredAndSaved(const std::function<rviz::Display*()>& make, const QString& savedDisplay,
                                            const QString& helpStart)
{
    const struct {
        const char* saved;
        int restored;
    } cases[] = {{"7", 7}, {"3", 5}, {"10000", 10000}, {"20000", 10000}, {nullptr, 10}};
    for (const auto& c : cases) {
        const std::string label = c.saved != nullptr ? c.saved : "none";
        rviz::Display* display = make();
        ASSERT_NE(display, nullptr);
        display->load(FromYaml(WithQueueSize(savedDisplay, c.saved)));
        const std::vector<rviz::Property*> queues = ChildrenNamed(display, "Queue Size");
        ASSERT_EQ(queues.size(), 1U) << label;
        EXPECT_FALSE(queues[0]->getHidden()) << label;
        EXPECT_EQ(queues[0]->getValue().toInt(), c.restored) << label;
        EXPECT_TRUE(queues[0]->getDescription().startsWith(helpStart)) << label;
        rviz::Config saved;
        display->save(saved);
        QString text;
        const rviz::Config reread = ThroughYaml(saved, &text);
        EXPECT_EQ(reread.mapGetChild("Queue Size").getValue().toInt(), c.restored) << text.toStdString();
    }
}

// How many messages of a burst the display takes. `first` is sent until the display has taken
// it and `primed` holds; copies of it still on their way are then handled and rviz's queued status
// calls delivered, so that the received count that follows is the burst's alone. The burst, 19
// copies of `first` closed by `last`, is published while rviz runs no callbacks; `lastDrawn` holds
// once `last` is drawn. -1 when the priming or the end of the burst is not seen.
template <class Message>
int TakenOfBurst(rviz::Display* display, const ros::Publisher& publisher, const Message& first, const Message& last,
                 const std::function<bool()>& primed, const std::function<bool()>& lastDrawn)
{
    // rviz's received count; it sets its "Topic" status through a queued call, delivered here.
    const auto received = [display]() {
        QCoreApplication::sendPostedEvents(display, QEvent::MetaCall);
        return ReceivedCount(display);
    };
    const int sent = ReceivedCount(display);
    if (!PublishUntil(publisher, first, [&]() { return ReceivedCount(display) > sent && primed(); })) {
        return -1;
    }
    WaitForCondition([]() { return ros::getGlobalCallbackQueue()->isEmpty(); }, 5000);
    ProcessEventsFor(30);
    const int before = received();
    for (int i = 0; i < 19; ++i) {
        publisher.publish(first);
    }
    publisher.publish(last);
    if (!WaitForCondition(lastDrawn, 10000)) {
        return -1;
    }
    return received() - before;
}

}  // namespace tarnview_test

#endif
