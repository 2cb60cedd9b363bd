// The scene function, traffic elements and road elements panels fed end to end by the real
// `tarn` from a test client's packets, their drawings recorded through a recording paint
// device, and the three panels loaded by the real rviz program.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QWidget>

#include "road/road_elements_panel.h"
#include "road/road_elements_widget.h"
#include "scene_function/scene_fun_panel.h"
#include "scene_function/scene_function_widget.h"
#include "support/driving.h"
#include "support/log_capture.h"
#include "support/recording_paint_device.h"
#include "support/rviz_test_host.h"
#include "traffic/traffic_elements_panel.h"
#include "traffic/traffic_elements_widget.h"

namespace {

using driving_test::KeyObjectValues;
using driving_test::RoadValues;
using driving_test::TrafficValues;
using tarnview_test::CentredIn;
using tarnview_test::FindPictures;
using tarnview_test::FindTexts;
using tarnview_test::PaintRecord;

// Each counter goes up by one whenever its panel emits the matching value-changed signal. Feed
// compares a counter with its own earlier reading to learn that the message it sent has been taken
// in by the panel.
std::atomic<int> keyCount(0), navigationCount(0), locationCount(0), trafficCount(0), roadCount(0);

// One tarn road and the three panels are built once for the whole suite and shared by its tests.
// Values a test feeds stay on show for the tests after it, and a test that changes a size restores
// it before it ends.
class ElementsRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The host is reset before the road starts, so the panels begin from the host's fresh
        // state and not from one left by an earlier suite.
        auto& host = tarnview_test::RvizTestHost::Get();
        host.Reset();
        road = new driving_test::Road();
        // When the road fails to start, tarn's output is printed so the reason can be seen. The
        // panels are not built in that case.
        ASSERT_TRUE(road->Start()) << road->tarn.Output();
        scene = new tarnview::SceneFunPanel();
        // Every panel is initialised with the same display manager from the host, and it gets its
        // messages through that manager.
        scene->initialize(host.Manager());
        traffic = new tarnview::TrafficElementsPanel();
        traffic->initialize(host.Manager());
        roadPanel = new tarnview::RoadElementsPanel();
        roadPanel->initialize(host.Manager());
        // The lambdas capture nothing and only bump the file-level counters, so they stay valid as
        // long as the panels exist.
        QObject::connect(scene, &tarnview::SceneFunPanel::ValueKeyObjectChanged, [] { ++keyCount; });
        QObject::connect(scene, &tarnview::SceneFunPanel::ValueNavigationStatusChanged, [] { ++navigationCount; });
        QObject::connect(traffic, &tarnview::TrafficElementsPanel::ValueLocationStatusChanged, [] { ++locationCount; });
        QObject::connect(traffic, &tarnview::TrafficElementsPanel::ValueTrafficInfoChanged, [] { ++trafficCount; });
        QObject::connect(roadPanel, &tarnview::RoadElementsPanel::ValueRoadInfoChanged, [] { ++roadCount; });
        // The panels lay their widgets out at the panels' sizes.
        scene->resize(376, 134);
        traffic->resize(376, 129);
        roadPanel->resize(376, 182);
        // Activating each layout makes it place its child widget at the panel's new size now,
        // without waiting for a later event pass.
        for (rviz::Panel* panel : {static_cast<rviz::Panel*>(scene), static_cast<rviz::Panel*>(traffic),
                 static_cast<rviz::Panel*>(roadPanel)}) {
            panel->layout()->activate();
        }
        // The inner widgets are then set to exactly the reference sizes, so the rectangles the
        // tests expect, for example 55,11 46x46 for the left-turn icon, are in the widgets' own
        // coordinates at a scale of 1.
        SceneView()->resize(376, 134);
        TrafficView()->resize(376, 129);
        RoadView()->resize(376, 182);
    }

    static void TearDownTestSuite()
    {
        // The panels are deleted before the road they were fed from.
        delete scene;
        delete traffic;
        delete roadPanel;
        delete road;
    }

    // findChild returns the first descendant of that type, and each panel is expected to hold
    // exactly one such widget.
    static QWidget* SceneView() { return scene->findChild<SceneFunctionWidget*>(); }
    static QWidget* TrafficView() { return traffic->findChild<TrafficElementsWidget*>(); }
    static QWidget* RoadView() { return roadPanel->findChild<RoadElementsWidget*>(); }

    static void Feed(uint32_t type, const std::string& topic, const std::vector<uint8_t>& body,
        std::atomic<int>& counter)
    {
        // The count is read before sending. SendUntil then sends again until the counter is above
        // that reading, and the second lambda gives it the current count. A message the panel
        // refuses never raises the counter, so the ASSERT fails for it.
        const int before = counter;
        ASSERT_TRUE(road->SendUntil(type, topic, body, [&] { return counter > before; },
            [&] { return counter.load(); }));
    }
    static void Key(const KeyObjectValues& v)
    {
        Feed(driving_test::kKeyObjectType, "TopicKeyObjects", driving_test::KeyObjectBody(v), keyCount);
    }
    static void Navigation(uint8_t scene, uint8_t status)
    {
        Feed(driving_test::kNavigationStatusType, "TopicNavigationStatus",
            driving_test::NavigationStatusBody(scene, status), navigationCount);
    }
    static void Location(uint8_t satellites, uint8_t type, uint8_t state)
    {
        Feed(driving_test::kLocationStatusType, "TopicLocationStatus",
            driving_test::LocationStatusBody(satellites, type, state), locationCount);
    }
    static void Traffic(const TrafficValues& v)
    {
        Feed(driving_test::kTrafficInfoType, "TopicTrafficInfo", driving_test::TrafficInfoBody(v), trafficCount);
    }
    static void Road(const RoadValues& v)
    {
        Feed(driving_test::kRoadInfoType, "TopicRoadInfo", driving_test::RoadInfoBody(v), roadCount);
    }
    // Sends a message that its checker refuses and waits for the one log line.
    static std::vector<std::string> Refused(uint32_t type, const std::string& topic, const std::vector<uint8_t>& body,
        const std::string& module)
    {
        // The capture is set up before the send, so the log line the checker writes while handling
        // the message cannot be missed.
        TarnTest::LogCapture capture;
        EXPECT_TRUE(road->Send(type, topic, body));
        // It waits up to 5000 ms for the first line tagged with the module. It then processes
        // events for 200 ms more, so a second line would also be caught, and the caller can assert
        // that there is exactly one.
        EXPECT_TRUE(tarnview_test::RvizTestHost::Get().WaitFor([&] { return !capture.Texts(module).empty(); }, 5000));
        tarnview_test::RvizTestHost::Get().ProcessEvents(200);
        return capture.Texts(module);
    }

    static driving_test::Road* road;
    static tarnview::SceneFunPanel* scene;
    static tarnview::TrafficElementsPanel* traffic;
    static tarnview::RoadElementsPanel* roadPanel;
};

driving_test::Road* ElementsRoad::road = nullptr;
tarnview::SceneFunPanel* ElementsRoad::scene = nullptr;
tarnview::TrafficElementsPanel* ElementsRoad::traffic = nullptr;
tarnview::RoadElementsPanel* ElementsRoad::roadPanel = nullptr;

bool HasText(const std::vector<PaintRecord>& records, const QString& text)
{
    // The test passes when at least one text record holds exactly this string.
    return !FindTexts(records, text).empty();
}

// ---- scene function ---------------------------------------------------------------------

TEST_F(ElementsRoad, SceneFunctionTextsAndIcons)
{
    // Before any message the widget shows its defaults: an UNKNOWN status, a speed of 0km/h, an
    // angle of 0° and no distance label.
    std::vector<PaintRecord> records = tarnview_test::RecordWidget(*SceneView());
    EXPECT_TRUE(HasText(records, "UNKNOWN"));
    EXPECT_EQ(FindTexts(records, "Unknown").size(), 2u);  // scene and class
    EXPECT_TRUE(HasText(records, "0km/h"));
    EXPECT_TRUE(HasText(records, QString::fromUtf8("0\u00B0")));
    EXPECT_FALSE(HasText(records, "0.0m"));

    // These navigation values must give the "Turn left" text and the left-turn icon checked below.
    // The text must be centred in its 120x22 box.
    Navigation(6, 12);
    KeyObjectValues key;
    key.id = 7;
    key.classification = 4;
    key.speed = 12.6;
    Key(key);
    records = tarnview_test::RecordWidget(*SceneView());
    const auto turn = FindTexts(records, "Turn left");
    ASSERT_EQ(turn.size(), 1u);
    EXPECT_TRUE(CentredIn(turn[0], QRectF(21, 58, 120, 22)));
    const auto icon = FindPictures(records, ":/icons/onGoingFuncLeftPic.svg");
    ASSERT_EQ(icon.size(), 1u);
    EXPECT_EQ(icon[0].target, QRectF(55, 11, 46, 46));
    // Two-word labels are drawn as two text records, "Open " and " crossing", so each half is
    // looked up on its own.
    EXPECT_TRUE(HasText(records, "Open "));
    EXPECT_TRUE(HasText(records, " crossing"));
    EXPECT_TRUE(HasText(records, "Pedestrian "));
    EXPECT_TRUE(HasText(records, " sitting"));
    EXPECT_TRUE(HasText(records, "13km/h"));
    // The key object's id is drawn as plain text.
    EXPECT_TRUE(HasText(records, "7"));

    key.speed = -3.2;
    Key(key);
    records = tarnview_test::RecordWidget(*SceneView());
    EXPECT_TRUE(HasText(records, "-3km/h"));
}

// The dashed arc of the sketch: its radius and its start and span in degrees.
bool FindArc(const std::vector<PaintRecord>& records, double& radius, QPointF& start, QPointF& end)
{
    // The arc is told apart from other dashed grey shapes by its path having more than two
    // elements. A straight dashed line holds only a move and a line element.
    for (const PaintRecord& r : records) {
        if (r.kind == PaintRecord::Kind::Shape && r.pen.style() == Qt::DashLine && r.pen.color() == QColor(151, 151, 151)
            && r.path.elementCount() > 2) {
            // The path is in the painter's local coordinates. Mapping it through the recorded
            // transform turns its points into widget pixels, which the expected centre uses.
            const QRectF bounds = r.transform.mapRect(r.path.controlPointRect());
            radius = std::max(bounds.width(), bounds.height());
            // The path's first and last elements are the arc's start and end, and both are mapped
            // to widget pixels as well.
            start = r.transform.map(QPointF(r.path.elementAt(0)));
            end = r.transform.map(QPointF(r.path.elementAt(r.path.elementCount() - 1)));
            return true;
        }
    }
    return false;
}

TEST_F(ElementsRoad, SceneSketchFollowsTheKeyObject)
{
    KeyObjectValues key;
    key.id = 1;
    key.lateralDistance = 3;
    key.verticalDistance = 4;
    // Lateral 3 and vertical 4 give an angle of atan(4/3) = 53.13°, drawn as "53°". The distances
    // are drawn as "3.0m" and "4.0m", with one decimal.
    Key(key);
    std::vector<PaintRecord> records = tarnview_test::RecordWidget(*SceneView());
    auto car = FindPictures(records, ":/icons/carPic.svg");
    ASSERT_EQ(car.size(), 1u);
    // With both distances positive, the car is drawn at 183,92 and the obstacle up and to the
    // right of it, at 205,60.
    EXPECT_NEAR(car[0].target.x(), 183, 0.01);
    EXPECT_NEAR(car[0].target.y(), 92, 0.01);
    auto obstacle = FindPictures(records, ":/icons/obstaclePic.svg");
    ASSERT_EQ(obstacle.size(), 1u);
    EXPECT_NEAR(obstacle[0].target.x(), 205, 0.01);
    EXPECT_NEAR(obstacle[0].target.y(), 60, 0.01);
    EXPECT_TRUE(HasText(records, QString::fromUtf8("53\u00B0")));
    EXPECT_TRUE(HasText(records, "3.0m"));
    EXPECT_TRUE(HasText(records, "4.0m"));
    // Arc of radius 24 around the car centre from 0 degrees counter-clockwise by 53.
    const QPointF centre(183 + 0.66 * 14 / 2, 92 + 0.66 * 27 / 2);
    double radius = 0;
    QPointF start, end;
    ASSERT_TRUE(FindArc(records, radius, start, end));
    EXPECT_NEAR(start.x(), centre.x() + 24, 0.5);
    EXPECT_NEAR(start.y(), centre.y(), 0.5);
    EXPECT_NEAR(end.x(), centre.x() + 24 * std::cos(53 * M_PI / 180), 0.5);
    // Screen y grows downward, so an arc turning counter-clockwise from 0° ends above the centre.
    // That is why sine is subtracted from y.
    EXPECT_NEAR(end.y(), centre.y() - 24 * std::sin(53 * M_PI / 180), 0.5);

    key.lateralDistance = -25;
    key.verticalDistance = 5;
    // A negative lateral distance moves the car to x 260. The obstacle is placed 80 + 2 pixels to
    // its left. The angle is atan(5/25) = 11.3°, shown as "11°", and the distance label shows the
    // size without the sign, "25.0m".
    Key(key);
    records = tarnview_test::RecordWidget(*SceneView());
    car = FindPictures(records, ":/icons/carPic.svg");
    ASSERT_EQ(car.size(), 1u);
    EXPECT_NEAR(car[0].target.x(), 260, 0.01);
    obstacle = FindPictures(records, ":/icons/obstaclePic.svg");
    ASSERT_EQ(obstacle.size(), 1u);
    EXPECT_NEAR(obstacle[0].target.x(), 260 - 80 - 2, 0.01);
    EXPECT_TRUE(HasText(records, QString::fromUtf8("11\u00B0")));
    EXPECT_TRUE(HasText(records, "25.0m"));
    EXPECT_TRUE(HasText(records, "5.0m"));
    const QPointF centre2(260 + 0.66 * 14 / 2, 92 + 0.66 * 27 / 2);
    ASSERT_TRUE(FindArc(records, radius, start, end));
    // From 180 degrees clockwise by 26: ends above-left of the centre.
    EXPECT_NEAR(start.x(), centre2.x() - 40, 0.5);
    EXPECT_NEAR(end.x(), centre2.x() - 40 * std::cos(26 * M_PI / 180), 0.5);
    EXPECT_NEAR(end.y(), centre2.y() - 40 * std::sin(26 * M_PI / 180), 0.5);

    const struct {
        double lateral, vertical;
        double carX, carY;
    } quadrants[] = {{0, -6, 260, 24}, {7, 0, 183, 92}, {4, -2, 183, 24}};
    for (const auto& q : quadrants) {
        key.lateralDistance = q.lateral;
        key.verticalDistance = q.vertical;
        Key(key);
        records = tarnview_test::RecordWidget(*SceneView());
        car = FindPictures(records, ":/icons/carPic.svg");
        ASSERT_EQ(car.size(), 1u);
        // The pair is streamed so a failing row can be identified.
        EXPECT_NEAR(car[0].target.x(), q.carX, 0.01) << q.lateral << "," << q.vertical;
        EXPECT_NEAR(car[0].target.y(), q.carY, 0.01) << q.lateral << "," << q.vertical;
    }

    key.lateralDistance = 0;
    key.verticalDistance = 0;
    // Heading 90: a quarter turn clockwise.
    key.z = std::sqrt(0.5);
    key.w = std::sqrt(0.5);
    Key(key);
    records = tarnview_test::RecordWidget(*SceneView());
    EXPECT_TRUE(HasText(records, QString::fromUtf8("0\u00B0")));
    EXPECT_FALSE(HasText(records, "0.0m"));
    const auto arrow = FindPictures(records, ":/icons/arrowPic.svg");
    ASSERT_EQ(arrow.size(), 1u);
    // Mapping a unit step up the picture through its placement, minus the mapped origin, gives the
    // arrow's pointing direction on screen. atan2(x, -y) measures that direction clockwise from
    // screen-up, so 90 means the arrow points right.
    const QPointF up = arrow[0].placement.map(QPointF(0, -1)) - arrow[0].placement.map(QPointF(0, 0));
    EXPECT_NEAR(std::atan2(up.x(), -up.y()) * 180 / M_PI, 90, 0.01);
}

TEST_F(ElementsRoad, SceneDropsABadKeyObjectButKeepsNavigation)
{
    // These navigation values must show "Stop". The valid key object sets the speed to 20km/h,
    // which is then expected to survive the refused message.
    Navigation(1, 3);
    KeyObjectValues key;
    key.id = 5;
    key.speed = 20;
    Key(key);
    // An id of -1 makes the checker refuse the whole key object, so its speed of 99 must never
    // show up.
    key.id = -1;
    key.speed = 99;
    const auto lines = Refused(driving_test::kKeyObjectType, "TopicKeyObjects", driving_test::KeyObjectBody(key),
        "SceneView");
    // The refusal is logged exactly once under the SceneView tag.
    ASSERT_EQ(lines.size(), 1u);
    std::vector<PaintRecord> records = tarnview_test::RecordWidget(*SceneView());
    EXPECT_TRUE(HasText(records, "20km/h"));
    EXPECT_TRUE(HasText(records, "Stop"));
    // A new navigation message changes only the navigation texts. The speed of 20km/h from the
    // last accepted key object stays, so the two message kinds are held apart.
    Navigation(2, 4);
    records = tarnview_test::RecordWidget(*SceneView());
    EXPECT_TRUE(HasText(records, "Start"));
    EXPECT_TRUE(HasText(records, "Highway"));
    EXPECT_TRUE(HasText(records, "20km/h"));
}

// ---- traffic elements -------------------------------------------------------------------

TEST_F(ElementsRoad, TrafficElementsFollowTheirMessages)
{
    // Before any message, the location type and the sign both read "Unknown", the distance reads
    // 0.0m and no lamp is lit.
    std::vector<PaintRecord> records = tarnview_test::RecordWidget(*TrafficView());
    EXPECT_EQ(FindTexts(records, "Unknown").size(), 2u);  // location type and sign
    EXPECT_TRUE(HasText(records, "0.0m"));
    EXPECT_TRUE(FindPictures(records, ":/icons/greenPic.svg").empty());

    // These location values must show the RTK picture and the text "Rtk". The first value, 12, is
    // drawn as the satellite count.
    Location(12, 3, 1);
    TrafficValues t;
    t.trafficLightState = 1;
    t.trafficLightReservedTime = 45;
    // A distance of 35.46 is drawn as "35.5m", with one decimal.
    t.trafficLightDistance = 35.46;
    t.trafficLightType = 5;
    t.speedLimit = 60;
    t.trafficSign = 8;
    Traffic(t);
    records = tarnview_test::RecordWidget(*TrafficView());
    auto rtk = FindPictures(records, ":/icons/rtkPic.svg");
    ASSERT_EQ(rtk.size(), 1u);
    EXPECT_EQ(rtk[0].target, QRectF(20, 19, 25, 32));
    EXPECT_TRUE(HasText(records, "Rtk"));
    EXPECT_TRUE(HasText(records, "12"));
    auto green = FindPictures(records, ":/icons/greenPic.svg");
    ASSERT_EQ(green.size(), 1u);
    // The lit lamp picture fills the whole traffic-light frame, at 204,14 37x104. The countdown
    // "45" is centred in a 29x22 box whose y follows the lamp that is lit.
    EXPECT_EQ(green[0].target, QRectF(204, 14, 37, 104));
    auto countdown = FindTexts(records, "45");
    ASSERT_EQ(countdown.size(), 1u);
    EXPECT_TRUE(CentredIn(countdown[0], QRectF(207, 86, 29, 22)));
    auto type = FindPictures(records, ":/icons/turnAroundStraightPic.svg");
    ASSERT_EQ(type.size(), 1u);
    EXPECT_EQ(type[0].target, QRectF(245, 14, 37, 104));
    EXPECT_TRUE(HasText(records, "Alert "));
    EXPECT_TRUE(HasText(records, " people"));
    EXPECT_EQ(FindPictures(records, ":/icons/alertPeoplePic.svg").size(), 1u);
    EXPECT_TRUE(HasText(records, "35.5m"));
    const auto limit = FindTexts(records, "60");
    ASSERT_EQ(limit.size(), 1u);
    // The speed limit is centred in its own 36x26 box and labelled "Road".
    EXPECT_TRUE(CentredIn(limit[0], QRectF(143, 78, 36, 26)));
    EXPECT_TRUE(HasText(records, "Road"));

    const struct {
        uint8_t state;
        const char* picture;
        double y;
    } lamps[] = {{2, ":/icons/yellowPic.svg", 54}, {3, ":/icons/redPic.svg", 23}};
    for (const auto& lamp : lamps) {
        t.trafficLightState = lamp.state;
        t.trafficSign = 4;
        Traffic(t);
        records = tarnview_test::RecordWidget(*TrafficView());
        EXPECT_TRUE(HasText(records, "Roundabout"));
        EXPECT_EQ(FindPictures(records, ":/icons/roundaboutPic.svg").size(), 1u);
        EXPECT_EQ(FindPictures(records, lamp.picture).size(), 1u) << lamp.picture;
        countdown = FindTexts(records, "45");
        ASSERT_EQ(countdown.size(), 1u);
        EXPECT_TRUE(CentredIn(countdown[0], QRectF(207, lamp.y, 29, 22))) << lamp.picture;
    }

    // A bad sign drops the whole message.
    TrafficValues bad = t;
    bad.trafficSign = 33;
    bad.trafficLightDistance = -12;
    bad.speedLimit = 80;
    const auto lines = Refused(driving_test::kTrafficInfoType, "TopicTrafficInfo", driving_test::TrafficInfoBody(bad),
        "TrafficView");
    ASSERT_EQ(lines.size(), 1u);
    records = tarnview_test::RecordWidget(*TrafficView());
    EXPECT_TRUE(HasText(records, "35.5m"));
    EXPECT_TRUE(HasText(records, "60"));
    EXPECT_EQ(FindPictures(records, ":/icons/redPic.svg").size(), 1u);

    t.trafficLightState = 0;
    t.trafficLightType = 0;
    // Sign 32 is accepted where 33 was refused. Light state 0 draws no countdown and no lamp, only
    // the bare traffic-light frame. A negative distance is shown with its sign, as "-12.0m".
    t.trafficSign = 32;
    t.trafficLightDistance = -12;
    Traffic(t);
    records = tarnview_test::RecordWidget(*TrafficView());
    EXPECT_TRUE(FindTexts(records, "45").empty());
    EXPECT_TRUE(FindPictures(records, ":/icons/redPic.svg").empty());
    EXPECT_EQ(FindPictures(records, ":/icons/trafficLightPic.svg").size(), 1u);
    EXPECT_TRUE(HasText(records, "Keep "));
    EXPECT_TRUE(HasText(records, " right"));
    EXPECT_TRUE(HasText(records, "-12.0m"));
    EXPECT_TRUE(HasText(records, "Rtk"));  // location kept

    // A location update changes only the location part. The RTK picture goes away while the
    // traffic distance stays.
    Location(3, 0, 2);
    records = tarnview_test::RecordWidget(*TrafficView());
    EXPECT_TRUE(FindPictures(records, ":/icons/rtkPic.svg").empty());
    EXPECT_TRUE(HasText(records, "-12.0m"));  // traffic kept

    const struct {
        int width, height;
        double factor;
    } sizes[] = {{752, 258, 2.0}, {564, 129, 1.0}};
    for (const auto& s : sizes) {
        TrafficView()->resize(s.width, s.height);
        records = tarnview_test::RecordWidget(*TrafficView());
        const auto frame = FindPictures(records, ":/icons/trafficLightPic.svg", s.factor);
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_EQ(frame[0].target, QRectF(204, 14, 37, 104)) << s.width;
    }
    // The reference size is restored, because the panel is shared with later tests.
    TrafficView()->resize(376, 129);
}

// ---- road elements ----------------------------------------------------------------------

TEST_F(ElementsRoad, RoadElementsFollowTheMessage)
{
    std::vector<PaintRecord> records = tarnview_test::RecordWidget(*RoadView());
    // Before any message, the left, current and right lanes each show the unknown-lane picture and
    // the text "Unknown". The three distances each read 0.0m.
    EXPECT_EQ(FindPictures(records, ":/icons/laneTypeUnknownPic.svg").size(), 3u);
    EXPECT_EQ(FindTexts(records, "Unknown").size(), 3u);
    EXPECT_TRUE(HasText(records, "0.0000m/r"));
    EXPECT_TRUE(HasText(records, "0.000%"));
    EXPECT_EQ(FindTexts(records, "0.0m").size(), 3u);
    EXPECT_EQ(FindPictures(records, ":/icons/cannotChangeLanePic.svg").size(), 1u);
    EXPECT_EQ(FindPictures(records, ":/icons/intersectionUnknownPic.svg").size(), 1u);

    RoadValues v;
    // The largest 64-bit id must be drawn in full as 18446744073709551615.
    v.laneId = std::numeric_limits<uint64_t>::max();
    v.laneType = 13;
    v.canChangeLane = true;
    v.canDriveByLane = false;
    v.roadGradient = 2.5;
    v.roadCurvature = -0.01;
    // These three distances cover the unit switch traced in DistanceTexts: 10000 stays in metres,
    // while 10000.05 and 5e7 are shown in kilometres.
    v.distanceToEnd = 10000;
    v.distanceToIntersection = 10000.05;
    v.roadResidueLength = 5e7;
    v.frontIntersectionType = 8;
    Road(v);
    records = tarnview_test::RecordWidget(*RoadView());
    EXPECT_TRUE(HasText(records, "18446744073709551615"));
    auto parking = FindPictures(records, ":/icons/parkingEntrancePic.svg");
    ASSERT_EQ(parking.size(), 1u);
    // Lane type 13 must give the parking-entrance picture and its two-part label. The side lanes,
    // left at their default, keep the unknown picture, so two remain.
    EXPECT_EQ(parking[0].target, QRectF(173, 45, 27, 33));
    EXPECT_TRUE(HasText(records, "Parking "));
    EXPECT_TRUE(HasText(records, " entrance"));
    auto unknown = FindPictures(records, ":/icons/laneTypeUnknownPic.svg");
    ASSERT_EQ(unknown.size(), 2u);
    EXPECT_EQ(unknown[0].target, QRectF(38, 45, 52, 33));
    auto change = FindPictures(records, ":/icons/canChangeLanePic.svg");
    ASSERT_EQ(change.size(), 1u);
    // The lane-change and drive-by icons are drawn at 0.85 of 34 pixels, and the intersection icon
    // at 0.8 of 37 by 33.
    EXPECT_EQ(change[0].target, QRectF(116, 59, 34 * 0.85, 34 * 0.85));
    auto driveBy = FindPictures(records, ":/icons/cannotDriveByLanePic.svg");
    ASSERT_EQ(driveBy.size(), 1u);
    EXPECT_EQ(driveBy[0].target, QRectF(116, 28, 34 * 0.85, 34 * 0.85));
    auto roundAbout = FindPictures(records, ":/icons/intersectionRoundAboutPic.svg");
    ASSERT_EQ(roundAbout.size(), 1u);
    EXPECT_EQ(roundAbout[0].target, QRectF(239, 60, 37 * 0.8, 33 * 0.8));
    // The gradient is drawn with three decimals and a percent sign. The curvature is drawn with
    // four decimals and "m/r", keeping its sign.
    EXPECT_TRUE(HasText(records, "2.500%"));
    EXPECT_TRUE(HasText(records, "-0.0100m/r"));
    EXPECT_TRUE(HasText(records, "10000.0m"));
    EXPECT_TRUE(HasText(records, "10.0km"));
    EXPECT_TRUE(HasText(records, "50000.0km"));

    // 2^53 + 1 = 9007199254740993 cannot be held exactly in a double. The exact text proves the id
    // reaches the drawing without passing through floating point.
    v.laneId = (uint64_t(1) << 53) + 1;
    v.distanceToEnd = 25340;
    // Lane type 0 gives the current lane the unknown picture too, so all three lanes show it
    // again.
    v.laneType = 0;
    Road(v);
    records = tarnview_test::RecordWidget(*RoadView());
    EXPECT_TRUE(HasText(records, "9007199254740993"));
    EXPECT_TRUE(HasText(records, "25.3km"));
    unknown = FindPictures(records, ":/icons/laneTypeUnknownPic.svg");
    ASSERT_EQ(unknown.size(), 3u);
    EXPECT_EQ(unknown[0].target, QRectF(161, 45, 52, 33));

    RoadValues bad = v;
    bad.leftLaneType = 16;
    bad.laneId = 1;
    const auto lines = Refused(driving_test::kRoadInfoType, "TopicRoadInfo", driving_test::RoadInfoBody(bad),
        "RoadView");
    ASSERT_EQ(lines.size(), 1u);
    records = tarnview_test::RecordWidget(*RoadView());
    EXPECT_TRUE(HasText(records, "9007199254740993"));

    const struct {
        int width, height;
        double factor;
    } sizes[] = {{751, 400, 1}, {752, 364, 2}, {752, 363, 1}};
    for (const auto& s : sizes) {
        RoadView()->resize(s.width, s.height);
        records = tarnview_test::RecordWidget(*RoadView());
        const auto lane = FindPictures(records, ":/icons/lanePic.svg", s.factor);
        ASSERT_EQ(lane.size(), 1u);
        EXPECT_EQ(lane[0].target, QRectF(29, 21, 321, 86)) << s.width << "x" << s.height;
    }
    // The reference size is restored, because the panel is shared with later tests.
    RoadView()->resize(376, 182);
}

TEST(RoadElementsWidget, DistanceTexts)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {{10000, "10000.0m"}, {10000.05, "10.0km"}, {25340, "25.3km"}, {5e7, "50000.0km"}, {0, "0.0m"}};
    for (const auto& c : cases) {
        EXPECT_EQ(RoadElementsWidget::ToStringWithUnits(c.value), QString(c.text)) << c.value;
    }
}

TEST(DrivingElementsWidgets, StyleSheetSetsEveryPropertyQuietly)
{
    tarnview_test::EnsureRosAndQt();
    // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture
    // anything. The vector is static so the lambda can still reach it, and it is cleared in case
    // the test runs more than once.
    static std::vector<std::string> warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings.push_back(text.toStdString()); });
    SceneFunctionWidget scene;
    // ReadConf followed by ensurePolished makes each widget apply its style sheet now. Any Qt
    // warning raised while doing so, such as an unknown property, lands in the vector.
    scene.ReadConf();
    scene.ensurePolished();
    TrafficElementsWidget traffic;
    traffic.ReadConf();
    traffic.ensurePolished();
    RoadElementsWidget road;
    road.ReadConf();
    road.ensurePolished();
    // The earlier handler is put back before the checks, so gtest's own output is not swallowed.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.empty()) << warnings.front();

    const QColor cyan(1, 223, 255);
    const QColor grey(152, 153, 158);
    const struct {
        QWidget* widget;
        const char* name;
        QVariant value;
    } properties[] = {
        {&scene, "fontSize", 14}, {&scene, "fontColor", cyan}, {&scene, "funcTextColor", grey},
        {&scene, "dashLineColor", QColor(151, 151, 151)}, {&scene, "splitLineColor", QColor(255, 255, 255, 77)},
        {&traffic, "fontSize", 16}, {&traffic, "fontColor", cyan}, {&traffic, "textColor", grey},
        {&traffic, "textSize", 12}, {&traffic, "splitLineColor", QColor(255, 255, 255, 77)},
        {&traffic, "speedLimitColor", QColor(22, 23, 26)}, {&traffic, "speedLimitSize", 19},
        {&traffic, "speedLimitTextColor", QColor(120, 122, 128)}, {&traffic, "speedLimitTextSize", 11},
        {&traffic, "trafficLightReserveTimeColor", QColor(24, 24, 28)}, {&traffic, "trafficSignTextSize", 12},
        {&road, "fontColor", cyan}, {&road, "textColor", grey}, {&road, "textSize", 12},
        {&road, "speedLimitColor", QColor(22, 23, 26)}, {&road, "speedLimitSize", 12},
        {&road, "speedLimitTextColor", QColor(120, 122, 128)}, {&road, "speedLimitTextSize", 8},
    };
    for (const auto& property : properties) {
        // The widget's class name and the property name are streamed so a failing entry can be
        // identified.
        EXPECT_EQ(property.widget->property(property.name), property.value)
            << property.widget->metaObject()->className() << "." << property.name;
    }
    // Every property the classes declare is set by the style sheet.
    EXPECT_EQ(scene.metaObject()->propertyCount() - scene.metaObject()->propertyOffset(), 5);
    EXPECT_EQ(traffic.metaObject()->propertyCount() - traffic.metaObject()->propertyOffset(), 11);
    EXPECT_EQ(road.metaObject()->propertyCount() - road.metaObject()->propertyOffset(), 7);
}

TEST(DrivingElementsWidgets, ZeroReferenceSizeDrawsNothing)
{
    tarnview_test::EnsureRosAndQt();
    // Before ReadConf the reference sizes are 0.
    RoadElementsWidget road;
    road.resize(376, 182);
    TrafficElementsWidget traffic;
    traffic.resize(376, 129);
    SceneFunctionWidget scene;
    scene.resize(376, 134);
    for (QWidget* widget : {static_cast<QWidget*>(&road), static_cast<QWidget*>(&traffic),
             static_cast<QWidget*>(&scene)}) {
        const std::vector<PaintRecord> records = tarnview_test::RecordWidget(*widget);
        for (const PaintRecord& r : records) {
            // Any text record fails the test, and its text is printed.
            EXPECT_NE(r.kind, PaintRecord::Kind::Text) << r.text.toStdString();
        }
    }
}

long ResidentKilobytes()
{
    // The resident set size is read from the VmRSS line of /proc/self/status.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind at position 0 checks only for the prefix. stol skips the blanks after "VmRSS:" and
        // stops at " kB".
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    // Without a VmRSS line the result is 0.
    return 0;
}

// Repaints the three widgets `count` times with map values changing at every paint; the
// growth of the resident size after the first 500 repaints, in kB.
long RepaintWithChangingValues(int count)
{
    RoadElementsWidget road;
    road.ReadConf();
    road.resize(376, 182);
    TrafficElementsWidget traffic;
    traffic.ReadConf();
    traffic.resize(376, 129);
    SceneFunctionWidget scene;
    scene.ReadConf();
    scene.resize(376, 134);
    QImage image(376, 182, QImage::Format_ARGB32);
    // It is measured once before the loop as well, so a run of 500 or fewer repaints still reports
    // growth from the start.
    long afterWarmUp = ResidentKilobytes();
    for (int i = 0; i < count; ++i) {
        if (i == 500) {
            afterWarmUp = ResidentKilobytes();
        }
        // The values cycle with different moduli: lane types 0 to 15, intersections 0 to 8, signs
        // 0 to 32 and light types 0 to 7. Each repaint therefore meets a new mix of pictures, and
        // over time every one of them is chosen many times.
        custom::RoadInfo r;
        r.laneType = i % 16;
        r.leftLaneType = (i + 5) % 16;
        r.rightLaneType = (i + 9) % 16;
        r.frontIntersectionType = i % 9;
        road.UpdateRoadInfoValue(r);
        custom::TrafficInfo t;
        t.trafficLightState = i % 4;
        t.trafficLightType = i % 8;
        t.trafficSign = i % 33;
        traffic.UpdateTrafficInfoValue(t);
        custom::LocationStatus l;
        l.locationType = i % 7;
        traffic.UpdateLocationStatusValue(l);
        custom::NavigationStatus n;
        n.navStatus = i % 16;
        scene.UpdateNavigationStatusValue(n);
        for (QWidget* widget : {static_cast<QWidget*>(&road), static_cast<QWidget*>(&traffic),
                 static_cast<QWidget*>(&scene)}) {
            // All three widgets render into the same image, which has the road widget's size. Only
            // the drawing matters here, not the pixels.
            widget->render(&image);
        }
    }
    return ResidentKilobytes() - afterWarmUp;
}

// Bytes LeakSanitizer reports as leaked when this program repaints `count` times in a child
// process run under it; -1 when the child fails.
long LeakedBytes(int count, const QString& tag, long& residentGrowth)
{
    // Each run gets its own report file, named by its tag.
    const std::string report = tarnview_test::OutputPath("leak_" + tag + ".log").toStdString();
    const pid_t child = fork();
    if (child == 0) {
        // The child sends its stdout and stderr into the report, so both the sanitizer summary and
        // the growth line end up in one file.
        const int fd = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        dup2(fd, STDOUT_FILENO);
        // Preloading the LeakSanitizer runtime into the re-executed binary checks the child for
        // leaks. exitcode=0 keeps a report of leaks from failing the child, so only a crash or a
        // failed test counts as failure.
        setenv("LD_PRELOAD", "liblsan.so.0", 1);
        setenv("LSAN_OPTIONS", "exitcode=0:report_objects=0", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("DRIVING_REPAINT_COUNT", std::to_string(count).c_str(), 1);
        // The child re-runs this same binary, through /proc/self/exe, with only ChildRepaints
        // selected. It reads the repaint count from the environment.
        execl("/proc/self/exe", "driving_elements_test", "--gtest_filter=DrivingElementsLeak.ChildRepaints",
            static_cast<char*>(nullptr));
        // Exit code 127 is reached only if execl fails, and it makes the parent return -1.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that was signalled or exited non-zero gives -1. RepaintingLeaksNothing asserts
    // against that value.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    std::ifstream in(report);
    std::string line;
    long leaked = 0;
    // "SUMMARY: LeakSanitizer: " is 24 characters long and "RESIDENT_GROWTH_KB " is 19, so stol
    // reads the number right after each marker. A report with no summary line leaves leaked at 0,
    // and for each marker the last line found wins.
    while (std::getline(in, line)) {
        const size_t at = line.find("SUMMARY: LeakSanitizer: ");
        if (at != std::string::npos) {
            leaked = std::stol(line.substr(at + 24));
        }
        const size_t growth = line.find("RESIDENT_GROWTH_KB ");
        if (growth != std::string::npos) {
            residentGrowth = std::stol(line.substr(growth + 19));
        }
    }
    return leaked;
}

// Run only as the child of RepaintingLeaksNothing.
TEST(DrivingElementsLeak, ChildRepaints)
{
    const char* count = std::getenv("DRIVING_REPAINT_COUNT");
    // Without the variable set, the test runs as part of the normal suite and skips itself.
    if (count == nullptr) {
        GTEST_SKIP() << "runs as the child of RepaintingLeaksNothing";
    }
    // QApplication keeps a reference to argc and to argv, so both are static and outlive the
    // application object.
    static int argc = 1;
    static char name[] = "driving_elements_test";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const long growth = RepaintWithChangingValues(std::atoi(count));
    // The parent looks for this exact marker in the report file.
    std::cout << "RESIDENT_GROWTH_KB " << growth << std::endl;
}

// The pictures chosen by message values are parsed once per path: 10,000 repaints leak no
// more than 100 do (what leaks once belongs to the libraries underneath), and the resident
// size stays steady after the first 500.
TEST(DrivingElementsLeak, RepaintingLeaksNothing)
{
    // In the child the count variable is set. Skipping here stops the child from forking children
    // of its own.
    if (std::getenv("DRIVING_REPAINT_COUNT") != nullptr) {
        GTEST_SKIP();
    }
    long growth = 0;
    const long few = LeakedBytes(100, "few", growth);
    // growth is overwritten by the second call, so the bound below applies to the 10,000-repaint
    // run. Equal totals for 100 and 10,000 repaints mean no leak grows with the number of
    // repaints.
    const long many = LeakedBytes(10000, "many", growth);
    ASSERT_GE(few, 0);
    ASSERT_GE(many, 0);
    EXPECT_EQ(many, few);
    EXPECT_LT(growth, 4096) << "resident size grew by " << growth << " kB";
}

// ---- the rviz program -----------------------------------------------------------------

TEST(DrivingElementsRviz, RvizLoadsTheThreePanelsAndTheyFill)
{
    // This test builds its own road rather than using the fixture's.
    tarnview_test::EnsureRosAndQt();
    driving_test::Road road;
    ASSERT_TRUE(road.Start()) << road.tarn.Output();
    // The feeder runs on its own until stop is set. Every 100 ms it sends all five kinds of
    // message with values shown above to be accepted, so the panels keep filling while rviz runs.
    const auto feed = [&road](const std::atomic<bool>& stop) {
        for (int i = 0; !stop; ++i) {
            KeyObjectValues key;
            key.id = 42;
            key.classification = 3;
            key.speed = 12.6;
            // z = sin(0.25) and w = cos(0.25) make a rotation of 0.5 rad, about 28.6°, about the
            // vertical axis.
            key.z = std::sin(0.25);
            key.w = std::cos(0.25);
            key.lateralDistance = 3;
            key.verticalDistance = 4;
            road.Send(driving_test::kKeyObjectType, "TopicKeyObjects", driving_test::KeyObjectBody(key));
            road.Send(driving_test::kNavigationStatusType, "TopicNavigationStatus",
                driving_test::NavigationStatusBody(4, 12));
            road.Send(driving_test::kLocationStatusType, "TopicLocationStatus",
                driving_test::LocationStatusBody(14, 3, 1));
            TrafficValues t;
            t.trafficLightState = 3;
            t.trafficLightReservedTime = 45;
            t.trafficLightDistance = 35.46;
            t.trafficLightType = 5;
            t.speedLimit = 60;
            t.trafficSign = 4;
            road.Send(driving_test::kTrafficInfoType, "TopicTrafficInfo", driving_test::TrafficInfoBody(t));
            RoadValues r;
            r.laneId = std::numeric_limits<uint64_t>::max();
            r.laneType = 13;
            r.leftLaneType = 1;
            r.rightLaneType = 4;
            r.canChangeLane = true;
            r.roadCurvature = -0.01;
            r.roadGradient = 2.5;
            r.distanceToIntersection = 120.5;
            r.roadResidueLength = 25340;
            r.distanceToEnd = 10000.05;
            r.frontIntersectionType = 8;
            r.laneSpeedLimit = 60;
            road.Send(driving_test::kRoadInfoType, "TopicRoadInfo", driving_test::RoadInfoBody(r));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
    bool exited = false;
    const QString shot = tarnview_test::OutputPath("driving_elements_rviz.png");
    // The three panels are loaded by their plugin class names. The feeder runs while rviz is up
    // and the screenshot is saved at shot. exited must stay false, and the log is printed if it
    // does not.
    const std::string log = driving_test::RunRvizWithPanels(
        {"tarnview::SceneFunPanel", "tarnview::TrafficElementsPanel", "tarnview::RoadElementsPanel"}, "elements",
        feed, shot, exited);
    EXPECT_FALSE(exited) << log;
    // Each plugin error found in the log is reported as a separate failure.
    for (const std::string& line : driving_test::PluginErrors(log)) {
        ADD_FAILURE() << line;
    }
    // The module tags appear only in refusal log lines, so none of them may show up while the
    // feeder's accepted values are sent.
    for (const char* module : {"SceneView", "TrafficView", "RoadView"}) {
        EXPECT_EQ(log.find(module), std::string::npos) << log;
    }
    // A screenshot that cannot be loaded gives a null image.
    EXPECT_FALSE(QImage(shot).isNull());
}

}  // namespace
