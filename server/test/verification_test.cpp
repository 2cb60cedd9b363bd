// Range verification: shared checks, chains and sweeps, with their boundary values and texts.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "converter/data_validation.h"
#include "support/log_capture.h"

namespace {

using Lines = std::vector<std::string>;

// Exercises Tarn's range verification: frame id syntax, the coordinate, orientation and offset
// checks, the tolerant range test, and the IsDataValid check for each message type. Every check
// runs through RunCheck, which captures the lines logged under "DataValidation", requires each to
// be at Error level and refuses lines from any other module. The string helpers rebuild the exact
// expected texts, so each case compares whole lines in the order they were written. Chain tests
// expect a message to stop at its first failing step and log only that step's lines. Sweep tests
// expect every failing element to be reported.
const double INF = std::numeric_limits<double>::infinity();
const double NAN64 = std::numeric_limits<double>::quiet_NaN();
const float INF32 = std::numeric_limits<float>::infinity();
const float NAN32 = std::numeric_limits<float>::quiet_NaN();
// EPS64 is 2^-52 and EPS32 is 2^-23, the spacing just above 1.0 for double and float. The
// tolerance cases use them as the margin admitted below a lower bound of 0.
const double EPS64 = std::ldexp(1.0, -52);
const float EPS32 = std::ldexp(1.0F, -23);

// Runs the check and returns its result together with the "DataValidation" lines it wrote
// (every one at level Error).
std::pair<bool, Lines> RunCheck(const std::function<bool()>& check)
{
    // The capture is created before the check runs so that it records the check's lines. It stops
    // recording when it goes out of scope on return.
    TarnTest::LogCapture capture;
    const bool result = check();
    Lines lines;
    for (const auto& entry : capture.Entries("DataValidation")) {
        EXPECT_EQ(entry.level, "Error") << entry.text;
        lines.push_back(entry.text);
    }
    // All captured entries are compared with the DataValidation ones, so a single line under
    // another module makes the counts differ and fails the test.
    EXPECT_EQ(capture.Entries().size(), lines.size()) << "lines under other modules";
    return {result, lines};
}

// The index text is placed directly before the axis: index "[3]." and axis "x" give "[3].x". An
// empty index gives the bare axis. upper appears twice, once as the distance from the origin and
// once as the top of the interval.
std::string CoordinateLine(const std::string& type, const std::string& index, const std::string& axis,
    const std::string& value, const std::string& lower, const std::string& upper)
{
    return "For the " + type + " type of data, the value in the " + index + axis + " direction (" + value +
           ") is over " + upper +
           " (meters) away from the origin of the coordinates. Therefore, use the coordinate compensation function "
           "to offset the coordinate value in the " +
           axis + " direction to ensure it is within [" + lower + ", " + upper + "].";
}

// Fixes the common ±50000 bounds. The empty default index matches checks called with index -1,
// which are messages holding a single point.
std::string Coord(const std::string& type, const std::string& axis, const std::string& value,
    const std::string& index = "")
{
    return CoordinateLine(type, index, axis, value, "-50000", "50000");
}

// The bounds are passed as text, so each case writes them exactly as the checker prints them:
// integers such as "0" and "5000", or 16-decimal values such as "0.0199999995529652" for bounds
// taken from the message itself.
std::string Attribute(const std::string& name, const std::string& value, const std::string& type,
    const std::string& lower, const std::string& upper)
{
    return "The " + name + " attribute (" + value + ") of the " + type +
           " data type is out of range. Adjust the value to ensure it is within [" + lower + ", " + upper + "].";
}

// All quaternion components share the closed interval [-1, 1].
std::string Orientation(const std::string& name, const std::string& value, const std::string& type)
{
    return Attribute(name, value, type, "-1", "1");
}

// The rule tails begin with ")" because they close the parenthesis that the prefix opens around
// the offending id.
const std::string FRAME_RULE =
    "). A valid FrameId must start with an English letter(a-z/A-Z) or / and consist of uppercase and lowercase "
    "letters,digits,slashes(/),or underscores(_)";
const std::string CHILD_RULE =
    "). A valid childFrameId must start with an English letter(a-z/A-Z) or / and consist of uppercase and "
    "lowercase letters,digits,slashes(/),or underscores(_)";

std::string FrameLine(const std::string& frameId)
{
    return "Invalid header->FrameId (" + frameId + FRAME_RULE;
}

// For both settings, exactly one Info line is expected under DataValidation, with the flag printed
// as true or false in brackets.
TEST(VerificationSettingTest, StartUpLine)
{
    for (bool enabled : {true, false}) {
        TarnTest::LogCapture capture;
        Tarn::LogDataValidationSetting(enabled);
        const auto entries = capture.Entries("DataValidation");
        ASSERT_EQ(entries.size(), 1U);
        EXPECT_EQ(entries[0].level, "Info");
        EXPECT_EQ(entries[0].text,
            std::string("Whether to enable data range verification. [") + (enabled ? "true" : "false") + "]");
    }
}

// The accepted syntax, read from the cases: an empty id passes, and so does one starting with a
// letter or a single slash. Later characters may be letters, digits, slashes or underscores, so
// "a//b" passes while "//map" and a lone "/" fail. A 5000-character id shows that no length limit
// applies.
TEST(FrameIdTest, Syntax)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true}, {"map", true}, {"/map", true}, {"base_link", true}, {"a/b_c9", true}, {"a//b", true},
        {"9map", false}, {"_map", false}, {"map-1", false}, {"base link", false}, {"//map", false}, {"/", false},
        {std::string(5000, 'm'), true},
    };
    for (const auto& [frameId, ok] : cases) {
        // Only the first 10 characters go into the failure text, which keeps the 5000-character
        // case readable. IsFrameIdValid answers without logging, and the header and child checks
        // must agree with it.
        EXPECT_EQ(Tarn::IsFrameIdValid(frameId), ok) << frameId.substr(0, 10);
        auto [headerOk, headerLines] = RunCheck([&] { return Tarn::CheckHeaderFrameId(frameId); });
        EXPECT_EQ(headerOk, ok);
        auto [childOk, childLines] = RunCheck([&] { return Tarn::CheckChildFrameId(frameId); });
        EXPECT_EQ(childOk, ok);
        if (ok) {
            EXPECT_TRUE(headerLines.empty());
            EXPECT_TRUE(childLines.empty());
        } else {
            EXPECT_EQ(headerLines, Lines{FrameLine(frameId)});
            EXPECT_EQ(childLines, Lines{"Invalid childFrameId (" + frameId + CHILD_RULE});
        }
    }
}

// Both bounds are inclusive. The next double above 50000 is refused, NaN and both infinities fail,
// and -0.0 passes because it compares equal to 0.
TEST(CoordinateRangeTest, SixtyFourBitBounds)
{
    const double above = std::nextafter(50000.0, INF);
    const struct {
        double value;
        bool ok;
    } cases[] = {
        {50000.0, true}, {-50000.0, true}, {0.0, true}, {50000.0000001, false}, {above, false},
        {-std::nextafter(50000.0, INF), false}, {NAN64, false}, {INF, false}, {-INF, false},
        {-0.0, true},
    };
    for (const auto& c : cases) {
        geometry_msgs::Point point;
        point.x = c.value;
        auto [ok, lines] = RunCheck([&] {
            return Tarn::CheckCoordinateRange(point, "geometry_msgs::PointStamped", -1, -50000.0, 50000.0);
        });
        EXPECT_EQ(ok, c.ok) << c.value;
        EXPECT_EQ(lines.size(), c.ok ? 0U : 1U) << c.value;
    }
}

// Each out-of-range axis gets its own line, in x, y, z order, so a bad x hides neither y nor z.
// Values are printed with 16 decimals. For NaN only the prefix is compared, leaving its value text
// open.
TEST(CoordinateRangeTest, EveryBadAxisIsLoggedWithIndexAndBounds)
{
    geometry_msgs::Point point;
    point.x = 60000.0;
    point.y = -61000.0;
    point.z = NAN64;
    auto [ok, lines] = RunCheck([&] { return Tarn::CheckCoordinateRange(point, "nav_msgs::Path", 3, -50000.0, 50000.0); });
    EXPECT_FALSE(ok);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0], Coord("nav_msgs::Path", "x", "60000.0000000000000000", "[3]."));
    EXPECT_EQ(lines[1], Coord("nav_msgs::Path", "y", "-61000.0000000000000000", "[3]."));
    EXPECT_EQ(lines[2].rfind("For the nav_msgs::Path type of data, the value in the [3].z direction (", 0), 0U);

    // A translation uses bounds of ±5e7. 60000001 exceeds them, and the bounds print as
    // "-50000000" and "50000000".
    geometry_msgs::Vector3 translation;
    translation.y = 60000001.0;
    auto [tOk, tLines] = RunCheck([&] {
        return Tarn::CheckCoordinateRange(translation, "geometry_msgs::TransformStamped", -1, -50000000.0, 50000000.0);
    });
    EXPECT_FALSE(tOk);
    EXPECT_EQ(tLines, Lines{CoordinateLine("geometry_msgs::TransformStamped", "", "y", "60000001.0000000000000000",
                          "-50000000", "50000000")});
}

// The tolerance lets values fall below the lower bound by less than one epsilon. Half an epsilon
// below 0, or the value just short of -EPS32, passes. Exactly -EPS32 fails. NaN and infinities
// always fail.
TEST(CoordinateRangeTest, ThirtyTwoBitToleranceAtLowerBoundZero)
{
    // With a lower bound of 0 the tolerant test admits values down to, but not
    // including, -2^-23 (32 bits) and -2^-52 (64 bits).
    const struct {
        float value;
        bool ok;
    } floatCases[] = {
        {0.0F, true}, {-EPS32 / 2, true}, {std::nextafter(-EPS32, 0.0F), true}, {-EPS32, false},
        {-2 * EPS32, false}, {NAN32, false}, {INF32, false}, {-INF32, false},
    };
    for (const auto& c : floatCases) {
        EXPECT_EQ(Tarn::InTolerantRange(c.value, 0.0F, 20.0F), c.ok) << c.value;
    }
    const struct {
        double value;
        bool ok;
    } doubleCases[] = {
        {-EPS64 / 2, true}, {std::nextafter(-EPS64, 0.0), true}, {-EPS64, false}, {NAN64, false},
        {1.0, true}, {1.0000000000000002, true},
    };
    for (const auto& c : doubleCases) {
        EXPECT_EQ(Tarn::InTolerantRange(c.value, 0.0, 5000.0), c.ok) << c.value;
    }
    // For ±1 in 64 bits exactly the closed interval passes.
    EXPECT_TRUE(Tarn::InTolerantRange(1.0, -1.0, 1.0));
    EXPECT_FALSE(Tarn::InTolerantRange(1.0000000000000002, -1.0, 1.0));
    EXPECT_FALSE(Tarn::InTolerantRange(-1.0000000000000002, -1.0, 1.0));

    geometry_msgs::Point32 point;
    point.x = 50000.0F;
    point.y = -50000.0F;
    // The float just above 50000 is 50000 + 2^-8 = 50000.00390625, printed as
    // 50000.0039062500000000. The tolerance does not admit it, while x = 50000 and y = -50000 pass
    // at the bounds.
    point.z = std::nextafter(50000.0F, INF32);
    auto [ok, lines] = RunCheck([&] {
        return Tarn::CheckCoordinateRange(point, "geometry_msgs::PolygonStamped", 0, -50000.0F, 50000.0F);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(lines, Lines{Coord("geometry_msgs::PolygonStamped", "z", "50000.0039062500000000", "[0].")});
}

TEST(OrientationRangeTest, ClosedIntervalEveryComponent)
{
    geometry_msgs::Quaternion q;
    // A default quaternion with all components 0 lies inside [-1, 1] and passes.
    EXPECT_TRUE(RunCheck([&] { return Tarn::CheckOrientationRange(q, "T", "pose.orientation", -1); }).first);
    q.x = -1.0;
    q.w = 1.0;
    EXPECT_TRUE(RunCheck([&] { return Tarn::CheckOrientationRange(q, "T", "pose.orientation", -1); }).first);
    q.x = 1.0000000000000002;
    q.y = NAN64;
    q.z = -INF;
    q.w = 1.2;
    // All four components fail, so four lines follow in x, y, z, w order. The index goes after the
    // attribute name, as in "pose.orientation[5].x". For NaN and -Inf only the attribute part is
    // compared.
    auto [ok, lines] = RunCheck([&] { return Tarn::CheckOrientationRange(q, "nav_msgs::Path", "pose.orientation", 5); });
    EXPECT_FALSE(ok);
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0], Orientation("pose.orientation[5].x", "1.0000000000000002", "nav_msgs::Path"));
    EXPECT_EQ(lines[3], Orientation("pose.orientation[5].w", "1.2000000000000000", "nav_msgs::Path"));
    EXPECT_NE(lines[1].find("pose.orientation[5].y attribute ("), std::string::npos);
    EXPECT_NE(lines[2].find("pose.orientation[5].z attribute ("), std::string::npos);
}

// Both offsets use ±5e7 inclusive. y is still examined after x fails, giving two lines, and -Inf
// fails.
TEST(OffsetRangeTest, BothOffsetsTested)
{
    EXPECT_TRUE(RunCheck([] { return Tarn::CheckOffsetRange(50000000.0, -50000000.0); }).first);
    auto [ok, lines] = RunCheck([] { return Tarn::CheckOffsetRange(50000000.5, NAN64); });
    EXPECT_FALSE(ok);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0],
        "The offset in the x direction (50000000.5000000000000000) is out of range. Adjust the value to ensure it is "
        "within [-50000000, 50000000].");
    EXPECT_EQ(lines[1].rfind("The offset in the y direction (", 0), 0U);
    EXPECT_FALSE(RunCheck([] { return Tarn::CheckOffsetRange(0.0, -INF); }).first);
}

// ---- Point, pose, transform ------------------------------------------------------------

TEST(PointStampedTest, FrameIdFirstThenCoordinates)
{
    // Both coordinates sit exactly on the bounds, and the empty frame id is valid, so no line is
    // expected.
    geometry_msgs::PointStamped point;
    point.header.frame_id = "";
    point.point.x = 50000.0;
    point.point.y = -50000.0;
    EXPECT_EQ(RunCheck([&] { return Tarn::IsDataValid(point); }), std::make_pair(true, Lines{}));

    // For a PointStamped the frame id is checked first. With "9map" only the frame line appears,
    // even though x = 60000 is also out of range.
    point.header.frame_id = "9map";
    point.point.x = 60000.0;
    EXPECT_EQ(RunCheck([&] { return Tarn::IsDataValid(point); }), std::make_pair(false, Lines{FrameLine("9map")}));

    point.header.frame_id = "map";
    point.point.x = 60000.0;
    point.point.y = -INF;
    // 50000.0000001 is not exact in binary. Printed with 16 decimals it becomes
    // 50000.0000001000007614, and that text is what the expected line holds.
    point.point.z = 50000.0000001;
    auto [ok, lines] = RunCheck([&] { return Tarn::IsDataValid(point); });
    EXPECT_FALSE(ok);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0], Coord("geometry_msgs::PointStamped", "x", "60000.0000000000000000"));
    EXPECT_EQ(lines[2], Coord("geometry_msgs::PointStamped", "z", "50000.0000001000007614"));
}

// The pose chain runs position, then orientation, then frame id. This is the reverse of
// PointStamped, where the frame id comes first.
TEST(PoseStampedTest, ChainStopsAtFirstFailingStep)
{
    geometry_msgs::PoseStamped pose;
    pose.header.frame_id = "odom";
    pose.pose.orientation.w = 1.0;
    EXPECT_TRUE(RunCheck([&] { return Tarn::IsDataValid(pose); }).first);

    // A bad position hides a bad orientation and a bad frame id.
    pose.pose.position.x = 60000.0;
    pose.pose.orientation.w = 2.0;
    pose.header.frame_id = "_odom";
    EXPECT_EQ(RunCheck([&] { return Tarn::IsDataValid(pose); }),
        std::make_pair(false, Lines{Coord("geometry_msgs::PoseStamped", "x", "60000.0000000000000000")}));

    pose.pose.position.x = 0.0;
    EXPECT_EQ(RunCheck([&] { return Tarn::IsDataValid(pose); }),
        std::make_pair(false, Lines{Orientation("pose.orientation.w", "2.0000000000000000", "geometry_msgs::PoseStamped")}));

    pose.pose.orientation.w = -1.0;
    EXPECT_EQ(RunCheck([&] { return Tarn::IsDataValid(pose); }), std::make_pair(false, Lines{FrameLine("_odom")}));
}

// Translation bounds are ±5e7 here, so x = 60000 passes. The chain runs translation, then
// rotation, then childFrameId, then header frame id. "/base_link" shows that a leading slash is
// accepted.
TEST(TransformStampedTest, ChainWithLargeTranslationBounds)
{
    geometry_msgs::TransformStamped tf;
    tf.header.frame_id = "map";
    tf.child_frame_id = "/base_link";
    tf.transform.translation.x = 60000.0;
    tf.transform.translation.y = -50000000.0;
    tf.transform.rotation.w = 1.0;
    EXPECT_EQ(RunCheck([&] { return Tarn::IsDataValid(tf); }), std::make_pair(true, Lines{}));

    tf.transform.translation.x = 60000001.0;
    tf.transform.rotation.w = 1.2;
    tf.child_frame_id = "9link";
    EXPECT_EQ(RunCheck([&] { return Tarn::IsDataValid(tf); }),
        std::make_pair(false, Lines{CoordinateLine("geometry_msgs::TransformStamped", "", "x",
                                  "60000001.0000000000000000", "-50000000", "50000000")}));

    tf.transform.translation.x = 0.0;
    EXPECT_EQ(RunCheck([&] { return Tarn::IsDataValid(tf); }),
        std::make_pair(false,
            Lines{Orientation("transform.rotation.w", "1.2000000000000000", "geometry_msgs::TransformStamped")}));

    tf.transform.rotation.w = 1.0;
    // Both frame ids are now invalid, but only the child line appears. This shows the child id is
    // checked before the header id.
    tf.header.frame_id = "-map";
    EXPECT_EQ(RunCheck([&] { return Tarn::IsDataValid(tf); }),
        std::make_pair(false, Lines{"Invalid childFrameId (9link" + CHILD_RULE}));

    tf.child_frame_id = "link";
    EXPECT_EQ(RunCheck([&] { return Tarn::IsDataValid(tf); }), std::make_pair(false, Lines{FrameLine("-map")}));

    tf.header.frame_id = "map";
    tf.transform.translation.z = NAN64;
    // A NaN translation component fails the chain even though every other step is valid.
    EXPECT_FALSE(RunCheck([&] { return Tarn::IsDataValid(tf); }).first);
}

// ---- Range ------------------------------------------------------------------------------

sensor_msgs::Range MakeRange(uint8_t radiation, float fov, float minRange, float maxRange, float range)
{
    // Builds a Range with a valid frame id, so each case varies only the numeric fields.
    sensor_msgs::Range message;
    message.header.frame_id = "sonar_front";
    message.radiation_type = radiation;
    message.field_of_view = fov;
    message.min_range = minRange;
    message.max_range = maxRange;
    message.range = range;
    return message;
}

// The Range chain runs radiation_type in [0, 1], field_of_view in [-3, 3], then min_range and
// max_range in [-20, 20]. Next comes min_range not above max_range; equal values pass. Last, range
// must lie within [min_range, max_range]. Float fields print through double, so 3.1F appears as
// 3.0999999046325684.
TEST(RangeTest, ChainCases)
{
    const std::string R = "sensor_msgs::Range";
    const struct {
        const char* name;
        sensor_msgs::Range message;
        Lines lines;
    } cases[] = {
        {"valid", MakeRange(0, 0.5F, 0.2F, 4.0F, 4.0F), {}},
        {"infrared, fov 3", MakeRange(1, 3.0F, 0.2F, 4.0F, 0.2F), {}},
        {"min -20, max 20", MakeRange(0, -3.0F, -20.0F, 20.0F, -20.0F), {}},
        {"min = max = range", MakeRange(0, 0.5F, 5.0F, 5.0F, 5.0F), {}},
        {"range just inside tolerance",
            MakeRange(0, 0.5F, 1.0F, 4.0F, std::nextafter(4.0F + EPS32, 0.0F)), {}},
        {"radiation 2 and fov 5: only radiation", MakeRange(2, 5.0F, 0.2F, 4.0F, 1.0F),
            {Attribute("radiation_type", "2", R, "0", "1")}},
        {"radiation 255", MakeRange(255, 0.5F, 0.2F, 4.0F, 1.0F), {Attribute("radiation_type", "255", R, "0", "1")}},
        {"fov 3.1", MakeRange(0, 3.1F, 0.2F, 4.0F, 1.0F),
            {Attribute("field_of_view", "3.0999999046325684", R, "-3", "3")}},
        {"fov NaN", MakeRange(0, NAN32, 0.2F, 4.0F, 1.0F), {Attribute("field_of_view", "nan", R, "-3", "3")}},
        {"min -20.5", MakeRange(0, 0.5F, -20.5F, 4.0F, 1.0F),
            {Attribute("min_range", "-20.5000000000000000", R, "-20", "20")}},
        {"max +Inf", MakeRange(0, 0.5F, 0.2F, INF32, 1.0F), {Attribute("max_range", "inf", R, "-20", "20")}},
        {"min > max", MakeRange(0, 0.5F, 5.0F, 4.0F, 100.0F),
            {"The value of the min_range attribute (5.0000000000000000) of the sensor_msgs::Range data type must be "
             "less than max_range (4.0000000000000000)."}},
        {"range 4.1", MakeRange(0, 0.5F, 0.02F, 4.0F, 4.1F),
            {Attribute("range", "4.0999999046325684", R, "0.0199999995529652", "4.0000000000000000")}},
        {"range at tolerance", MakeRange(0, 0.5F, 1.0F, 4.0F, 4.0F + 4 * EPS32),
            {Attribute("range", "4.0000004768371582", R, "1.0000000000000000", "4.0000000000000000")}},
        {"range +Inf", MakeRange(0, 0.5F, 0.02F, 10.0F, INF32),
            {Attribute("range", "inf", R, "0.0199999995529652", "10.0000000000000000")}},
        {"range -Inf", MakeRange(0, 0.5F, 0.02F, 10.0F, -INF32),
            {Attribute("range", "-inf", R, "0.0199999995529652", "10.0000000000000000")}},
        {"range NaN", MakeRange(0, 0.5F, 0.02F, 10.0F, NAN32),
            {Attribute("range", "nan", R, "0.0199999995529652", "10.0000000000000000")}},
    };
    for (const auto& c : cases) {
        auto [ok, lines] = RunCheck([&] { return Tarn::IsDataValid(c.message); });
        EXPECT_EQ(ok, c.lines.empty()) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
    // The frame id is checked after every numeric step has passed. A space in the id is refused.
    auto badFrame = MakeRange(0, 0.5F, 0.2F, 4.0F, 1.0F);
    badFrame.header.frame_id = "sonar front";
    EXPECT_EQ(RunCheck([&] { return Tarn::IsDataValid(badFrame); }), std::make_pair(false, Lines{FrameLine("sonar front")}));
}

// ---- Marker and MarkerArray ---------------------------------------------------------------

visualization_msgs::Marker ValidMarker()
{
    // Type 11 and action 3 are the top ends of their accepted ranges, [0, 11] and [0, 3]. Colour,
    // scale and orientation are set to in-range values, and the frame id stays empty, which is
    // valid.
    visualization_msgs::Marker marker;
    marker.color.a = 1.0F;
    marker.scale.x = marker.scale.y = marker.scale.z = 1.0;
    marker.type = 11;
    marker.action = 3;
    marker.pose.orientation.w = 1.0;
    return marker;
}

// The Marker chain, as the cases order it, runs position, orientation, color, colors, scale,
// points, type and action, then frame id last. Within a step every bad element is logged, but a
// failing step hides all later ones. Colour tolerance admits -1e-8, which is within 2^-23 of 0,
// and refuses -1e-6.
TEST(MarkerTest, ChainAndSteps)
{
    const std::string M = "visualization_msgs::Marker";
    using Edit = std::function<void(visualization_msgs::Marker&)>;
    const struct {
        const char* name;
        Edit edit;
        Lines lines;
    } cases[] = {
        {"valid, empty frame id", [](auto&) {}, {}},
        {"position hides everything else",
            [](auto& m) {
                m.pose.position.x = 60000.0;
                m.color.r = 2.0F;
                m.scale.x = -1.0;
                m.type = 12;
            },
            {Coord(M, "x", "60000.0000000000000000")}},
        {"orientation", [](auto& m) { m.pose.orientation.z = -1.5; },
            {Orientation("pose.orientation.z", "-1.5000000000000000", M)}},
        {"color r just below 0 passes", [](auto& m) { m.color.r = -1e-8F; }, {}},
        {"color r -1e-6 fails", [](auto& m) { m.color.r = -1e-6F; },
            {Attribute("color.r", "-0.0000009999999975", M, "0", "1")}},
        {"color NaN", [](auto& m) { m.color.g = NAN32; }, {Attribute("color.g", "nan", M, "0", "1")}},
        {"every bad colour of colors",
            [](auto& m) {
                m.colors.resize(3);
                m.colors[0].b = 1.5F;
                m.colors[2].a = 1.5F;
                m.scale.x = -1.0;
            },
            {Attribute("colors[0].b", "1.5000000000000000", M, "0", "1"),
                Attribute("colors[2].a", "1.5000000000000000", M, "0", "1")}},
        {"scale (0, -0.5, 6000) stops before points",
            [](auto& m) {
                // scale.x = 0 passes because 0 is included. y and z each log a line, and the bad
                // point is never reached.
                m.scale.x = 0.0;
                m.scale.y = -0.5;
                m.scale.z = 6000.0;
                m.points.resize(1);
                m.points[0].x = 60000.0;
            },
            {Attribute("scale.y", "-0.5000000000000000", M, "0", "5000"),
                Attribute("scale.z", "6000.0000000000000000", M, "0", "5000")}},
        {"scale 5000 and just below 0 pass", [](auto& m) { m.scale.x = 5000.0; m.scale.y = -EPS64 / 2; }, {}},
        {"scale NaN", [](auto& m) { m.scale.z = NAN64; }, {Attribute("scale.z", "nan", M, "0", "5000")}},
        {"every bad point",
            [](auto& m) {
                m.points.resize(4);
                m.points[1].y = 50001.0;
                m.points[3].z = -INF;
                m.type = 12;
            },
            {Coord(M, "y", "50001.0000000000000000", "[1]."), Coord(M, "z", "-inf", "[3].")}},
        {"type 12 and action 4",
            [](auto& m) {
                // Type and action both fail and are logged together. The invalid frame id "9"
                // stays hidden behind them.
                m.type = 12;
                m.action = 4;
                m.header.frame_id = "9";
            },
            {Attribute("type", "12", M, "0", "11"), Attribute("action", "4", M, "0", "3")}},
        {"type -1", [](auto& m) { m.type = -1; }, {Attribute("type", "-1", M, "0", "11")}},
        {"frame id last", [](auto& m) { m.header.frame_id = "map-1"; }, {FrameLine("map-1")}},
    };
    for (const auto& c : cases) {
        auto marker = ValidMarker();
        c.edit(marker);
        auto [ok, lines] = RunCheck([&] { return Tarn::IsDataValid(marker); });
        EXPECT_EQ(ok, c.lines.empty()) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(MarkerArrayTest, SweepOverEveryMarker)
{
    // An array with no markers passes and logs nothing.
    visualization_msgs::MarkerArray empty;
    EXPECT_EQ(RunCheck([&] { return Tarn::IsDataValid(empty); }), std::make_pair(true, Lines{}));

    visualization_msgs::MarkerArray array;
    array.markers = {ValidMarker(), ValidMarker(), ValidMarker()};
    array.markers[0].type = 12;
    array.markers[2].header.frame_id = "_x";
    // Each marker is checked through its own chain, and the lines appear in marker order. The
    // valid middle marker adds none.
    auto [ok, lines] = RunCheck([&] { return Tarn::IsDataValid(array); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(lines, (Lines{Attribute("type", "12", "visualization_msgs::Marker", "0", "11"), FrameLine("_x")}));
}

// ---- Path, polygon ------------------------------------------------------------------------

TEST(PathTest, EveryPoseAndAlwaysTheFrameId)
{
    // The path frame id is reported even though poses fail, and it comes after all pose lines. The
    // frame ids of the individual poses are never reported.
    nav_msgs::Path path;
    path.header.frame_id = "9map";
    path.poses.resize(6);
    for (auto& pose : path.poses) {
        pose.pose.orientation.w = 1.0;
        pose.header.frame_id = "-not-examined";
    }
    // Pose 2 fails on its position, which hides its bad orientation. Pose 5 still gets its own
    // orientation line, since each pose is checked.
    path.poses[2].pose.position.y = -61000.0;
    path.poses[2].pose.orientation.w = 5.0;  // not examined: its position failed
    path.poses[5].pose.orientation.x = -1.5;
    auto [ok, lines] = RunCheck([&] { return Tarn::IsDataValid(path); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(lines, (Lines{Coord("nav_msgs::Path", "y", "-61000.0000000000000000", "[2]."),
                         Orientation("pose.orientation[5].x", "-1.5000000000000000", "nav_msgs::Path"),
                         FrameLine("9map")}));

    nav_msgs::Path good;
    good.header.frame_id = "map";
    EXPECT_TRUE(RunCheck([&] { return Tarn::IsDataValid(good); }).first);
}

TEST(PolygonTest, EveryPointInThirtyTwoBits)
{
    // Points are float, so NaN prints as "nan". x = 50000 sits on the bound and passes. Every
    // failing point is listed with its index.
    geometry_msgs::PolygonStamped polygon;
    polygon.header.frame_id = "/map";
    polygon.polygon.points.resize(3);
    polygon.polygon.points[0].x = 50000.0F;
    polygon.polygon.points[1].y = NAN32;
    polygon.polygon.points[2].x = -60000.0F;
    auto [ok, lines] = RunCheck([&] { return Tarn::IsDataValid(polygon); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(lines, (Lines{Coord("geometry_msgs::PolygonStamped", "y", "nan", "[1]."),
                         Coord("geometry_msgs::PolygonStamped", "x", "-60000.0000000000000000", "[2].")}));
    polygon.polygon.points[1].y = 0.1F;
    polygon.polygon.points[2].x = 0.0F;
    // Once the points pass, the invalid frame id "//map" is the only line.
    polygon.header.frame_id = "//map";
    EXPECT_EQ(RunCheck([&] { return Tarn::IsDataValid(polygon); }), std::make_pair(false, Lines{FrameLine("//map")}));
}

// ---- Occupancy grid, grid cells ------------------------------------------------------------

TEST(OccupancyGridTest, ChainWithMapInformationStep)
{
    const std::string G = "nav_msgs::OccupancyGrid";
    // Resolution is open at 0 and closed at 20. It prints with 6 decimals, unlike the 16 used
    // elsewhere.
    auto resolutionLine = [&](const std::string& value) {
        return "The resolution attribute (" + value + ") of the " + G +
               " data type is out of range. Adjust the value to ensure it is within (0, 20].";
    };
    using Edit = std::function<void(nav_msgs::OccupancyGrid&)>;
    const struct {
        const char* name;
        Edit edit;
        Lines lines;
    } cases[] = {
        {"valid", [](auto&) {}, {}},
        {"resolution 20, 500000 cells", [](auto& g) { g.info.resolution = 20.0F; g.data.resize(500000); }, {}},
        {"resolution 0", [](auto& g) { g.info.resolution = 0.0F; }, {resolutionLine("0.000000")}},
        {"resolution 20.5 and 500001 cells",
            [](auto& g) {
                g.info.resolution = 20.5F;
                g.data.resize(500001);
                g.header.frame_id = "9";
            },
            {resolutionLine("20.500000"), Attribute("data.size()", "500001", G, "0", "500000")}},
        // A NaN resolution must not pass.
        {"resolution NaN", [](auto& g) { g.info.resolution = NAN32; }, {resolutionLine("nan")}},
        {"resolution +Inf", [](auto& g) { g.info.resolution = INF32; }, {resolutionLine("inf")}},
        {"origin position first",
            [](auto& g) {
                // The origin position is checked before resolution. Its failure hides the zero
                // resolution.
                g.info.origin.position.x = 50000.5;
                g.info.resolution = 0.0F;
            },
            {Coord(G, "x", "50000.5000000000000000")}},
        {"origin orientation", [](auto& g) { g.info.origin.orientation.y = 1.5; },
            {Orientation("origin.orientation.y", "1.5000000000000000", G)}},
        {"frame id", [](auto& g) { g.header.frame_id = "a b"; }, {FrameLine("a b")}},
    };
    for (const auto& c : cases) {
        nav_msgs::OccupancyGrid grid;
        // Each case starts from a grid that passes and then applies one edit, so every expected
        // line comes from that edit alone.
        grid.header.frame_id = "map";
        grid.info.resolution = 0.05F;
        grid.info.origin.orientation.w = 1.0;
        c.edit(grid);
        auto [ok, lines] = RunCheck([&] { return Tarn::IsDataValid(grid); });
        EXPECT_EQ(ok, c.lines.empty()) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(GridCellsTest, SweepOfSizesCellsAndFrameId)
{
    // Grid cells are checked as a sweep: cell_height, cell_width, every cell, then frame id, all
    // reported. Sizes lie in [0, 20] with float tolerance, so a width of -EPS32/2 passes.
    const std::string C = "nav_msgs::GridCells";
    nav_msgs::GridCells cells;
    cells.header.frame_id = "map";
    cells.cell_height = 20.0F;
    cells.cell_width = -EPS32 / 2;
    EXPECT_EQ(RunCheck([&] { return Tarn::IsDataValid(cells); }), std::make_pair(true, Lines{}));

    cells.cell_height = NAN32;
    cells.cell_width = 20.5F;
    cells.cells.resize(2);
    cells.cells[1].x = 70000.0;
    cells.header.frame_id = "_map";
    auto [ok, lines] = RunCheck([&] { return Tarn::IsDataValid(cells); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(lines, (Lines{Attribute("cell_height", "nan", C, "0", "20"),
                         Attribute("cell_width", "20.5000000000000000", C, "0", "20"),
                         Coord(C, "x", "70000.0000000000000000", "[1]."), FrameLine("_map")}));

    // Exactly -EPS32 lies outside the tolerance and prints as -0.0000001192092896. The empty cell
    // list and valid frame id add no lines.
    cells.cell_height = -EPS32;
    cells.cell_width = 1.0F;
    cells.cells.clear();
    cells.header.frame_id = "map";
    EXPECT_EQ(RunCheck([&] { return Tarn::IsDataValid(cells); }),
        std::make_pair(false, Lines{Attribute("cell_height", "-0.0000001192092896", C, "0", "20")}));
}

// ---- Types tested by their frame id only --------------------------------------------------------

TEST(HeaderOnlyTest, OnlyTheFrameIdCounts)
{
    // For PointCloud2 and Video only the frame id is examined. The maximum width is accepted
    // without comment.
    sensor_msgs::PointCloud2 cloud;
    cloud.header.frame_id = "lidar";
    cloud.width = 0xFFFFFFFF;
    EXPECT_EQ(RunCheck([&] { return Tarn::IsDataValid(cloud); }), std::make_pair(true, Lines{}));
    cloud.header.frame_id = "1lidar";
    EXPECT_EQ(RunCheck([&] { return Tarn::IsDataValid(cloud); }), std::make_pair(false, Lines{FrameLine("1lidar")}));

    custom::Video video;
    video.header.frame_id = "";
    EXPECT_TRUE(RunCheck([&] { return Tarn::IsDataValid(video); }).first);
    video.header.frame_id = "cam 0";
    EXPECT_EQ(RunCheck([&] { return Tarn::IsDataValid(video); }), std::make_pair(false, Lines{FrameLine("cam 0")}));
}

}  // namespace
