// Driving-information resources, message checks and the two dashboard panels: the checkers
// against their bounds and texts, the compiled-in bundle, and the car status and control
// instruction panels fed end to end by the real `tarn` from a test client's packets,
// recorded through a recording paint device, and loaded by the real rviz program.

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QSettings>
#include <QSvgRenderer>
#include <QWidget>

#include "car_view/base_car_view.h"
#include "car_view/car_status_view/car_status_view.h"
#include "car_view/control_instruction/control_instruction.h"
#include "car_view/driving_resources.h"
#include "car_view/msg_checkers.h"
#include "support/driving.h"
#include "support/log_capture.h"
#include "support/recording_paint_device.h"
#include "support/rviz_test_host.h"

// Counts the allocations of this thread while counting is on.
namespace {
// Counting is gated per thread, so allocations made by other threads never touch this thread's
// count; a test switches it on only around the calls it measures.
thread_local bool countAllocations = false;
// Reset to zero by each measuring test before it switches counting on, since the count otherwise
// carries on from earlier tests on this thread.
thread_local size_t allocations = 0;
}  // namespace

// Replaces the global allocating operator new for the whole test binary, so every plain new in the
// checkers, Qt and gtest passes through here; only calls made while this thread's flag is on are
// counted.
void* operator new(std::size_t size)
{
    if (countAllocations) {
        ++allocations;
    }
    // A zero-byte request is raised to one byte because malloc(0) may return null, while operator
    // new must return a distinct non-null pointer.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        // The replaced operator new must report failure by throwing rather than by returning null.
        throw std::bad_alloc();
    }
    return memory;
}

// Memory now comes from malloc, so the matching delete must release it with free; the sized form
// below does the same so both release paths agree.
void operator delete(void* memory) noexcept
{
    std::free(memory);
}

// The size is ignored because free needs only the pointer.
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

using driving_test::VehicleValues;
using tarnview_test::FindPictures;
using tarnview_test::FindTexts;
using tarnview_test::PaintRecord;

// Placeholders are filled as %1 field name, %2 the value as text, %3 lower bound and %4 upper
// bound; the text must match the checkers' log lines character for character, including the ")"
// after the closing bracket.
const char* const kVehicleText =
    "The %1 attribute(%2) of the custom::VehicleStatus data type is out of range. "
    "Adjust the value to ensure it is within [%3, %4])";

// Multi-argument arg fills %1 to %4 in one pass, so a value containing a percent sign is not
// substituted again; VehicleLine("gear", "16", "0", "15") gives "The gear attribute(16) ... within
// [0, 15])".
std::string VehicleLine(const char* field, const char* value, const char* lower, const char* upper)
{
    return QString(kVehicleText).arg(field, value, lower, upper).toStdString();
}

// Baseline that passes every vehicle check: gear 4 lies within [0, 15], throttle 0.5 and brake
// 0.25 within [0, 1], and the other fields keep their defaults, which the allocation test shows
// pass too.
custom::VehicleStatus GoodVehicle()
{
    custom::VehicleStatus msg;
    msg.gear = 4;
    msg.throttle = 0.5;
    msg.brake = 0.25;
    return msg;
}

// A w of 1 with the other quaternion parts left at their defaults makes the squared sum 1, inside
// the [0.99, 1.01] check; id 3 satisfies the lower bound of 0.
custom::KeyObject GoodKeyObject()
{
    custom::KeyObject msg;
    msg.id = 3;
    msg.speedOrientation.w = 1;
    return msg;
}

// ---- checkers -------------------------------------------------------------------------

TEST(DrivingCheckers, VehicleStatusBoundsAndTexts)
{
    // One table row: a name for failure output, a change applied to a good message, the expected
    // verdict and the expected log text, left empty for valid rows.
    struct Case {
        const char* name;
        std::function<void(custom::VehicleStatus&)> set;
        bool valid;
        std::string line;
    };
    // The smallest double above 1 shows the upper bound is exact: it fails and prints as
    // 1.0000000000000002 with the 16 decimals used for floating fields.
    const double aboveOne = std::nextafter(1.0, 2.0);
    // Integer fields print plainly and floating fields with 16 decimals, bounds included; the rows
    // pin each inclusive edge, for example speed 300 passes while 300.5 fails, and a throttle of
    // -1e-16 passes below zero while -1e-15 fails.
    const std::vector<Case> cases = {
        {"gear 16", [](custom::VehicleStatus& m) { m.gear = 16; }, false, VehicleLine("gear", "16", "0", "15")},
        {"gear 15", [](custom::VehicleStatus& m) { m.gear = 15; }, true, ""},
        {"throttle 1.5", [](custom::VehicleStatus& m) { m.throttle = 1.5; }, false,
            VehicleLine("throttle", "1.5000000000000000", "0", "1")},
        {"throttle 1", [](custom::VehicleStatus& m) { m.throttle = 1.0; }, true, ""},
        {"throttle next above 1", [&](custom::VehicleStatus& m) { m.throttle = aboveOne; }, false,
            VehicleLine("throttle", "1.0000000000000002", "0", "1")},
        {"throttle -1e-16", [](custom::VehicleStatus& m) { m.throttle = -1e-16; }, true, ""},
        {"throttle -1e-15", [](custom::VehicleStatus& m) { m.throttle = -1e-15; }, false,
            VehicleLine("throttle", "-0.0000000000000010", "0", "1")},
        {"radians 16", [](custom::VehicleStatus& m) { m.steeringWheelRadians = 16; }, false,
            VehicleLine("steeringWheelRadians", "16.0000000000000000", "-15.7079635000000000", "15.7079635000000000")},
        {"radians 15.7", [](custom::VehicleStatus& m) { m.steeringWheelRadians = 15.7; }, true, ""},
        {"speed -300", [](custom::VehicleStatus& m) { m.vehicleSpeed = -300; }, true, ""},
        {"speed 300", [](custom::VehicleStatus& m) { m.vehicleSpeed = 300; }, true, ""},
        {"speed 300.5", [](custom::VehicleStatus& m) { m.vehicleSpeed = 300.5; }, false,
            VehicleLine("vehicleSpeed", "300.5000000000000000", "-300", "300")},
        {"angle -900.5", [](custom::VehicleStatus& m) { m.steeringWheelAngle = -900.5; }, false,
            VehicleLine("steeringWheelAngle", "-900.5000000000000000", "-900", "900")},
        {"acceleration 100.25", [](custom::VehicleStatus& m) { m.vehicleAcceleration = 100.25; }, false,
            VehicleLine("vehicleAcceleration", "100.2500000000000000", "-100", "100")},
        {"turn light 4", [](custom::VehicleStatus& m) { m.turnLight = 4; }, false,
            VehicleLine("turnLight", "4", "0", "3")},
        {"hazard 2", [](custom::VehicleStatus& m) { m.hazardLights = 2; }, false,
            VehicleLine("hazardLights", "2", "0", "1")},
        {"brake 2", [](custom::VehicleStatus& m) { m.brake = 2; }, false,
            VehicleLine("brake", "2.0000000000000000", "0", "1")},
    };
    // Each row starts from a fresh good message, so exactly one field is out of range and at most
    // one line is expected.
    for (const Case& c : cases) {
        custom::VehicleStatus msg = GoodVehicle();
        c.set(msg);
        // A fresh capture per row keeps one row's log lines out of the next row's counts.
        TarnTest::LogCapture capture;
        EXPECT_EQ(tarnview::VehicleStatusChecker(msg).IsMsgValid(), c.valid) << c.name;
        const std::vector<std::string> lines = capture.Texts("VehicleModels");
        if (c.valid) {
            // For valid rows no entry may appear under any tag, which is stricter than only the
            // vehicle tag.
            EXPECT_TRUE(capture.Entries().empty()) << c.name;
        } else {
            // ASSERT ends the test at the first row with the wrong count, so lines[0] is never
            // read from an empty vector.
            ASSERT_EQ(lines.size(), 1u) << c.name;
            EXPECT_EQ(lines[0], c.line) << c.name;
            EXPECT_EQ(capture.Entries("VehicleModels")[0].level, "Error");
        }
    }
}

// The checker goes on past the first bad field: with gear 20 and brake 2 both lines appear, gear
// first and then brake, in the order the checker tests them.
TEST(DrivingCheckers, EveryBadFieldIsReportedInOrder)
{
    custom::VehicleStatus msg = GoodVehicle();
    msg.gear = 20;
    msg.brake = 2;
    TarnTest::LogCapture capture;
    EXPECT_FALSE(tarnview::VehicleStatusChecker(msg).IsMsgValid());
    const std::vector<std::string> lines = capture.Texts("VehicleModels");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], VehicleLine("gear", "20", "0", "15"));
    EXPECT_EQ(lines[1], VehicleLine("brake", "2.0000000000000000", "0", "1"));
}

TEST(DrivingCheckers, OtherTypesBoundsAndTexts)
{
    TarnTest::LogCapture capture;
    // Only w changes, so the checked quantity is x²+y²+z²+w² = w²: w 1.004 gives 1.008016, inside
    // [0.99, 1.01]; w 1.01 gives 1.0201 and fails; w 0 gives 0 and fails, so two lines are logged.
    const auto quaternion = [](double w) {
        custom::KeyObject m = GoodKeyObject();
        m.speedOrientation.w = w;
        return tarnview::KeyObjectChecker(m).IsMsgValid();
    };
    EXPECT_FALSE(quaternion(0));
    EXPECT_TRUE(quaternion(1.004));
    EXPECT_FALSE(quaternion(1.01));
    std::vector<std::string> lines = capture.Texts("SceneView");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
        "The speedOrientation attribute(x^2+y^2+z^2+w^2=0.0000000000000000) of the custom::KeyObject data type is out "
        "of range. Adjust the value to ensure it is within [0.99, 1.01])");
    // Cleared between message types so each group's line count starts from zero.
    capture.Clear();

    custom::KeyObject key = GoodKeyObject();
    // An id of -1 fails and 0 passes, so the lower bound 0 is inclusive; the upper bound is the
    // largest int.
    key.id = -1;
    EXPECT_FALSE(tarnview::KeyObjectChecker(key).IsMsgValid());
    key.id = 0;
    EXPECT_TRUE(tarnview::KeyObjectChecker(key).IsMsgValid());
    lines = capture.Texts("SceneView");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
        "The id attribute(-1) of the custom::KeyObject data type is out of range. Adjust the value to ensure it is "
        "within [0, 2147483647])");
    capture.Clear();

    custom::TrafficInfo traffic;
    // A distance of 2e6 fails against ±1e6; it is reset to 0 before the reserved-time check so
    // that each failing call logs exactly one line.
    traffic.trafficLightDistance = 2e6;
    traffic.trafficLightLaneId = 255;  // not checked
    EXPECT_FALSE(tarnview::TrafficInfoChecker(traffic).IsMsgValid());
    traffic.trafficLightDistance = 0;
    traffic.trafficLightReservedTime = 1001;
    EXPECT_FALSE(tarnview::TrafficInfoChecker(traffic).IsMsgValid());
    // A reserved time of 1000 passes and 1001 fails: the upper bound is inclusive.
    traffic.trafficLightReservedTime = 1000;
    EXPECT_TRUE(tarnview::TrafficInfoChecker(traffic).IsMsgValid());
    // TrafficInfo lines are logged under the TrafficView tag.
    lines = capture.Texts("TrafficView");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
        "The trafficLightDistance attribute(2000000.0000000000000000) of the custom::TrafficInfo data type is out of "
        "range. Adjust the value to ensure it is within [-1000000, 1000000])");
    EXPECT_EQ(lines[1],
        "The trafficLightReservedTime attribute(1001) of the custom::TrafficInfo data type is out of range. Adjust "
        "the value to ensure it is within [0, 1000])");
    capture.Clear();

    custom::RoadInfo road;
    road.distanceToEnd = 50000000;
    road.roadCurvature = std::numeric_limits<double>::quiet_NaN();  // not checked
    road.roadGradient = -1e300;                                      // not checked
    // Exactly 50000000 passes although curvature is NaN and gradient is -1e300, since those two
    // fields are not range-checked; the half above the bound then fails.
    EXPECT_TRUE(tarnview::RoadInfoChecker(road).IsMsgValid());
    road.distanceToEnd = 50000000.5;
    EXPECT_FALSE(tarnview::RoadInfoChecker(road).IsMsgValid());
    lines = capture.Texts("RoadView");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
        "The distanceToEnd attribute(50000000.5000000000000000) of the custom::RoadInfo data type is out of range. "
        "Adjust the value to ensure it is within [0, 50000000])");
    capture.Clear();

    // Both satellites 101 and type 7 are out of range, giving two TrafficView lines; the capture
    // was cleared after the road group, so these are the only ones and the second is the type
    // line.
    custom::LocationStatus location;
    location.searchedSattelites = 101;
    location.locationType = 7;
    EXPECT_FALSE(tarnview::LocationStatusChecker(location).IsMsgValid());
    lines = capture.Texts("TrafficView");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1],
        "The locationType attribute(7) of the custom::LocationStatus data type is out of range. Adjust the value to "
        "ensure it is within [0, 6])");
    custom::NavigationStatus navigation;
    navigation.navSceneType = 8;
    // NavigationStatus also logs under SceneView; only the last SceneView line is compared, so
    // earlier ones in the same capture do not matter.
    EXPECT_FALSE(tarnview::NavigationStatusChecker(navigation).IsMsgValid());
    EXPECT_EQ(capture.Texts("SceneView").back(),
        "The navSceneType attribute(8) of the custom::NavigationStatus data type is out of range. Adjust the value "
        "to ensure it is within [0, 7])");
}

TEST(DrivingCheckers, NanFailsEveryFloatingPointField)
{
    // Any ordered comparison with NaN is false, so each listed floating field must be rejected,
    // with exactly one line per field.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::function<void(custom::VehicleStatus&)>> vehicle = {
        [&](custom::VehicleStatus& m) { m.steeringWheelAngle = nan; },
        [&](custom::VehicleStatus& m) { m.steeringWheelRadians = nan; },
        [&](custom::VehicleStatus& m) { m.vehicleSpeed = nan; },
        [&](custom::VehicleStatus& m) { m.vehicleAcceleration = nan; },
        [&](custom::VehicleStatus& m) { m.throttle = nan; },
        [&](custom::VehicleStatus& m) { m.brake = nan; },
    };
    TarnTest::LogCapture capture;
    for (const auto& set : vehicle) {
        custom::VehicleStatus msg = GoodVehicle();
        set(msg);
        EXPECT_FALSE(tarnview::VehicleStatusChecker(msg).IsMsgValid());
    }
    // One line per NaN field shows that no field logs twice and none is skipped.
    EXPECT_EQ(capture.Texts("VehicleModels").size(), vehicle.size());
    const std::vector<std::function<void(custom::KeyObject&)>> key = {
        [&](custom::KeyObject& m) { m.speed = nan; },
        [&](custom::KeyObject& m) { m.speedOrientation.x = nan; },
        [&](custom::KeyObject& m) { m.lateralDistance = nan; },
        [&](custom::KeyObject& m) { m.verticalDistance = nan; },
    };
    for (const auto& set : key) {
        custom::KeyObject msg = GoodKeyObject();
        set(msg);
        EXPECT_FALSE(tarnview::KeyObjectChecker(msg).IsMsgValid());
    }
    custom::TrafficInfo traffic;
    traffic.speed_limit = nan;
    EXPECT_FALSE(tarnview::TrafficInfoChecker(traffic).IsMsgValid());
    const std::vector<std::function<void(custom::RoadInfo&)>> road = {
        [&](custom::RoadInfo& m) { m.distanceToIntersection = nan; },
        [&](custom::RoadInfo& m) { m.roadResidueLength = nan; },
        [&](custom::RoadInfo& m) { m.distanceToEnd = nan; },
        [&](custom::RoadInfo& m) { m.laneSpeedLimit = nan; },
    };
    for (const auto& set : road) {
        custom::RoadInfo msg;
        set(msg);
        EXPECT_FALSE(tarnview::RoadInfoChecker(msg).IsMsgValid());
    }
    // Counts are taken per tag because KeyObject logs under SceneView, TrafficInfo under
    // TrafficView and RoadInfo under RoadView.
    EXPECT_EQ(capture.Texts("SceneView").size(), key.size());
    EXPECT_EQ(capture.Texts("TrafficView").size(), 1u);
    EXPECT_EQ(capture.Texts("RoadView").size(), road.size());
}

// Messages that pass build no text: allocating only on failure keeps checks cheap on every
// received message, and the second half shows the counter really sees allocations.
TEST(DrivingCheckers, PassingMessagesAllocateNothing)
{
    const custom::VehicleStatus vehicle = GoodVehicle();
    const custom::KeyObject key = GoodKeyObject();
    // Default-constructed traffic, road, location and navigation messages pass every check.
    const custom::TrafficInfo traffic;
    const custom::RoadInfo road;
    const custom::LocationStatus location;
    const custom::NavigationStatus navigation;
    // The count is reset before counting starts so that earlier allocations on this thread do not
    // leak into the result.
    allocations = 0;
    countAllocations = true;
    const bool valid = tarnview::VehicleStatusChecker(vehicle).IsMsgValid() &&
                       tarnview::KeyObjectChecker(key).IsMsgValid() &&
                       tarnview::TrafficInfoChecker(traffic).IsMsgValid() &&
                       tarnview::RoadInfoChecker(road).IsMsgValid() &&
                       tarnview::LocationStatusChecker(location).IsMsgValid() &&
                       tarnview::NavigationStatusChecker(navigation).IsMsgValid();
    // Counting stops before the assertions, because gtest itself may allocate while it reports.
    countAllocations = false;
    EXPECT_TRUE(valid);
    EXPECT_EQ(allocations, 0u);

    // The counter itself sees a failing test's warning being built.
    custom::VehicleStatus bad = vehicle;
    bad.gear = 99;
    // The capture is made before counting starts, so its own setup is not counted.
    TarnTest::LogCapture capture;
    countAllocations = true;
    // Only the gear check runs here; building its warning text is what raises the count above
    // zero.
    EXPECT_FALSE(tarnview::VehicleStatusChecker(bad).IsGearValid());
    countAllocations = false;
    EXPECT_GT(allocations, 0u);
}

// ---- resources ------------------------------------------------------------------------

TEST(DrivingResources, IconsLoadAtTheirDefaultSizes)
{
    // Shared ROS and Qt setup runs before any Qt object is used.
    tarnview_test::EnsureRosAndQt();
    // Each row gives a width, a height and a space-separated list of icon names that share that
    // size.
    const struct {
        int width, height;
        const char* names;
    } sizes[] = {
        {8, 5, "trianglePic"}, {10, 10, "arrowPic"}, {14, 14, "searchPic"}, {14, 27, "carPic"},
        {16, 16, "questionMarkPic"}, {19, 18, "leftSignalPic rightSignalPic unLeftSignalPic unRightSignalPic"},
        {21, 20, "signalPic"}, {21, 23, "gearPic"}, {22, 24, "obstaclePic"}, {23, 39, "escapePic"},
        {24, 46, "byPassPic"}, {25, 23, "brakeDownPic brakeUpPic gasDownPic gasUpPic"},
        {25, 32, "fusionPic integratedPic lidarPic rtkPic singlePic visionPic"}, {25, 34, "rampLinkPic"},
        {26, 18, "controlRightSignalPic"}, {26, 46, "goStraightPic"}, {27, 19, "controlLightSignalPic"},
        {27, 33, "parkingAreaPic parkingEntrancePic"}, {28, 46, "mergeLeftPic mergeRightPic"},
        {30, 33, "accessPic exitPic"}, {30, 46, "stopPic"}, {31, 102, "rulerBarPic"},
        {34, 33, "constructingPic emergencyPic normalPic variablePic"},
        {34, 34, "busLanePic canChangeLanePic canDriveByLanePic cannotChangeLanePic cannotDriveByLanePic"},
        {34, 47, "followPic"}, {36, 33, "intersectionTJunctionPic intersectionYJunctionPic"},
        {37, 33,
            "intersectionCrossroadsPic intersectionMisalignedTPic intersectionMisalignedYPic "
            "intersectionMultiFolksPic intersectionObliquePic intersectionRoundAboutPic intersectionUnknownPic"},
        {37, 104,
            "greenPic redPic yellowPic straightPic trafficLightPic trafficLightTypePic turnAroundPic "
            "turnAroundStraightPic turnLeftAroundPic turnLeftAroundStraightPic turnLeftPic turnLeftStraightPic"},
        {40, 27, "brtPic"}, {40, 37, "tidalLanePic"}, {42, 42, "speedLimitPic"}, {43, 43, "summonPic"},
        {43, 45, "startPic"}, {45, 16, "rightGuiderPic"}, {45, 41, "keepLanePic"}, {46, 16, "leftGuiderPic"},
        {46, 39, "mergeCancelPic"}, {46, 42, "idleFuncPic"}, {46, 44, "avoidPic"}, {46, 45, "uTurnPic"},
        {46, 46, "onGoingFuncLeftPic onGoingFuncRightPic"}, {47, 38, "disappearPic"}, {48, 37, "newLanePic"},
        {52, 33, "laneTypeUnknownPic"},
        {54, 49,
            "accidentAreaPic alertChildrenPic alertPeoplePic crossroadPic dangerousPic detourBothPic detourLeftPic "
            "detourRightPic downhillPic roadConstructionPic roundaboutPic seriesBendsPic slowDownPic tJunctionPic "
            "tunnelPic uphillPic villagePic watchLightsPic yJunctionPic"},
        {54, 54, "keepLeftPic keepRightPic noEntryPic noThoroughfarePic"},
        {55, 54,
            "noHonkingPic noLeftPic noLeftRightPic noOvertakingPic noRightPic noStraightLeftPic noStraightPic "
            "noTruckPic noUTurnPic"},
        {100, 41, "framePic"}, {112, 114, "wheelPic"}, {295, 64, "topicsBoxPic"}, {295, 78, "tfBoxPic"},
        {295, 148, "offsetBoxPic"}, {321, 86, "lanePic"},
    };
    int count = 0;
    for (const auto& entry : sizes) {
        // SkipEmptyParts lets the joined literals contain double spaces without producing an empty
        // name.
        for (const QString& name : QString(entry.names).split(' ', Qt::SkipEmptyParts)) {
            QSvgRenderer renderer(":/icons/" + name + ".svg");
            EXPECT_TRUE(renderer.isValid()) << name.toStdString();
            // The default size and the viewBox are both compared, so an icon drawn at its default
            // size maps one unit to one pixel from a (0, 0) origin.
            EXPECT_EQ(renderer.defaultSize(), QSize(entry.width, entry.height)) << name.toStdString();
            EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, entry.width, entry.height)) << name.toStdString();
            ++count;
        }
    }
    for (const char* png : {":/icons/arrowNotice.png", ":/icons/arrowNoticeGray.png"}) {
        EXPECT_EQ(QImage(png).size(), QSize(16, 16)) << png;
        ++count;
    }
    // The total of 124, SVGs plus the two PNGs, catches a name dropped from or added to the table.
    EXPECT_EQ(count, 124);
}

TEST(DrivingResources, LayoutGroupsHoldTheirValues)
{
    tarnview_test::EnsureRosAndQt();
    // The compiled-in layout file is read as INI; the panels take their offsets and sizes from
    // these groups.
    QSettings settings(tarnview::kPanelIniPath, QSettings::IniFormat);
    settings.setIniCodec("UTF8");
    // Each row is a group name and its space-separated key=value pairs.
    const struct {
        const char* group;
        const char* values;
    } groups[] = {
        {"PanelSize", "minWidth=376 minHeight=178"},
        {"CarStatusView",
            "leftXOffset=240 leftYOffset=60 leftPixXOffset=190 leftTextXOffset=198 rightXOffset=282 rightYOffset=60 "
            "rightPixXOffset=318 rightTextXOffset=324"},
        {"ControlInstruction",
            "leftXOffset=240 leftYOffset=60 leftPixXOffset=206 leftTextXOffset=198 rightXOffset=282 rightYOffset=60 "
            "rightPixXOffset=322 rightTextXOffset=322"},
        {"Info",
            "angleXOffset=16 ratioValueXOffset=66 pValueXOffset=115 rValueXOffset=134 nValueXOffset=153 "
            "dValueXOffset=174 yOffset=17 width=58 gearWidth=20 height=22"},
        {"Wheel", "width=122 height=122 xOffset=44 yOffset=46"},
        {"Signal",
            "width=21 height=19 leftSignalXOffset=291 leftSignalYOffset=22 signalXOffset=320 signalYOffset=19 "
            "rightSignalXOffset=350 rightSignalYOffset=22"},
        {"SceneFunPanelSize", "minWidth=376 minHeight=134"},
        {"SceneFun",
            "onGoingFuncXOffset=55 onGoingFuncYOffset=11 onGoingFuncTextXOffset=21 onGoingFuncTextYOffset=58 "
            "onGoingFuncTextWidth=120 onGoingFuncTextHeight=22 frameXOffset=31 frameYOffset=86 "
            "sceneFunctionXOffset=31 sceneFunctionYOffset=86 textWidth=80 textHeight=22 textXOffset=294 "
            "objectNameTextYOffset=36 speedTextYOffset=58 classificationTextYOffset=80 firstQuadrantXOffset=183 "
            "firstQuadrantYOffset=92 firstQuadrantAngle=0 secondQuadrantXOffset=260 secondQuadrantYOffset=92 "
            "secondQuadrantAngle=180 thirdQuadrantXOffset=260 thirdQuadrantYOffset=24 thirdQuadrantAngle=180 "
            "fourthQuadrantXOffset=183 fourthQuadrantYOffset=24 fourthQuadrantAngle=0"},
        {"TrafficPanelSize", "minWidth=376 minHeight=129"},
        {"TrafficEle",
            "locTypeXOffset=20 locTypeYOffset=19 commentTextXOffset=50 commentTextYOffset=29 commentTextWidth=60 "
            "commentTextHeight=17 valueXOffset=18 satelliteYOffset=58 valueWidth=29 valueHeight=22 "
            "locStateYOffset=86 distanceToStopLineXOffset=135 distanceToStopLineYOffset=25 "
            "distanceToStopLineHeight=22 distanceToStopLineTextWidth=65 distanceToStopLineTextHeight=17 "
            "speedLimitSignXOffset=140 speedLimitSignYOffset=74 speedLimitValueYOffset=78 speedLimitValueWidth=36 "
            "speedLimitValueHeight=26 speedLimitSignTextYOffset=96 speedLimitSignTextWidth=29 "
            "speedLimitSignTextHeight=16 trafficLightXOffset=204 trafficLightYOffset=14 "
            "reservedTimeTextXOffset=207 redLigYOffset=23 yellowLigYOffset=54 greenLigYOffset=86 "
            "reservedTimeTextWidth=29 reservedTimeTextHeight=22 trafficSignXOffset=301 trafficSignYOffset=19 "
            "trafficSignTextXOffset=290 trafficSignTextYOffset=83 trafficSignTextWidth=88 "
            "trafficSignTextHeight=32"},
        {"RoadPanelSize", "minWidth=376 minHeight=182"},
        {"RoadEle",
            "laneXOffset=29 laneYOffset=21 laneTypeXOffset=173 laneTypeYOffset=45 laneTypeTextYOffset=109 "
            "laneTypeTextWidth=77 laneTypeTextHeight=24 leftLaneTypeXOffset=50 rightLaneTypeXOffset=297 "
            "laneIdYOffset=86 laneIdWidth=166 laneIdHeight=22 canChangeLaneXOffset=116 canChangeLaneYOffset=59 "
            "canDriveByLaneYOffset=28 laneSpeedLimitXOffset=239 laneSpeedLimitYOffset=28 laneSpeedYOffset=29 "
            "laneSpeedWidth=29 laneSpeedHeight=21 laneSpeedTextYOffset=43 laneSpeedTextWidth=23 "
            "laneSpeedTextHeight=12 frontIntersectionTypeYOffset=60 roadCurXOffset=20 roadValueYOffset=134 "
            "roadValueWidth=69 roadValueHeight=22 commentTextYOffset=152 commentTextHeight=17 "
            "roadGradientXOffset=89 roadGradientWidth=60 disToIntersectionXOffset=160 "
            "disToIntersectionTextWidth=70 distanceToEndXOffset=239 roadResidueLengthXOffset=313"},
    };
    // NoError confirms the file was found and parsed before any value is compared.
    EXPECT_EQ(settings.status(), QSettings::NoError);
    for (const auto& group : groups) {
        settings.beginGroup(group.group);
        const QStringList pairs = QString(group.values).split(' ');
        // Comparing key counts catches extra keys in a group, which the value loop alone would not
        // notice.
        EXPECT_EQ(settings.childKeys().size(), pairs.size()) << group.group;
        for (const QString& pair : pairs) {
            const QStringList keyValue = pair.split('=');
            // toInt gives 0 for a missing key, so a key expected to be 0, such as
            // firstQuadrantAngle, would pass even if absent; the key count above covers that case.
            EXPECT_EQ(settings.value(keyValue[0]).toInt(), keyValue[1].toInt())
                << group.group << "/" << keyValue[0].toStdString();
        }
        // A misspelt key reads as 0 without any warning, which is what a panel would silently get.
        EXPECT_EQ(settings.value("noSuchKey").toInt(), 0);
        settings.endGroup();
    }
    // Exactly 12 groups, the same number as the table rows.
    EXPECT_EQ(settings.childGroups().size(), 12);
}

// Qt's warnings while a function runs.
std::vector<std::string> QtWarnings(const std::function<void()>& run)
{
    // qInstallMessageHandler takes a plain function pointer, so the handler is a captureless
    // lambda that writes through this static pointer; it points at the local vector only while run
    // executes, and the handler collects every message type, not only warnings.
    static std::vector<std::string>* sink = nullptr;
    std::vector<std::string> warnings;
    sink = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { sink->push_back(text.toStdString()); });
    run();
    // The previous handler is put back so that messages after this call reach it again.
    qInstallMessageHandler(previous);
    sink = nullptr;
    return warnings;
}

TEST(DrivingResources, DashboardStyleSetsEveryProperty)
{
    tarnview_test::EnsureRosAndQt();
    // The panel is built in the test, outside rviz, and its dashboard widget is found after
    // onInitialize creates it.
    tarnview::CarStatusView panel;
    BaseCarView* widget = nullptr;
    // Qt says nothing about the colours while the panel is built and polished.
    const std::vector<std::string> warnings = QtWarnings([&] {
        panel.onInitialize();
        widget = panel.findChild<BaseCarView*>();
        if (widget != nullptr) {
            // Polishing applies the style sheet, which is where Qt would warn about bad colours
            // and where the properties below get their values.
            widget->ensurePolished();
        }
        panel.ensurePolished();
        // grab forces a full paint, so warnings raised only while painting are also caught.
        panel.grab();
    });
    ASSERT_NE(widget, nullptr);
    // gtest evaluates the streamed message only when the check fails, so front() is never called
    // on an empty vector.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    const struct {
        const char* name;
        QVariant value;
    } properties[] = {
        {"minValue", 0.0}, {"maxValue", 100.0}, {"leftBarColor", QColor(255, 63, 63, 125)},
        {"rightBarColor", QColor(1, 233, 255, 179)}, {"fontSize", 14}, {"fontColor", QColor(0, 223, 255, 255)},
        {"valueColor", QColor(255, 255, 255, 255)}, {"kmColor", QColor(152, 153, 158, 204)},
        {"ringColor", QColor(28, 253, 198, 125)}, {"circleColor", QColor(0, 0, 0, 0)}, {"ringPadding", 0},
        {"ringWidth", 20}, {"kmFontSize", 10}, {"valueFontSize", 26}, {"circleRadius", 40}, {"startAngle", 90},
    };
    // Subtracting the property offset counts only the properties BaseCarView declares itself, not
    // those inherited from QWidget; 16 matches the table, so every declared property is checked.
    const QMetaObject* meta = widget->metaObject();
    EXPECT_STREQ(meta->className(), "BaseCarView");
    EXPECT_EQ(meta->propertyCount() - meta->propertyOffset(), 16);
    for (const auto& property : properties) {
        // QVariant comparison also checks the stored type, so a double property such as minValue
        // is listed as 0.0 rather than 0.
        EXPECT_EQ(widget->property(property.name), property.value) << property.name;
    }
}

// ---- dashboards on the real road ------------------------------------------------------

// Both panels built as rviz builds them, fed by the real tarn; kept hidden so that only
// the test paints them (the control dashboard's arrows depend on the paints).
class DashboardRoad : public ::testing::Test {
protected:
    // Runs once for the suite: the host is reset, the real tarn is started, both panels are
    // initialised with the host's manager, and their signals drive the counters that Feed waits
    // on.
    static void SetUpTestSuite()
    {
        auto& host = tarnview_test::RvizTestHost::Get();
        host.Reset();
        road = new driving_test::Road();
        // The tarn output is printed when the start fails, so a broken road can be diagnosed from
        // the failure message.
        ASSERT_TRUE(road->Start()) << road->tarn.Output();
        info = new tarnview::CarStatusView();
        info->initialize(host.Manager());
        control = new tarnview::ControlInstruction();
        control->initialize(host.Manager());
        // Each ValueChanged emission raises a counter, which is how Feed knows a message has
        // passed the checker and reached the panel.
        QObject::connect(info, &tarnview::CarStatusView::ValueChanged, [] { ++infoCount; });
        QObject::connect(control, &tarnview::ControlInstruction::ValueChanged, [] { ++controlCount; });
        // Both dashboards start at the PanelSize minimum, 376 by 178, the size all pixel positions
        // in these tests are stated in.
        InfoView()->resize(376, 178);
        ControlView()->resize(376, 178);
    }

    // Panels are deleted before the road, and their dashboard widgets go with them as children.
    static void TearDownTestSuite()
    {
        delete info;
        delete control;
        delete road;
    }

    // The dashboard widget is looked up on each call rather than stored.
    static BaseCarView* InfoView() { return info->findChild<BaseCarView*>(); }
    static BaseCarView* ControlView() { return control->findChild<BaseCarView*>(); }

    // Sends one message to both topics and waits until both panels have passed it on.
    static void Feed(const VehicleValues& values)
    {
        // The same encoded body goes to both topics, so both panels show the same values.
        const std::vector<uint8_t> body = driving_test::VehicleStatusBody(values);
        // The counts are taken before sending, so each wait requires a strict increase caused by
        // this message and not an earlier one.
        const int infoBefore = infoCount;
        const int controlBefore = controlCount;
        ASSERT_TRUE(road->SendUntil(driving_test::kVehicleStatusType, "TopicVehicleInfo", body,
            [&] { return infoCount > infoBefore; }, [] { return infoCount.load(); }));
        ASSERT_TRUE(road->SendUntil(driving_test::kVehicleStatusType, "TopicVehicleControl", body,
            [&] { return controlCount > controlBefore; }, [] { return controlCount.load(); }));
    }

    // Static state is shared by all tests in the suite, so panel values and the control arrows
    // carry over from one test to the next.
    static driving_test::Road* road;
    static tarnview::CarStatusView* info;
    static tarnview::ControlInstruction* control;
    // Atomic because the counters are read with load() from the wait lambdas that Feed hands to
    // SendUntil.
    static std::atomic<int> infoCount;
    static std::atomic<int> controlCount;
};

driving_test::Road* DashboardRoad::road = nullptr;
tarnview::CarStatusView* DashboardRoad::info = nullptr;
tarnview::ControlInstruction* DashboardRoad::control = nullptr;
std::atomic<int> DashboardRoad::infoCount(0);
std::atomic<int> DashboardRoad::controlCount(0);

// Absolute difference with an inclusive tolerance of 0.01 by default.
bool Near(double a, double b, double tolerance = 0.01)
{
    return std::abs(a - b) <= tolerance;
}

// The value bar drawn in the given colour: its two end points in canvas coordinates.
bool FindBar(const std::vector<PaintRecord>& records, const QColor& color, QPointF& from, QPointF& to)
{
    // The bar is the first line record drawn with exactly this colour and a pen 31 wide; its two
    // path points are mapped through the record's transform into canvas coordinates, and from and
    // to are left untouched when no such line exists.
    for (const PaintRecord& r : records) {
        if (r.kind == PaintRecord::Kind::Line && r.pen.color() == color && r.pen.widthF() == 31) {
            from = r.transform.map(r.path.elementAt(0));
            to = r.transform.map(r.path.elementAt(1));
            return true;
        }
    }
    return false;
}

TEST_F(DashboardRoad, BarsGuidersAndArrowsFollowTheMessages)
{
    VehicleValues values;
    // Brake 0.5 on the car status panel: the bar runs from y 155 up to 111, a length of 44, which
    // is half of a full 88.
    values.brake = 0.5;
    values.throttle = 0.3;
    Feed(values);

    // Car status: the brake bar runs from y 155 up to 111, the guider and its text follow it.
    std::vector<PaintRecord> records = tarnview_test::RecordWidget(*InfoView());
    QPointF from, to;
    ASSERT_TRUE(FindBar(records, QColor(255, 63, 63, 125), from, to));
    EXPECT_EQ(from, QPointF(255, 155));
    EXPECT_EQ(to, QPointF(255, 111));
    auto guiders = FindPictures(records, ":/icons/leftGuiderPic.svg");
    ASSERT_EQ(guiders.size(), 1u);
    // The guider's x of 190 is leftPixXOffset and the text box's x of 198 is leftTextXOffset from
    // the CarStatusView group.
    EXPECT_EQ(guiders[0].target, QRectF(190, 103.5, 46, 16));
    auto texts = FindTexts(records, "50.0%");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(tarnview_test::CentredIn(texts[0], QRectF(198, 83.5, 44, 20)))
        << tarnview_test::TextBox(texts[0]).x() << "," << tarnview_test::TextBox(texts[0]).y();

    // Control: the throttle arrow shows in the first paint after a change only.
    records = tarnview_test::RecordWidget(*ControlView());
    auto up = FindPictures(records, ":/icons/gasUpPic.svg");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].target, QRectF(322, 122, 25, 23));

    // A rise to 0.5 brings the up arrow again; with brake also 0.5 the text 50.0% appears twice,
    // and the second instance is the throttle text at y 102.
    values.throttle = 0.5;
    Feed(values);
    records = tarnview_test::RecordWidget(*ControlView());
    up = FindPictures(records, ":/icons/gasUpPic.svg");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].target, QRectF(322, 122, 25, 23));
    texts = FindTexts(records, "50.0%");
    ASSERT_EQ(texts.size(), 2u);  // brake and throttle
    EXPECT_TRUE(tarnview_test::CentredIn(texts[1], QRectF(322, 102, 44, 20)));
    EXPECT_TRUE(FindPictures(records, ":/icons/gasDownPic.svg").empty());

    // A fall to 0.4 swaps in the down arrow at y 125, with the value text moved below it to y 145.
    values.throttle = 0.4;
    Feed(values);
    records = tarnview_test::RecordWidget(*ControlView());
    EXPECT_TRUE(FindPictures(records, ":/icons/gasUpPic.svg").empty());
    auto down = FindPictures(records, ":/icons/gasDownPic.svg");
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].target, QRectF(322, 125, 25, 23));
    texts = FindTexts(records, "40.0%");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(tarnview_test::CentredIn(texts[0], QRectF(322, 145, 44, 20)));

    // A second paint without a new message shows no arrow, and the text goes back to y 102.
    records = tarnview_test::RecordWidget(*ControlView());
    EXPECT_TRUE(FindPictures(records, ":/icons/gasUpPic.svg").empty());
    EXPECT_TRUE(FindPictures(records, ":/icons/gasDownPic.svg").empty());
    texts = FindTexts(records, "40.0%");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(tarnview_test::CentredIn(texts[0], QRectF(322, 102, 44, 20)));
}

TEST_F(DashboardRoad, BadMessageIsDroppedAfterOneLine)
{
    VehicleValues values;
    values.throttle = 0.7;
    values.gear = 2;
    Feed(values);
    // The first grab consumes the one-time arrow, so the image taken next shows the steady state
    // that a dropped message must leave unchanged.
    ControlView()->grab();  // the arrow of the change is shown once
    const QImage before = ControlView()->grab().toImage();
    const int countBefore = controlCount;

    TarnTest::LogCapture capture;
    values.throttle = 1.2;
    // Only the control topic gets throttle 1.2, which is above the [0, 1] bound.
    ASSERT_TRUE(road->Send(driving_test::kVehicleStatusType, "TopicVehicleControl",
        driving_test::VehicleStatusBody(values)));
    // Waits up to 5000 for the checker's line and then processes events for another 200, giving a
    // late ValueChanged or repaint time to show.
    ASSERT_TRUE(tarnview_test::RvizTestHost::Get().WaitFor(
        [&] { return !capture.Texts("VehicleModels").empty(); }, 5000));
    tarnview_test::RvizTestHost::Get().ProcessEvents(200);
    const std::vector<std::string> lines = capture.Texts("VehicleModels");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], VehicleLine("throttle", "1.2000000000000000", "0", "1"));
    // An unchanged count and an identical image show that the panel did not pass the message on
    // and still draws the previous values.
    EXPECT_EQ(controlCount, countBefore);
    EXPECT_EQ(ControlView()->grab().toImage(), before);
}

TEST_F(DashboardRoad, GearTurnSignalsAndTexts)
{
    VehicleValues values;
    // Gear 4 highlights D on both panels, speed -12.6 is shown rounded as -13, acceleration with
    // three decimals and the angle with one decimal.
    values.gear = 4;
    values.turnLight = 2;
    values.vehicleSpeed = -12.6;
    values.vehicleAcceleration = 1.23456;
    values.steeringWheelAngle = -45.26;
    Feed(values);
    for (BaseCarView* view : {InfoView(), ControlView()}) {
        const std::vector<PaintRecord> records = tarnview_test::RecordWidget(*view);
        const auto d = FindTexts(records, "D");
        ASSERT_EQ(d.size(), 1u);
        // The highlighted gear is 18 pixels in the fontColor property's colour; the other letters
        // stay at 14 pixels in a grey.
        EXPECT_EQ(d[0].font.pixelSize(), 18);
        EXPECT_EQ(d[0].pen.color(), QColor(0, 223, 255));
        for (const char* letter : {"P", "R", "N"}) {
            const auto other = FindTexts(records, letter);
            ASSERT_EQ(other.size(), 1u);
            EXPECT_EQ(other[0].font.pixelSize(), 14);
            EXPECT_EQ(other[0].pen.color(), QColor(152, 153, 158));
        }
        ASSERT_EQ(FindTexts(records, "-13").size(), 1u);
        EXPECT_EQ(FindTexts(records, QString::fromUtf8("1.235m/s\u00B2")).size(), 1u);
        EXPECT_EQ(FindTexts(records, QString::fromUtf8("-45.3\u00B0")).size(), 1u);
        // A rounding that produced "-0.0" must not appear anywhere on either panel.
        EXPECT_EQ(FindTexts(records, "-0.0").size(), 0u);
    }
    std::vector<PaintRecord> records = tarnview_test::RecordWidget(*ControlView());
    auto marker = FindPictures(records, ":/icons/gearPic.svg");
    ASSERT_EQ(marker.size(), 1u);
    // The marker sits at dValueXOffset 174 and yOffset 17 from the Info group, with size gearWidth
    // 20 by height 22; only the control panel draws it.
    EXPECT_EQ(marker[0].target, QRectF(174, 17, 20, 22));
    EXPECT_TRUE(FindPictures(records, ":/icons/controlLightSignalPic.svg").empty());
    // With turn light 2 the control panel draws only the lit right signal, at rightSignalXOffset
    // 350 and y 22.
    auto right = FindPictures(records, ":/icons/controlRightSignalPic.svg");
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0].target, QRectF(350, 22, 21, 19));

    // The car status panel draws a left and a right signal, each in its lit or unlit form: here
    // the left is unlit and the right is lit.
    records = tarnview_test::RecordWidget(*InfoView());
    EXPECT_TRUE(FindPictures(records, ":/icons/gearPic.svg").empty());
    auto unlitLeft = FindPictures(records, ":/icons/unLeftSignalPic.svg");
    ASSERT_EQ(unlitLeft.size(), 1u);
    EXPECT_EQ(unlitLeft[0].target, QRectF(296, 22, 21, 19));
    auto litRight = FindPictures(records, ":/icons/rightSignalPic.svg");
    ASSERT_EQ(litRight.size(), 1u);
    EXPECT_EQ(litRight[0].target, QRectF(350, 22, 21, 19));
    EXPECT_TRUE(FindPictures(records, ":/icons/leftSignalPic.svg").empty());
    EXPECT_TRUE(FindPictures(records, ":/icons/unRightSignalPic.svg").empty());

    // With gear 0 no letter is enlarged, and neither the gear marker nor the right signal is
    // drawn.
    values.gear = 0;
    values.turnLight = 0;
    Feed(values);
    records = tarnview_test::RecordWidget(*ControlView());
    for (const char* letter : {"P", "R", "N", "D"}) {
        const auto text = FindTexts(records, letter);
        ASSERT_EQ(text.size(), 1u);
        EXPECT_EQ(text[0].font.pixelSize(), 14) << letter;
    }
    EXPECT_TRUE(FindPictures(records, ":/icons/gearPic.svg").empty());
    EXPECT_TRUE(FindPictures(records, ":/icons/controlRightSignalPic.svg").empty());
}

// The ring's arcs of one pen, as lists of points in canvas coordinates relative to the
// wheel centre (105, 107).
std::vector<std::vector<QPointF>> Arcs(const std::vector<PaintRecord>& records,
    const std::function<bool(const QPen&)>& pen)
{
    // Keeps shape records whose pen is 20 wide, the ringWidth property, and that match the given
    // pen; each path point is mapped to canvas coordinates and shifted so the wheel centre is the
    // origin, 105 being xOffset 44 plus half of 122 and 107 being yOffset 46 plus 61.
    std::vector<std::vector<QPointF>> arcs;
    for (const PaintRecord& r : records) {
        if (r.kind != PaintRecord::Kind::Shape || r.pen.widthF() != 20 || !pen(r.pen)) {
            continue;
        }
        std::vector<QPointF> points;
        for (int i = 0; i < r.path.elementCount(); ++i) {
            points.push_back(r.transform.map(QPointF(r.path.elementAt(i))) - QPointF(105, 107));
        }
        arcs.push_back(points);
    }
    return arcs;
}

bool RightOfTwelve(const std::vector<QPointF>& points)
{
    // With the centre as origin, every point must be at or right of the vertical line through it,
    // allowing half a pixel of slack.
    for (const QPointF& p : points) {
        if (p.x() < -0.5) {
            return false;
        }
    }
    return true;
}

bool LeftOfTwelve(const std::vector<QPointF>& points)
{
    // The mirror of RightOfTwelve: no point may lie more than half a pixel right of centre.
    for (const QPointF& p : points) {
        if (p.x() > 0.5) {
            return false;
        }
    }
    return true;
}

TEST_F(DashboardRoad, SteeringTurnsClockwiseForPositiveAngles)
{
    // The ring pen has the ringColor property's colour; the other two arcs are told apart by a
    // conical gradient brush or a solid red one.
    const auto ring = [](const QPen& p) { return p.color() == QColor(28, 253, 198, 125); };
    const auto gradient = [](const QPen& p) { return p.brush().style() == Qt::ConicalGradientPattern; };
    const auto red = [](const QPen& p) { return p.brush().style() == Qt::SolidPattern && p.color() == Qt::red; };

    VehicleValues values;
    values.steeringWheelAngle = 30;
    Feed(values);
    std::vector<PaintRecord> records = tarnview_test::RecordWidget(*InfoView());
    auto wheel = FindPictures(records, ":/icons/wheelPic.svg");
    ASSERT_EQ(wheel.size(), 1u);
    // The wheel's 12 o'clock direction is turned 30 degrees clockwise on screen.
    const QPointF up = wheel[0].placement.map(QPointF(0, -1)) - wheel[0].placement.map(QPointF(0, 0));
    EXPECT_NEAR(std::atan2(up.x(), -up.y()) * 180 / M_PI, 30, 0.01);
    auto arcs = Arcs(records, ring);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_TRUE(RightOfTwelve(arcs[0]));
    // One end of the ring's arc lies 60 degrees from the horizontal, so its x is 56 times cos 60,
    // which is 28, within half a pixel.
    EXPECT_NEAR(arcs[0].front().x(), 56 * std::cos(60 * M_PI / 180), 0.5);
    EXPECT_TRUE(Arcs(records, gradient).empty());

    // At 400 the plain ring is replaced by a clockwise gradient arc and no red arc is drawn yet.
    values.steeringWheelAngle = 400;
    Feed(values);
    records = tarnview_test::RecordWidget(*InfoView());
    arcs = Arcs(records, gradient);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_TRUE(RightOfTwelve(arcs[0]));
    EXPECT_TRUE(Arcs(records, red).empty());

    // At 800 the gradient arc stays and a red arc is added on the right, with one end y of -56
    // times sin 10, about -9.72.
    values.steeringWheelAngle = 800;
    Feed(values);
    records = tarnview_test::RecordWidget(*InfoView());
    EXPECT_EQ(Arcs(records, gradient).size(), 1u);
    arcs = Arcs(records, red);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_TRUE(RightOfTwelve(arcs[0]));
    EXPECT_NEAR(arcs[0].front().y(), -56 * std::sin(10 * M_PI / 180), 0.5);

    // A negative angle draws the gradient arc left of 12 o'clock, running from transparent to red.
    values.steeringWheelAngle = -400;
    Feed(values);
    records = tarnview_test::RecordWidget(*InfoView());
    arcs = Arcs(records, gradient);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_TRUE(LeftOfTwelve(arcs[0]));
    for (const PaintRecord& r : records) {
        if (r.kind == PaintRecord::Kind::Shape && r.pen.brush().style() == Qt::ConicalGradientPattern) {
            const QGradientStops stops = r.pen.brush().gradient()->stops();
            EXPECT_EQ(stops.front().second, QColor(Qt::transparent));
            EXPECT_EQ(stops.back().second, QColor(Qt::red));
        }
    }
}

TEST_F(DashboardRoad, ScalesToTheSmallerRatioFromTheTopLeft)
{
    // The scale is the smaller of width/376 and height/178: 752x356 gives 2, 752x178 gives min(2,
    // 1) = 1, and 564x267 gives 1.5.
    const struct {
        int width, height;
        double scale;
    } cases[] = {{752, 356, 2.0}, {752, 178, 1.0}, {564, 267, 1.5}};
    Feed(VehicleValues());  // wheel upright
    for (const auto& c : cases) {
        InfoView()->resize(c.width, c.height);
        const std::vector<PaintRecord> records = tarnview_test::RecordWidget(*InfoView());
        // In unscaled coordinates the wheel keeps its 122 by 122 size from the Wheel group at
        // every scale.
        const auto wheel = FindPictures(records, ":/icons/wheelPic.svg", c.scale);
        ASSERT_EQ(wheel.size(), 1u);
        const QRectF target = wheel[0].target;
        EXPECT_TRUE(Near(target.width(), 122) && Near(target.height(), 122)) << c.width << "x" << c.height;
        const auto ruler = FindPictures(records, ":/icons/rulerBarPic.svg", c.scale);
        ASSERT_EQ(ruler.size(), 2u);
        // Unchanged ruler positions, at the left and right X/Y offsets with the icon's 31 by 102
        // size, show that scaling starts at the top-left corner without any centring shift.
        EXPECT_EQ(ruler[0].target, QRectF(240, 60, 31, 102));
        EXPECT_EQ(ruler[1].target, QRectF(282, 60, 31, 102));
    }
    // The size is restored for the next tests in the suite; each panel's minimum size comes from
    // the PanelSize group.
    InfoView()->resize(376, 178);
    EXPECT_EQ(info->minimumSize(), QSize(376, 178));
    EXPECT_EQ(control->minimumSize(), QSize(376, 178));
}

// ---- the rviz program -----------------------------------------------------------------

TEST(DrivingDashboardRviz, RvizLoadsBothPanelsAndTheyMove)
{
    tarnview_test::EnsureRosAndQt();
    driving_test::Road road;
    ASSERT_TRUE(road.Start()) << road.tarn.Output();
    // Runs until stop is set, sending every 100 milliseconds: the info topic gets a steering angle
    // cycling through 30 to 39 so its ring moves, and the control topic gets angle 400 and a
    // throttle alternating between 0.30 and 0.35.
    const auto feed = [&road](const std::atomic<bool>& stop) {
        for (int i = 0; !stop; ++i) {
            VehicleValues values;
            values.gear = 4;
            values.steeringWheelAngle = 30 + (i % 10);
            values.steeringWheelRadians = 0.52;
            values.vehicleSpeed = 42.4;
            values.vehicleAcceleration = 1.23456;
            values.turnLight = 2;
            values.hazardLights = 1;
            values.throttle = 0.62;
            values.brake = 0.25;
            road.Send(driving_test::kVehicleStatusType, "TopicVehicleInfo", driving_test::VehicleStatusBody(values));
            values.throttle = 0.3 + 0.05 * (i % 2);
            values.steeringWheelAngle = 400;
            road.Send(driving_test::kVehicleStatusType, "TopicVehicleControl", driving_test::VehicleStatusBody(values));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
    // RunRvizWithPanels reports through this flag; it must stay false.
    bool exited = false;
    const QString shot = tarnview_test::OutputPath("driving_dashboards_rviz.png");
    const std::string log = driving_test::RunRvizWithPanels(
        {"tarnview::CarStatusView", "tarnview::ControlInstruction"}, "dashboards", feed, shot, exited);
    EXPECT_FALSE(exited) << log;
    // Each plugin error found in rviz's log is reported as its own failure.
    for (const std::string& line : driving_test::PluginErrors(log)) {
        ADD_FAILURE() << line;
    }
    // Every fed value lies inside the checker's bounds, so no vehicle range line may appear in the
    // log.
    EXPECT_EQ(log.find("VehicleModels"), std::string::npos) << log;
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    // The dashboards' dark background fills part of the screen.
    int dashboardPixels = 0;
    // Every fourth pixel in both directions is sampled, so each hit stands for about 16 pixels.
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            if (image.pixelColor(x, y) == QColor(20, 21, 24)) {
                ++dashboardPixels;
            }
        }
    }
    // The threshold is 376 times 178 divided by 16, 4183 samples, which is roughly one
    // minimum-size panel's area in the dashboard background colour.
    EXPECT_GT(dashboardPixels, 376 * 178 / 16);
}

}  // namespace
