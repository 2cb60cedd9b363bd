// A table panel of the message viewer fed by a real publisher in another process faster than
// its refresh: bursts of 500 messages, each in under a second. Every message is counted (the
// frequency of each one-second window matches what a plain roscpp subscriber in this process
// received in the same window) and the rows shown after the last burst are the last message's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QTableView>
#include <ros/callback_queue.h>
#include <ros/ros.h>
#include <visualization_msgs/MarkerArray.h>

#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/views/structured_data_view.h"
#include "msg_viewer_panel/views/table_model.h"
#include "msg_viewer_panel/views/table_view.h"
#include "support/publisher_child.h"
#include "support/rviz_test_host.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kTopic = "/burst/markers";
const char* const kTopics[] = {"/burst/markers"};
constexpr int kMarkers = 20;
constexpr int kBursts = 3;
constexpr int kBurstSize = 500;
constexpr int kRate = 600;  // one burst in 0.83 s

tarnview_test::PublisherChild g_publishers;

// Message k (from 1): marker i has the id k * 100 + i and x = i.
visualization_msgs::MarkerArray Markers(int k)
{
    visualization_msgs::MarkerArray array;
    for (int i = 0; i < kMarkers; ++i) {
        visualization_msgs::Marker marker;
        marker.id = k * 100 + i;
        marker.ns = "burst";
        marker.pose.position.x = i;
        array.markers.push_back(marker);
    }
    return array;
}

// 'Q': subscriber count of the topic; 'B': the bursts back to back, then a reply.
[[noreturn]] void RunPublishers()
{
    int argc = 0;
    ros::init(argc, nullptr, "msg_viewer_burst_publisher", ros::init_options::NoSigintHandler);
    ros::NodeHandle handle;
    std::map<std::string, ros::Publisher> publishers;
    publishers[kTopic] = handle.advertise<visualization_msgs::MarkerArray>(kTopic, kBursts * kBurstSize);
    for (;;) {
        char c = 0;
        if (!g_publishers.NextCommand(&c, 1000)) {
            continue;
        }
        if (c == 'Q') {
            g_publishers.ReplySubscribers(publishers, kTopics);
        } else if (c == 'B') {
            int k = 0;
            for (int burst = 0; burst < kBursts; ++burst) {
                const Clock::time_point start = Clock::now();
                for (int i = 0; i < kBurstSize; ++i) {
                    publishers[kTopic].publish(Markers(++k));
                    std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * (i + 1) / kRate));
                }
            }
            g_publishers.Reply('k');
        }
    }
}

const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(
    new tarnview_test::PublisherChildEnvironment(g_publishers, RunPublishers, "msg_viewer_burst_test"));

bool Spin(const std::function<bool()>& condition, int milliseconds = 20000)
{
    return tarnview_test::SpinRosAndQt(condition, milliseconds, 0.002, false);
}

// The arrival times of the topic's messages at a plain roscpp subscriber on a thread of its own.
class Reference {
public:
    Reference()
    {
        handle.setCallbackQueue(&queue);
        const boost::function<void(const visualization_msgs::MarkerArray::ConstPtr&)> arrived =
            [this](const visualization_msgs::MarkerArray::ConstPtr&) {
                std::lock_guard<std::mutex> guard(lock);
                arrivals.push_back(Clock::now());
            };
        subscriber = handle.subscribe<visualization_msgs::MarkerArray>(kTopic, kBursts * kBurstSize, arrived);
        spinner.start();
    }
    ~Reference()
    {
        spinner.stop();
        subscriber.shutdown();
    }
    std::vector<Clock::time_point> Arrivals()
    {
        std::lock_guard<std::mutex> guard(lock);
        return arrivals;
    }

private:
    ros::CallbackQueue queue;
    ros::NodeHandle handle;
    ros::Subscriber subscriber;
    ros::AsyncSpinner spinner {1, &queue};
    std::mutex lock;
    std::vector<Clock::time_point> arrivals;
};

}  // namespace

TEST(MsgViewerBurst, EveryMessageCountedAndTheLastOneShown)
{
    tarnview::MsgRecord record;
    const std::string array = std::string(kTopic) + "/markers";
    record.UpdateSelectionDataFromDefinition(
        true, array,
        {{kTopic, {{array + "/id", "[int32]"}, {array + "/ns", "[string]"}, {array + "/pose/position/x", "[float64]"}}}});
    record.UpdateSelection();
    tarnview::StructuredDataView view(record, nullptr);
    view.CreateStructuredView();
    view.SetViewType(tarnview::StructuredDataView::Table);
    view.SetStructedDataViewBackgroundColor("white");
    view.resize(700, 500);
    view.show();
    Reference reference;

    // The frequency of each tick of the panel's one-second clock, read right after the panel's own slot.
    struct Tick {
        Clock::time_point at;
        int frequency;
    };
    std::vector<Tick> ticks;
    QObject::connect(&view.GetClock(), &QTimer::timeout, [&] {
        ticks.push_back({Clock::now(), record.subscriber.dataHandler.msgData.GetFrequency(kTopic)});
    });
    ASSERT_TRUE(Spin([] { return g_publishers.SubscribersOf(kTopic, kTopics) >= 1; }));

    const char burst = 'B';
    ASSERT_TRUE(g_publishers.Send(&burst, 1));
    ASSERT_TRUE(Spin([] { return g_publishers.TakeReplyNow(); }, 30000));
    const int total = kBursts * kBurstSize;
    ASSERT_TRUE(Spin([&] { return static_cast<int>(reference.Arrivals().size()) == total; }));
    // Two more ticks: the last window is closed.
    const std::size_t closed = ticks.size() + 2;
    ASSERT_TRUE(Spin([&] { return ticks.size() >= closed; }, 10000));

    // Every message counted: the windows' frequencies add up to all of them.
    int counted = 0;
    for (const Tick& tick : ticks) {
        counted += tick.frequency;
    }
    EXPECT_EQ(total, counted);

    // Each window that lies within the bursts shows what arrived in it, within 10 %.
    const std::vector<Clock::time_point> arrivals = reference.Arrivals();
    int inside = 0;
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        if (ticks[i - 1].at < arrivals.front() || ticks[i].at > arrivals.back()) {
            continue;
        }
        ++inside;
        const auto received =
            std::count_if(arrivals.begin(), arrivals.end(), [&](Clock::time_point t) {
                return t > ticks[i - 1].at && t <= ticks[i].at;
            });
        const double seconds = std::chrono::duration<double>(ticks[i].at - ticks[i - 1].at).count();
        EXPECT_NEAR(static_cast<double>(ticks[i].frequency), static_cast<double>(received), 0.1 * received)
            << "window " << i << " of " << seconds << " s";
    }
    EXPECT_GE(inside, 1);

    // The rows shown are the last message's, cell by cell, in the table as painted.
    tarnview::TableModel* model = view.GetTableView()->GetModel();
    ASSERT_NE(nullptr, model);
    const auto shownIsLast = [&] {
        if (model->rowCount() != kMarkers || model->columnCount() != 3) {
            return false;
        }
        for (int i = 0; i < kMarkers; ++i) {
            if (model->data(model->index(i, 0)).toString() != QString::number(total * 100 + i) ||
                model->data(model->index(i, 1)).toString() != "burst" ||
                model->data(model->index(i, 2)).toString() != QString::number(i)) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(Spin(shownIsLast, 5000));
    QTableView* table = view.GetTableView()->GetTable();
    ASSERT_NE(nullptr, table->model());
    EXPECT_EQ(model, table->model());
    EXPECT_EQ(kMarkers, table->model()->rowCount());
    record.ShutdownSubscriber();
}
