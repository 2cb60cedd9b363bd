// Field checks, object drawing and the object pool of the object array display, drawn by
// rviz's own markers in the test host (fixed frame "map", objects in "objects").
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <rviz/default_plugin/markers/arrow_marker.h>
#include <rviz/default_plugin/markers/line_list_marker.h>
#include <rviz/default_plugin/markers/shape_marker.h>
#include <rviz/render_panel.h>
#include <rviz/view_controller.h>
#include <rviz/view_manager.h>

#include "object_array/msg_checker.h"
#include "object_array/object.h"
#include "object_array/object_array_settings.h"
#include "object_array/object_array_visual.h"
#include "object_array/text_marker.h"
#include "support/object_array.h"

namespace {

using namespace object_array_test;
using tarnview::MsgChecker;
using tarnview::Object;
using tarnview::ObjectArraySettings;
using tarnview::ObjectArrayVisual;
using tarnview::ObjectClassification;

// Plain int copies of rviz's two status levels, compared below against the level each reported
// status carries.
constexpr int kWarn = rviz::StatusProperty::Warn;
constexpr int kError = rviz::StatusProperty::Error;

// Builds one classification entry for the settings table: the value it is keyed by, the text shown
// as the first line of the info text, and the cube and polygon colours.
ObjectClassification Classification(int value, const char* text, QColor cube, QColor polygon)
{
    ObjectClassification c;
    c.value = value;
    c.text = QString::fromUtf8(text);
    // Only the cube colour is made half transparent; the polygon colour keeps the alpha it was
    // built with, which is fully opaque for the three-argument QColor calls in SetUp.
    cube.setAlphaF(0.5);
    c.cubeColor = cube;
    c.polygonColor = polygon;
    c.alpha = 0.5F;
    return c;
}

// Each test gets fresh settings, checker and visual built on the shared rviz test host, with
// classes 0 to 3 known and every other class left unlisted.
class ObjectDrawingTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the objects frame is created a single time
    // and every test reaches it through the static pointer.
    static void SetUpTestSuite()
    {
        auto& host = tarnview_test::RvizTestHost::Get();
        frame = new ObjectsFrame(host.Manager());
    }

    void SetUp() override
    {
        // An ASSERT in SetUp stops the test body, so a transform that never arrived fails here
        // with its own message instead of showing up later as hidden markers.
        ASSERT_TRUE(frame->Resolved()) << "the static transform map -> objects did not reach rviz";
        host.Reset();
        host.Manager()->setFixedFrame("map");
        // This Axes display only owns the statuses: the checker is given it, and ObjectStatuses
        // reads back what the checker set on it.
        display = host.Manager()->createDisplay("rviz/Axes", "statuses", true);
        ASSERT_NE(display, nullptr);
        settings = std::make_unique<ObjectArraySettings>();
        // Classes 0 to 3 are the only entries, so any other class value, such as 42 below, falls
        // back to white and to its number as text.
        settings->classifications[0] = Classification(0, "unknown_obstacle", QColor(0, 159, 255), QColor(73, 217, 224));
        settings->classifications[1] = Classification(1, "pedestrian", QColor(41, 231, 128), QColor(20, 219, 187));
        settings->classifications[2] =
            Classification(2, "non_motorized_vehicle", QColor(255, 83, 83), QColor(49, 122, 255));
        settings->classifications[3] = Classification(3, "vehicle", QColor(60, 213, 255), QColor(249, 255, 22));
        // Construction order follows the dependencies: the checker needs display and settings, the
        // visual needs settings and checker, and Init must run before any message is drawn.
        checker = std::make_unique<MsgChecker>(display, settings);
        visual = std::make_unique<ObjectArrayVisual>(settings, checker);
        visual->Init(host.Manager(), display->getSceneNode());
    }

    void TearDown() override
    {
        // The display's order: the pool outlives checker and settings by a moment.
        checker.reset();
        settings.reset();
        visual.reset();
    }

    void Draw(const std::vector<custom::Object>& objects)
    {
        // The message is drawn in the "objects" frame; pumping the host's events afterwards lets
        // queued rviz work run before the test reads nodes and marker messages.
        visual->SetMessage(MakeArray(objects));
        host.ProcessEvents(20);
    }
    // at() throws rather than reading past the end when fewer objects were drawn than the index
    // asks for.
    const Object& Drawn(size_t i) const { return *visual->GetPool()->GetWorkingObjects().at(i); }
    std::string InfoText(size_t i) const
    {
        const auto& message = Drawn(i).GetInfoMarker()->getMessage();
        // A marker that has never been given a message yields an empty string, so a text search on
        // it simply fails.
        return message ? message->text : std::string();
    }

    static ObjectsFrame* frame;
    tarnview_test::RvizTestHost& host = tarnview_test::RvizTestHost::Get();
    rviz::Display* display = nullptr;
    std::unique_ptr<ObjectArraySettings> settings;
    std::unique_ptr<MsgChecker> checker;
    std::unique_ptr<ObjectArrayVisual> visual;
};
// Set in SetUpTestSuite and shared by every test of the fixture.
ObjectsFrame* ObjectDrawingTest::frame = nullptr;

TEST_F(ObjectDrawingTest, BadCentreHidesCuboidArrowAndTextButNotThePolygon)
{
    // Four objects on a 3 m grid so that each one's markers can be checked independently of the
    // others.
    std::vector<custom::Object> objects = {MakeObject(0, 0), MakeObject(3, 0), MakeObject(0, 3), MakeObject(3, 3)};
    objects[3].objectBoxCenter.x = 60000;
    objects[3].boxPolygon.points[0].x = 10;  // polygon stays in range
    Draw(objects);
    const auto statuses = ObjectStatuses(display);
    // Exactly one status: the polygon point moved to x = 10 stays inside its range and adds none.
    ASSERT_EQ(statuses.size(), 1U);
    const auto it = statuses.find("Incorrect object[3].objectBoxCenter.X");
    ASSERT_NE(it, statuses.end());
    // The key names the object's index and the field, and a centre beyond ±50000 counts as an
    // error, not a warning.
    EXPECT_EQ(it->second.level, kError);
    EXPECT_EQ(it->second.text.toStdString(),
              "The value of objectBoxCenter.x [60000.0000000000000000] is out of range. Use the coordinate "
              "compensation function to adjust the value. Ensure it is within [-50000, 50000].");
    // A bad centre hides every marker placed from the centre, while the polygon, drawn from its
    // own points, stays visible.
    EXPECT_FALSE(AnyVisible(Drawn(3).GetCubeNode()));
    EXPECT_FALSE(AnyVisible(Drawn(3).GetVelocityNode()));
    EXPECT_FALSE(AnyVisible(Drawn(3).GetInfoNode()));
    EXPECT_TRUE(AnyVisible(Drawn(3).GetPolygonNode()));
    // The bad object leaves its three neighbours fully drawn.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(AnyVisible(Drawn(i).GetCubeNode())) << i;
        EXPECT_TRUE(AnyVisible(Drawn(i).GetVelocityNode())) << i;
        EXPECT_TRUE(AnyVisible(Drawn(i).GetInfoNode())) << i;
        EXPECT_TRUE(AnyVisible(Drawn(i).GetPolygonNode())) << i;
    }
}

TEST_F(ObjectDrawingTest, RangeBoundsAndTheirTexts)
{
    // One row per bound: a field edit, the fieldStates key it must land on, and the validity and
    // value expected there.
    struct Case {
        const char* what;
        // A plain function pointer, which the capture-free lambdas in the table convert to.
        void (*edit)(custom::Object&);
        const char* key;
        bool valid;
        double value;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Valid rows expect a stored value of 0 and invalid rows the offending value, so fieldStates
    // keeps a value only for a failing field.
    const std::vector<Case> cases = {
        {"size 0", [](custom::Object& o) { o.objectBoxSize.x = 0; }, "objectBoxSize.X", true, 0},
        {"size 10000", [](custom::Object& o) { o.objectBoxSize.x = 10000; }, "objectBoxSize.X", true, 0},
        {"size 10000.001", [](custom::Object& o) { o.objectBoxSize.x = 10000.001; }, "objectBoxSize.X", false,
         10000.001},
        {"5000 points",
         [](custom::Object& o) { o.boxPolygon.points.resize(5000); }, "boxPolygonSize", true, 0},
        {"6000 points",
         [](custom::Object& o) { o.boxPolygon.points.resize(6000); }, "boxPolygonSize", false, 6000},
        {"first bad point",
         [](custom::Object& o) {
             // Two bad points, yet the row expects -70000: the first failing point is the one
             // recorded.
             o.boxPolygon.points[1].x = -70000;
             o.boxPolygon.points[3].x = -90000;
         },
         "points.X", false, -70000},
        {"confidence NaN", [](custom::Object& o) { o.classificationConfidence = std::nan(""); },
         "classificationConfidence", false, nan},
        {"orientation 6.2832", [](custom::Object& o) { o.objectBoxOrientation = 6.2832; }, "objectBoxOrientation",
         false, 6.2832},
        {"orientation 2 pi", [](custom::Object& o) { o.objectBoxOrientation = -6.283185307179586; },
         "objectBoxOrientation", true, 0},
        {"linear 100", [](custom::Object& o) { o.velocity.twist.linear.y = 100; }, "linear.Y", true, 0},
    };
    // Each row starts from a fresh object, so one edit never leaks into the next check.
    for (const Case& c : cases) {
        custom::Object o = MakeObject(1, 1);
        c.edit(o);
        // Index 0 stands for the object's position in the array; the test only reads fieldStates,
        // which CheckMsg fills.
        checker->CheckMsg(o, 0);
        const auto state = checker->fieldStates.at(c.key);
        EXPECT_EQ(state.first, c.valid) << c.what;
        // NaN compares unequal to itself, so EXPECT_EQ could never pass for the NaN row and isnan
        // is used instead.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(state.second)) << c.what;
        } else {
            EXPECT_EQ(state.second, c.value) << c.what;
        }
    }

    // The texts of a count and of a value beyond the limits' short form.
    custom::Object many = MakeObject(1, 1);
    many.boxPolygon.points.resize(6000);
    // Placed 3 m to the right of the first object so the two objects stay apart.
    custom::Object turned = MakeObject(4, 1);
    turned.objectBoxOrientation = 6.2832;
    Draw({many, turned});
    const auto statuses = ObjectStatuses(display);
    // A count is printed as a whole number, while the orientation below is printed with 16
    // decimals and its limits in a short form of ±2π.
    ASSERT_EQ(statuses.count("Incorrect object[0].boxPolygonSize"), 1U);
    EXPECT_EQ(statuses.at("Incorrect object[0].boxPolygonSize").text.toStdString(),
              "The polygon cannot be drawn because the number of points [6000] is out of range. Adjust the number to "
              "ensure it is within [2, 5000].");
    ASSERT_EQ(statuses.count("Incorrect object[1].objectBoxOrientation"), 1U);
    EXPECT_EQ(statuses.at("Incorrect object[1].objectBoxOrientation").text.toStdString(),
              "The value of objectBoxOrientation [6.2831999999999999] is out of range.Adjust the value to ensure it "
              "is within [-6.28319, 6.28319].");
}

TEST_F(ObjectDrawingTest, EmptyPolygonReportedOnlyWhileThePolygonIsShown)
{
    // An empty point list is under the lower bound of 2.
    custom::Object o = MakeObject(0, 0);
    o.boxPolygon.points.clear();
    Draw({o});
    auto statuses = ObjectStatuses(display);
    ASSERT_EQ(statuses.size(), 1U);
    EXPECT_EQ(statuses.begin()->first, "Incorrect object[0].boxPolygonSize");
    EXPECT_EQ(statuses.begin()->second.level, kError);
    EXPECT_EQ(statuses.begin()->second.text.toStdString(),
              "The polygon cannot be drawn because the number of points [0] is out of range. Adjust the number to "
              "ensure it is within [2, 5000].");
    // Only the polygon is hidden; the cube does not depend on the point count.
    EXPECT_FALSE(AnyVisible(Drawn(0).GetPolygonNode()));
    EXPECT_TRUE(AnyVisible(Drawn(0).GetCubeNode()));

    // With the polygon switched off its point count is no longer checked, so the status goes on
    // the next draw.
    settings->showPolygon = false;
    Draw({o});
    EXPECT_TRUE(ObjectStatuses(display).empty());
}

TEST_F(ObjectDrawingTest, ProbabilityAndConfidenceWarnOnlyWhenTheirLinesShowAndNeverHideTheText)
{
    custom::Object o = MakeObject(0, 0);
    // Both values are out of [0, 1], but with their lines off by default they are not checked at
    // all.
    o.existenceProbability = 1.5;
    o.classificationConfidence = -0.2;
    Draw({o});
    EXPECT_TRUE(ObjectStatuses(display).empty());
    EXPECT_TRUE(AnyVisible(Drawn(0).GetInfoNode()));

    settings->showExistenceProbability = true;
    // Turning the line on makes the checker report it, as a warning, while the text still shows
    // the raw value 1.5.
    Draw({o});
    auto statuses = ObjectStatuses(display);
    ASSERT_EQ(statuses.size(), 1U);
    EXPECT_EQ(statuses.begin()->first, "Incorrect object[0].existenceProbability");
    EXPECT_EQ(statuses.begin()->second.level, kWarn);
    EXPECT_EQ(statuses.begin()->second.text.toStdString(),
              "The value of existenceProbability [1.5000000000000000] is out of range. Adjust the value to ensure it "
              "is within [0, 1].");
    EXPECT_TRUE(AnyVisible(Drawn(0).GetInfoNode()));
    EXPECT_NE(InfoText(0).find("Existence Probability: 1.5\n"), std::string::npos) << InfoText(0);

    settings->showClassificationConfidence = true;
    Draw({o});
    statuses = ObjectStatuses(display);
    ASSERT_EQ(statuses.count("Incorrect object[0].classificationConfidence"), 1U);
    EXPECT_EQ(statuses.at("Incorrect object[0].classificationConfidence").level, kWarn);
    // The text shows 0 for a confidence of -0.2, and the warning for that field is still reported.
    EXPECT_NE(InfoText(0).find("Classification Confidence: 0\n"), std::string::npos) << InfoText(0);

    // "Object Info" off: no text and no status of the text's fields.
    settings->showObjectInfo = false;
    Draw({o});
    EXPECT_TRUE(ObjectStatuses(display).empty());
    EXPECT_FALSE(AnyVisible(Drawn(0).GetInfoNode()));
}

TEST_F(ObjectDrawingTest, StatusesBelongToTheWholeMessageAndGoWhenTheDataIsFixed)
{
    std::vector<custom::Object> objects;
    // Seven objects 3 m apart, with one bad field on object 2 and one on object 5.
    for (int i = 0; i < 7; ++i) {
        objects.push_back(MakeObject(i * 3.0, 0));
    }
    objects[2].objectBoxSize.y = -1;
    objects[5].velocity.twist.linear.x = 150;
    Draw(objects);
    auto statuses = ObjectStatuses(display);
    EXPECT_EQ(statuses.size(), 2U);
    EXPECT_EQ(statuses.count("Incorrect object[2].objectBoxSize.Y"), 1U);
    EXPECT_EQ(statuses.count("Incorrect object[5].linear.X"), 1U);
    // shownStatusNames lists each status key once, two here for two keys.
    EXPECT_EQ(checker->shownStatusNames.size(), 2U) << "a key reported by several items is listed once";

    // A message that reports only object 5: object 2's status goes.
    objects[2].objectBoxSize.y = 1;
    // Statuses are rebuilt from each message, so a status whose field became valid disappears on
    // the next draw.
    Draw(objects);
    statuses = ObjectStatuses(display);
    EXPECT_EQ(statuses.size(), 1U);
    EXPECT_EQ(statuses.count("Incorrect object[5].linear.X"), 1U);

    // Clean data, then an empty list: nothing stays reported.
    objects[5].velocity.twist.linear.x = 1;
    Draw(objects);
    EXPECT_TRUE(ObjectStatuses(display).empty());
    objects[0].objectBoxCenter.z = -60000;
    Draw(objects);
    EXPECT_EQ(ObjectStatuses(display).size(), 1U);
    // An empty array clears the statuses the previous message left.
    Draw({});
    EXPECT_TRUE(ObjectStatuses(display).empty());
}

TEST_F(ObjectDrawingTest, PolygonRingArrowThresholdAndTextPlacement)
{
    custom::Object o = MakeObject(0, 0);
    // Three points of a triangle, each a quarter metre higher than the last, so that the z values
    // can be traced.
    o.boxPolygon.points.resize(3);
    const float xs[] = {1.0F, 2.0F, 1.5F};
    const float ys[] = {0.0F, 0.0F, 1.0F};
    for (int i = 0; i < 3; ++i) {
        o.boxPolygon.points[i].x = xs[i];
        o.boxPolygon.points[i].y = ys[i];
        o.boxPolygon.points[i].z = 0.25F * i;
    }
    custom::Object slow = MakeObject(4, 0);
    // Speed 0.0099 lies just under the arrow threshold and speed 0.01 lies on it.
    slow.velocity.twist.linear.x = 0.0099;
    custom::Object threshold = MakeObject(8, 0);
    threshold.velocity.twist.linear.x = 0.0;
    threshold.velocity.twist.linear.y = 0.01;
    Draw({o, slow, threshold});

    const auto& line = Drawn(0).GetPolygonMarker()->getMessage();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->type, visualization_msgs::Marker::LINE_LIST);
    // The ring becomes a line list of point pairs 0-1, 1-2, 2-0; the last pair closes the ring, so
    // n points give 2n entries, 6 here.
    const int order[] = {0, 1, 1, 2, 2, 0};
    ASSERT_EQ(line->points.size(), 6U);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(line->points[i].x, xs[order[i]]) << i;
        EXPECT_EQ(line->points[i].y, ys[order[i]]) << i;
        EXPECT_EQ(line->points[i].z, 0.25 * order[i]) << i;
    }
    EXPECT_EQ(line->scale.x, 0.1);
    EXPECT_EQ(line->header.frame_id, "objects");

    const auto& cube = Drawn(0).GetCubeMarker()->getMessage();
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->type, visualization_msgs::Marker::CUBE);
    // A yaw θ about z gives the quaternion z = sin(θ/2) and w = cos(θ/2), so these values mean a
    // box yaw of 0.3.
    EXPECT_DOUBLE_EQ(cube->pose.orientation.z, std::sin(0.15));
    EXPECT_DOUBLE_EQ(cube->pose.orientation.w, std::cos(0.15));
    EXPECT_EQ(cube->scale.x, 2.0);
    // Class 0's cube colour is (0, 159, 255), and its blue of 255 maps to 1.0.
    EXPECT_FLOAT_EQ(cube->color.b, 1.0F);
    EXPECT_NEAR(cube->color.a, 0.5F, 1e-4);  // QColor keeps 16 bits a channel

    // The arrow is hidden below 0.01 and shown at exactly 0.01, so the threshold is inclusive.
    EXPECT_FALSE(AnyVisible(Drawn(1).GetVelocityNode()));
    EXPECT_TRUE(AnyVisible(Drawn(2).GetVelocityNode()));
    EXPECT_TRUE(ObjectStatuses(display).empty());
    const auto& arrow = Drawn(2).GetVelocityMarker()->getMessage();
    ASSERT_TRUE(arrow);
    // Arrow length is speed × 0.4: 0.01 × 0.4 = 0.004.
    EXPECT_NEAR(arrow->scale.x, 0.01 * 0.4, 1e-9);
    EXPECT_NEAR(arrow->pose.position.z, 0.75 + 0.75 + 0.1, 1e-6);
    // Velocity (0, 0.01) points along +y, a yaw of π/2, whose half angle gives z = sin(π/4).
    EXPECT_NEAR(arrow->pose.orientation.z, std::sin(M_PI / 4), 1e-9);  // pointing along y
    EXPECT_FLOAT_EQ(arrow->color.r, 1.0F);
    EXPECT_FLOAT_EQ(arrow->color.g, 0.0F);

    // The text rises by the arrow's height whenever "Velocity" is on, also at rest.
    custom::Object rest = MakeObject(0, 0);
    rest.velocity.twist.linear.x = 0;
    Draw({rest});
    const auto& raised = Drawn(0).GetInfoMarker()->getMessage();
    ASSERT_TRUE(raised);
    // With "Velocity" on the text sits at 1.7, 0.1 above the arrow's 1.6, even though this object
    // is at rest; with it off the text drops back to 1.5.
    EXPECT_NEAR(raised->pose.position.z, 0.75 + 0.75 + 0.2, 1e-6);
    // The text marker's height is 1.0 here, from the settings' default text scale.
    EXPECT_EQ(raised->scale.z, 1.0);
    settings->showVelocity = false;
    Draw({rest});
    EXPECT_NEAR(Drawn(0).GetInfoMarker()->getMessage()->pose.position.z, 1.5, 1e-6);

    // Every line switched off: no text at all.
    settings->showClassification = false;
    settings->showVelocityInfo = false;
    settings->showTrackId = false;
    Draw({rest});
    EXPECT_EQ(Drawn(0).GetObjectInfoText(rest), "");
    // An empty text hides only the info node; the cube still shows.
    EXPECT_FALSE(AnyVisible(Drawn(0).GetInfoNode()));
    EXPECT_TRUE(AnyVisible(Drawn(0).GetCubeNode()));
}

TEST_F(ObjectDrawingTest, InformationTextLines)
{
    // GetObjectInfoText reads the settings each time it is called, so the flags changed below take
    // effect without drawing again.
    Draw({MakeObject(0, 0)});
    const Object& object = Drawn(0);
    custom::Object o = MakeObject(0, 0);
    // The default lines are the class text, the speed and the track id; MakeObject's defaults give
    // speed 2 and track id 11.
    EXPECT_EQ(object.GetObjectInfoText(o), "unknown_obstacle\nVelocity: 2\nTrack Id: 11\n");
    EXPECT_EQ(InfoText(0), "unknown_obstacle\nVelocity: 2\nTrack Id: 11\n");

    settings->showClassificationConfidence = true;
    settings->showObjectId = true;
    settings->showExistenceProbability = true;
    settings->showSize = true;
    settings->showCenter = true;
    settings->showOrientation = true;
    settings->showTextDisplay = true;
    o.classification = 42;
    o.classificationConfidence = -0.2;
    o.objectBoxCenter.x = 1;
    o.objectBoxCenter.y = 2.25;
    o.objectBoxCenter.z = -0.001;
    o.objectBoxSize.x = 4.5;
    o.objectBoxSize.y = 1.8;
    o.objectBoxSize.z = 1.5;
    o.objectBoxOrientation = 1.05;
    o.velocity.twist.linear.x = 3;
    o.velocity.twist.linear.y = 4;
    // 65 bytes of display text are split into lines of at most 30 bytes: 30, 30 and 5.
    o.textDisplay = std::string(30, 'a') + std::string(30, 'b') + "ccccc";
    // Class 42 has no entry and shows as its number; speed is √(3² + 4²) = 5; a centre z of -0.001
    // rounds to "-0".
    EXPECT_EQ(object.GetObjectInfoText(o),
              "42\nClassification Confidence: 0\nVelocity: 5\nObject Id: 7\nTrack Id: 11\n"
              "Existence Probability: 0.5\nSize: (4.5,1.8,1.5)\nCenter: (1,2.25,-0)\nOrientation: 1.05\n" +
                  std::string(30, 'a') + "\n" + std::string(30, 'b') + "\nccccc\n");
    // An unlisted class draws white for both cube and polygon.
    EXPECT_EQ(object.GetCubeColor(42), QColor(255, 255, 255, 255));
    EXPECT_EQ(object.GetPolygonColor(42), QColor(255, 255, 255, 255));
    EXPECT_EQ(settings->classifications.count(42), 0U) << "looking up never inserts";

    // Classification texts: 30 bytes stay, 31 are cut to 30 and "...".
    settings->showClassificationConfidence = false;
    settings->showObjectId = settings->showExistenceProbability = settings->showSize = false;
    settings->showCenter = settings->showOrientation = settings->showTextDisplay = false;
    settings->showVelocityInfo = settings->showTrackId = false;
    o.classification = 1;
    // Only class texts over 30 bytes are cut, and the cut adds "..." after the 30 bytes that stay.
    settings->classifications[1].text = QString(30, 'x');
    EXPECT_EQ(object.GetObjectInfoText(o), std::string(30, 'x') + "\n");
    settings->classifications[1].text = QString(31, 'x');
    EXPECT_EQ(object.GetObjectInfoText(o), std::string(30, 'x') + "...\n");
}

TEST(ObjectTextFunctions, TrimZerosAndCutsOnCharacterBoundaries)
{
    // Numbers are rounded to two decimals and then stripped of trailing zeros: 12345.678 becomes
    // "12345.68", 2.00 becomes "2".
    const std::vector<std::pair<double, const char*>> numbers = {
        {1.50, "1.5"}, {2.00, "2"}, {1.05, "1.05"}, {1.25, "1.25"}, {-0.001, "-0"}, {0.0, "0"}, {12345.678, "12345.68"}};
    for (const auto& n : numbers) {
        EXPECT_EQ(tarnview::ToStringAndTrimZero(n.first).toStdString(), n.second) << n.first;
    }
    EXPECT_EQ(tarnview::TrimStringBySize("abc", 30), "abc");
    EXPECT_EQ(tarnview::TrimStringBySize(std::string(30, 'a'), 30), std::string(30, 'a'));
    EXPECT_EQ(tarnview::TrimStringBySize(std::string(31, 'a'), 30), std::string(30, 'a') + "...");

    // A four-byte character across byte 30 (bytes 28 to 31): the cut moves before it.
    const std::string face = "\xF0\x9F\x98\x80";
    const std::string text = std::string(28, 'a') + face + "tail";
    // Cutting at byte 30 would split the four-byte character, so the text keeps only the 28 bytes
    // before it and gets "..." added.
    EXPECT_EQ(tarnview::TrimStringBySize(text, 30), std::string(28, 'a') + "...");
    // Splitting follows the same rule: the first piece ends before the character, and the second
    // piece starts with it.
    const auto pieces = tarnview::SplitUtf8BySize(text, 30);
    ASSERT_EQ(pieces.size(), 2U);
    EXPECT_EQ(pieces[0], std::string(28, 'a'));
    EXPECT_EQ(pieces[1], face + "tail");
    // Two-byte characters all through: every piece is whole characters, none over 30 bytes.
    std::string umlauts;
    for (int i = 0; i < 40; ++i) {
        umlauts += "\xC3\xA4";
    }
    for (const std::string& piece : tarnview::SplitUtf8BySize(umlauts, 30)) {
        EXPECT_LE(piece.size(), 30U);
        // QString replaces invalid UTF-8, so a piece survives the round trip unchanged only if it
        // holds whole characters.
        EXPECT_TRUE(QString::fromUtf8(piece.c_str(), static_cast<int>(piece.size())).toUtf8().toStdString() == piece);
    }
    // 65 one-byte characters split into pieces of 30, 30 and 5.
    EXPECT_EQ(tarnview::SplitUtf8BySize(std::string(65, 'q'), 30).size(), 3U);
    EXPECT_TRUE(tarnview::SplitUtf8BySize("", 30).empty());
    // Not UTF-8 at the cut (a run of continuation bytes): cut at the limit, still progress.
    const std::string junk(70, '\x80');
    const auto junkPieces = tarnview::SplitUtf8BySize(junk, 30);
    // With no character boundary to find, each cut falls at the limit, so 70 bytes still give 30,
    // 30 and 10, and the loop always advances.
    ASSERT_EQ(junkPieces.size(), 3U);
    EXPECT_EQ(junkPieces[0].size(), 30U);
}

TEST_F(ObjectDrawingTest, PoolLendsReusesAndNeverShrinks)
{
    const auto* pool = visual->GetPool();
    // The pool starts with 50 idle objects and draws nothing until a message arrives.
    EXPECT_EQ(pool->GetIdleSize(), 50U);
    EXPECT_EQ(pool->GetUsedSize(), 0U);
    EXPECT_FALSE(AnyVisible(visual->GetSceneNode()));

    // Ten objects per row, 3 m apart, so that any count of objects can be laid out.
    auto many = [](size_t n) {
        std::vector<custom::Object> objects;
        for (size_t i = 0; i < n; ++i) {
            objects.push_back(MakeObject(static_cast<double>(i % 10) * 3.0, static_cast<double>(i / 10) * 3.0));
        }
        return objects;
    };
    Draw(many(30));
    EXPECT_EQ(pool->GetUsedSize(), 30U);
    EXPECT_EQ(pool->GetIdleSize(), 20U);
    std::vector<const Object*> first;
    for (const auto& o : pool->GetWorkingObjects()) {
        first.push_back(o.get());
    }

    // Asking for 80 grows the pool from 50 to 80, and the first 30 positions keep the same
    // objects.
    Draw(many(80));
    EXPECT_EQ(pool->GetUsedSize(), 80U);
    EXPECT_EQ(pool->GetIdleSize(), 0U);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(pool->GetWorkingObjects()[i].get(), first[i]) << "position " << i << " keeps its object";
    }
    // Node count after the growth, to compare against after later draws.
    const size_t nodes = CountNodes(visual->GetSceneNode());

    // The objects left over return to idle and are hidden; used plus idle stays 80.
    Draw(many(10));
    EXPECT_EQ(pool->GetUsedSize(), 10U);
    EXPECT_EQ(pool->GetIdleSize(), 70U);
    for (const auto& o : pool->GetIdleObjects()) {
        EXPECT_FALSE(AnyVisible(o->GetParentSceneNode()));
    }
    Draw(many(80));
    Draw(many(45));
    // Draws within the existing 80 reuse objects; no scene nodes are created or removed.
    EXPECT_EQ(CountNodes(visual->GetSceneNode()), nodes) << "no scene node made or removed within the pool";
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(pool->GetWorkingObjects()[i].get(), first[i]);
    }

    std::vector<custom::Object> tooMany = many(150);
    tooMany[120].objectBoxCenter.x = 99999;  // beyond the limit: never checked
    Draw(tooMany);
    // Anything past 100 objects is dropped, which brings the pool to 100 and leaves objects 100
    // and after unchecked.
    EXPECT_EQ(pool->GetUsedSize(), 100U);
    EXPECT_EQ(pool->GetIdleSize(), 0U);
    EXPECT_TRUE(ObjectStatuses(display).empty());
    for (const auto& o : pool->GetWorkingObjects()) {
        EXPECT_TRUE(AnyVisible(o->GetCubeNode()));
    }

    // Every object returns to idle, the total of 100 stays, and nothing is visible.
    Draw({});
    EXPECT_EQ(pool->GetUsedSize(), 0U);
    EXPECT_EQ(pool->GetIdleSize(), 100U);
    EXPECT_FALSE(AnyVisible(visual->GetSceneNode()));

    Draw(many(60));
    // Reset behaves like an empty message: all 100 objects go idle and hidden.
    visual->ResetObjectPool();
    EXPECT_EQ(pool->GetUsedSize(), 0U);
    EXPECT_EQ(pool->GetIdleSize(), 100U);
    EXPECT_FALSE(AnyVisible(visual->GetSceneNode()));
}

TEST_F(ObjectDrawingTest, ObjectsWithoutInitLogInsteadOfDrawing)
{
    // An object that was never given Init has no scene node or markers to draw with.
    Object bare(settings, checker);
    std_msgs::Header header;
    bare.Render(MakeObject(0, 0), 0, header);  // no node yet: logged, nothing drawn
    bare.Hide();
    // With null manager and node Init creates no markers, so the cube marker stays null.
    bare.Init(nullptr, nullptr);
    EXPECT_EQ(bare.GetCubeMarker(), nullptr);
    // A frame rviz cannot resolve: the markers keep the message and draw nothing.
    visual->SetMessage(MakeArray({MakeObject(0, 0)}, "nowhere"));
    host.ProcessEvents(20);
    // The marker keeps the message with its unresolvable frame id.
    EXPECT_EQ(Drawn(0).GetCubeMarker()->getMessage()->header.frame_id, "nowhere");
    std::unique_ptr<MsgChecker> noChecker;
    // An object given an empty checker draws nothing visible, even after Init with a real scene
    // node.
    Object unchecked(settings, noChecker);
    unchecked.Init(host.Manager(), display->getSceneNode()->createChildSceneNode());
    unchecked.Render(MakeObject(0, 0), 0, header);
    EXPECT_FALSE(AnyVisible(unchecked.GetParentSceneNode()));
}

// Ten objects, two of them with bad fields, as the display draws them.
TEST_F(ObjectDrawingTest, TenObjectsScreenshot)
{
    std::vector<custom::Object> objects;
    for (int i = 0; i < 10; ++i) {
        // Ten objects in a 5 × 2 grid, with classes cycling through 0 to 3 and yaw, velocity and
        // track id differing per object.
        custom::Object o = MakeObject(-6.0 + (i % 5) * 3.0, (i / 5) * 4.0 - 2.0, static_cast<uint8_t>(i % 4));
        o.objectBoxOrientation = 0.2 * i;
        o.velocity.twist.linear.x = 1.0 + 0.3 * i;
        o.velocity.twist.linear.y = (i % 3) - 1.0;
        o.trackId = 100 + i;
        objects.push_back(o);
    }
    settings->textScale = 0.45F;
    // Orbit camera settings that bring the whole grid into view for the grab.
    rviz::ViewController* view = host.Manager()->getViewManager()->getCurrent();
    view->subProp("Distance")->setValue(24.0);
    view->subProp("Pitch")->setValue(0.85);
    view->subProp("Yaw")->setValue(0.5);
    objects[4].objectBoxCenter.x = 60000;  // only its outline is drawn
    objects[7].objectBoxSize.z = -2;       // likewise
    Draw(objects);
    // A longer pump so that the scene is rendered before the panel is grabbed.
    host.ProcessEvents(600);
    const auto statuses = ObjectStatuses(display);
    EXPECT_EQ(statuses.size(), 2U);
    EXPECT_EQ(statuses.count("Incorrect object[4].objectBoxCenter.X"), 1U);
    EXPECT_EQ(statuses.count("Incorrect object[7].objectBoxSize.Z"), 1U);
    EXPECT_TRUE(AnyVisible(Drawn(4).GetPolygonNode()));
    EXPECT_FALSE(AnyVisible(Drawn(7).GetCubeNode()));

    const QImage image = tarnview_test::GrabWidget(host.Panel());
    ASSERT_FALSE(image.isNull());
    // The image is saved next to the test output for inspection; the assertions below use the
    // in-memory copy.
    image.save(tarnview_test::OutputPath("object_drawing.png"), "PNG");
    // Magenta arrows and the class colours are on screen.
    int magenta = 0;
    int blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Strong red and blue with little green matches the arrows' colour.
            if (c.red() > 150 && c.blue() > 150 && c.green() < 90) {
                ++magenta;
            }
            // Strong blue, little red and middling green match class colours such as class 2's
            // opaque polygon (49, 122, 255).
            if (c.blue() > 150 && c.red() < 90 && c.green() > 80 && c.green() < 200) {
                ++blue;
            }
        }
    }
    // More than 50 matching pixels for each colour shows that arrows and class colours reached the
    // screen.
    EXPECT_GT(magenta, 50);
    EXPECT_GT(blue, 50);
}

}  // namespace
