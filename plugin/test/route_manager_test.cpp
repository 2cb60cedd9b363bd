// The route node manager in rviz's own main window: route records, flags and text markers,
// picking with the mouse on the render panel, and the paced sending, with a real roscore and
// subscribers that stamp every message as it arrives.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QDockWidget>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <OgreCamera.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <geometry_msgs/PointStamped.h>
#include <ros/callback_queue.h>
#include <ros/ros.h>
#include <rviz/display.h>
#include <rviz/properties/vector_property.h>
#include <rviz/render_panel.h>
#include <rviz/tool_manager.h>
#include <rviz/view_controller.h>
#include <rviz/view_manager.h>
#include <rviz/visualization_frame.h>
#include <rviz/visualization_manager.h>
#include <tf2_msgs/TFMessage.h>
#include <visualization_msgs/Marker.h>

#include "route_planner/route_node_manager.h"
#include "send_point/point_tools.h"
#include "support/log_capture.h"
#include "support/rviz_main_window.h"
#include "support/rviz_test_host.h"

namespace {

using Clock = std::chrono::steady_clock;
using tarnview_test::RvizMainWindow;

// The moment roscpp handed the message to the subscription, on roscpp's clock: a spinner
// thread that a loaded machine holds back runs callbacks back to back, which must not close
// the pauses between messages. For a publisher in this process too, roscpp's poll thread
// hands it on some time after it was published, never before.
template <class M>
ros::Time ReceivedAt(const ros::MessageEvent<const M>& event)
{
    return event.getReceiptTime();
}

// Every message of one topic with the moment it was received, served by a spinner thread of
// its own so that nothing waits for rviz's frame loop.
template <class M>
class Recorder {
public:
    explicit Recorder(const std::string& topic) : spinner_(1, &queue_)
    {
        ros::NodeHandle nh;
        nh.setCallbackQueue(&queue_);
        subscriber_ = nh.subscribe(topic, 1000, &Recorder::OnMessage, this);
        spinner_.start();
    }
    ~Recorder()
    {
        subscriber_.shutdown();
        spinner_.stop();
    }
    void OnMessage(const ros::MessageEvent<const M>& event)
    {
        const ros::Time at = ReceivedAt(event);
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(*event.getConstMessage());
        times_.push_back(at);
    }
    std::vector<M> Messages() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    std::vector<ros::Time> Times() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return times_;
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_.size();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.clear();
        times_.clear();
    }
    bool Connected() const { return subscriber_.getNumPublishers() > 0; }

private:
    ros::CallbackQueue queue_;
    ros::AsyncSpinner spinner_;
    ros::Subscriber subscriber_;
    mutable std::mutex mutex_;
    std::vector<M> messages_;
    std::vector<ros::Time> times_;
};

using PointRecorder = Recorder<geometry_msgs::PointStamped>;

// The messages of several point topics in the order they were published: one callback
// queue, one spinner thread, so the order of arrival is the order of publishing.
class SequenceRecorder {
public:
    struct Entry {
        std::string topic;
        geometry_msgs::PointStamped msg;
        ros::Time time;  // received
    };
    explicit SequenceRecorder(const std::vector<std::string>& topics) : spinner_(1, &queue_)
    {
        ros::NodeHandle nh;
        nh.setCallbackQueue(&queue_);
        for (const std::string& topic : topics) {
            subscribers_.push_back(nh.subscribe<geometry_msgs::PointStamped>(
                topic, 1000,
                boost::function<void(const ros::MessageEvent<const geometry_msgs::PointStamped>&)>(
                    [this, topic](const ros::MessageEvent<const geometry_msgs::PointStamped>& event) {
                        const ros::Time at = ReceivedAt(event);
                        std::lock_guard<std::mutex> lock(mutex_);
                        entries_.push_back({topic, *event.getConstMessage(), at});
                    })));
        }
        spinner_.start();
    }
    ~SequenceRecorder()
    {
        for (auto& subscriber : subscribers_) {
            subscriber.shutdown();
        }
        spinner_.stop();
    }
    std::vector<Entry> Entries() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }
    bool Connected() const
    {
        for (const auto& subscriber : subscribers_) {
            if (subscriber.getNumPublishers() == 0) {
                return false;
            }
        }
        return true;
    }

private:
    ros::CallbackQueue queue_;
    ros::AsyncSpinner spinner_;
    std::vector<ros::Subscriber> subscribers_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

using MarkerRecorder = Recorder<visualization_msgs::Marker>;

RvizMainWindow& Window()
{
    return RvizMainWindow::Open(tarnview_test::MainWindowConfig(
        {"tarnview::WayPoint"}, "map", "rviz/Orbit",
        {"Distance: 30", "Focal Point:", "  X: 0", "  Y: 0", "  Z: 0", "Pitch: 1.2", "Yaw: 0.6",
         "Near Clip Distance: 0.01", "Target Frame: <Fixed Frame>"}));
}

geometry_msgs::Point P(double x, double y, double z)
{
    geometry_msgs::Point p;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

void SetOffsets(bool set, double x = 0.0, double y = 0.0)
{
    ros::NodeHandle nh;
    nh.deleteParam("offsetX");
    nh.deleteParam("offsetY");
    if (set) {
        nh.setParam("offsetX", x);
        nh.setParam("offsetY", y);
    }
}

void SetFixedFrame(const QString& frame)
{
    Window().Manager()->setFixedFrame(frame);
    Window().ProcessEvents(100);
}

void UseOrbitView(float distance, float pitch)
{
    rviz::ViewManager* views = Window().Manager()->getViewManager();
    rviz::ViewController* view = views->getCurrent();
    static_cast<rviz::VectorProperty*>(view->subProp("Focal Point"))->setVector(Ogre::Vector3::ZERO);
    view->subProp("Distance")->setValue(distance);
    view->subProp("Pitch")->setValue(pitch);
    view->subProp("Yaw")->setValue(0.6f);
    Window().ProcessEvents(150);
}

// The manager of the tests, docked in the main window like a panel, and the Marker display
// that shows its texts.
tarnview::RouteNodeManager& Manager()
{
    static tarnview::RouteNodeManager* manager = [] {
        Window();
        auto* made = new tarnview::RouteNodeManager();
        Window().Frame()->addPane("Route", made, Qt::RightDockWidgetArea);
        made->initialize(Window().Manager());
        rviz::Display* markers = Window().Manager()->createDisplay("rviz/Marker", "Route texts", true);
        markers->subProp("Marker Topic")->setValue("SendPoint");
        Window().ProcessEvents(300);
        return made;
    }();
    return *manager;
}

void RemoveAllRoutes()
{
    while (!Manager().GetRouteData().empty()) {
        Manager().DeleteRouteData(0);
    }
}

bool Near(double a, double b, double tolerance = 1e-6)
{
    return std::fabs(a - b) <= tolerance;
}

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Milliseconds(const ros::Duration& d)
{
    return d.toSec() * 1000.0;
}

// The pause between the points of a sequence.
constexpr double kPauseMilliseconds = 33.0;

// Messages of a paced sequence, requested at `start`, arrived at `times`: the i-th was
// published after i pauses. roscpp hands published messages on from a thread of its own, so
// a loaded machine may bunch their arrivals together, but none arrives before it was published.
void ExpectPaced(const ros::Time& start, const std::vector<ros::Time>& times)
{
    for (size_t i = 0; i < times.size(); ++i) {
        // Less a millisecond: the pauses are slept on the steady clock, the times are the wall clock's.
        EXPECT_GE(Milliseconds(times[i] - start), kPauseMilliseconds * static_cast<double>(i) - 1.0)
            << "message " << i << " of the sequence";
    }
}

// Markers of one id, in arrival order.
std::vector<visualization_msgs::Marker> MarkersOf(const MarkerRecorder& recorder, int id)
{
    std::vector<visualization_msgs::Marker> out;
    for (const auto& marker : recorder.Messages()) {
        if (marker.id == id) {
            out.push_back(marker);
        }
    }
    return out;
}

void WaitConnected(const std::vector<const PointRecorder*>& recorders)
{
    Window().WaitFor(
        [&] {
            for (const auto* recorder : recorders) {
                if (!recorder->Connected()) {
                    return false;
                }
            }
            return true;
        },
        5000);
}

class RouteManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Manager();
        SetOffsets(false);
        SetFixedFrame("map");
        UseOrbitView(30.0f, 1.2f);
        Manager().QuitSelectRoutePoint();
        RemoveAllRoutes();
        Window().ProcessEvents(50);
    }
    void TearDown() override
    {
        SetOffsets(false);
        RemoveAllRoutes();
    }

    // Route 0 with via points at the given map points and the end point `end`.
    void MakeRoute(const std::vector<geometry_msgs::Point>& via, const geometry_msgs::Point* end, unsigned row = 0)
    {
        Manager().CreateRouteData(row);
        for (size_t i = 0; i < via.size(); ++i) {
            Manager().AddWayPoint(static_cast<int>(i), static_cast<int>(row));
            Manager().MakeFlag(static_cast<int>(row), static_cast<int>(i), via[i]);
        }
        if (end != nullptr) {
            Manager().MakeFlag(static_cast<int>(row), -1, *end);
        }
    }
};

// "At once": no pacing pause before the end point. A pause is a sleep, which a loaded
// machine can only lengthen, so a sender that paused would never deliver an end point sooner
// than one pause after the request; one that does not pause is only held back now and then.
// Of up to ten sends, one end point must come sooner.
TEST_F(RouteManagerTest, RouteWithEndPointOnlySendsTheEndPointAtOnce)
{
    PointRecorder way("TopicByWayPoint");
    PointRecorder end("TopicEndPoint");
    WaitConnected({&way, &end});
    const auto e = P(4, 5, 6);
    MakeRoute({}, &e);
    std::vector<double> delays;
    while (delays.size() < 10 && (delays.empty() || delays.back() >= kPauseMilliseconds)) {
        const ros::Time start = ros::Time::now();
        Manager().PublishRouteData(0);
        ASSERT_TRUE(Window().WaitFor([&] { return end.Count() == delays.size() + 1; }, 3000));
        delays.push_back(Milliseconds(end.Times().back() - start));
    }
    EXPECT_LT(delays.back(), kPauseMilliseconds) << "milliseconds from each request to its end point: "
                                                 << testing::PrintToString(delays);
    Window().ProcessEvents(100);
    EXPECT_EQ(way.Count(), 0u);
    ASSERT_EQ(end.Count(), delays.size());
    for (const auto& msg : end.Messages()) {
        EXPECT_DOUBLE_EQ(msg.point.x, 4.0);
    }
}

TEST_F(RouteManagerTest, ViaPointsArePacedThirtyThreeMillisecondsApartThenTheEndPoint)
{
    SequenceRecorder sequence({"TopicByWayPoint", "TopicEndPoint"});
    Window().WaitFor([&] { return sequence.Connected(); }, 5000);
    const auto e = P(9, 9, 0);
    MakeRoute({P(1, 2, 3), P(-4.5, 5.25, 0)}, &e);
    const ros::Time start = ros::Time::now();
    Manager().PublishRouteData(0);
    ASSERT_TRUE(Window().WaitFor([&] { return sequence.Entries().size() == 3; }, 3000));
    Window().ProcessEvents(100);
    const auto entries = sequence.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].topic, "TopicByWayPoint");
    EXPECT_EQ(entries[1].topic, "TopicByWayPoint");
    EXPECT_EQ(entries[2].topic, "TopicEndPoint");
    EXPECT_DOUBLE_EQ(entries[0].msg.point.x, 1.0);
    EXPECT_DOUBLE_EQ(entries[0].msg.point.z, 3.0);
    EXPECT_DOUBLE_EQ(entries[1].msg.point.x, -4.5);
    EXPECT_DOUBLE_EQ(entries[1].msg.point.y, 5.25);
    EXPECT_DOUBLE_EQ(entries[2].msg.point.x, 9.0);
    ExpectPaced(start, {entries[0].time, entries[1].time, entries[2].time});
    const double first = Milliseconds(entries[1].time - entries[0].time);
    const double second = Milliseconds(entries[2].time - entries[1].time);
    EXPECT_LT(first, 250.0);
    EXPECT_LT(second, 250.0);
    for (const auto& entry : entries) {
        // roscpp numbers the messages of each publisher itself; stamp and frame go as sent.
        EXPECT_EQ(entry.msg.header.stamp.sec, 0u);
        EXPECT_EQ(entry.msg.header.stamp.nsec, 0u);
        EXPECT_EQ(entry.msg.header.frame_id, "");
    }
}

TEST_F(RouteManagerTest, RouteWithoutEndPointIsNeitherSentNorCleared)
{
    PointRecorder way("TopicByWayPoint");
    PointRecorder end("TopicEndPoint");
    PointRecorder clear("ClearPoints");
    WaitConnected({&way, &end, &clear});
    MakeRoute({P(1, 1, 0)}, nullptr);
    Manager().PublishRouteData(0);
    Manager().PublishClearRouteData(0);
    // Out-of-range rows are ignored as well.
    Manager().PublishRouteData(5);
    Manager().PublishRouteData(-1);
    Window().ProcessEvents(300);
    EXPECT_EQ(way.Count() + end.Count() + clear.Count(), 0u);
}

TEST_F(RouteManagerTest, SecondSendStartsAfterTheFirstEnded)
{
    SequenceRecorder sequence({"TopicByWayPoint", "TopicEndPoint"});
    Window().WaitFor([&] { return sequence.Connected(); }, 5000);
    const auto e = P(3, 0, 0);
    MakeRoute({P(1, 0, 0), P(2, 0, 0)}, &e);
    Manager().PublishRouteData(0);
    Manager().PublishRouteData(0);
    ASSERT_TRUE(Window().WaitFor([&] { return sequence.Entries().size() == 6; }, 3000));
    Window().ProcessEvents(100);
    const auto entries = sequence.Entries();
    ASSERT_EQ(entries.size(), 6u);
    // A B | A B on the way topic and E | E on the end topic: sends that overlapped would show
    // A A B B. The two topics are two connections, so the first end point and the second
    // send's first way point (published right after it) may arrive in either order.
    std::vector<double> way;
    std::vector<double> end;
    for (const auto& entry : entries) {
        (entry.topic == "TopicEndPoint" ? end : way).push_back(entry.msg.point.x);
    }
    EXPECT_EQ(way, (std::vector<double> {1, 2, 1, 2}));
    EXPECT_EQ(end, (std::vector<double> {3, 3}));
    // The second send's last way point comes 33 ms after its first, well after the first end point.
    EXPECT_EQ(entries[4].msg.point.x, 2.0);
    EXPECT_EQ(entries[4].topic, "TopicByWayPoint");
    EXPECT_TRUE(entries[2].topic == "TopicEndPoint" || entries[3].topic == "TopicEndPoint");
}

TEST_F(RouteManagerTest, ClearSendsTheSequenceOnClearPointsAndTheWayPointToolDropsItsFlags)
{
    // A flag of the way point tool, placed by a click.
    rviz::ToolManager* tools = Window().Tools();
    tarnview::WayPoint* tool = nullptr;
    for (int i = 0; i < tools->numTools(); ++i) {
        if ((tool = dynamic_cast<tarnview::WayPoint*>(tools->getTool(i))) != nullptr) {
            break;
        }
    }
    ASSERT_NE(tool, nullptr);
    const QPoint at = Window().PixelOf(Ogre::Vector3(2.0f, 1.0f, 0.0f));
    tools->setCurrentTool(tool);
    QTest::mouseMove(Window().Panel(), at);
    Window().ProcessEvents(50);
    QTest::mouseClick(Window().Panel(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(Window().WaitFor([&] { return tool->GetCoordinateNodes().size() == 1; }, 2000));

    PointRecorder clear("ClearPoints");
    WaitConnected({&clear});
    const auto e = P(7, 8, 0);
    MakeRoute({P(1, 0, 0), P(2, 0, 0)}, &e);
    const ros::Time start = ros::Time::now();
    Manager().PublishClearRouteData(0);
    ASSERT_TRUE(Window().WaitFor([&] { return clear.Count() == 3; }, 3000));
    const auto msgs = clear.Messages();
    const auto times = clear.Times();
    EXPECT_DOUBLE_EQ(msgs[0].point.x, 1.0);
    EXPECT_DOUBLE_EQ(msgs[1].point.x, 2.0);
    EXPECT_DOUBLE_EQ(msgs[2].point.x, 7.0);
    // Paced like a send.
    ExpectPaced(start, times);
    EXPECT_TRUE(Window().WaitFor([&] { return tool->GetCoordinateNodes().empty(); }, 2000));
}

TEST_F(RouteManagerTest, LargeMapOffsetsKeepExactMapCoordinates)
{
    SetOffsets(true, 500000.0, 4000000.0);
    PointRecorder end("TopicEndPoint");
    MarkerRecorder markers("SendPoint");
    WaitConnected({&end});
    Window().WaitFor([&] { return markers.Connected(); }, 5000);
    Manager().CreateRouteData(0);
    QSignalSpy made(&Manager(), &tarnview::RouteNodeManager::SendMakeFlag);
    Manager().MakeFlag(0, -1, P(500000.123, 4000000.456, 1.5));
    ASSERT_EQ(made.count(), 1);
    const auto scene = made.at(0).at(0).value<Ogre::Vector3>();
    EXPECT_NEAR(scene.x, 0.123f, 1e-6f);
    EXPECT_NEAR(scene.y, 0.456f, 1e-6f);
    EXPECT_FLOAT_EQ(scene.z, 1.5f);
    const Ogre::SceneNode* flag = Manager().GetRouteData()[0]->endPointNode;
    ASSERT_NE(flag, nullptr);
    EXPECT_NEAR(flag->getPosition().x, 0.123f, 1e-6f);
    EXPECT_NEAR(flag->getPosition().y, 0.456f, 1e-6f);
    EXPECT_FLOAT_EQ(flag->getPosition().z, 1.5f);

    Manager().PublishRouteData(0);
    ASSERT_TRUE(Window().WaitFor([&] { return end.Count() == 1; }, 3000));
    EXPECT_TRUE(Near(end.Messages()[0].point.x, 500000.123));
    EXPECT_TRUE(Near(end.Messages()[0].point.y, 4000000.456));
    EXPECT_TRUE(Near(end.Messages()[0].point.z, 1.5));

    // The marker of the placed point (the listener deletes it later: the route is not shown).
    const int id = static_cast<int>(Manager().GetRouteData()[0]->id);
    auto firstAdd = [&] {
        for (const auto& m : MarkersOf(markers, id)) {
            if (m.action == 0) {
                return m;
            }
        }
        return visualization_msgs::Marker();
    };
    ASSERT_TRUE(Window().WaitFor([&] { return !firstAdd().text.empty(); }, 2000));
    EXPECT_EQ(firstAdd().text, "End\nx = 500000.123000\ny = 4000000.456000\nz = 1.500000\n");
}

TEST_F(RouteManagerTest, MarkerOfTheDisplayedRoute)
{
    MarkerRecorder markers("SendPoint");
    Window().WaitFor([&] { return markers.Connected(); }, 5000);
    // A "tf" message gives the stamp of the markers.
    ros::NodeHandle nh;
    ros::Publisher tf = nh.advertise<tf2_msgs::TFMessage>("tf", 10);
    Window().WaitFor([&] { return tf.getNumSubscribers() > 0; }, 5000);
    tf2_msgs::TFMessage transforms;
    transforms.transforms.resize(2);
    transforms.transforms[0].header.stamp = ros::Time(1234, 5678);
    transforms.transforms[0].header.frame_id = "map";
    transforms.transforms[0].child_frame_id = "route_test";
    transforms.transforms[0].transform.rotation.w = 1.0;
    transforms.transforms[1] = transforms.transforms[0];
    transforms.transforms[1].header.stamp = ros::Time(99, 0);
    tf.publish(transforms);
    Window().ProcessEvents(200);

    const auto e = P(0, 0, 0);
    MakeRoute({P(1, 1, 0), P(12.5, -3, 0)}, &e);
    Manager().UpdateDisplayRoutePoint(0, true);
    const int id = Manager().GetRouteData()[0]->wayPointNodes[1].first;
    markers.Clear();
    ASSERT_TRUE(Window().WaitFor([&] { return !MarkersOf(markers, id).empty(); }, 3000));
    const auto marker = MarkersOf(markers, id).back();
    EXPECT_EQ(marker.text, "W2\nx = 12.500000\ny = -3.000000\nz = 0.000000\n");
    EXPECT_EQ(marker.ns, "PointText");
    EXPECT_EQ(marker.type, 9);
    EXPECT_EQ(marker.action, 0);
    EXPECT_EQ(marker.header.frame_id, "map");
    EXPECT_EQ(marker.header.stamp.sec, 1234u);
    EXPECT_EQ(marker.header.stamp.nsec, 5678u);
    EXPECT_FLOAT_EQ(marker.color.a, 1.0f);
    EXPECT_NEAR(marker.color.r, 62.0 / 255.0, 1e-6);
    Ogre::SceneNode* flag = Manager().GetRouteData()[0]->wayPointNodes[1].second;
    EXPECT_NEAR(marker.pose.position.z, flag->getPosition().z + 7.0 * flag->getScale().z, 1e-4);
    EXPECT_TRUE(flag->getAttachedObject(0)->isVisible());

    // Another route shown instead: the first one's flags hide and its markers are deleted.
    MakeRoute({}, &e, 1);
    Manager().UpdateDisplayRoutePoint(1, true);
    markers.Clear();
    ASSERT_TRUE(Window().WaitFor(
        [&] {
            auto list = MarkersOf(markers, id);
            return !list.empty() && list.back().action == 2;
        },
        3000));
    EXPECT_FALSE(flag->getAttachedObject(0)->isVisible());
    const int otherEnd = static_cast<int>(Manager().GetRouteData()[1]->id);
    ASSERT_TRUE(Window().WaitFor([&] { return !MarkersOf(markers, otherEnd).empty(); }, 3000));
    EXPECT_EQ(MarkersOf(markers, otherEnd).back().action, 0);
    int displayed = 0;
    for (const auto& route : Manager().GetRouteData()) {
        displayed += route->isDisplay ? 1 : 0;
    }
    EXPECT_EQ(displayed, 1);
}

TEST_F(RouteManagerTest, FixedFrameOtherThanMapShowsAndPlacesNothing)
{
    MarkerRecorder markers("SendPoint");
    Window().WaitFor([&] { return markers.Connected(); }, 5000);
    const auto e = P(1, 1, 0);
    MakeRoute({P(2, 2, 0)}, &e);
    Manager().UpdateDisplayRoutePoint(0, true);
    Window().ProcessEvents(200);
    Ogre::SceneNode* wayFlag = Manager().GetRouteData()[0]->wayPointNodes[0].second;
    ASSERT_NE(wayFlag, nullptr);
    EXPECT_TRUE(wayFlag->getAttachedObject(0)->isVisible());

    SetFixedFrame("odom");
    Manager().StartSelectRoutePoint(-1, 0);
    const QPoint at = Window().PixelOf(Ogre::Vector3(-3.0f, 2.0f, 0.0f));
    QTest::mouseMove(Window().Panel(), at);
    Window().ProcessEvents(50);
    EXPECT_FALSE(Manager().GetFlagNodeMap().at("End Flag")->getAttachedObject(0)->isVisible());
    EXPECT_FALSE(Manager().GetMouseTextNode()->getAttachedObject(0)->isVisible());
    QSignalSpy made(&Manager(), &tarnview::RouteNodeManager::SendMakeFlag);
    QTest::mouseClick(Window().Panel(), Qt::LeftButton, {}, at);
    Window().ProcessEvents(50);
    EXPECT_EQ(made.count(), 0);
    geometry_msgs::Point kept;
    ASSERT_TRUE(Manager().GetMapPoint(0, -1, kept));
    EXPECT_DOUBLE_EQ(kept.x, 1.0);

    // A typed point still lands, and its marker is transparent.
    markers.Clear();
    const int endId = static_cast<int>(Manager().GetRouteData()[0]->id);
    Manager().MakeFlag(0, -1, P(5, 5, 0));
    ASSERT_TRUE(Window().WaitFor(
        [&] {
            for (const auto& m : MarkersOf(markers, endId)) {
                if (m.action == 0) {
                    return true;
                }
            }
            return false;
        },
        2000));
    for (const auto& m : MarkersOf(markers, endId)) {
        if (m.action == 0) {
            EXPECT_FLOAT_EQ(m.color.a, 0.0f);
            EXPECT_EQ(m.header.frame_id, "odom");
        }
    }
    // The listener hides every flag and deletes its marker.
    const int wayId = Manager().GetRouteData()[0]->wayPointNodes[0].first;
    markers.Clear();
    ASSERT_TRUE(Window().WaitFor(
        [&] {
            auto list = MarkersOf(markers, wayId);
            return !list.empty() && list.back().action == 2;
        },
        3000));
    EXPECT_FALSE(wayFlag->getAttachedObject(0)->isVisible());
    EXPECT_FALSE(Manager().GetRouteData()[0]->endPointNode->getAttachedObject(0)->isVisible());
    Manager().QuitSelectRoutePoint();
}

TEST_F(RouteManagerTest, DeletedViaPointRenumbersLabelsAndKeepsIds)
{
    MarkerRecorder markers("SendPoint");
    Window().WaitFor([&] { return markers.Connected(); }, 5000);
    const auto e = P(0, 5, 0);
    const uint32_t firstId = Manager().GetNextId();
    MakeRoute({P(1, 0, 0), P(2, 0, 0), P(3, 0, 0)}, &e);
    const auto& route = *Manager().GetRouteData()[0];
    EXPECT_EQ(route.id, firstId);
    const int id1 = route.wayPointNodes[1].first;
    const int id2 = route.wayPointNodes[2].first;
    EXPECT_EQ(id1, static_cast<int>(firstId + 2));
    EXPECT_EQ(id2, static_cast<int>(firstId + 3));
    Manager().UpdateDisplayRoutePoint(0, true);
    Manager().DeleteWayPoint(0, 0);
    // Bad indices are ignored without a word.
    Manager().DeleteWayPoint(7, 0);
    Manager().DeleteWayPoint(0, 9);
    Manager().AddWayPoint(5, 0);
    Manager().CreateRouteData(9);
    ASSERT_EQ(Manager().GetRouteData().size(), 1u);
    ASSERT_EQ(route.wayPointNodes.size(), 2u);
    EXPECT_EQ(route.wayPointNodes[0].first, id1);
    EXPECT_EQ(route.wayPointNodes[1].first, id2);
    // Markers of updates before the deletion may still be on their way: wait for the new labels.
    auto label = [&](int id) {
        const auto list = MarkersOf(markers, id);
        return list.empty() ? std::string() : list.back().text.substr(0, 3);
    };
    EXPECT_TRUE(Window().WaitFor([&] { return label(id1) == "W1\n" && label(id2) == "W2\n"; }, 3000))
        << label(id1) << " " << label(id2);
    Manager().AddWayPoint(2, 0);
    EXPECT_EQ(route.wayPointNodes[2].first, static_cast<int>(firstId + 4));
    Manager().CreateRouteData(1);
    EXPECT_EQ(Manager().GetRouteData()[1]->id, firstId + 5);
}

TEST_F(RouteManagerTest, PickingAViaPointHighlightsItAndALeftPressPlacesIt)
{
    const auto e = P(0, 6, 0);
    MakeRoute({P(1, 0, 0), P(-2, 3, 0)}, &e);
    Manager().UpdateDisplayRoutePoint(0, true);
    const auto& route = *Manager().GetRouteData()[0];
    Ogre::SceneNode* flag = route.wayPointNodes[1].second;
    ASSERT_NE(route.highLightNode, nullptr);
    Manager().StartSelectRoutePoint(1, 0);
    EXPECT_TRUE(Manager().GetIsSelecting());
    ASSERT_TRUE(Window().WaitFor(
        [&] { return route.highLightNode->getAttachedObject(0)->isVisible() && !flag->getAttachedObject(0)->isVisible(); },
        2000));
    EXPECT_EQ(route.highLightNode->getPosition(), flag->getPosition());

    // Escape and a right press end the picking without placing.
    QSignalSpy made(&Manager(), &tarnview::RouteNodeManager::SendMakeFlag);
    QTest::keyClick(Window().Panel(), Qt::Key_Escape);
    EXPECT_FALSE(Manager().GetIsSelecting());
    EXPECT_EQ(route.highLightIndex, -1);
    Manager().StartSelectRoutePoint(1, 0);
    const QPoint at = Window().PixelOf(Ogre::Vector3(4.0f, -1.0f, 0.0f));
    QTest::mouseMove(Window().Panel(), at);
    Window().ProcessEvents(50);
    EXPECT_TRUE(Manager().GetFlagNodeMap().at("Way Flag")->getAttachedObject(0)->isVisible());
    EXPECT_TRUE(Manager().GetMouseTextNode()->getAttachedObject(0)->isVisible());
    EXPECT_TRUE(Manager().GetIsMouseVisualArea());
    QTest::mouseClick(Window().Panel(), Qt::RightButton, {}, at);
    EXPECT_FALSE(Manager().GetIsSelecting());
    EXPECT_FALSE(Manager().GetFlagNodeMap().at("Way Flag")->getAttachedObject(0)->isVisible());
    EXPECT_EQ(made.count(), 0);
    ASSERT_TRUE(Window().WaitFor(
        [&] { return !route.highLightNode->getAttachedObject(0)->isVisible() && flag->getAttachedObject(0)->isVisible(); },
        2000));

    // A left press while picking places the point there.
    Manager().StartSelectRoutePoint(1, 0);
    QTest::mouseMove(Window().Panel(), at);
    Window().ProcessEvents(50);
    QTest::mouseClick(Window().Panel(), Qt::LeftButton, {}, at);
    ASSERT_EQ(made.count(), 1);
    const auto picked = made.at(0).at(0).value<Ogre::Vector3>();
    EXPECT_NEAR(picked.x, 4.0f, 0.1f);
    EXPECT_NEAR(picked.y, -1.0f, 0.1f);
    EXPECT_FLOAT_EQ(picked.z, 0.0f);
    EXPECT_FALSE(Manager().GetIsSelecting());
    EXPECT_EQ(flag->getPosition(), picked);
    geometry_msgs::Point map;
    ASSERT_TRUE(Manager().GetMapPoint(0, 1, map));
    EXPECT_DOUBLE_EQ(map.x, static_cast<double>(picked.x));
    ASSERT_TRUE(Window().WaitFor(
        [&] { return !route.highLightNode->getAttachedObject(0)->isVisible() && flag->getAttachedObject(0)->isVisible(); },
        2000));
    // Right press and Escape while not picking change nothing.
    QTest::mouseClick(Window().Panel(), Qt::RightButton, {}, at);
    QTest::keyClick(Window().Panel(), Qt::Key_Escape);
    EXPECT_EQ(made.count(), 1);
    EXPECT_EQ(flag->getPosition(), picked);
}

TEST_F(RouteManagerTest, RayThatMissesTheGroundHidesTheHintAndBothPickingFlags)
{
    MakeRoute({}, nullptr);
    // Looking along the ground: the top of the view is sky.
    UseOrbitView(30.0f, 0.05f);
    Manager().StartSelectRoutePoint(-1, 0);
    const QPoint ground = Window().PixelOf(Ogre::Vector3(0.0f, 0.0f, 0.0f));
    QTest::mouseMove(Window().Panel(), ground);
    Window().ProcessEvents(50);
    ASSERT_TRUE(Manager().GetFlagNodeMap().at("End Flag")->getAttachedObject(0)->isVisible());
    QTest::mouseMove(Window().Panel(), QPoint(ground.x(), 5));
    Window().ProcessEvents(50);
    EXPECT_FALSE(Manager().GetFlagNodeMap().at("End Flag")->getAttachedObject(0)->isVisible());
    EXPECT_FALSE(Manager().GetFlagNodeMap().at("Way Flag")->getAttachedObject(0)->isVisible());
    EXPECT_FALSE(Manager().GetMouseTextNode()->getAttachedObject(0)->isVisible());
    Manager().QuitSelectRoutePoint();
}

TEST_F(RouteManagerTest, DestroyingAManagerWaitsForItsSendingThread)
{
    PointRecorder way("TopicByWayPoint");
    PointRecorder end("TopicEndPoint");
    auto* second = new tarnview::RouteNodeManager();
    second->initialize(Window().Manager());
    WaitConnected({&way, &end});
    second->CreateRouteData(0);
    for (int i = 0; i < 15; ++i) {
        second->AddWayPoint(i, 0);
        second->MakeFlag(0, i, P(i, 0, 0));
    }
    second->MakeFlag(0, -1, P(100, 0, 0));
    const auto start = Clock::now();
    second->PublishRouteData(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    delete second;
    const double took = Milliseconds(Clock::now() - start);
    // 15 pauses of 33 ms had to pass before the destructor could return.
    EXPECT_GE(took, 15 * 33.0 - 5.0);
    ASSERT_TRUE(Window().WaitFor([&] { return end.Count() == 1; }, 3000));
    EXPECT_EQ(way.Count(), 15u);
    Window().ProcessEvents(100);
}

TEST_F(RouteManagerTest, MissingSelectionCameraIsLoggedOnce)
{
    std::vector<std::unique_ptr<tarnview::RouteData>> routes;
    tarnview::RouteNodeManager::RouteNodeManagerListener listener(&Manager(), &routes, Window().Manager(), nullptr);
    Ogre::Camera* camera = Window().Manager()->getViewManager()->getCurrent()->getCamera();
    TarnTest::LogCapture capture;
    for (int i = 0; i < 300; ++i) {
        listener.postUpdateSceneGraph(Window().Manager()->getSceneManager(), camera);
    }
    int count = 0;
    for (const auto& text : capture.Texts("RoutePlanner")) {
        count += text == "RouteNodeManager: selectionRectCamera is nullptr" ? 1 : 0;
    }
    EXPECT_EQ(count, 1);
}

}  // namespace
