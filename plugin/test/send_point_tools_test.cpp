// The way point, end point, refresh point and clear point tools in rviz's own main window,
// driven by mouse events on the render panel, with a real roscore and subscribers.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreViewport.h>
#include <geometry_msgs/PointStamped.h>
#include <pluginlib/class_loader.hpp>
#include <ros/ros.h>
#include <rviz/ogre_helpers/movable_text.h>
#include <rviz/properties/property.h>
#include <rviz/properties/vector_property.h>
#include <rviz/render_panel.h>
#include <rviz/tool_manager.h>
#include <rviz/view_controller.h>
#include <rviz/view_manager.h>
#include <rviz/visualization_frame.h>
#include <rviz/visualization_manager.h>

#include "common/flag_scale.h"
#include "send_point/point_tools.h"
#include "support/cout_capture.h"
#include "support/rviz_main_window.h"
#include "support/rviz_test_host.h"
#include "support/tarn_process.h"
#include "support/test_client.h"

namespace {

using tarnview_test::RvizMainWindow;

// Every message of one topic, received on rviz's GUI thread.
class PointCollector {
public:
    // Subscribes with a queue of 100 so that messages arriving before the GUI thread spins are
    // kept. The subscription lives exactly as long as the collector, so a collector made inside
    // one case stops receiving when that case ends.
    explicit PointCollector(const std::string& topic)
    {
        ros::NodeHandle nh;
        subscriber_ = nh.subscribe(topic, 100, &PointCollector::OnMessage, this);
    }
    // Stores a copy of each message in arrival order; the cases read the first with front() and
    // the latest with back().
    void OnMessage(const geometry_msgs::PointStamped& msg) { messages.push_back(msg); }
    std::vector<geometry_msgs::PointStamped> messages;

private:
    ros::Subscriber subscriber_;
};

// Every helper reaches the window through this call. It is configured with the four tarnview
// tools, fixed frame "map", and an Orbit view 20 units from the origin with pitch 0.9 and yaw 0.6,
// which SetUp restores before each case.
RvizMainWindow& Window()
{
    return RvizMainWindow::Open(tarnview_test::MainWindowConfig(
        {"tarnview::WayPoint", "tarnview::EndPoint", "tarnview::RefreshPoint", "tarnview::ClearPoint"}, "map",
        "rviz/Orbit",
        {"Distance: 20", "Focal Point:", "  X: 0", "  Y: 0", "  Z: 0", "Pitch: 0.9", "Yaw: 0.6",
         "Near Clip Distance: 0.01", "Target Frame: <Fixed Frame>"}));
}

// Returns the first tool in manager order whose dynamic type is T, or nullptr when none matches.
// When a case adds a second WayPoint, this still finds the configured one, because the added tool
// comes later in the list.
template <class T>
T* FindTool()
{
    rviz::ToolManager* tools = Window().Tools();
    for (int i = 0; i < tools->numTools(); ++i) {
        if (auto* tool = dynamic_cast<T*>(tools->getTool(i))) {
            return tool;
        }
    }
    return nullptr;
}

// Matches on the tool's shown name and returns the first hit. It returns nullptr once "Interact"
// has been removed, so callers that need the tool assert on the result.
rviz::Tool* ToolNamed(const QString& name)
{
    rviz::ToolManager* tools = Window().Tools();
    for (int i = 0; i < tools->numTools(); ++i) {
        if (tools->getTool(i)->getName() == name) {
            return tools->getTool(i);
        }
    }
    return nullptr;
}

// Builds the caption a flag is expected to show: each coordinate with %f, so six decimals,
// followed by two trailing newlines. For example, Caption(101, 202, 0) gives "x = 101.000000\ny =
// 202.000000\nz = 0.000000\n\n".
std::string Caption(double x, double y, double z)
{
    char text[256];
    std::snprintf(text, sizeof(text), "x = %f\ny = %f\nz = %f\n\n", x, y, z);
    return text;
}

// Both parameters are deleted first so a case never inherits the offsets of an earlier one. The
// cases show that points are shifted only when both offsetX (100) and offsetY (200) exist.
void SetOffsets(bool x, bool y)
{
    ros::NodeHandle nh;
    nh.deleteParam("offsetX");
    nh.deleteParam("offsetY");
    if (x) {
        nh.setParam("offsetX", 100.0);
    }
    if (y) {
        nh.setParam("offsetY", 200.0);
    }
}

// The 100 ms of event processing lets the tools see the new frame before the caller checks, for
// example, whether flags are visible.
void SetFixedFrame(const QString& frame)
{
    Window().Manager()->setFixedFrame(frame);
    Window().ProcessEvents(100);
}

// Switches back to the Orbit controller first, because earlier cases may have left an FPS or
// TopDownOrtho view current. The 150 ms of events then let the camera take the new focal point,
// distance, pitch and yaw.
void UseOrbitView(const Ogre::Vector3& focal, float distance, float pitch, float yaw)
{
    rviz::ViewManager* views = Window().Manager()->getViewManager();
    views->setCurrentViewControllerType("rviz/Orbit");
    rviz::ViewController* view = views->getCurrent();
    static_cast<rviz::VectorProperty*>(view->subProp("Focal Point"))->setVector(focal);
    view->subProp("Distance")->setValue(distance);
    view->subProp("Pitch")->setValue(pitch);
    view->subProp("Yaw")->setValue(yaw);
    Window().ProcessEvents(150);
}

// Makes `tool` current and lets the moving flag follow a first mouse move.
void Choose(rviz::Tool* tool, const QPoint& at)
{
    Window().Tools()->setCurrentTool(tool);
    // This first move is what puts the tool's moving flag under `at` before any click.
    QTest::mouseMove(Window().Panel(), at);
    Window().ProcessEvents(50);
}

// Presses (and releases) the left button at the pixel of a scene point.
void Click(const QPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Events are processed between press and release so the tool handles the press on its own, as
    // it would with a real user.
    QTest::mousePress(Window().Panel(), Qt::LeftButton, modifiers, at);
    Window().ProcessEvents(50);
    QTest::mouseRelease(Window().Panel(), Qt::LeftButton, modifiers, at);
    Window().ProcessEvents(50);
}

// Collects the values of the VectorProperty children of the tool whose name is exactly `name`;
// children of other types are ignored. The WayPoint names its entries "Point " with a trailing
// space, while the EndPoint uses "Point".
std::vector<Ogre::Vector3> PointEntries(rviz::Tool* tool, const QString& name)
{
    std::vector<Ogre::Vector3> entries;
    rviz::Property* container = tool->getPropertyContainer();
    for (int i = 0; i < container->numChildren(); ++i) {
        auto* vector = dynamic_cast<rviz::VectorProperty*>(container->childAt(i));
        if (vector != nullptr && vector->getName() == name) {
            entries.push_back(vector->getVector());
        }
    }
    return entries;
}

// Counts the node itself plus all of its descendants. The cast treats every child as a SceneNode.
size_t CountNodes(Ogre::SceneNode* node)
{
    size_t count = 1;
    for (unsigned short i = 0; i < node->numChildren(); ++i) {
        count += CountNodes(static_cast<Ogre::SceneNode*>(node->getChild(i)));
    }
    return count;
}

// Counts only the movable objects made by the "Entity" factory, so other object types such as
// MovableText are not included.
size_t CountEntities(Ogre::SceneManager* manager)
{
    return manager->getMovableObjects("Entity").size();
}

// Waits until the point topic `topic` of this process reaches `subscribers` subscribers. roscpp
// shares one publication per topic within a process, so a probe publisher counts the
// subscribers of the tools' publisher, and every publisher of the topic here is connected then;
// the subscribers of this process count once, together.
bool TopicConnected(const std::string& topic, uint32_t subscribers)
{
    ros::NodeHandle nh;
    // The probe stays advertised only until this function returns; it exists solely to read the
    // shared subscriber count.
    ros::Publisher probe = nh.advertise<geometry_msgs::PointStamped>(topic, 1);
    // Waits up to 10 s; the caller asserts on the result.
    return Window().WaitFor([&] { return probe.getNumSubscribers() >= subscribers; }, 10000);
}

class PointToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Opens the window before any parameter, frame or view change touches it.
        Window();
        // Clears both offsets so points and captions start unshifted.
        SetOffsets(false, false);
        SetFixedFrame("map");
        UseOrbitView(Ogre::Vector3::ZERO, 20.0f, 0.9f, 0.6f);
        // Flags of earlier cases go with one clear request.
        ros::NodeHandle nh;
        // The publisher is static, so it is advertised once for the whole suite and keeps its
        // connection to the tools between cases.
        static ros::Publisher clear = nh.advertise<geometry_msgs::PointStamped>("ClearPoints", 1);
        // The tools subscribe in this process: one intra-process link stands for all of them.
        Window().WaitFor([] { return clear.getNumSubscribers() >= 1; }, 5000);
        // A default-constructed message has all-zero coordinates, a zero stamp and an empty frame;
        // the cases below show that the clear tool sends exactly such a message.
        clear.publish(geometry_msgs::PointStamped());
        rviz::Tool* interact = ToolNamed("Interact");
        // Interact is made both default and current, so a tool that finishes after placing returns
        // to Interact, and the next setCurrentTool call on a point tool activates it afresh.
        Window().Tools()->setDefaultTool(interact);
        Window().Tools()->setCurrentTool(interact);
        // The result of this wait is not checked; it only gives the clear request up to 2 s to
        // remove the WayPoint flags.
        Window().WaitFor([] { return FindTool<tarnview::WayPoint>()->GetCoordinateNodes().empty(); }, 2000);
    }
};

TEST_F(PointToolsTest, WayPointSendsMapCoordinatesLeavesACaptionedFlagAndReturnsToInteract)
{
    // Both offsets are set, so the sent point is expected to be the scene point shifted by (100,
    // 200).
    SetOffsets(true, true);
    PointCollector way("TopicByWayPoint");
    auto* tool = FindTool<tarnview::WayPoint>();
    ASSERT_NE(tool, nullptr);
    // Waiting for the connection first keeps the single message from being published before the
    // collector is linked.
    ASSERT_TRUE(TopicConnected("TopicByWayPoint", 1));
    // Projects the scene point (1, 2, 0) to the panel pixel that shows it in the current view.
    const QPoint at = Window().PixelOf(Ogre::Vector3(1.0f, 2.0f, 0.0f));
    Choose(tool, at);
    Click(at);
    ASSERT_TRUE(Window().WaitFor([&] { return !way.messages.empty(); }, 3000));

    // The scene point under the mouse is in the property; the sent point is it plus the offsets.
    const std::vector<Ogre::Vector3> entries = PointEntries(tool, "Point ");
    // Only entries named "Point " (with the trailing space) are counted, and exactly one is
    // expected after a single click.
    ASSERT_EQ(entries.size(), 1u);
    const Ogre::Vector3 scene = entries.front();
    EXPECT_NEAR(scene.x, 1.0, 0.1);
    EXPECT_NEAR(scene.y, 2.0, 0.1);
    // The placed point lies on the z = 0 plane, so z is compared exactly rather than within a
    // tolerance.
    EXPECT_FLOAT_EQ(scene.z, 0.0f);
    ASSERT_EQ(way.messages.size(), 1u);
    const geometry_msgs::PointStamped& msg = way.messages.front();
    // With the scene point near (1, 2), the sent point is near (101, 202): the scene value plus
    // offsetX 100, and below, plus offsetY 200.
    EXPECT_DOUBLE_EQ(msg.point.x, static_cast<double>(scene.x) + 100.0);
    EXPECT_DOUBLE_EQ(msg.point.y, static_cast<double>(scene.y) + 200.0);
    EXPECT_DOUBLE_EQ(msg.point.z, 0.0);
    // The message carries no stamp and no frame id, so both fields are expected to be zero or
    // empty.
    EXPECT_EQ(msg.header.stamp.sec, 0u);
    EXPECT_EQ(msg.header.stamp.nsec, 0u);
    EXPECT_EQ(msg.header.frame_id, "");

    ASSERT_EQ(tool->GetCoordinateNodes().size(), 1u);
    const tarnview::CoordinateNode& flag = *tool->GetCoordinateNodes().front();
    // The caption shows the shifted values, the same ones that were sent, not the scene point.
    EXPECT_EQ(flag.GetCaption()->getCaption(),
              Caption(static_cast<double>(scene.x) + 100.0, static_cast<double>(scene.y) + 200.0, 0.0));
    EXPECT_TRUE(flag.GetFlagNode()->getAttachedObject(0)->isVisible());
    // After one placement the WayPoint hands control back to the default tool, which SetUp made
    // Interact.
    EXPECT_EQ(Window().Tools()->getCurrentTool(), ToolNamed("Interact"));
}

TEST_F(PointToolsTest, CaptionOfAnExactPointWithOffsets)
{
    SetOffsets(true, true);
    auto* tool = FindTool<tarnview::WayPoint>();
    Ogre::SceneManager* scene = Window().Manager()->getSceneManager();
    std::string mesh = "package://tarnview/media/WayFlag.dae";
    unsigned int bit = 1;
    std_msgs::ColorRGBA colour;
    // A flag built directly, outside any tool, from the way-flag mesh with bit 1 and a default
    // (all-zero) colour.
    tarnview::CoordinateNode node(mesh, scene, bit, colour);
    node.Init();
    node.SetPosition(Ogre::Vector3(1.0f, 2.0f, 0.0f));
    // The caption uses the offsets present at the moment SetPosition runs. With both set, (1, 2,
    // 0) shows as 101 and 202.
    EXPECT_EQ(node.GetCaption()->getCaption(), "x = 101.000000\ny = 202.000000\nz = 0.000000\n\n");
    SetOffsets(true, false);
    node.SetPosition(Ogre::Vector3(1.0f, 2.0f, 0.0f));
    // Once offsetY is gone the same position shows unshifted, because a single offset shifts
    // nothing.
    EXPECT_EQ(node.GetCaption()->getCaption(), "x = 1.000000\ny = 2.000000\nz = 0.000000\n\n");
    (void)tool;
}

TEST_F(PointToolsTest, OnlyOneOffsetSetSendsUnshiftedPoints)
{
    // With only offsetX set, the sent EndPoint must equal the scene point exactly.
    SetOffsets(true, false);
    PointCollector end("TopicEndPoint");
    PointCollector refresh("TopicRefreshMap");
    const QPoint at = Window().PixelOf(Ogre::Vector3(3.0f, -1.0f, 0.0f));
    auto* tool = FindTool<tarnview::EndPoint>();
    Choose(tool, at);
    Click(at);
    ASSERT_TRUE(Window().WaitFor([&] { return !end.messages.empty(); }, 3000));
    // The EndPoint names its entry "Point", without the trailing space that the WayPoint uses.
    const Ogre::Vector3 scene = PointEntries(tool, "Point").front();
    EXPECT_DOUBLE_EQ(end.messages.front().point.x, static_cast<double>(scene.x));
    EXPECT_DOUBLE_EQ(end.messages.front().point.y, static_cast<double>(scene.y));

    UseOrbitView(Ogre::Vector3(5.0f, 0.0f, 0.0f), 12.0f, 0.7f, 2.0f);
    // Making the RefreshPoint current is enough to send a message; no click is involved. Its x
    // equals the Orbit focal x of 5 because only one offset is set.
    Window().Tools()->setCurrentTool(FindTool<tarnview::RefreshPoint>());
    ASSERT_TRUE(Window().WaitFor([&] { return !refresh.messages.empty(); }, 3000));
    EXPECT_NEAR(refresh.messages.front().point.x, 5.0, 1e-4);
}

TEST_F(PointToolsTest, OtherFixedFramePlacesNothingAndTheViewControllerMovesTheCamera)
{
    // Under any fixed frame other than "map" the tools place nothing.
    SetFixedFrame("odom");
    PointCollector way("TopicByWayPoint");
    auto* tool = FindTool<tarnview::WayPoint>();
    const QPoint at = Window().PixelOf(Ogre::Vector3(1.0f, 1.0f, 0.0f));
    Choose(tool, at);
    Ogre::Camera* camera = Window().Manager()->getViewManager()->getCurrent()->getCamera();
    const Ogre::Quaternion before = camera->getDerivedOrientation();
    QTest::mousePress(Window().Panel(), Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 1; i <= 10; ++i) {
        // Each move reports the left button as held and steps 8 px further, reaching 80 px right
        // of the press after ten steps.
        QMouseEvent move(QEvent::MouseMove, at + QPoint(8 * i, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Window().Panel(), &move);
        Window().ProcessEvents(10);
    }
    QTest::mouseRelease(Window().Panel(), Qt::LeftButton, Qt::NoModifier, at + QPoint(80, 0));
    Window().ProcessEvents(200);
    EXPECT_TRUE(way.messages.empty());
    EXPECT_TRUE(tool->GetCoordinateNodes().empty());
    // With nothing placed, the tool stays current instead of returning to Interact.
    EXPECT_EQ(Window().Tools()->getCurrentTool(), tool);
    // The camera's orientation changed, so the drag reached the Orbit view controller.
    EXPECT_FALSE(before.equals(camera->getDerivedOrientation(), Ogre::Radian(0.001f)));
}

TEST_F(PointToolsTest, RayAboveTheHorizonHidesTheFlagAndPlacesNothing)
{
    // Nearly level camera: the top rows of the view look above the horizon.
    UseOrbitView(Ogre::Vector3::ZERO, 10.0f, 0.05f, 0.0f);
    PointCollector way("TopicByWayPoint");
    auto* tool = FindTool<tarnview::WayPoint>();
    const QPoint sky(Window().Panel()->width() / 2, 5);
    // The moving flag is first shown at a bottom-row pixel whose ray does hit the ground.
    Choose(tool, QPoint(Window().Panel()->width() / 2, Window().Panel()->height() - 5));
    EXPECT_TRUE(tool->GetMovingFlagNode()->getAttachedObject(0)->isVisible());
    Ogre::Camera* camera = Window().Manager()->getViewManager()->getCurrent()->getCamera();
    const Ogre::Vector3 before = camera->getDerivedPosition();
    Click(sky);
    Window().ProcessEvents(200);
    EXPECT_TRUE(way.messages.empty());
    EXPECT_TRUE(tool->GetCoordinateNodes().empty());
    EXPECT_FALSE(tool->GetMovingFlagNode()->getAttachedObject(0)->isVisible());
    // Unlike the drag under another fixed frame, a click on sky leaves the camera where it was.
    EXPECT_TRUE(before.positionEquals(camera->getDerivedPosition(), 1e-5f));
}

TEST_F(PointToolsTest, OnlyALeftPressPlacesModifiersAside)
{
    PointCollector way("TopicByWayPoint");
    auto* tool = FindTool<tarnview::WayPoint>();
    const QPoint at = Window().PixelOf(Ogre::Vector3(-2.0f, 1.0f, 0.0f));
    Choose(tool, at);
    // Right and middle presses and a bare left release move the flag only.
    const QPoint other = Window().PixelOf(Ogre::Vector3(2.0f, -1.0f, 0.0f));
    QTest::mousePress(Window().Panel(), Qt::RightButton, Qt::NoModifier, other);
    QTest::mouseRelease(Window().Panel(), Qt::RightButton, Qt::NoModifier, other);
    QTest::mousePress(Window().Panel(), Qt::MiddleButton, Qt::NoModifier, other);
    QTest::mouseRelease(Window().Panel(), Qt::MiddleButton, Qt::NoModifier, other);
    // A release with no matching press is built by hand so that Qt reports the left button as
    // released while no button is held.
    QMouseEvent release(QEvent::MouseButtonRelease, other, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Window().Panel(), &release);
    Window().ProcessEvents(200);
    EXPECT_TRUE(way.messages.empty());
    // The moving flag followed the last position, x ≈ 2, within 0.15 of the projected pixel's
    // ground point.
    EXPECT_NEAR(tool->GetMovingFlagNode()->getPosition().x, 2.0, 0.15);
    EXPECT_EQ(Window().Tools()->getCurrentTool(), tool);
    // Ctrl + left press places like a plain one.
    Click(at, Qt::ControlModifier);
    ASSERT_TRUE(Window().WaitFor([&] { return way.messages.size() == 1; }, 3000));
    EXPECT_NEAR(way.messages.front().point.x, -2.0, 0.15);
    EXPECT_EQ(tool->GetCoordinateNodes().size(), 1u);
}

TEST_F(PointToolsTest, WayFlagsAccumulateEndFlagsAreReplacedClearRemovesBoth)
{
    auto* way = FindTool<tarnview::WayPoint>();
    auto* end = FindTool<tarnview::EndPoint>();
    // Entries are counted relative to this starting value, so entries left by earlier cases do not
    // affect the check.
    const size_t entriesBefore = PointEntries(way, "Point ").size();
    // Each pass places a way flag and then an end flag at x = 1, then x = 4. The end tool must be
    // chosen again each time because it returns to Interact after placing.
    for (float x : {1.0f, 4.0f}) {
        const QPoint at = Window().PixelOf(Ogre::Vector3(x, 0.0f, 0.0f));
        Choose(way, at);
        Click(at);
        Choose(end, at);
        Click(at);
    }
    // Way flags add up to two, while the second end flag replaces the first.
    EXPECT_EQ(way->GetCoordinateNodes().size(), 2u);
    EXPECT_EQ(PointEntries(way, "Point ").size(), entriesBefore + 2);
    EXPECT_EQ(end->GetCoordinateNodes().size(), 1u);
    Window().ProcessEvents(300);
    tarnview_test::GrabWidgetToPng(Window().Frame(), tarnview_test::OutputPath("point_tools_flags.png"));

    PointCollector clear("ClearPoints");
    // Waits until the ClearPoints publication has this collector as a subscriber before the clear
    // tool publishes.
    ASSERT_TRUE(TopicConnected("ClearPoints", 1));
    // Activating the clear tool removes the placed flags of both point tools and publishes one
    // all-zero message.
    Window().Tools()->setCurrentTool(FindTool<tarnview::ClearPoint>());
    ASSERT_TRUE(Window().WaitFor(
        [&] { return way->GetCoordinateNodes().empty() && end->GetCoordinateNodes().empty(); }, 3000));
    ASSERT_TRUE(Window().WaitFor([&] { return !clear.messages.empty(); }, 3000));
    ASSERT_EQ(clear.messages.size(), 1u);
    const geometry_msgs::PointStamped& msg = clear.messages.front();
    EXPECT_EQ(msg.point.x, 0.0);
    EXPECT_EQ(msg.point.y, 0.0);
    EXPECT_EQ(msg.point.z, 0.0);
    EXPECT_EQ(msg.header.stamp.sec, 0u);
    EXPECT_EQ(msg.header.frame_id, "");
    // Moving flags are kept.
    EXPECT_NE(way->GetMovingFlagNode(), nullptr);
    EXPECT_NE(end->GetMovingFlagNode(), nullptr);
    // The clear tool ends at the first mouse event in the view.
    QTest::mouseMove(Window().Panel(), QPoint(10, 10));
    Window().ProcessEvents(100);
    EXPECT_EQ(Window().Tools()->getCurrentTool(), ToolNamed("Interact"));
}

TEST_F(PointToolsTest, RefreshSendsTheOrbitFocalPointOrTheOffsets)
{
    PointCollector refresh("TopicRefreshMap");
    ASSERT_TRUE(TopicConnected("TopicRefreshMap", 1));
    struct Case {
        float distance, pitch, yaw;
    };
    // These three poses differ in distance, pitch and yaw, including a negative pitch and yaw, but
    // all share the focal point (5, 0, 0). With no offsets set, each refresh must send that focal
    // point.
    for (const Case& c : {Case{5.0f, 0.3f, 0.0f}, Case{30.0f, 1.2f, 2.5f}, Case{0.5f, -0.4f, -1.0f}}) {
        UseOrbitView(Ogre::Vector3(5.0f, 0.0f, 0.0f), c.distance, c.pitch, c.yaw);
        const size_t before = refresh.messages.size();
        Window().Tools()->setCurrentTool(FindTool<tarnview::RefreshPoint>());
        ASSERT_TRUE(Window().WaitFor([&] { return refresh.messages.size() == before + 1; }, 3000));
        const geometry_msgs::PointStamped& msg = refresh.messages.back();
        EXPECT_NEAR(msg.point.x, 5.0, 1e-4);
        EXPECT_NEAR(msg.point.y, 0.0, 1e-4);
        EXPECT_NEAR(msg.point.z, 0.0, 1e-4);
        // Switching away first ensures the next setCurrentTool activates the refresh tool again
        // and sends a new message.
        Window().Tools()->setCurrentTool(ToolNamed("Interact"));
    }

    // Another view with its camera at the origin: D = |P| = 0, so the point is the offsets.
    SetOffsets(true, true);
    rviz::ViewManager* views = Window().Manager()->getViewManager();
    // The FPS controller has no focal point of its own; its Position property puts the camera at
    // the origin.
    views->setCurrentViewControllerType("rviz/FPS");
    static_cast<rviz::VectorProperty*>(views->getCurrent()->subProp("Position"))->setVector(Ogre::Vector3::ZERO);
    Window().ProcessEvents(150);
    const size_t before = refresh.messages.size();
    Window().Tools()->setCurrentTool(FindTool<tarnview::RefreshPoint>());
    ASSERT_TRUE(Window().WaitFor([&] { return refresh.messages.size() == before + 1; }, 3000));
    // With both offsets set, the expected point is exactly (100, 200, 0).
    EXPECT_NEAR(refresh.messages.back().point.x, 100.0, 1e-4);
    EXPECT_NEAR(refresh.messages.back().point.y, 200.0, 1e-4);
    EXPECT_NEAR(refresh.messages.back().point.z, 0.0, 1e-4);
}

TEST_F(PointToolsTest, FlagsHideOutsideTheMapFrameAndShowAgain)
{
    auto* way = FindTool<tarnview::WayPoint>();
    const QPoint at = Window().PixelOf(Ogre::Vector3(2.0f, 2.0f, 0.0f));
    Choose(way, at);
    Click(at);
    ASSERT_EQ(way->GetCoordinateNodes().size(), 1u);
    // Keeps the flag's first attached object so its visibility can be followed across frame
    // changes.
    Ogre::MovableObject* flag = way->GetCoordinateNodes().front()->GetFlagNode()->getAttachedObject(0);
    EXPECT_TRUE(flag->isVisible());
    SetFixedFrame("odom");
    EXPECT_FALSE(flag->isVisible());
    SetFixedFrame("map");
    EXPECT_TRUE(flag->isVisible());
}

TEST_F(PointToolsTest, WithoutAnInteractToolTheDefaultToolStays)
{
    rviz::ToolManager* tools = Window().Tools();
    rviz::Tool* move = ToolNamed("Move Camera");
    ASSERT_NE(move, nullptr);
    // "Move Camera" becomes the default tool before Interact is removed, so a finishing tool has a
    // default to return to.
    tools->setDefaultTool(move);
    // Remove Interact for this case; it is added back (and made default) at the end.
    for (int i = 0; i < tools->numTools(); ++i) {
        if (tools->getTool(i)->getName() == "Interact") {
            // Only the first tool named "Interact" is removed; the break stops the loop before the
            // shifted indices matter.
            tools->removeTool(i);
            break;
        }
    }
    auto* way = FindTool<tarnview::WayPoint>();
    const QPoint at = Window().PixelOf(Ogre::Vector3(1.0f, -2.0f, 0.0f));
    Choose(way, at);
    Click(at);
    EXPECT_EQ(way->GetCoordinateNodes().size(), 1u);
    EXPECT_EQ(tools->getDefaultTool(), move);
    // Both the default and the current tool are Move Camera after placing.
    EXPECT_EQ(tools->getCurrentTool(), move);
    // Adds a new Interact tool; SetUp makes it default and current again for the next case.
    tools->addTool("rviz/Interact");
}

TEST_F(PointToolsTest, RemovingAToolLeavesNoSceneNodeOrEntity)
{
    rviz::ToolManager* tools = Window().Tools();
    Ogre::SceneManager* scene = Window().Manager()->getSceneManager();
    // The node and entity counts are taken before the extra WayPoint exists, so they include only
    // the other tools and displays.
    const size_t nodes = CountNodes(scene->getRootSceneNode());
    const size_t entities = CountEntities(scene);
    rviz::Tool* added = tools->addTool("tarnview::WayPoint");
    ASSERT_NE(added, nullptr);
    const QPoint at = Window().PixelOf(Ogre::Vector3(0.0f, 3.0f, 0.0f));
    Choose(added, at);
    Click(at);
    // Choosing the tool and clicking add scene nodes for the moving flag and for the placed flag.
    EXPECT_GT(CountNodes(scene->getRootSceneNode()), nodes);
    for (int i = 0; i < tools->numTools(); ++i) {
        if (tools->getTool(i) == added) {
            tools->removeTool(i);
            break;
        }
    }
    // Events are processed before the recount so the removal has fully taken effect.
    Window().ProcessEvents(100);
    EXPECT_EQ(CountNodes(scene->getRootSceneNode()), nodes);
    // Removing the tool brings both counts back to their values before it was added.
    EXPECT_EQ(CountEntities(scene), entities);
}

TEST_F(PointToolsTest, ScaleKeepsTheFlagSizeOnScreen)
{
    auto* way = FindTool<tarnview::WayPoint>();
    Ogre::SceneManager* scene = Window().Manager()->getSceneManager();
    Ogre::Camera* camera = Window().Manager()->getViewManager()->getCurrent()->getCamera();
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
    const Ogre::Vector3 eye = camera->getDerivedPosition();
    const Ogre::Vector3 ahead = camera->getDerivedDirection();
    // The node is placed straight ahead of the perspective camera: scale 1 at 70 units, and 2 at
    // 140 units below.
    node->setPosition(eye + ahead * 70.0f);
    EXPECT_NEAR(way->GetScaleFactor(node, camera), 1.0f, 1e-3);
    node->setPosition(eye + ahead * 140.0f);
    EXPECT_NEAR(way->GetScaleFactor(node, camera), 2.0f, 1e-3);

    rviz::ViewManager* views = Window().Manager()->getViewManager();
    views->setCurrentViewControllerType("rviz/TopDownOrtho");
    // A TopDownOrtho scale of 40 pixels per unit gives a flag scale of 0.425 wherever the node is.
    // The FlagScale cases put this as 17 / 40 = 0.425.
    views->getCurrent()->subProp("Scale")->setValue(40.0f);
    Window().ProcessEvents(150);
    camera = views->getCurrent()->getCamera();
    for (const Ogre::Vector3& at : {Ogre::Vector3(0, 0, 0), Ogre::Vector3(30, -12, 0), Ogre::Vector3(-5, 9, 3)}) {
        node->setPosition(at);
        EXPECT_NEAR(way->GetScaleFactor(node, camera), 0.425f, 1e-3) << at;
    }

    // A degenerate projection makes every scale invalid: the node keeps its scale.
    Ogre::Matrix4 projection = camera->getProjectionMatrix();
    // A projection entry of 0.00005 is below the accepted range, so GetScaleFactor returns -1.
    projection[0][0] = 0.00005f;
    camera->setCustomProjectionMatrix(true, projection);
    node->setScale(3.0f, 3.0f, 3.0f);
    EXPECT_FLOAT_EQ(way->GetScaleFactor(node, camera), -1.0f);
    // When the factor is invalid, ScaleAndRotateNode leaves the node's scale of 3 untouched.
    way->ScaleAndRotateNode(node, camera);
    EXPECT_EQ(node->getScale(), Ogre::Vector3(3.0f, 3.0f, 3.0f));
    // Restores the camera's own projection and removes the probe node so later cases see the scene
    // unchanged.
    camera->setCustomProjectionMatrix(false);
    scene->destroySceneNode(node);
}

// The camera set-up as numbers: a scale keeps the flag's size on screen, and a camera no one
// could draw with (or a flag too near or too far to see) gives no scale at all.
TEST(FlagScaleTest, ScaleFromTheCameraSetUp)
{
    // A NaN input in either distance or projection must give -1.
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        float width;
        float projection;
        bool topDown;
        float distance;
        float scale;
    };
    // The perspective cases fit distance / 70, independent of width and projection: 7 / 70 = 0.1,
    // and 7,000,000 / 70 = 100,000 is the largest scale, while 7,700,000 units would give 110,000
    // and so returns -1. The top-down cases fit 17 / (width · projection / 2): 800 · 0.1 / 2 = 40,
    // giving 17 / 40 = 0.425. The densest view is capped, so 4000 · 100000 / 2 still gives 17 /
    // 100,000 = 0.00017.
    const Case cases[] = {
        {"perspective: unscaled at 70 units", 800.0f, 1.0f, false, 70.0f, 1.0f},
        {"perspective: twice as far, twice as large", 800.0f, 1.0f, false, 140.0f, 2.0f},
        {"perspective: the width plays no part", 13.0f, 2.5f, false, 7.0f, 0.1f},
        {"perspective: largest scale", 800.0f, 1.0f, false, 7000000.0f, 100000.0f},
        {"perspective: too far", 800.0f, 1.0f, false, 7700000.0f, -1.0f},
        {"perspective: at the camera", 800.0f, 1.0f, false, 0.0f, -1.0f},
        {"perspective: distance not a number", 800.0f, 1.0f, false, nan, -1.0f},
        {"top-down: one pixel per unit", 800.0f, 0.0025f, true, 0.0f, 17.0f},
        {"top-down: 40 pixels per unit", 800.0f, 0.1f, true, 0.0f, 0.425f},
        {"top-down: the distance plays no part", 800.0f, 0.1f, true, nan, 0.425f},
        {"top-down: past the densest view the size stays", 4000.0f, 100000.0f, true, 0.0f, 0.00017f},
        {"top-down: no pixels", 0.0f, 1.0f, true, 0.0f, -1.0f},
        {"top-down: so sparse the flag would outgrow every scale", 1.0f, 0.0002f, true, 0.0f, -1.0f},
        {"projection below its range", 800.0f, 0.00005f, false, 70.0f, -1.0f},
        {"projection below its range, top-down", 800.0f, 0.00005f, true, 0.0f, -1.0f},
        {"projection above its range", 800.0f, 200000.0f, false, 70.0f, -1.0f},
        {"projection negative", 800.0f, -1.0f, true, 0.0f, -1.0f},
        {"projection not a number", 800.0f, nan, false, 70.0f, -1.0f},
    };
    for (const Case& c : cases) {
        // The tolerance scales with the expected value; for the -1 cases it is 1e-5.
        EXPECT_NEAR(tarnview::FlagScale(c.width, c.projection, c.topDown, c.distance), c.scale,
                    std::fabs(c.scale) * 1e-5f)
            << c.name;
    }
}

// A private installation of the data server: tarn finds "config/map_offset_filter_setting.json"
// under the directory of its executable + "/../", so the test owns the filter file. Started
// with an empty filter and offsets 10, 20 (after which tarn subscribes "TopicRefreshMap").
class PrivateTarn {
public:
    void Start()
    {
        // The test fails at once when TARN_BIN is unset.
        const char* bin = std::getenv("TARN_BIN");
        ASSERT_NE(bin, nullptr);
        const char* workdir = std::getenv("TARN_TEST_WORKDIR");
        // The installation goes under TARN_TEST_WORKDIR, or under the current directory when that
        // is unset.
        const std::string root = std::string(workdir != nullptr ? workdir : ".") + "/installation";
        // The binary is copied into root/bin so that its "/../config" lookup resolves to this
        // private config directory.
        ASSERT_EQ(std::system(("mkdir -p '" + root + "/bin' '" + root + "/config' && cp '" + bin + "' '" + root +
                               "/bin/tarn'").c_str()),
                  0);
        file = root + "/config/map_offset_filter_setting.json";
        // An empty topic list is written before tarn starts, so listing a topic later shows up
        // only after a reload.
        ListTopics("");
        ::setenv("TARN_BIN", (root + "/bin/tarn").c_str(), 1);
        // A free port keeps this server apart from any other tarn instance running on the machine.
        const uint16_t port = tarn_test::FreePort();
        // TARN_BIN points at the private copy only for this start, and the original value is
        // restored before the assertion, so a failed start does not leave it changed.
        const bool started = tarn.StartServer(port);
        ::setenv("TARN_BIN", bin, 1);
        ASSERT_TRUE(started) << tarn.Output();
        ASSERT_TRUE(client.Connect("127.0.0.1", port));
        // A "CoordsOffset" packet (type 25) with offsets 10, 20.
        tarn_test::BodyWriter offsets;
        offsets.F64(10.0).F64(20.0);
        ASSERT_TRUE(client.SendPacket(25, "/coords_offset", offsets.Get()));
        // Offsets are applied only once tarn logs that it received them; the wait allows up to 10
        // s.
        ASSERT_TRUE(tarn.WaitForLog("Offset received:", 10000)) << tarn.Output();
    }

    // Rewrites the filter file (tarn reads it again only when asked on "TopicRefreshMap").
    void ListTopics(const std::string& topics) const
    {
        // Topic names are inserted verbatim into the JSON array, so the caller passes them already
        // quoted, as in "\"/refreshed_points\"".
        std::ofstream(file) << "{\n    \"topics\": [" << topics << "],\n    \"tf_child_frame_id\": []\n}\n";
    }

    // Sends map points on `topic` until tarn publishes them shifted by the offsets (it
    // publishes map data minus the offsets on listed topics); `again` runs after every
    // unshifted answer. False when they never came shifted.
    bool Shifts(const std::string& topic, const std::function<void()>& again)
    {
        // The collector subscribes to the same topic tarn publishes on, so it sees tarn's answers.
        PointCollector points(topic);
        // Makes up to 50 attempts, each sending the point (1, 2, 3) as the packet of type 4 built
        // by PointBody and waiting up to 200 ms for an answer.
        for (int i = 0; i < 50; ++i) {
            if (!client.SendPacket(4, topic, tarn_test::PointBody(1.0, 2.0, 3.0))) {
                return false;
            }
            Window().WaitFor([&] { return !points.messages.empty(); }, 200);
            if (!points.messages.empty()) {
                // A shifted answer has x = 1 − 10 = −9; any other x counts as unshifted.
                if (std::fabs(points.messages.back().point.x - (1.0 - 10.0)) < 1e-9) {
                    return true;
                }
                again();
                // Clearing the collector makes the next attempt judge only the next answer.
                points.messages.clear();
            }
        }
        return false;
    }

    ~PrivateTarn()
    {
        // The client is closed before tarn is interrupted, and the interrupt waits up to 5 s.
        client.Close();
        tarn.Interrupt(5000);
    }

    std::string file;
    tarn_test::TarnProcess tarn;
    tarn_test::TestClient client;
};

// The refresh point reaches the real data server: after it, tarn has reloaded its offset
// filter file and shifts points of the newly listed topic.
TEST_F(PointToolsTest, RefreshPointMakesTarnReloadItsFilterFile)
{
    PrivateTarn server;
    ASSERT_NO_FATAL_FAILURE(server.Start());
    // The topic is listed after start, so tarn shifts it only once it has read the file again.
    server.ListTopics("\"/refreshed_points\"");
    // Waits until tarn has subscribed to the refresh topic, which it does after receiving the
    // offsets, so the refresh is not lost.
    ASSERT_TRUE(TopicConnected("TopicRefreshMap", 1));
    Window().Tools()->setCurrentTool(FindTool<tarnview::RefreshPoint>());
    EXPECT_TRUE(server.Shifts("/refreshed_points",
                              [] {
                                  // Not reloaded yet: choose the tool once more.
                                  Window().Tools()->setCurrentTool(ToolNamed("Interact"));
                                  Window().Tools()->setCurrentTool(FindTool<tarnview::RefreshPoint>());
                              }))
        << server.tarn.Output();
}

// Without a view (a refresh tool that no display context was ever given) the refresh is
// still sent: one all-zero point, the Error line saying so, and tarn reloads its filter on it.
TEST_F(PointToolsTest, RefreshPointWithoutAViewSendsTheZeroPointAndTarnReloads)
{
    PrivateTarn server;
    ASSERT_NO_FATAL_FAILURE(server.Start());
    server.ListTopics("\"/refreshed_without_view\"");
    PointCollector refresh("TopicRefreshMap");
    // The unmanaged instance is not added to any ToolManager and is never given a display context.
    pluginlib::ClassLoader<rviz::Tool> loader("rviz", "rviz::Tool");
    std::unique_ptr<rviz::Tool> tool(loader.createUnmanagedInstance("tarnview::RefreshPoint"));
    ASSERT_NE(tool, nullptr);
    // tarn and the collector.
    ASSERT_TRUE(TopicConnected("TopicRefreshMap", 2)) << server.tarn.Output();
    {
        // Standard output is captured only within this block, so the error line is counted exactly
        // once.
        tarnview_test::CoutCapture log;
        // Calling activate directly sends the refresh without any tool manager involved.
        tool->activate();
        ASSERT_TRUE(Window().WaitFor([&] { return !refresh.messages.empty(); }, 5000));
        EXPECT_EQ(log.Count("RefreshPoint: context_ is nullptr, the value of published point is (0, 0, 0)."), 1)
            << log.Text();
    }
    ASSERT_EQ(refresh.messages.size(), 1u);
    const geometry_msgs::PointStamped& sent = refresh.messages.front();
    EXPECT_EQ(sent.point.x, 0.0);
    EXPECT_EQ(sent.point.y, 0.0);
    EXPECT_EQ(sent.point.z, 0.0);
    EXPECT_EQ(sent.header.stamp, ros::Time());
    EXPECT_TRUE(sent.header.frame_id.empty());
    // That one message made tarn read the file again: the newly listed topic is shifted.
    EXPECT_TRUE(server.Shifts("/refreshed_without_view", [] {})) << server.tarn.Output();
    // The empty callback in Shifts sends no further refresh, so the collector still holds the one
    // message.
    EXPECT_EQ(refresh.messages.size(), 1u);
}

}  // namespace
