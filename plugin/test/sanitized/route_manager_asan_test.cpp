// The route node manager built with AddressSanitizer (its own source compiled into this
// program): a manager destroyed while its threads still send a long route, or a route and a
// clear request at once, waits for them, and nothing of it is touched after it is gone.
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include <QApplication>
#include <geometry_msgs/PointStamped.h>
#include <ros/ros.h>
#include <rviz/render_panel.h>
#include <rviz/visualization_manager.h>

#include "route_planner/route_node_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

// A minimal rviz: a render panel and its visualization manager, without a main window.
rviz::VisualizationManager* Rviz()
{
    static rviz::VisualizationManager* manager = [] {
        int argc = 1;
        static char name[] = "route_manager_asan_test";
        static char* argv[] = {name, nullptr};
        ros::init(argc, argv, "route_manager_asan_test", ros::init_options::NoSigintHandler);
        new QApplication(argc, argv);
        auto* panel = new rviz::RenderPanel();
        auto* made = new rviz::VisualizationManager(panel);
        panel->initialize(made->getSceneManager(), made);
        made->initialize();
        made->setFixedFrame("map");
        made->startUpdate();
        panel->resize(640, 480);
        panel->show();
        QApplication::processEvents();
        return made;
    }();
    return manager;
}

geometry_msgs::Point P(double x, double y)
{
    geometry_msgs::Point p;
    p.x = x;
    p.y = y;
    return p;
}

class Counter {
public:
    explicit Counter(const std::string& topic)
    {
        ros::NodeHandle nh;
        subscriber = nh.subscribe<geometry_msgs::PointStamped>(topic, 100,
                                                               [this](const geometry_msgs::PointStamped::ConstPtr&) {
                                                                   ++count;
                                                               });
    }
    bool Connected() const { return subscriber.getNumPublishers() > 0; }
    ros::Subscriber subscriber;
    int count = 0;
};

// A manager with one route of `via` placed via points and an end point.
tarnview::RouteNodeManager* MakeManager(int via)
{
    auto* manager = new tarnview::RouteNodeManager();
    manager->initialize(Rviz());
    manager->CreateRouteData(0);
    for (int i = 0; i < via; ++i) {
        manager->AddWayPoint(i, 0);
        manager->MakeFlag(0, i, P(i, 1.0));
    }
    manager->MakeFlag(0, -1, P(100.0, 0.0));
    return manager;
}

void Spin(int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end) {
        QApplication::processEvents();
        ros::spinOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Serves events and callbacks until the condition holds or five seconds have passed.
bool SpinUntil(const std::function<bool()>& condition)
{
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (!condition() && Clock::now() < end) {
        Spin(5);
    }
    return condition();
}

TEST(RouteManagerAsan, DestroyedDuringALongSendWaitsForTheThread)
{
    Rviz();
    Counter way("TopicByWayPoint");
    Counter end("TopicEndPoint");
    tarnview::RouteNodeManager* manager = MakeManager(15);
    ASSERT_TRUE(SpinUntil([&] { return way.Connected() && end.Connected(); }));
    const auto start = Clock::now();
    manager->PublishRouteData(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    delete manager;
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    EXPECT_GE(took, 15 * 33.0 - 5.0);
    // The end point was published just before the manager's publishers went with it; the
    // manager's topics had no other publisher in this process, so it arrives only if the
    // manager waited for it to leave.
    SpinUntil([&] { return way.count >= 15 && end.count >= 1; });
    EXPECT_EQ(way.count, 15);
    EXPECT_EQ(end.count, 1);
}

TEST(RouteManagerAsan, SendAndClearAtOnceThenDestroyed)
{
    Rviz();
    Counter clear("ClearPoints");
    tarnview::RouteNodeManager* manager = MakeManager(6);
    ASSERT_TRUE(SpinUntil([&] { return clear.Connected(); }));
    manager->PublishRouteData(0);
    manager->PublishClearRouteData(0);
    manager->PublishRouteData(0);  // waits for the first send
    manager->DeleteRouteData(0);   // the threads work on copies
    delete manager;
    SpinUntil([&] { return clear.count >= 7; });
    EXPECT_EQ(clear.count, 7);
}

}  // namespace
