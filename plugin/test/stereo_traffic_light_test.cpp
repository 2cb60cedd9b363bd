// The stereo traffic light display in rviz: field statuses, the manager's models (built
// once per intersection, shown, coloured, laid out, placed, timed out), the light model
// itself and a picture of two intersections. Messages are published with roscpp; a static
// transform puts the "camera" frame 10 m from "map".
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <OgreEntity.h>
#include <OgreMaterial.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>

#include <OgreMesh.h>

#include <ros/package.h>
#include <ros/ros.h>
#include <rviz/mesh_loader.h>
#include <rviz/display.h>
#include <rviz/properties/property.h>
#include <rviz/view_controller.h>
#include <rviz/view_manager.h>
#include <rviz/visualization_manager.h>
#include <tarn_msgs/StereoTrafficLightArray.h>

#include "stereo_trafficlight/stereo_traffic_light.h"
#include "stereo_trafficlight/traffic_light_field_check.h"
#include "stereo_trafficlight/trafficlight_manager.h"
#include "stereo_trafficlight/trafficlight_model.h"
#include "support/display_test_helpers.h"
#include "support/queue_size.h"
#include "support/rviz_test_host.h"
#include "support/rviz_yaml.h"

namespace {

using tarnview::LightGroup;
using tarnview::TrafficlightManager;
using tarnview::TrafficlightModel;
using tarnview_test::GetStatus;
using tarnview_test::RvizTestHost;

// Topic on which the shared publisher sends and to which each display built in SetUp subscribes.
const char* const kTopic = "/traffic_light_test";
// Quiet NaN, used to check that the scale and translation checks reject NaN and report it as
// "nan".
const double kNan = std::numeric_limits<double>::quiet_NaN();
// Group positions of an intersection.
constexpr std::size_t kUTurn = 0, kLeft = 1, kStraight = 2, kRound = 3, kRight = 4, kCountdown = 5;

// The countdown value defaults to 0, which lies inside the accepted range of 0 to 139, so lights
// built without one pass the countdown check.
tarn_msgs::Light Light(uint8_t type, uint8_t state, uint8_t countdown = 0)
{
    tarn_msgs::Light light;
    light.type = type;
    light.state = state;
    light.countdownValue = countdown;
    return light;
}

// Scale 1.0 lies in the accepted range (0, 5], and rotation.w 1.0 with x, y and z zero is the
// identity quaternion, so a group built here passes every field check unless a test changes a
// field afterwards.
tarn_msgs::StereoTrafficLight Group(uint8_t direction, std::vector<tarn_msgs::Light> lights, double y = 0.0)
{
    tarn_msgs::StereoTrafficLight group;
    group.scale = 1.0;
    group.transform.translation.y = y;
    group.transform.rotation.w = 1.0;
    group.direction = direction;
    group.lightList = std::move(lights);
    return group;
}

// The header frame is "camera", which SetUpTestSuite places 10 m along x from "map". The stamp is
// left for Send to set.
tarn_msgs::StereoTrafficLightArray Message(std::vector<tarn_msgs::StereoTrafficLight> groups)
{
    tarn_msgs::StereoTrafficLightArray message;
    message.header.frame_id = "camera";
    message.trafficLightList = std::move(groups);
    return message;
}

// A model whose mesh failed to load has no entity; the null check makes it count as hidden instead
// of dereferencing null.
bool Visible(const TrafficlightModel* model)
{
    return model->GetEntity() != nullptr && model->GetEntity()->getVisible();
}

// Reads the diffuse colour of the first pass of the first technique, the value the colour tests
// below compare after the display sets a state.
Ogre::ColourValue Diffuse(const TrafficlightModel* model)
{
    return model->GetMaterial()->getTechnique(0)->getPass(0)->getDiffuse();
}

::testing::AssertionResult SameColour(const Ogre::ColourValue& actual, const Ogre::ColourValue& expected)
{
    // Each channel is compared within 1e-4 rather than exactly, because colours pass through float
    // arithmetic. On failure the actual RGBA is printed to show what was drawn.
    if ((std::fabs(actual.r - expected.r) < 1e-4F && std::fabs(actual.g - expected.g) < 1e-4F &&
         std::fabs(actual.b - expected.b) < 1e-4F && std::fabs(actual.a - expected.a) < 1e-4F)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.r << ", " << actual.g << ", " << actual.b << ", "
                                         << actual.a << ")";
}

// Colour expected for lamps in state 0, for board backs (model 0 of a group) and for a model whose
// state is out of range.
const Ogre::ColourValue kGrey(0.5F, 0.5F, 0.5F, 1.0F);
// Colour expected for an arrow in state 2, as the left-arrow checks show.
const Ogre::ColourValue kYellow(1.0F, 1.0F, 0.0F, 1.0F);

// Each test gets a fresh display on kTopic. Send blocks until that display has counted every
// message sent so far, so the checks after a Send see the message already applied.
class StereoTrafficLightTest : public ::testing::Test {
protected:
    // Runs once for the suite. It sets the fixed frame and the camera transform, and advertises
    // one publisher with queue 10 that every test reuses through the static pointer.
    static void SetUpTestSuite()
    {
        RvizTestHost::Get().Manager()->setFixedFrame("map");
        tarnview_test::PublishStaticTransform("map", "camera", 10.0, 0.0, 0.0);
        ros::NodeHandle nh;
        publisher = new ros::Publisher(nh.advertise<tarn_msgs::StereoTrafficLightArray>(kTopic, 10));
    }

    // Reset clears whatever the previous test left. The wait for a subscriber (up to 5000 ms)
    // keeps the first publish from being lost before the connection exists.
    void SetUp() override
    {
        auto& host = RvizTestHost::Get();
        host.Reset();
        display = host.Manager()->createDisplay("tarnview::StereoTrafficLight", "lights", true);
        ASSERT_NE(display, nullptr);
        display->subProp("Topic")->setValue(kTopic);
        ASSERT_TRUE(host.WaitFor([] { return publisher->getNumSubscribers() > 0; }, 5000));
        // The count restarts with each new display, because Send compares it with that display's
        // own received count.
        sent = 0;
    }

    // Taking the message by value lets the stamp be set without touching the caller's copy. With a
    // current stamp and the static transform in place, the camera frame can be resolved when the
    // message arrives.
    void Send(tarn_msgs::StereoTrafficLightArray message)
    {
        message.header.stamp = ros::Time::now();
        publisher->publish(message);
        ++sent;
        // A fatal assertion in a void helper only leaves Send. The calling test keeps running, and
        // its later expectations then report on a message that did not arrive.
        ASSERT_TRUE(RvizTestHost::Get().WaitFor([this] { return tarnview_test::ReceivedCount(display) >= sent; },
                                                10000))
            << "the display did not take message " << sent;
        // A short event pass after receipt lets the display finish applying the message before the
        // caller inspects models.
        RvizTestHost::Get().ProcessEvents(20);
    }

    // dynamic_cast yields nullptr if the display is of another class. Callers such as GroupOf
    // dereference the result without a check.
    TrafficlightManager* Manager() const
    {
        auto* lights = dynamic_cast<tarnview::StereoTrafficLight*>(display);
        return lights == nullptr ? nullptr : lights->Manager();
    }

    // at() throws std::out_of_range for an intersection the manager has not built, or for a
    // position past the group list, instead of reading past the end.
    const LightGroup& GroupOf(std::size_t intersection, std::size_t position) const
    {
        return *Manager()->IntersectionGroups().at(intersection).at(position);
    }

    // Counts visible models over every group of one intersection. For example, a single round
    // light gives 4: its board and three lamps.
    int VisibleModels(std::size_t intersection) const
    {
        int count = 0;
        for (const LightGroup* group : Manager()->IntersectionGroups().at(intersection)) {
            for (const TrafficlightModel* model : group->models) {
                count += Visible(model) ? 1 : 0;
            }
        }
        return count;
    }

    tarnview_test::StatusEntry Status(const char* name) const { return GetStatus(display, name); }

    static ros::Publisher* publisher;
    rviz::Display* display = nullptr;
    // Number of messages this test has sent to the current display; Send waits until the display's
    // count reaches it.
    int sent = 0;
};

ros::Publisher* StereoTrafficLightTest::publisher = nullptr;

// 51 intersections exceed the limit. The status names the sent count, yet 50 intersections are
// still built and drawn.
TEST_F(StereoTrafficLightTest, IntersectionCountIsCutToFifty)
{
    std::vector<tarn_msgs::StereoTrafficLight> groups(51, Group(0, {Light(0, 1)}));
    Send(Message(groups));
    auto status = Status("intersection num");
    EXPECT_EQ(status.level, rviz::StatusProperty::Error);
    EXPECT_EQ(status.text, QString("The value is set to 51,A maximum of 50 intersections can be displayed"));
    ASSERT_EQ(Manager()->IntersectionGroups().size(), 50u);
    // Index 49, the last kept intersection, still shows its round group: board plus three lamps.
    EXPECT_EQ(VisibleModels(49), 4);

    // Exactly 50 clears the status, so the limit is inclusive.
    groups.resize(50);
    Send(Message(groups));
    EXPECT_FALSE(Status("intersection num").present);

    // 300 groups (an 8-bit count would see 44) are cut as well; nothing more is built.
    groups.assign(300, Group(0, {Light(0, 1)}));
    // If the count were held in 8 bits, 300 would wrap to 44 and slip under the limit; the status
    // must report the full 300.
    Send(Message(groups));
    EXPECT_EQ(Status("intersection num").text,
              QString("The value is set to 300,A maximum of 50 intersections can be displayed"));
    EXPECT_EQ(Manager()->IntersectionGroups().size(), 50u);
    // The check is also called directly on both sides of the limit.
    EXPECT_TRUE(tarnview::TrafficLightFieldCheck::IntersectionNumAvailable(50));
    EXPECT_FALSE(tarnview::TrafficLightFieldCheck::IntersectionNumAvailable(300));
}

TEST_F(StereoTrafficLightTest, FieldStatusesNameTheFieldAndItsValue)
{
    const tarn_msgs::StereoTrafficLight valid = Group(0, {Light(0, 1)});
    tarn_msgs::StereoTrafficLight badDirection = valid;
    // 2 is outside the allowed directions 0 and 1.
    badDirection.direction = 2;

    // "direction" reflects the last group of the message.
    Send(Message({badDirection, valid}));
    // The bad direction comes first and the valid one last, so no status remains. Only the last
    // group's direction sets the entry.
    EXPECT_FALSE(Status("direction").present);
    Send(Message({valid, badDirection}));
    EXPECT_EQ(Status("direction").text, QString("The value is set to 2, It can only be 0 or 1"));
    EXPECT_EQ(Status("direction").level, rviz::StatusProperty::Error);

    struct ScaleCase {
        double scale;
        const char* text;  // nullptr: valid
    };
    // Lower bound exclusive (0 fails), upper bound inclusive (5 passes). 5.0000001 passes while
    // 5.00001 fails, and NaN fails because no comparison with it holds.
    const ScaleCase scales[] = {
        {0.0, "The value is set to 0,It must be greater than 0 and not greater than 5"},
        {5.0, nullptr},
        {5.00001, "The value is set to 5.00001,It must be greater than 0 and not greater than 5"},
        {5.0000001, nullptr},
        {kNan, "The value is set to nan,It must be greater than 0 and not greater than 5"},
    };
    for (const ScaleCase& c : scales) {
        SCOPED_TRACE(c.scale);
        tarn_msgs::StereoTrafficLight group = valid;
        group.scale = c.scale;
        Send(Message({group}));
        // The status is present exactly for the cases that carry an expected text.
        EXPECT_EQ(Status("scale").present, c.text != nullptr);
        if (c.text != nullptr) {
            EXPECT_EQ(Status("scale").text, QString(c.text));
        }
        // An invalid group is left out.
        EXPECT_EQ(VisibleModels(0), c.text != nullptr ? 0 : 4);
    }

    tarn_msgs::StereoTrafficLight lifetime = valid;
    // A negative second count with positive nanoseconds is still rejected, and the reported value
    // is the seconds.
    lifetime.lifetime.sec = -1;
    lifetime.lifetime.nsec = 5;
    Send(Message({lifetime}));
    EXPECT_EQ(Status("lifetime").text, QString("The value is set to -1,It must not be smaller than 0"));
    lifetime.lifetime.sec = 0;
    // Here the seconds are zero and the negative nanoseconds are reported, so whichever part is
    // negative is named.
    lifetime.lifetime.nsec = -5;
    Send(Message({lifetime}));
    EXPECT_EQ(Status("lifetime").text, QString("The value is set to -5,It must not be smaller than 0"));
    Send(Message({valid}));
    EXPECT_FALSE(Status("lifetime").present);

    // Any light with a bad countdown value leaves its intersection out, whatever its type,
    // and every such value is reported; a valid message clears the entry again.
    for (const uint8_t type : {0, 1, 4, 5}) {
        SCOPED_TRACE(static_cast<int>(type));
        // 200 lies outside [0, 139] for a round, type 1, arrow or countdown light alike. The whole
        // intersection disappears, not only the countdown.
        Send(Message({Group(0, {Light(type, 1, 200)})}));
        EXPECT_EQ(Status("countdownValue").text, QString("The value is set to 200,Value range: [0, 139]"));
        EXPECT_EQ(Status("countdownValue").level, rviz::StatusProperty::Error);
        EXPECT_EQ(VisibleModels(0), 0);
        Send(Message({valid}));
        EXPECT_FALSE(Status("countdownValue").present);
        EXPECT_EQ(VisibleModels(0), 4);
    }

    // One message carries both a bad type (6, range 0 to 5) and a bad state (5, range 0 to 4), and
    // each gets its own status entry.
    Send(Message({Group(0, {Light(6, 1), Light(0, 5)})}));
    EXPECT_EQ(Status("type").text, QString("The value is set to 6,Value range: [0, 5]"));
    EXPECT_EQ(Status("state").text, QString("The value is set to 5,Value range: [0, 4]"));

    // Non-finite poses never reach Ogre: they fail their check.
    tarn_msgs::StereoTrafficLight pose = valid;
    // NaN translation and a rotation component above 1 each fail their range check, so the
    // intersection is hidden before any pose is applied.
    pose.transform.translation.x = kNan;
    pose.transform.rotation.z = 1.5;
    Send(Message({pose}));
    EXPECT_EQ(Status("translation.x").text, QString("The value is set to nan,Value range: [-50000, 50000]"));
    EXPECT_EQ(Status("rotation.z").text, QString("The value is set to 1.5,Value range: [-1, 1]"));
    EXPECT_EQ(VisibleModels(0), 0);
    Send(Message({valid}));
    EXPECT_FALSE(Status("translation.x").present);
    EXPECT_FALSE(Status("rotation.z").present);
}

TEST_F(StereoTrafficLightTest, ModelsAreBuiltOncePerIntersectionAndShownByTheMessage)
{
    // One light of each type 0 to 5, so all six groups of the intersection are used.
    const tarn_msgs::StereoTrafficLight full =
        Group(0, {Light(4, 1), Light(2, 2), Light(1, 3), Light(0, 1), Light(3, 1), Light(5, 1, 27)});
    // Three intersections are built here, and none is added afterwards by the smaller messages.
    Send(Message({full, full, full}));
    std::size_t models = 0;
    for (const auto& groups : Manager()->IntersectionGroups()) {
        for (const LightGroup* group : groups) {
            models += group->models.size();
        }
    }
    // 171 = 3 × 57, where 57 = four arrow groups of 7 + a round group of 4 + a countdown of 25.
    EXPECT_EQ(models, 171u);
    // Four arrow groups of 7 and a round group of 4 all shown; 3 of the countdown's 25.
    EXPECT_EQ(VisibleModels(0), 4 * 7 + 4 + 3);

    // The third and second intersections stay built (size still 3) but are hidden. Intersections
    // are reused, not destroyed, when a message has fewer.
    Send(Message({full}));
    EXPECT_EQ(Manager()->IntersectionGroups().size(), 3u);
    EXPECT_EQ(VisibleModels(0), 35);
    EXPECT_EQ(VisibleModels(1), 0);
    EXPECT_EQ(VisibleModels(2), 0);

    // An intersection without lights is left out alone; the others are still shown.
    Send(Message({full, Group(0, {})}));
    EXPECT_EQ(VisibleModels(0), 35);
    EXPECT_EQ(VisibleModels(1), 0);
    // A message without any light shows nothing.
    Send(Message({Group(0, {})}));
    EXPECT_EQ(VisibleModels(0), 0);
    // Only the first light of a type is shown.
    Send(Message({Group(0, {Light(0, 1), Light(0, 3)})}));
    EXPECT_TRUE(SameColour(Diffuse(GroupOf(0, kRound).models[1]), Ogre::ColourValue::Green));
    EXPECT_TRUE(SameColour(Diffuse(GroupOf(0, kRound).models[3]), Ogre::ColourValue::Black));
}

TEST_F(StereoTrafficLightTest, LampsArrowsAndDigitsTakeTheStateColour)
{
    // Round in state 0, a type 2 arrow in state 2, and countdown 27 in state 1 are checked in one
    // message.
    Send(Message({Group(0, {Light(0, 0), Light(2, 2), Light(5, 1, 27)})}));
    for (std::size_t k = 1; k <= 3; ++k) {
        EXPECT_TRUE(SameColour(Diffuse(GroupOf(0, kRound).models[k]), kGrey)) << k;
    }
    const LightGroup& left = GroupOf(0, kLeft);
    // In a state-2 arrow group only arrow model 5 takes yellow. Arrows 4 and 6 and discs 1 to 3
    // stay black.
    EXPECT_TRUE(SameColour(Diffuse(left.models[4]), Ogre::ColourValue::Black));
    EXPECT_TRUE(SameColour(Diffuse(left.models[5]), kYellow));
    EXPECT_TRUE(SameColour(Diffuse(left.models[6]), Ogre::ColourValue::Black));
    for (std::size_t k = 1; k <= 3; ++k) {
        EXPECT_TRUE(SameColour(Diffuse(left.models[k]), Ogre::ColourValue::Black)) << "disc " << k;
    }
    const LightGroup& countdown = GroupOf(0, kCountdown);
    // Countdown models: 0 is the board, 1 + t is the tens glyph t (14 glyphs), and 15 + d is the
    // ones digit d (10 digits). For 27 that gives models 3 and 22.
    EXPECT_TRUE(SameColour(Diffuse(countdown.models[1 + 2]), Ogre::ColourValue::Green));
    EXPECT_TRUE(SameColour(Diffuse(countdown.models[15 + 7]), Ogre::ColourValue::Green));

    // State 4 turns all three round lamps black rather than grey.
    Send(Message({Group(0, {Light(0, 4)})}));
    for (std::size_t k = 1; k <= 3; ++k) {
        EXPECT_TRUE(SameColour(Diffuse(GroupOf(0, kRound).models[k]), Ogre::ColourValue::Black)) << k;
    }
    // The back boards are grey.
    EXPECT_TRUE(SameColour(Diffuse(GroupOf(0, kRound).models[0]), kGrey));

    struct DigitCase {
        uint8_t value;
        const char* tens;
        const char* ones;
    };
    // The tens glyph runs 0 to 9 then a to d for 10 to 13. For example, 127 gives tens 12, shown
    // as "c", and ones 7.
    const DigitCase digits[] = {{0, "0", "0"}, {99, "9", "9"}, {100, "a", "0"}, {139, "d", "9"}, {127, "c", "7"},
                                {5, "0", "5"}};
    for (const DigitCase& c : digits) {
        SCOPED_TRACE(static_cast<int>(c.value));
        Send(Message({Group(0, {Light(5, 3, c.value)})}));
        std::vector<std::string> shown;
        for (const TrafficlightModel* model : GroupOf(0, kCountdown).models) {
            if (Visible(model)) {
                const std::string& name = model->GetName();
                // Keeps the name from the first '-' onward, dropping whatever prefix comes before
                // it. Only three models show: the board and one glyph per place.
                shown.push_back(name.substr(name.find('-')));
            }
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"-numberBackboard", std::string("-leftnumber:") + c.tens,
                                                   std::string("-rightnumber:") + c.ones}));
    }
}

TEST_F(StereoTrafficLightTest, LifetimeHidesTheIntersectionUnlessANewMessageComes)
{
    // Seconds to milliseconds: 2147483 still fits in int32 (2147483000), while 2147484 and larger
    // are clamped to 2147483647 instead of overflowing.
    EXPECT_EQ(TrafficlightManager::LifetimeInterval(2), 2000);
    EXPECT_EQ(TrafficlightManager::LifetimeInterval(2147483), 2147483000);
    EXPECT_EQ(TrafficlightManager::LifetimeInterval(2147484), 2147483647);
    EXPECT_EQ(TrafficlightManager::LifetimeInterval(std::numeric_limits<int32_t>::max()), 2147483647);

    tarn_msgs::StereoTrafficLight group = Group(0, {Light(0, 1)});
    group.lifetime.sec = 2;
    auto& host = RvizTestHost::Get();
    QElapsedTimer clock;
    clock.start();
    Send(Message({group}));
    ASSERT_EQ(VisibleModels(0), 4);
    // A new message within the two seconds starts the time again.
    host.ProcessEvents(1200);
    // Measures time from the second message, whose arrival should restart the two-second lifetime.
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    Send(Message({group}));
    // The wait result is not asserted, so the next line reports whether hiding happened within
    // 4000 ms.
    host.WaitFor([this] { return VisibleModels(0) == 0; }, 4000);
    EXPECT_EQ(VisibleModels(0), 0);
    // Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(sinceSecond.elapsed(), 1850);
    // Without the restart, the models would vanish about 2 s after the first message. At least
    // 2950 ms overall shows the 1200 ms wait plus a fresh lifetime.
    EXPECT_GE(clock.elapsed(), 2950);
    // Hiding must still follow the second message by less than 3 s, so the restarted timer is not
    // extended further.
    EXPECT_LT(sinceSecond.elapsed(), 3000);
}

TEST_F(StereoTrafficLightTest, GroupsAreLaidOutVerticallyAndHorizontally)
{
    const auto position = [this](std::size_t group, std::size_t model) {
        return GroupOf(0, group).models.at(model)->GetNode()->getPosition();
    };
    Send(Message({Group(0, {Light(0, 1)})}));
    // The round lamps stand 0.4 apart along z, lowest first: -0.42, -0.02 and 0.38.
    EXPECT_NEAR(position(kRound, 1).z, -0.42F, 1e-5F);
    EXPECT_NEAR(position(kRound, 2).z, -0.02F, 1e-5F);
    EXPECT_NEAR(position(kRound, 3).z, 0.38F, 1e-5F);
    EXPECT_NEAR(position(kRound, 1).y, 0.0F, 1e-5F);
    // The board sits slightly behind the lamps along x, the axis the meshes face.
    EXPECT_NEAR(position(kRound, 0).x, -0.031F, 1e-5F);

    Send(Message({Group(0, {Light(2, 1), Light(5, 1, 27)})}));
    // In a vertical intersection the left group sits at y -0.4 and the countdown board at y 0.4.
    // The tens and ones digits lie 0.09 either side of the board.
    EXPECT_NEAR(position(kLeft, 1).y, -0.4F, 1e-5F);
    EXPECT_NEAR(position(kCountdown, 0).y, 0.4F, 1e-5F);
    EXPECT_NEAR(position(kCountdown, 1 + 2).y, 0.31F, 1e-5F);
    EXPECT_NEAR(position(kCountdown, 15 + 7).y, 0.49F, 1e-5F);
    EXPECT_NEAR(position(kCountdown, 15 + 7).z, 0.0F, 1e-5F);
    // Left arrows are shifted against their discs.
    EXPECT_NEAR(position(kLeft, 4).y, -0.38F, 1e-5F);

    // Direction 1 lays the intersection out horizontally, and translation.z is set so its effect
    // on the node can be checked.
    tarn_msgs::StereoTrafficLight horizontal = Group(1, {Light(2, 1), Light(5, 1, 27)});
    horizontal.transform.translation.z = 1.0;
    const Ogre::Quaternion turned(Ogre::Radian(-1.57F), Ogre::Vector3::UNIT_X);
    // Ten identical messages must leave each board turned -1.57 rad about x. A rotation added on
    // every message would drift.
    for (int i = 0; i < 10; ++i) {
        Send(Message({horizontal}));
        EXPECT_TRUE(GroupOf(0, kLeft).models[0]->GetNode()->getOrientation().equals(turned, Ogre::Radian(1e-4F)))
            << "message " << i;
    }
    // Horizontally the groups shift along y (left to -0.065, countdown board to 0.735, digits
    // still ±0.09 around it), and the countdown drops to z -0.5.
    EXPECT_NEAR(position(kLeft, 1).y, -0.065F, 1e-5F);
    EXPECT_NEAR(position(kCountdown, 0).y, 0.735F, 1e-5F);
    EXPECT_NEAR(position(kCountdown, 1 + 2).y, 0.645F, 1e-5F);
    EXPECT_NEAR(position(kCountdown, 15 + 7).y, 0.825F, 1e-5F);
    EXPECT_NEAR(position(kCountdown, 0).z, -0.5F, 1e-5F);
    // translation.z 1.0 ends up as z 1.5 on the intersection node.
    EXPECT_NEAR(Manager()->IntersectionNodes()[0]->getPosition().z, 1.5F, 1e-5F);

    // Back to vertical: the boards stand upright again.
    Send(Message({Group(0, {Light(2, 1), Light(5, 1, 27)})}));
    EXPECT_TRUE(GroupOf(0, kLeft).models[0]->GetNode()->getOrientation().equals(Ogre::Quaternion::IDENTITY,
                                                                                Ogre::Radian(1e-4F)));

    // The intersection's rotation is normalised; an all-zero one leaves the identity.
    tarn_msgs::StereoTrafficLight rotated = Group(0, {Light(0, 1)});
    // (w 0.5, z 0.5) has norm about 0.707. Normalised, it is a 90° turn about z, which Ogre
    // reports as roll π/2.
    rotated.transform.rotation.w = 0.5;
    rotated.transform.rotation.z = 0.5;
    Send(Message({rotated}));
    const Ogre::Quaternion q = Manager()->IntersectionNodes()[0]->getOrientation();
    EXPECT_NEAR(q.Norm(), 1.0F, 1e-5F);
    EXPECT_NEAR(q.getRoll().valueRadians(), static_cast<float>(M_PI / 2), 1e-4F);
    // An all-zero quaternion cannot be normalised, and the node falls back to the identity.
    rotated.transform.rotation.w = 0.0;
    rotated.transform.rotation.z = 0.0;
    Send(Message({rotated}));
    EXPECT_TRUE(Manager()->IntersectionNodes()[0]->getOrientation().equals(Ogre::Quaternion::IDENTITY,
                                                                           Ogre::Radian(1e-5F)));
}

TEST_F(StereoTrafficLightTest, LightModelColoursBlendingAndMissingMesh)
{
    Ogre::SceneManager* scene = RvizTestHost::Get().Manager()->getSceneManager();
    Ogre::SceneNode* parent = scene->getRootSceneNode()->createChildSceneNode();
    {
        // A model is built hidden; the display makes it visible when a message asks for it.
        TrafficlightModel model("test-model-a", "package://tarnview/media/mesh/board_circle.dae", scene, parent);
        ASSERT_NE(model.GetEntity(), nullptr);
        EXPECT_FALSE(model.GetEntity()->getVisible());
        // State 5 is out of range and colours the model grey, as state 0 does.
        model.state = 5;
        model.SetColor();
        EXPECT_TRUE(SameColour(Diffuse(&model), kGrey));
        EXPECT_EQ(model.LightColorToString(9), "UNKNOWN");
        EXPECT_EQ(model.LightTypeToString(6), "");
        EXPECT_EQ(model.LightTypeToString(2), "LEFT_ARROW");

        Ogre::Pass* pass = model.GetMaterial()->getTechnique(0)->getPass(0);
        // Alpha 0.9998 counts as opaque (depth write on, no blending with what lies behind).
        // 0.9997 switches to alpha blending without depth writes, so the cut lies between the two.
        model.SetColor(Ogre::ColourValue(1.0F, 0.0F, 0.0F, 0.9998F));
        EXPECT_TRUE(pass->getDepthWriteEnabled());
        EXPECT_EQ(pass->getDestBlendFactor(), Ogre::SBF_ZERO);
        model.SetColor(Ogre::ColourValue(1.0F, 0.0F, 0.0F, 0.9997F));
        EXPECT_FALSE(pass->getDepthWriteEnabled());
        EXPECT_EQ(pass->getDestBlendFactor(), Ogre::SBF_ONE_MINUS_SOURCE_ALPHA);

        // Only straight and right arrows are turned.
        const Ogre::Quaternion before = model.GetNode()->getOrientation();
        // Type 2 leaves the orientation as it was, while type 3 turns the node -3.14 rad about x.
        model.type = 2;
        model.SetDirection();
        EXPECT_TRUE(model.GetNode()->getOrientation().equals(before, Ogre::Radian(1e-6F)));
        model.type = 3;
        model.SetDirection();
        EXPECT_TRUE(model.GetNode()->getOrientation().equals(
            Ogre::Quaternion(Ogre::Radian(-3.14F), Ogre::Vector3::UNIT_X), Ogre::Radian(1e-5F)));
    }
    // The material goes with the model: the name can be used again.
    EXPECT_FALSE(Ogre::MaterialManager::getSingleton().resourceExists("material-test-model-a"));
    // Building a model under the same name succeeds only because the first model's material was
    // removed with it.
    TrafficlightModel again("test-model-a", "package://tarnview/media/mesh/board_circle.dae", scene, parent);
    EXPECT_NE(again.GetEntity(), nullptr);

    // With a missing mesh there is no entity. Visibility, position, colour and scale calls must
    // then do nothing rather than fail.
    TrafficlightModel missing("test-model-b", "package://tarnview/media/mesh/no_such_mesh.dae", scene, parent);
    EXPECT_EQ(missing.GetEntity(), nullptr);
    missing.SetVisible(true);
    missing.SetPosition(1.0F, 2.0F, 3.0F);
    missing.SetColor();
    missing.SetScale(2.0F);
    // With no parent node no scene node is made, and the setters must cope with that too.
    TrafficlightModel detached("test-model-c", "package://tarnview/media/mesh/no_such_mesh.dae", scene, nullptr);
    detached.SetVisible(true);
    detached.SetDirection();
    EXPECT_EQ(detached.GetNode(), nullptr);
}

TEST_F(StereoTrafficLightTest, DisplayAddedTwiceAndAgainDrawsAtTheHeaderFramePose)
{
    // A second display in the same process, and this one removed and added again: every
    // model's material name stays unique.
    rviz::Display* second =
        RvizTestHost::Get().Manager()->createDisplay("tarnview::StereoTrafficLight", "second", true);
    // Both displays listen to kTopic, and the models of each must get names distinct from the
    // other's.
    second->subProp("Topic")->setValue(kTopic);
    // Both displays of this process share one connection to the publisher.
    RvizTestHost::Get().ProcessEvents(300);
    // Send waits only on the fixture's display, so the second display's receipt is awaited
    // separately below.
    Send(Message({Group(0, {Light(0, 1)})}));
    EXPECT_EQ(VisibleModels(0), 4);
    ASSERT_TRUE(
        RvizTestHost::Get().WaitFor([second] { return tarnview_test::ReceivedCount(second) >= 1; }, 5000));
    auto* secondLights = dynamic_cast<tarnview::StereoTrafficLight*>(second);
    ASSERT_NE(secondLights, nullptr);
    ASSERT_EQ(secondLights->Manager()->IntersectionGroups().size(), 1u);

    // Reset removes both displays. A display built after that must again create materials whose
    // names do not clash with the ones removed.
    RvizTestHost::Get().Reset();
    display = RvizTestHost::Get().Manager()->createDisplay("tarnview::StereoTrafficLight", "again", true);
    display->subProp("Topic")->setValue(kTopic);
    ASSERT_TRUE(RvizTestHost::Get().WaitFor([] { return publisher->getNumSubscribers() > 0; }, 5000));
    // The new display counts from zero, so the sent count restarts with it.
    sent = 0;
    Send(Message({Group(0, {Light(0, 3)})}));
    EXPECT_EQ(VisibleModels(0), 4);
    // The "camera" frame stands 10 m from "map".
    EXPECT_TRUE(display->getSceneNode()->getPosition().positionEquals(Ogre::Vector3(10.0F, 0.0F, 0.0F), 1e-4F));
}

// The meshes load through rviz from "package://tarnview/media/mesh/", are the generator's
// output, and are sized for the layout: all face +x and are thin along it.
TEST_F(StereoTrafficLightTest, MeshesLoadAndFitTheLayout)
{
    // Upper limits of each mesh's bounding box in the layout's plane; depth along x is bounded
    // separately below.
    struct MeshCase {
        std::string name;
        float maxWidth;   // along y
        float maxHeight;  // along z
    };
    std::vector<MeshCase> cases = {{"cubeBack", 0.5F, 1.3F},      {"board_circle", 0.36F, 0.36F},
                                   {"arrow_left", 0.3F, 0.3F},    {"arrow_back", 0.3F, 0.3F},
                                   {"num_back", 0.4F, 0.36F}};
    // Fourteen digit glyphs, 0 to 9 and a to d, plus the five boards and arrows make 19 meshes.
    for (const char* glyph : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b", "c", "d"}) {
        cases.push_back({std::string("digital_") + glyph, 0.16F, 0.26F});
    }
    ASSERT_EQ(cases.size(), 19u);
    for (const MeshCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Ogre::MeshPtr mesh = rviz::loadMeshFromResource("package://tarnview/media/mesh/" + c.name + ".dae");
        ASSERT_TRUE(mesh);
        const Ogre::Vector3 size = mesh->getBounds().getSize();
        EXPECT_LE(size.y, c.maxWidth);
        EXPECT_LE(size.z, c.maxHeight);
        // Every mesh must be at most 0.1 deep along x and must have some width along y.
        EXPECT_LE(size.x, 0.1F);
        EXPECT_GT(size.y, 0.0F);
    }

    const std::string package = ros::package::getPath("tarnview");
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    // Runs the generator into a temporary directory, which QTemporaryDir removes on destruction.
    // The byte comparison below then shows whether the kept meshes match its output.
    const std::string command = "python3 '" + package + "/media/make_meshes.py' '" + out.path().toStdString() + "'";
    // std::system returns 0 only when the shell ran the script and it exited successfully.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const MeshCase& c : cases) {
        QFile made(out.filePath(QString::fromStdString(c.name + ".dae")));
        QFile kept(QString::fromStdString(package + "/media/mesh/" + c.name + ".dae"));
        ASSERT_TRUE(made.open(QIODevice::ReadOnly) && kept.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_TRUE(made.readAll() == kept.readAll()) << c.name << ": run media/make_meshes.py again";
    }
}

TEST_F(StereoTrafficLightTest, DrawsVerticalAndHorizontalIntersections)
{
    auto* views = RvizTestHost::Get().Manager()->getViewManager();
    // An orbit view 7 m from focal point x 10, where the camera frame's origin lies, looks at both
    // intersections from the front.
    views->setCurrentViewControllerType("rviz/Orbit");
    rviz::ViewController* view = views->getCurrent();
    view->subProp("Distance")->setValue(7.0);
    view->subProp("Yaw")->setValue(0.0);
    view->subProp("Pitch")->setValue(0.05);
    view->subProp("Focal Point")->subProp("X")->setValue(10.0);
    view->subProp("Focal Point")->subProp("Y")->setValue(0.3);
    view->subProp("Focal Point")->subProp("Z")->setValue(0.0);

    // The vertical intersection sits 2.2 m to one side and the horizontal one at y 0.3, raised 0.6
    // m. Between them the lamps use states 1, 2 and 3.
    tarn_msgs::StereoTrafficLight vertical =
        Group(0, {Light(0, 2), Light(1, 1), Light(5, 3, 27)}, -2.2);
    tarn_msgs::StereoTrafficLight horizontal =
        Group(1, {Light(0, 3), Light(2, 1), Light(5, 1, 27)}, 0.3);
    horizontal.transform.translation.z = 0.6;
    Send(Message({vertical, horizontal}));
    // The picture is saved so the drawing can be inspected when the colour counts fail.
    const QImage image = tarnview_test::GrabView(600);
    image.save(tarnview_test::OutputPath("stereo_traffic_light.png"));
    // Green, yellow and red lamps are all on the picture.
    int green = 0, yellow = 0, red = 0;
    // Only every second pixel in each direction is sampled, about a quarter of the image. Each
    // colour needs more than 50 sampled pixels.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            // The thresholds are disjoint: green needs red below 60, yellow needs red above 120,
            // and red needs green below 60, so no pixel counts twice.
            green += (c.green() > 120 && c.red() < 60) ? 1 : 0;
            yellow += (c.green() > 120 && c.red() > 120 && c.blue() < 60) ? 1 : 0;
            red += (c.red() > 120 && c.green() < 60) ? 1 : 0;
        }
    }
    EXPECT_GT(green, 50);
    EXPECT_GT(yellow, 50);
    EXPECT_GT(red, 50);
}

// A display's part of a saved .rviz file.
QString SavedDisplay(const QString& topic, const char* queueSize = nullptr)
{
    // Builds the YAML of one saved display. The queue size, when given, is added by WithQueueSize.
    return tarnview_test::WithQueueSize(
        QString("Class: tarnview::StereoTrafficLight\nEnabled: true\nName: lights\nTopic: %1\n").arg(topic),
        queueSize);
}

// "Queue Size" is rviz's own property of the display, shown once with the display's help: a
// saved value comes back held within 5 to 10000 and is saved again under the same key.
TEST_F(StereoTrafficLightTest, QueueSizeIsRestoredAndSavedUnderItsKey)
{
    // The factory lambda creates a fresh display each time the helper needs one. The help text
    // must match word for word.
    tarnview_test::ExpectQueueSizeRestoredAndSaved(
        [] { return RvizTestHost::Get().Manager()->createDisplay("tarnview::StereoTrafficLight", "saved", true); },
        SavedDisplay("/traffic_light_saved"),
        "Advanced: set the size of the incoming tarn_msgs/StereoTrafficLightArray message queue. Increasing this is "
        "useful if your incoming TF data is delayed significantly from your tarn_msgs/StereoTrafficLightArray, but "
        "it can greatly increase memory usage if the messages are big. The default value is 10, and the value can "
        "range from 5 to 10,000.");
}

// A change of "Queue Size" subscribes anew with that queue. A burst published while rviz runs
// no callbacks is cut by the subscription's queue to its newest messages, so as many are taken
// as the queue holds, the last of the burst last.
TEST_F(StereoTrafficLightTest, QueueSizeChangeResubscribesWithTheNewQueue)
{
    // Loads a saved queue size of 5, so the first burst runs through a queue of that length.
    display->load(tarnview_test::FromYaml(SavedDisplay("/traffic_light_queue", "5")));
    rviz::Property* queue = tarnview_test::ShownQueueSize(display);
    ASSERT_NE(queue, nullptr);
    ros::NodeHandle nh;
    // Publisher-side queue of 100, so the burst is cut only by the subscription's queue, not
    // before sending.
    const ros::Publisher queuePublisher = nh.advertise<tarn_msgs::StereoTrafficLightArray>("/traffic_light_queue", 100);
    // One intersection first; then a burst of such messages closed by one with more intersections
    // than any before (the manager keeps the ones it built), which tells that it was drawn after
    // all the others of the burst that the queue kept.
    const tarn_msgs::StereoTrafficLightArray one = Message({Group(0, {Light(0, 1)})});
    // Grows by one per burst, so each burst's closing message has more intersections than any
    // earlier one. Since intersections are kept once built, reaching that size marks the closing
    // message as drawn.
    std::size_t most = 1;
    const auto takenOfBurst = [&] {
        ++most;
        const tarn_msgs::StereoTrafficLightArray last =
            Message(std::vector<tarn_msgs::StereoTrafficLight>(most, Group(0, {Light(0, 1)})));
        return tarnview_test::TakenOfBurst(display, queuePublisher, one, last, [] { return true; },
                                           [&] { return Manager()->IntersectionGroups().size() == most; });
    };
    // The saved 5 applies first, then a raised (12) and a lowered (6) queue. Each change takes
    // effect at once through a new subscription.
    EXPECT_EQ(takenOfBurst(), 5);
    queue->setValue(12);
    EXPECT_EQ(takenOfBurst(), 12);
    queue->setValue(6);
    EXPECT_EQ(takenOfBurst(), 6);
}

}  // namespace
