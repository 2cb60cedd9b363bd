// The radar detection display in rviz: range checks and their status entries, the
// count limit, info texts and their three-field rule, arrows, the receive check, and
// detections sent by a client through the real `tarn` drawn by the test host.
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <custom/RadarDetectArray.h>
#include <ros/ros.h>
#include <rviz/default_plugin/markers/arrow_marker.h>
#include <rviz/default_plugin/markers/shape_marker.h>
#include <rviz/config.h>
#include <rviz/properties/property_tree_model.h>
#include <rviz/properties/vector_property.h>
#include <rviz/render_panel.h>
#include <rviz/view_controller.h>
#include <rviz/view_manager.h>

#include "object_array/text_marker.h"
#include "radar_detect/radar_detect_display.h"
#include "radar_detect/radar_detect_visual.h"
#include "radar_track/radar_track_display.h"
#include "radar_track/radar_track_visual.h"
#include "support/object_array.h"
#include "support/perception_bodies.h"
#include <rviz/default_plugin/markers/line_list_marker.h>
#include "support/publish_until.h"
#include "support/queue_size.h"
#include "support/rviz_yaml.h"
#include "support/tarn_process.h"
#include "support/test_client.h"

namespace {

using object_array_test::AnyVisible;
using object_array_test::Statuses;
using tarnview::RadarDetectDisplay;

// Packet type given to TestClient::SendPacket together with the body built by DetectBody; only
// DetectionsSentThroughTarnAreDrawn uses it.
constexpr uint32_t kRadarDetectType = 29;
// NaN serves as an out-of-range value. Any ordered comparison with NaN is false, so the display's
// range check has to reject it explicitly rather than by a failed bound test.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Expected text of the "x" status entry. It is compared whole with EXPECT_EQ, so any change of
// wording in the display must be copied here.
const char* const kXText =
    "The value of x is out of range. Use the coordinate compensation function to adjust the value. Ensure it is "
    "within [-50000, 50000].";
// Expected "vy" text; its range [-64, 64] is why detections[5].vy = 70 is rejected in the first
// test.
const char* const kVyText =
    "The value of vy in the received data exceeds the value range [-64, 64]. Ensure this value is within the range.";
// Warning text stored under the array's name when more than 250 detections arrive; the same 250 is
// the count expected drawn from Grid(251).
const char* const kCountText =
    "The number of points in the received data exceeds 250, excessive points will not be displayed.";

// Sets only x, y, vx and vy; every other field keeps the message's default value, and the tests
// rely on those defaults passing the display's range checks.
custom::RadarDetect Detect(float x, float y, float vx = 0.0F, float vy = 0.0F)
{
    custom::RadarDetect d;
    d.x = x;
    d.y = y;
    d.vx = vx;
    d.vy = vy;
    return d;
}

// The array is stamped ros::Time(0) in "radar_front". In tf, time zero asks for the latest
// transform, so the static transform published in SetUpTestSuite resolves the frame without any
// timing concern.
custom::RadarDetectArray::Ptr Array(const std::vector<custom::RadarDetect>& detections)
{
    custom::RadarDetectArray::Ptr array(new custom::RadarDetectArray);
    array->header.frame_id = "radar_front";
    array->header.stamp = ros::Time(0);
    array->detectList = detections;
    return array;
}

// Lays n detections on a grid 20 wide with unit spacing: index i sits at (i % 20, i / 20), so i =
// 43 gives (3, 2). All coordinates lie well inside the x range, and detection 3 has x = 3, which
// the marker check after the mixed failures relies on.
std::vector<custom::RadarDetect> Grid(size_t n)
{
    std::vector<custom::RadarDetect> detections;
    for (size_t i = 0; i < n; ++i) {
        detections.push_back(Detect(static_cast<float>(i % 20), static_cast<float>(i / 20)));
    }
    return detections;
}

// Fixture for detections, inherited by the track tests; the node handle and the frame lookup are
// set up once per suite, while each test starts from a reset host.
class RadarDetectTest : public ::testing::Test {
protected:
    // The manager is fetched first because the ROS node handle can only be made once ROS is
    // initialised. The resolution result is stored rather than asserted here, so that each test
    // reports the failure in its own SetUp.
    static void SetUpTestSuite()
    {
        auto* manager = tarnview_test::RvizTestHost::Get().Manager();  // initialises ROS
        nodeHandle = new ros::NodeHandle;
        // Gives the messages' frame a path to the fixed frame "map", without which no marker could
        // be placed.
        tarnview_test::PublishStaticTransform("map", "radar_front", 1.0, 0.0, 0.0);
        manager->setFixedFrame("map");
        // Waits up to 10000 ms for "radar_front" to resolve in the manager's frame handling.
        resolved = tarnview_test::RvizTestHost::Get().WaitFor(
            [manager]() { return tarnview_test::FrameResolves(manager, "radar_front"); }, 10000);
    }

    void SetUp() override
    {
        // Stops every test early when the frame never resolved, since no drawing check could pass
        // without it.
        ASSERT_TRUE(resolved);
        host.Reset();
        // The fixed frame is set again after the reset, so each test draws relative to "map".
        host.Manager()->setFixedFrame("map");
    }
    // Resetting again on teardown removes the displays a test made before the next test creates
    // its own on the same host.
    void TearDown() override { host.Reset(); }

    // The display is made by its plugin class name and called "radar". As the name check in the
    // first test shows, it renames itself to "RadarDetectArray(<topic>)". An empty topic leaves
    // the subscription to a later load, as the queue-size tests do.
    RadarDetectDisplay* MakeDisplay(const QString& topic = QString())
    {
        return tarnview_test::CreateDisplay<RadarDetectDisplay>(host.Manager(), "tarnview::RadarDetectDisplay", "radar",
                                                                topic);
    }

    // Publishes until the display has drawn a message with `count` accepted elements and the
    // status entries have settled; a fresh sequence number tells this message apart from a
    // previous one of the same size.
    template <class Display, class Message>
    bool PublishUntilDrawn(ros::Publisher& publisher, Display* display, const Message& message, uint32_t count)
    {
        // The sequence number is raised before publishing so that Drew can tell this message apart
        // from an earlier one with the same accepted count. PublishUntil keeps sending until the
        // predicate holds, which covers a subscriber that connects after the first send.
        message->header.seq = ++sequence;
        if (!tarnview_test::PublishUntil(publisher, message, [&]() { return Drew(display, count); })) {
            return false;
        }
        // Lets queued status signals arrive before callers read Statuses.
        host.ProcessEvents(30);
        return true;
    }

    // Whether the display's last drawing is the message of the current sequence number with
    // `count` accepted elements.
    template <class Display>
    bool Drew(Display* display, uint32_t count) const
    {
        // Needs at least one marker in the list. The message pointer is tested before its seq is
        // read, because a visual that has drawn nothing holds markers without a message, as the
        // end of the info test shows.
        const rviz::MarkerBase* first = FirstMarker(display->GetVisual());
        return display->GetVisual()->GetValidCount() == count && first->getMessage() &&
               first->getMessage()->header.seq == sequence;
    }
    // These overloads pick the marker list that carries the drawn message, point markers for
    // detections and polygon markers for tracks, so the template Drew serves both displays.
    static const rviz::MarkerBase* FirstMarker(const tarnview::RadarDetectVisual* visual)
    {
        return visual->GetPointMarkers()[0];
    }
    static const rviz::MarkerBase* FirstMarker(const tarnview::RadarTrackVisual* visual)
    {
        return visual->GetPolygonMarkers()[0];
    }

    // Point, Info and Arrow return the message last given to marker k; at() throws when k lies
    // beyond the markers the visual holds.
    static const visualization_msgs::Marker& Point(RadarDetectDisplay* d, size_t k)
    {
        return *d->GetVisual()->GetPointMarkers().at(k)->getMessage();
    }
    static const visualization_msgs::Marker& Info(RadarDetectDisplay* d, size_t k)
    {
        return *d->GetVisual()->GetInfoMarkers().at(k)->getMessage();
    }
    static const visualization_msgs::Marker& Arrow(RadarDetectDisplay* d, size_t k)
    {
        return *d->GetVisual()->GetVelocityMarkers().at(k)->getMessage();
    }

    // The static node handle and resolved flag are shared by both fixtures. sequence belongs to
    // the fixture object, which gtest makes anew for each test, so it restarts at 0 in every test.
    static ros::NodeHandle* nodeHandle;
    static bool resolved;
    uint32_t sequence = 0;
    // Reference to the process-wide host; all displays of all tests live in its manager.
    tarnview_test::RvizTestHost& host = tarnview_test::RvizTestHost::Get();
};
ros::NodeHandle* RadarDetectTest::nodeHandle = nullptr;
bool RadarDetectTest::resolved = false;

TEST_F(RadarDetectTest, RangeChecksDrawAcceptedAndReportRejectedDetections)
{
    RadarDetectDisplay* display = MakeDisplay("/radar_range");
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->getName(), "RadarDetectArray(/radar_range)");
    ros::Publisher publisher = nodeHandle->advertise<custom::RadarDetectArray>("/radar_range", 10);

    // Each case publishes a valid detection plus one with the case's x, so the expected accepted
    // count is 2 when the case is drawn and 1 when it is not. Both ±50000 bounds are inclusive.
    // 50000.01F rounds to about 50000.0117 in float, which is still above the bound and is
    // rejected. NaN and infinity are rejected as well.
    const struct {
        float x;
        bool drawn;
    } cases[] = {{50000.0F, true}, {-50000.0F, true}, {50000.01F, false}, {kNaN, false},
                 {std::numeric_limits<float>::infinity(), false}};
    for (const auto& c : cases) {
        // Streaming c.x labels the failing case, since the loop shares one assertion line.
        ASSERT_TRUE(PublishUntilDrawn(publisher, display, Array({Detect(1, 1), Detect(c.x, 2)}), c.drawn ? 2 : 1))
            << c.x;
        const auto statuses = Statuses(display);
        if (c.drawn) {
            EXPECT_EQ(statuses.count("x"), 0U) << c.x;
            // The accepted case detection lands in marker 1 because detection 0 took marker 0.
            EXPECT_DOUBLE_EQ(Point(display, 1).pose.position.x, static_cast<double>(c.x));
        } else {
            ASSERT_EQ(statuses.count("x"), 1U) << c.x;
            EXPECT_EQ(statuses.at("x").level, rviz::StatusProperty::Error);
            EXPECT_EQ(statuses.at("x").text, kXText);
            // The unused markers are parked far away and transparent.
            EXPECT_DOUBLE_EQ(Point(display, 1).pose.position.x, 9999999.0);
            EXPECT_FLOAT_EQ(Point(display, 1).color.a, 0.0F);
        }
    }

    // Detection 2 fails on x, detection 5 on vy: both keys stay reported, none of the two is drawn.
    auto detections = Grid(7);
    detections[2].x = 60000.0F;
    detections[5].vy = 70.0F;
    // Seven detections minus the two rejected ones give 5 drawn.
    ASSERT_TRUE(PublishUntilDrawn(publisher, display, Array(detections), 5));
    auto statuses = Statuses(display);
    ASSERT_EQ(statuses.count("x"), 1U);
    ASSERT_EQ(statuses.count("vy"), 1U);
    EXPECT_EQ(statuses.at("x").text, kXText);
    EXPECT_EQ(statuses.at("vy").text, kVyText);
    EXPECT_DOUBLE_EQ(Point(display, 2).pose.position.x, 3.0);  // detection 3 takes marker 2
    // Republishing a fully valid grid removes both keys, so the status entries are worked out anew
    // for each message rather than kept from earlier ones.
    ASSERT_TRUE(PublishUntilDrawn(publisher, display, Array(Grid(7)), 7));
    statuses = Statuses(display);
    EXPECT_EQ(statuses.count("x"), 0U);
    EXPECT_EQ(statuses.count("vy"), 0U);

    // 250 draw without a warning; the 251st is ignored even when out of range.
    ASSERT_TRUE(PublishUntilDrawn(publisher, display, Array(Grid(250)), 250));
    // Exactly 250 detections is within the limit, so no entry exists under the array's name.
    EXPECT_EQ(Statuses(display).count("RadarDetectArray"), 0U);
    auto many = Grid(251);
    // Index 250 is the 251st detection. Its far-out x checks that detections beyond the limit are
    // dropped before any range check, since no "x" entry appears afterwards.
    many[250].x = 90000.0F;
    ASSERT_TRUE(PublishUntilDrawn(publisher, display, Array(many), 250));
    statuses = Statuses(display);
    ASSERT_EQ(statuses.count("RadarDetectArray"), 1U);
    EXPECT_EQ(statuses.at("RadarDetectArray").level, rviz::StatusProperty::Warn);
    EXPECT_EQ(statuses.at("RadarDetectArray").text, kCountText);
    EXPECT_EQ(statuses.count("x"), 0U);
    // An empty array clears the count warning and leaves marker 0 transparent, so nothing stays on
    // screen from the previous message.
    ASSERT_TRUE(PublishUntilDrawn(publisher, display, Array({}), 0));
    EXPECT_EQ(Statuses(display).count("RadarDetectArray"), 0U);
    EXPECT_FLOAT_EQ(Point(display, 0).color.a, 0.0F);
}

TEST_F(RadarDetectTest, InfoTextsArrowsAndPropertiesRedrawTheKeptMessage)
{
    RadarDetectDisplay* display = MakeDisplay("/radar_info");
    ASSERT_NE(display, nullptr);
    // Property changes before the first message store the setting and draw nothing.
    display->subProp("Point Size")->setValue(0.5);
    rviz::Property* info = display->subProp("Info");
    info->setValue(true);
    display->subProp("Velocity")->setValue(true);
    ros::Publisher publisher = nodeHandle->advertise<custom::RadarDetectArray>("/radar_info", 10);
    // Detect(4, 4) has zero velocity yet counts as accepted, so three are drawn.
    ASSERT_TRUE(PublishUntilDrawn(publisher, display,
                                  Array({Detect(12.5F, -3.25F, 3.0F, 4.0F), Detect(2, 2, 0.1F, 0.0F), Detect(4, 4)}),
                                  3));
    // The point scale follows the Point Size that was set before any message arrived.
    EXPECT_FLOAT_EQ(static_cast<float>(Point(display, 0).scale.x), 0.5F);
    // Type 2 is the SPHERE marker type of visualization_msgs; "Boxes" later gives 1, which is
    // CUBE.
    EXPECT_EQ(Point(display, 0).type, 2);
    // With x and y ticked by default, each line reads "name: value" plus a newline, and values
    // print without trailing zeros (12.5, -3.25).
    EXPECT_EQ(Info(display, 0).text, "x: 12.5\ny: -3.25\n");
    EXPECT_FLOAT_EQ(Info(display, 0).color.a, 1.0F);
    EXPECT_TRUE(AnyVisible(display->GetVisual()->GetInfoNode()));

    // Arrows: length speed x scale, yaw atan2(vy, vx); 0.1 is visible, 0 is transparent.
    EXPECT_NEAR(Arrow(display, 0).scale.x, 5.0 * 0.3, 1e-5);
    // For a rotation about z alone, the quaternion holds z = sin(yaw/2) and w = cos(yaw/2), so
    // 2·atan2(z, w) recovers the yaw, here atan2(4, 3) ≈ 0.927 rad.
    EXPECT_NEAR(2.0 * std::atan2(Arrow(display, 0).pose.orientation.z, Arrow(display, 0).pose.orientation.w),
                std::atan2(4.0, 3.0), 1e-5);
    EXPECT_NEAR(Arrow(display, 1).color.a, 0.4, 1e-2);
    EXPECT_FLOAT_EQ(Arrow(display, 2).color.a, 0.0F);

    // Redraw on change, without a new message.
    display->subProp("Point Type")->setValue("Boxes");
    // The marker changed without any event processing, so the redraw of the kept message runs
    // directly from the property change.
    EXPECT_EQ(Point(display, 0).type, 1);
    // The QColor's 0–255 channels reach the marker as 0–1, so 255 becomes r = 1.
    display->subProp("Point Color")->setValue(QColor(255, 0, 0));
    EXPECT_FLOAT_EQ(Point(display, 0).color.r, 1.0F);
    EXPECT_FLOAT_EQ(Point(display, 0).color.g, 0.0F);

    // Arrow Scale keeps each component within [0, 3].
    auto* scale = static_cast<rviz::VectorProperty*>(display->subProp("Velocity")->subProp("Arrow Scale"));
    // The string is read as "x; y; z": -1 is held at 0, 5 at 3, and 0.3 is kept.
    scale->setValue("-1; 5; 0.3");
    EXPECT_EQ(scale->getVector(), Ogre::Vector3(0.0F, 3.0F, 0.3F));
    // The arrow length is speed times the held x component, 5 × 0 = 0. The y component passes
    // straight into scale.y.
    EXPECT_DOUBLE_EQ(Arrow(display, 0).scale.x, 0.0);
    EXPECT_FLOAT_EQ(static_cast<float>(Arrow(display, 0).scale.y), 3.0F);

    // Three ticked fields grey the rest; unticking one makes them available again.
    rviz::Property* id = info->subProp("id");
    rviz::Property* vx = info->subProp("vx");
    // With only two fields ticked, unticked boxes such as id stay selectable.
    EXPECT_NE(id->getViewFlags(0), Qt::NoItemFlags);
    vx->setValue(true);
    // Lines follow the field order x, y, vx, not the order in which they were ticked.
    EXPECT_EQ(Info(display, 0).text, "x: 12.5\ny: -3.25\nvx: 3\n");
    EXPECT_EQ(id->getViewFlags(0), Qt::NoItemFlags);
    EXPECT_EQ(info->subProp("ambiguity")->getViewFlags(0), Qt::NoItemFlags);
    // Ticked boxes stay enabled, so one of the three can still be unticked.
    EXPECT_NE(vx->getViewFlags(0), Qt::NoItemFlags);
    info->subProp("x")->setValue(false);
    EXPECT_NE(id->getViewFlags(0), Qt::NoItemFlags);
    EXPECT_EQ(Info(display, 0).text, "y: -3.25\nvx: 3\n");

    // No line switch: "-" and transparent.
    info->subProp("y")->setValue(false);
    vx->setValue(false);
    EXPECT_EQ(Info(display, 0).text, "-");
    // With no field ticked the label is "-" and also fully transparent.
    EXPECT_FLOAT_EQ(Info(display, 0).color.a, 0.0F);

    info->setValue(false);
    // Turning Info off hides the whole info scene node, checked through its visible children.
    EXPECT_FALSE(AnyVisible(display->GetVisual()->GetInfoNode()));

    // Disabling drops the kept message: nothing to redraw afterwards.
    display->setEnabled(false);
    // Lets the disable take effect before the display is enabled again.
    host.ProcessEvents(30);
    display->setEnabled(true);
    // A point type change would redraw a kept message, so the zero count and the null message
    // below show that none survived the disable.
    display->subProp("Point Type")->setValue("Spheres");
    EXPECT_EQ(display->GetVisual()->GetValidCount(), 0U);  // markers were made anew, nothing drawn
    EXPECT_FALSE(display->GetVisual()->GetPointMarkers()[0]->getMessage());
}

// A radar display's drawings of a message, counted: each one reports its element count check
// under the array's name once (removed within the limit, a warning beyond it).
class RedrawCounter {
public:
    // A drawing within the limit emits DelStatus for the array's name and one beyond it emits
    // AddStatus, so counting both signals gives one per drawing. Entries under other keys, such as
    // "x" or "vy", fail the name comparison and are not counted.
    RedrawCounter(const tarnview::RadarVisual* visual, const QString& arrayName)
    {
        QObject::connect(visual, &tarnview::RadarVisual::DelStatus, &receiver,
                         [this, arrayName](const QString& name) { count += name == arrayName ? 1 : 0; });
        QObject::connect(visual, &tarnview::RadarVisual::AddStatus, &receiver,
                         [this, arrayName](rviz::StatusProperty::Level, const QString& name, const QString&) {
                             count += name == arrayName ? 1 : 0;
                         });
    }
    int count = 0;

private:
    QObject receiver;  // its connections end with the counter
};

// A display's part of a saved .rviz file.
QString SavedDisplay(const QString& topic, const char* queueSize = nullptr)
{
    // The result is YAML text that FromYaml turns into the config given to load; queueSize is
    // passed on to WithQueueSize as given.
    return tarnview_test::WithQueueSize(
        QString("Class: tarnview::RadarDetectDisplay\nEnabled: true\nName: radar\nTopic: %1\n").arg(topic), queueSize);
}

// "Queue Size" is rviz's own property of the display, shown once with the display's help: a
// saved value comes back held within 5 to 10000 and is saved again under the same key.
TEST_F(RadarDetectTest, QueueSizeIsRestoredAndSavedUnderItsKey)
{
    // A fresh display is made through the lambda whenever the helper needs one; the help string is
    // compared verbatim.
    tarnview_test::ExpectQueueSizeRestoredAndSaved(
        [this]() { return MakeDisplay(); }, SavedDisplay("/radar_saved"),
        "Advanced: set the size of the incoming custom/RadarDetectArray message queue.");
}

// A change of "Queue Size" subscribes anew with that queue. A burst published while rviz runs
// no callbacks is cut by the subscription's queue to its newest messages, so as many are drawn
// as the queue holds, the last of the burst last.
TEST_F(RadarDetectTest, QueueSizeChangeResubscribesWithTheNewQueue)
{
    RadarDetectDisplay* display = MakeDisplay();
    ASSERT_NE(display, nullptr);
    // The display starts without a topic, so both the topic and the queue size of 5 come from the
    // loaded config.
    display->load(tarnview_test::FromYaml(SavedDisplay("/radar_queue", "5")));
    rviz::Property* queue = tarnview_test::ShownQueueSize(display);
    ASSERT_NE(queue, nullptr);
    // The publisher's queue of 100 exceeds the 20-message burst, so only the subscriber's queue
    // cuts messages.
    ros::Publisher publisher = nodeHandle->advertise<custom::RadarDetectArray>("/radar_queue", 100);
    // The first PublishUntilDrawn confirms that the current subscription receives and that earlier
    // messages are drained. Twenty messages then go out with no event processing between them, and
    // the wait ends when the last sequence number is drawn. It returns -1 on any timeout.
    const auto drawnOfBurst = [&]() {
        if (!PublishUntilDrawn(publisher, display, Array(Grid(3)), 3)) {
            return -1;
        }
        // The counter is made after the first drawing, so only drawings from the burst are
        // counted.
        RedrawCounter redraws(display->GetVisual(), "RadarDetectArray");
        for (int i = 0; i < 20; ++i) {
            auto message = Array(Grid(3));
            message->header.seq = ++sequence;
            publisher.publish(message);
        }
        return host.WaitFor([&]() { return Drew(display, 3); }, 10000) ? redraws.count : -1;
    };
    // The 5 comes from the loaded config; the next two calls show that growing to 12 and shrinking
    // to 6 both take effect.
    EXPECT_EQ(drawnOfBurst(), 5);
    queue->setValue(12);
    EXPECT_EQ(drawnOfBurst(), 12);
    queue->setValue(6);
    EXPECT_EQ(drawnOfBurst(), 6);
}

TEST_F(RadarDetectTest, ReportsMissingDataAtTheFirstTick)
{
    RadarDetectDisplay* display = MakeDisplay("/radar_nobody");
    ASSERT_NE(display, nullptr);
    QElapsedTimer timer;
    timer.start();
    // The 3000 ms bound only keeps the wait from hanging. The check that matters is the next line:
    // the warning must appear within 2000 ms, close to the 1 second its text names.
    ASSERT_TRUE(host.WaitFor([&]() { return Statuses(display).count("Data receiving failure") == 1; }, 3000));
    EXPECT_LT(timer.elapsed(), 2000);
    const auto statuses = Statuses(display);
    EXPECT_EQ(statuses.at("Data receiving failure").level, rviz::StatusProperty::Warn);
    EXPECT_EQ(statuses.at("Data receiving failure").text, "No Radar data was received in the last 1 second.");
}

// ---- Real data through the real server ------------------------------------------------

std::vector<uint8_t> DetectBody(int count, int badIndex)
{
    std::vector<PerceptionTest::RadarElementRecord> records;
    for (int i = 0; i < count; ++i) {
        auto e = PerceptionTest::MakeDetect(i);
        // x takes 6 columns at spacing 2, from -5 to 5, and y takes rows 2.5 apart starting at -4.
        // For example, i = 7 gives (-3, -1.5), though badIndex 7 then replaces that x.
        e.values[0] = static_cast<float>((i % 6) * 2) - 5.0F;                     // x
        e.values[1] = static_cast<float>(i / 6) * 2.5F - 4.0F;                    // y
        // vx is at least 1, so every arrow has a nonzero length; vy cycles through -1, 0 and 1.
        e.values[3] = 1.0F + 0.25F * static_cast<float>(i % 4);                   // vx
        e.values[4] = static_cast<float>(i % 3) - 1.0F;                           // vy
        if (i == badIndex) {
            e.values[0] = 60000.0F;
        }
        records.push_back(e);
    }
    // The frame name must match the static transform's child frame, and it is checked on the
    // marker headers after drawing.
    return PerceptionTest::RadarArrayBody("radar_front", 3, 250, records);
}

TEST_F(RadarDetectTest, DetectionsSentThroughTarnAreDrawn)
{
    tarn_test::TarnProcess tarn;
    tarn_test::TestClient client;
    // A free port keeps separate server runs from colliding; the client connects over loopback.
    const uint16_t port = tarn_test::FreePort();
    ASSERT_TRUE(tarn.StartServer(port)) << tarn.Output();
    ASSERT_TRUE(client.Connect("127.0.0.1", port));

    RadarDetectDisplay* display = MakeDisplay("/radar/detections");
    ASSERT_NE(display, nullptr);
    // Velocity, Info, text size and the id field are set before data arrives, so the first drawing
    // already shows them.
    display->subProp("Velocity")->setValue(true);
    display->subProp("Velocity")->subProp("Arrow Scale")->setValue("1; 0.2; 0.2");
    display->subProp("Info")->setValue(true);
    display->subProp("Info")->subProp("Text Size")->setValue(0.4);
    display->subProp("Info")->subProp("id")->setValue(true);
    // The camera distance, pitch and yaw frame the grid for the screenshot that is checked further
    // down.
    rviz::ViewController* view = host.Manager()->getViewManager()->getCurrent();
    view->subProp("Distance")->setValue(22.0);
    view->subProp("Pitch")->setValue(0.9);
    view->subProp("Yaw")->setValue(0.4);
    // The packet is resent until 23 of the 24 detections are accepted; detection 7 fails on x.
    ASSERT_TRUE(tarnview_test::SendUntil(
        [&]() { return client.SendPacket(kRadarDetectType, "/radar/detections", DetectBody(24, 7)); },
        [&]() { return display->GetVisual()->GetValidCount() == 23; }, 100, 100))
        << tarn.Output();
    // Gives rendering time to settle before the panel is grabbed.
    host.ProcessEvents(800);
    const auto statuses = Statuses(display);
    ASSERT_EQ(statuses.count("x"), 1U);
    EXPECT_EQ(statuses.at("x").text, kXText);
    EXPECT_EQ(Point(display, 0).header.frame_id, "radar_front");
    // Detection 0: id 1 (from its seed), x -5, y -4.
    EXPECT_EQ(Info(display, 0).text, "id: 1\nx: -5\ny: -4\n");
    EXPECT_TRUE(AnyVisible(display->GetVisual()->GetVelocityNode()));
    // The image is saved for inspection; a failed save fails the check but does not stop it.
    const QImage image = tarnview_test::GrabWidget(host.Panel());
    EXPECT_TRUE(image.save(tarnview_test::OutputPath("radar_detect_tarn.png"), "PNG"));
    // Points are drawn in their green.
    int green = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts as green when its green channel is high and its red and blue are low;
            // more than 50 such pixels must show the points.
            green += (c.green() > 150 && c.red() < 130 && c.blue() < 130) ? 1 : 0;
        }
    }
    EXPECT_GT(green, 50);
}

// ---- Tracks -------------------------------------------------------------------------------

using tarnview::RadarTrackDisplay;

constexpr uint32_t kRadarTrackType = 30;

// The default 4 × 2 × 1.5 box lies inside every range checked, so a track fails only on the field
// a case changes.
custom::RadarTrack Track(float x, float y)
{
    custom::RadarTrack t;
    t.x = x;
    t.y = y;
    t.length = 4.0F;
    t.width = 2.0F;
    t.height = 1.5F;
    return t;
}

custom::RadarTrackArray::Ptr Tracks(const std::vector<custom::RadarTrack>& tracks)
{
    custom::RadarTrackArray::Ptr array(new custom::RadarTrackArray);
    array->header.frame_id = "radar_front";
    array->header.stamp = ros::Time(0);
    array->trackList = tracks;
    return array;
}

// The inherited static SetUpTestSuite runs again for this suite, so the frame is resolved here
// too.
class RadarTrackTest : public RadarDetectTest {
protected:
    RadarTrackDisplay* MakeTrackDisplay(const QString& topic)
    {
        return tarnview_test::CreateDisplay<RadarTrackDisplay>(host.Manager(), "tarnview::RadarTrackDisplay", "tracks",
                                                               topic);
    }
};

TEST_F(RadarTrackTest, RangeChecksCountLimitAndStatusTexts)
{
    RadarTrackDisplay* display = MakeTrackDisplay("/radar_tracks_range");
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->getName(), "RadarTrackArray(/radar_tracks_range)");
    ros::Publisher publisher = nodeHandle->advertise<custom::RadarTrackArray>("/radar_tracks_range", 10);

    // Width and height of 51.2 exceed 51.1. ax = -25.6 and ay = 25.55 sit exactly on their bounds
    // and are accepted, ax = 25.56 is above, and z is NaN. That leaves lowAx and highAy, so 2 are
    // drawn.
    auto wide = Track(0, 0);
    wide.width = 51.2F;
    auto high = Track(1, 1);
    high.height = 51.2F;
    auto lowAx = Track(2, 2);
    lowAx.ax = -25.6F;
    auto highAy = Track(3, 3);
    highAy.ay = 25.55F;
    auto badAx = Track(4, 4);
    badAx.ax = 25.56F;
    auto nanZ = Track(5, 5);
    nanZ.z = kNaN;
    ASSERT_TRUE(PublishUntilDrawn(publisher, display, Tracks({wide, high, lowAx, highAy, badAx, nanZ}), 2));
    auto statuses = Statuses(display);
    ASSERT_EQ(statuses.count("width"), 1U);
    EXPECT_EQ(statuses.at("width").text,
              "The value of width in the received data exceeds the value range [0, 51.1]. Ensure this value is within "
              "the range.");
    ASSERT_EQ(statuses.count("height"), 1U);
    // Texts differ between keys ("Ensure that" here), and each is compared verbatim.
    EXPECT_EQ(statuses.at("height").text,
              "The value of height in the received data exceeds the value range [0, 51.1]. Ensure that this value is "
              "within the range.");
    ASSERT_EQ(statuses.count("ax"), 1U);
    EXPECT_EQ(statuses.at("ax").text,
              "The value of ax in the received data exceeds the value range [-25.6, 25.55]. Ensure this value is "
              "within the range.");
    ASSERT_EQ(statuses.count("z"), 1U);
    // ay at exactly 25.55 produces no entry, showing that the upper bound is inclusive.
    EXPECT_EQ(statuses.count("ay"), 0U);
    // The first accepted track, lowAx at x = 2, takes polygon marker 0.
    EXPECT_DOUBLE_EQ(display->GetVisual()->GetPolygonMarkers()[0]->getMessage()->pose.position.x, 2.0);

    std::vector<custom::RadarTrack> many;
    for (int i = 0; i < 101; ++i) {
        // 101 tracks on a grid 10 wide with spacing 5; the 101st is dropped with the obstacle
        // warning.
        many.push_back(Track(static_cast<float>(i % 10) * 5.0F, static_cast<float>(i / 10) * 5.0F));
    }
    ASSERT_TRUE(PublishUntilDrawn(publisher, display, Tracks(many), 100));
    statuses = Statuses(display);
    ASSERT_EQ(statuses.count("RadarTrackArray"), 1U);
    EXPECT_EQ(statuses.at("RadarTrackArray").level, rviz::StatusProperty::Warn);
    EXPECT_EQ(statuses.at("RadarTrackArray").text,
              "The number of obstacles in the received data exceeds 100, excessive obstacles will not be displayed.");
    // The width entry from the previous message is gone, since this message has no bad width.
    EXPECT_EQ(statuses.count("width"), 0U);
    ASSERT_TRUE(PublishUntilDrawn(publisher, display, Tracks({Track(0, 0)}), 1));
    EXPECT_EQ(Statuses(display).count("RadarTrackArray"), 0U);
}

TEST_F(RadarTrackTest, BoxesArrowsAndTextsFollowTheTrack)
{
    RadarTrackDisplay* display = MakeTrackDisplay("/radar_tracks_shape");
    ASSERT_NE(display, nullptr);
    // Acceleration arrows are off unless enabled; they are turned on before the message arrives.
    display->subProp("Acceleration")->setValue(true);
    ros::Publisher publisher = nodeHandle->advertise<custom::RadarTrackArray>("/radar_tracks_shape", 10);
    auto t = Track(3, 4);
    t.orientation = static_cast<float>(M_PI / 2);
    t.z = 20.0F;
    t.height = 2.0F;
    t.vx = 3.0F;
    t.vy = 4.0F;
    t.ax = 1.0F;
    ASSERT_TRUE(PublishUntilDrawn(publisher, display, Tracks({t}), 1));
    const auto& box = *display->GetVisual()->GetPolygonMarkers()[0]->getMessage();
    // 24 points fit the 12 edges of a box outline at two end points each.
    ASSERT_EQ(box.points.size(), 24U);
    // The long side (length 4) lies along the track's x, turned by the yaw onto the map's y.
    double maxX = 0.0;
    double maxY = 0.0;
    for (const auto& p : box.points) {
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // The maxima equal half the length (4 / 2 = 2) and half the width (2 / 2 = 1), so the points
    // are unrotated and the yaw lives only in the pose.
    EXPECT_DOUBLE_EQ(maxX, 2.0);
    EXPECT_DOUBLE_EQ(maxY, 1.0);
    const double yaw = 2.0 * std::atan2(box.pose.orientation.z, box.pose.orientation.w);
    EXPECT_NEAR(yaw, M_PI / 2, 1e-6);
    // Turning the half-length vector (2, 0, 0) by the yaw of π/2 gives (0, 2, 0): the long side
    // runs along the map's y.
    const Ogre::Vector3 longSide = Ogre::Quaternion(Ogre::Radian(static_cast<float>(yaw)), Ogre::Vector3::UNIT_Z) *
                                   Ogre::Vector3(2.0F, 0.0F, 0.0F);
    EXPECT_NEAR(longSide.y, 2.0F, 1e-5);
    EXPECT_NEAR(longSide.x, 0.0F, 1e-5);

    const auto& velocity = *display->GetVisual()->GetVelocityMarkers()[0]->getMessage();
    // The speed of 5 times the default 0.3 gives 1.5, the same rule as for detections.
    EXPECT_NEAR(velocity.scale.x, 1.5, 1e-5);
    EXPECT_NEAR(2.0 * std::atan2(velocity.pose.orientation.z, velocity.pose.orientation.w), std::atan2(4.0, 3.0),
                1e-5);
    const auto& acceleration = *display->GetVisual()->GetAccelerationMarkers()[0]->getMessage();
    EXPECT_NEAR(acceleration.pose.position.z, 20.6, 1e-5);
    EXPECT_NEAR(acceleration.scale.x, 1.0, 1e-5);
    // The label stands on top of a raised box.
    const auto& info = *display->GetVisual()->GetInfoMarkers()[0]->getMessage();
    // The label height is z plus the box height, 20 + 2 = 22.
    EXPECT_NEAR(info.pose.position.z, 22.0, 1e-5);
    EXPECT_EQ(info.text, "x: 3\ny: 4\n");

    // Field switches redraw; the third tick greys the others.
    rviz::Property* fields = display->subProp("Info");
    // With x and y already ticked, height is the third tick.
    fields->subProp("height")->setValue(true);
    EXPECT_EQ(display->GetVisual()->GetInfoMarkers()[0]->getMessage()->text, "x: 3\ny: 4\nheight: 2\n");
    EXPECT_EQ(fields->subProp("id")->getViewFlags(0), Qt::NoItemFlags);
    auto* scale = static_cast<rviz::VectorProperty*>(display->subProp("Velocity")->subProp("Arrow Scale"));
    // The track display holds Arrow Scale's components the same way, -1 to 0 and 5 to 3.
    scale->setValue("-1; 5; 0.3");
    EXPECT_EQ(scale->getVector(), Ogre::Vector3(0.0F, 3.0F, 0.3F));
}

// One click on a field's tick box in rviz's Displays tree (the tree model given the box's new
// check state, as the view does on a click) notifies the display once and redraws the kept
// message, points or boxes, texts, arrows and the detail panel's table, once: whether the click
// greys the unticked boxes, frees them or neither. The tree view hears of every row whose
// greying changed.
TEST_F(RadarTrackTest, OneInfoTickRedrawsOnce)
{
    RadarDetectDisplay* detect = MakeDisplay("/radar_tick_detect");
    RadarTrackDisplay* track = MakeTrackDisplay("/radar_tick_track");
    ASSERT_NE(detect, nullptr);
    ASSERT_NE(track, nullptr);
    // Info, Velocity and Detail Panel are all on, so one click has texts, arrows and the table to
    // redraw.
    for (rviz::Display* display : {static_cast<rviz::Display*>(detect), static_cast<rviz::Display*>(track)}) {
        display->subProp("Info")->setValue(true);
        display->subProp("Velocity")->setValue(true);
        display->subProp("Detail Panel")->setValue(true);
    }
    ros::Publisher detectPublisher = nodeHandle->advertise<custom::RadarDetectArray>("/radar_tick_detect", 10);
    ros::Publisher trackPublisher = nodeHandle->advertise<custom::RadarTrackArray>("/radar_tick_track", 10);
    // The full 250 detections and 100 tracks are at the limit without going over, so each redraw
    // emits DelStatus and RedrawCounter sees it.
    ASSERT_TRUE(PublishUntilDrawn(detectPublisher, detect, Array(Grid(250)), 250));
    std::vector<custom::RadarTrack> tracks;
    for (int i = 0; i < 100; ++i) {
        tracks.push_back(Track(static_cast<float>(i % 10) * 5.0F, static_cast<float>(i / 10) * 5.0F));
    }
    ASSERT_TRUE(PublishUntilDrawn(trackPublisher, track, Tracks(tracks), 100));

    rviz::PropertyTreeModel* tree = host.Manager()->getDisplayTreeModel();
    std::set<rviz::Property*> repainted;
    QObject receiver;
    // Only the first index of each changed range is recorded, as the property of that row.
    QObject::connect(tree, &QAbstractItemModel::dataChanged, &receiver,
                     [&](const QModelIndex& topLeft) { repainted.insert(tree->getProp(topLeft)); });
    // "x" and "y" start ticked.
    const struct {
        rviz::Display* display;
        const tarnview::RadarVisual* visual;
        const char* arrayName;
        const char* field;
        bool tick;
        size_t greyed;  // unticked boxes greyed after the click
    } clicks[] = {
        {detect, detect->GetVisual(), "RadarDetectArray", "vx", true, 9},  // the third: the other nine grey
        {detect, detect->GetVisual(), "RadarDetectArray", "x", false, 0},  // two left: all free again
        {detect, detect->GetVisual(), "RadarDetectArray", "y", false, 0},
        {detect, detect->GetVisual(), "RadarDetectArray", "snr", true, 0},
        {track, track->GetVisual(), "RadarTrackArray", "height", true, 17},
        {track, track->GetVisual(), "RadarTrackArray", "height", false, 0},
    };
    for (const auto& click : clicks) {
        rviz::Property* info = click.display->subProp("Info");
        std::vector<Qt::ItemFlags> flagsBefore;
        // The flags are recorded before the click so that rows whose greying changes can be found
        // afterwards.
        for (int i = 0; i < info->numChildren(); ++i) {
            flagsBefore.push_back(info->childAt(i)->getViewFlags(0));
        }
        // The change signals of "Info" and of the properties under it, each of which the display hears.
        int notifications = 0;
        // Exactly one notification is expected across Info and all its children, so greying or
        // freeing other rows must not emit changed.
        std::vector<QMetaObject::Connection> counting{
            QObject::connect(info, &rviz::Property::changed, &receiver, [&]() { ++notifications; })};
        for (int i = 0; i < info->numChildren(); ++i) {
            counting.push_back(QObject::connect(info->childAt(i), &rviz::Property::changed, &receiver,
                                                [&]() { ++notifications; }));
        }
        // The counter is scoped to one click and is destroyed at the end of the iteration.
        RedrawCounter redraws(click.visual, click.arrayName);
        repainted.clear();

        rviz::Property* box = info->subProp(click.field);
        const QModelIndex index = tree->indexOf(box);
        // Setting CheckStateRole on column 1, the value column of rviz's property tree, does what
        // the view does on a click on the tick box.
        tree->setData(index.sibling(index.row(), 1), click.tick ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);

        const std::string label = std::string(click.arrayName) + " " + click.field;
        ASSERT_EQ(box->getValue().toBool(), click.tick) << label;
        EXPECT_EQ(notifications, 1) << label;
        EXPECT_EQ(redraws.count, 1) << label;
        size_t greyed = 0;
        for (int i = 0; i < info->numChildren(); ++i) {
            rviz::Property* child = info->childAt(i);
            const Qt::ItemFlags flags = child->getViewFlags(0);
            greyed += flags == Qt::NoItemFlags ? 1 : 0;
            // Every row whose flags changed must have sent dataChanged, otherwise the tree view
            // would keep showing its old greying.
            if (flags != flagsBefore[static_cast<size_t>(i)]) {
                EXPECT_EQ(repainted.count(child), 1U) << label << ": " << child->getName().toStdString();
            }
        }
        EXPECT_EQ(greyed, click.greyed) << label;
        // The counting lambdas refer to the per-iteration notifications variable, while receiver
        // outlives the loop, so they must be disconnected before that variable goes out of scope.
        for (const QMetaObject::Connection& connection : counting) {
            QObject::disconnect(connection);
        }
    }
}

std::vector<uint8_t> TrackBody(int count)
{
    std::vector<PerceptionTest::RadarElementRecord> records;
    for (int i = 0; i < count; ++i) {
        auto e = PerceptionTest::MakeTrack(i);
        // All values are zeroed first, so only the fields set below differ from zero.
        for (float& v : e.values) {
            v = 0.0F;
        }
        // x takes three columns (-6, 0, 6) and y takes rows 6 apart from -3. Track 0 lands at (-6,
        // -3), the position its label is expected to show.
        e.values[1] = static_cast<float>((i % 3) * 6) - 6.0F;   // x
        e.values[2] = static_cast<float>(i / 3) * 6.0F - 3.0F;  // y
        e.values[4] = 2.0F;                                      // vx
        e.values[5] = static_cast<float>(i % 2);                 // vy
        e.values[17] = 0.3F * static_cast<float>(i);             // orientation
        e.values[20] = 4.0F;                                     // length
        e.values[21] = 2.0F;                                     // width
        e.values[22] = 1.5F;                                     // height
        records.push_back(e);
    }
    // Same frame as the detection body, so the static transform places these tracks too.
    return PerceptionTest::RadarArrayBody("radar_front", 4, 250, records);
}

TEST_F(RadarTrackTest, TracksSentThroughTarnAreDrawn)
{
    tarn_test::TarnProcess tarn;
    tarn_test::TestClient client;
    const uint16_t port = tarn_test::FreePort();
    ASSERT_TRUE(tarn.StartServer(port)) << tarn.Output();
    ASSERT_TRUE(client.Connect("127.0.0.1", port));
    RadarTrackDisplay* display = MakeTrackDisplay("/radar/tracks");
    ASSERT_NE(display, nullptr);
    display->subProp("Info")->subProp("Text Size")->setValue(0.5);
    rviz::ViewController* view = host.Manager()->getViewManager()->getCurrent();
    view->subProp("Distance")->setValue(26.0);
    view->subProp("Pitch")->setValue(0.9);
    view->subProp("Yaw")->setValue(0.4);
    // All six tracks are in range, so the packet is resent until six are accepted.
    ASSERT_TRUE(tarnview_test::SendUntil(
        [&]() { return client.SendPacket(kRadarTrackType, "/radar/tracks", TrackBody(6)); },
        [&]() { return display->GetVisual()->GetValidCount() == 6; }, 100, 100))
        << tarn.Output();
    host.ProcessEvents(800);
    EXPECT_EQ(display->GetVisual()->GetPolygonMarkers()[0]->getMessage()->header.frame_id, "radar_front");
    EXPECT_EQ(display->GetVisual()->GetInfoMarkers()[0]->getMessage()->text, "x: -6\ny: -3\n");
    const QImage image = tarnview_test::GrabWidget(host.Panel());
    EXPECT_TRUE(image.save(tarnview_test::OutputPath("radar_track_tarn.png"), "PNG"));
    int blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Pixels with a strong blue channel and little red count toward the box outline.
            blue += (c.blue() > 170 && c.red() < 90) ? 1 : 0;
        }
    }
    EXPECT_GT(blue, 50) << "no box outline on screen";
}

}  // namespace
