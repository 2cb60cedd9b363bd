// Marker and marker array converters on a real roscore: the record layout field by field,
// the record lengths, the walk over a marker array with its refusals, the map offset by
// marker type and the verification of whole arrays.

#include <gtest/gtest.h>

#include <visualization_msgs/Marker.h>
#include <visualization_msgs/MarkerArray.h>

#include "converter/geometry_converters.h"
#include "converter/geometry_records.h"
#include "support/body_builder.h"
#include "support/converter_support.h"
#include "support/log_capture.h"
#include "support/ros_wait.h"

namespace {

using TarnTest::BodyBuilder;
using TarnTest::ConvertBody;
using TarnTest::LogCapture;
using TarnTest::MessageWaiter;

// Byte tail that the marker length text ends with; the array length text has none.
const std::string NBSP = "\xC2\xA0";
// Sentence ending shared by both length texts and by the 32-bit overflow texts.
const std::string VERSIONS = ". Check whether jox-lib and Tarn versions are matched.";

struct Vec3 {
    double x, y, z;
};
// Colour components are float32 in the record and in the message.
struct Rgba {
    float r, g, b, a;
};

// One InternalMarker as a client lays it out.
struct MarkerRecord {
    // The defaults make a 772-byte type-2 marker with no points or colours, which converts and
    // passes verification. The frame id goes into the 76-byte header and loses a leading slash on
    // conversion.
    std::string frameId = "map";
    // Written as a fixed 64-byte text field.
    std::string ns = "ns";
    int32_t id = 1;
    // Range-checked against [0, 11]; it also decides whether the map offset moves the pose or the
    // points.
    uint8_t type = 2;
    uint8_t action = 0;
    Vec3 position{1.0, 2.0, 3.0};
    // Quaternion order is x, y, z, w; the default is the identity.
    double orientation[4] = {0.0, 0.0, 0.0, 1.0};
    Vec3 scale{1.0, 1.0, 1.0};
    Rgba color{0.5F, 0.25F, 1.0F, 1.0F};
    int32_t lifetimeSec = 0;
    int32_t lifetimeNsec = 0;
    uint8_t frameLocked = 0;
    std::vector<Vec3> points;
    std::vector<Rgba> colors;
    std::string text;
    std::string mesh;
    uint8_t embedded = 0;
    // Counts as sent; by default the sizes of the lists.
    int64_t pointCount = -1;
    int64_t colorCount = -1;

    // Fixed part: header 76, ns 64, id 4, type and action 2, position 24, orientation 32, scale
    // 24, colour 16, lifetime 8, frame_locked 1, the two counts 8, text 256, mesh 256, embedded
    // flag 1, making 772 bytes. Points (24 bytes each) and colours (16 each) follow it. The counts
    // end at byte 259, so shorter bodies cannot report them.
    void AppendTo(BodyBuilder& body) const
    {
        body.Header(5, 1700000000, 42, frameId).Text(ns, 64).I32(id).U8(type).U8(action);
        body.F64(position.x).F64(position.y).F64(position.z);
        for (double q : orientation) {
            body.F64(q);
        }
        body.F64(scale.x).F64(scale.y).F64(scale.z);
        body.F32(color.r).F32(color.g).F32(color.b).F32(color.a);
        body.I32(lifetimeSec).I32(lifetimeNsec).U8(frameLocked);
        // A negative count sends the list size; any other value is sent as is, so a record can
        // claim points or colours it does not carry.
        body.U32(static_cast<uint32_t>(pointCount < 0 ? points.size() : pointCount));
        body.U32(static_cast<uint32_t>(colorCount < 0 ? colors.size() : colorCount));
        body.Text(text, 256).Text(mesh, 256).U8(embedded);
        for (const auto& p : points) {
            body.F64(p.x).F64(p.y).F64(p.z);
        }
        for (const auto& c : colors) {
            body.F32(c.r).F32(c.g).F32(c.b).F32(c.a);
        }
    }

    // The record alone, as a MarkerConverter takes it.
    std::vector<uint8_t> Body() const
    {
        BodyBuilder body;
        AppendTo(body);
        return body.Bytes();
    }
};

// Array body: a 4-byte count, then the records back to back. The count is a separate argument so
// it can disagree with the records given.
std::vector<uint8_t> ArrayBody(uint32_t count, const std::vector<MarkerRecord>& records)
{
    BodyBuilder body;
    body.U32(count);
    for (const auto& record : records) {
        record.AppendTo(body);
    }
    return body.Bytes();
}

std::string MarkerLengthText(uint64_t expected, uint64_t actual)
{
    return "An incomplete InternalMarker buffer is obtained. The expected length is " + std::to_string(expected) +
           ", and the actual length is " + std::to_string(actual) + VERSIONS + NBSP;
}

std::string ArrayLengthText(uint64_t expected, uint64_t actual)
{
    return "An incomplete InternalMarkerArray buffer is obtained. The expected length is " +
           std::to_string(expected) + ", and the actual length is " + std::to_string(actual) + VERSIONS;
}

class GeometryMarkerTest : public ::testing::Test {
protected:
    // ROS is initialised once for the suite under this node name.
    static void SetUpTestSuite() { TarnTest::InitRos("geometry_marker_test"); }
};

TEST_F(GeometryMarkerTest, MarkerRecordIsPublishedFieldByField)
{
    MessageWaiter<visualization_msgs::Marker> waiter("/marker_fields");
    Tarn::MarkerConverter converter("/marker_fields");
    // Converting before the subscriber connects could lose the first message, so each test waits
    // for the connection first.
    ASSERT_TRUE(waiter.WaitForPublishers());

    MarkerRecord record;
    record.frameId = "/odom";
    record.ns = "/lanes";  // a namespace keeps its slash
    record.id = -7;
    record.type = 4;
    record.action = 2;
    record.position = {10.5, -20.25, 0.125};
    record.orientation[0] = 0.5;
    record.orientation[1] = -0.5;
    record.orientation[2] = 0.5;
    record.orientation[3] = -0.5;
    record.scale = {0.1, 0.2, 0.3};
    record.color = {0.1F, 0.2F, 0.3F, 0.4F};
    record.lifetimeSec = 3;
    record.lifetimeNsec = 500;
    record.frameLocked = 1;
    record.points = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    record.colors = {{1.0F, 0.0F, 0.0F, 1.0F}};  // colours need not match the points
    record.text = "hello";
    record.mesh = "package://tarn/meshes/car.dae";
    record.embedded = 1;
    const auto body = record.Body();
    // 860 = 772 + 3 points x 24 + 1 colour x 16.
    ASSERT_EQ(body.size(), 860U);

    LogCapture capture;
    ASSERT_EQ(ConvertBody(converter, body), 0);
    ASSERT_TRUE(waiter.WaitForMessages(1));
    const auto& m = waiter.Messages()[0];
    EXPECT_EQ(m.header.stamp.sec, 1700000000U);
    EXPECT_EQ(m.header.stamp.nsec, 42U);
    // The header frame loses its slash.
    EXPECT_EQ(m.header.frame_id, "odom");
    EXPECT_EQ(m.ns, "/lanes");
    // Negative ids pass through as signed 32-bit values.
    EXPECT_EQ(m.id, -7);
    EXPECT_EQ(m.type, 4);
    EXPECT_EQ(m.action, 2);
    EXPECT_EQ(m.pose.position.x, 10.5);
    EXPECT_EQ(m.pose.position.y, -20.25);
    EXPECT_EQ(m.pose.position.z, 0.125);
    EXPECT_EQ(m.pose.orientation.x, 0.5);
    EXPECT_EQ(m.pose.orientation.y, -0.5);
    EXPECT_EQ(m.pose.orientation.z, 0.5);
    EXPECT_EQ(m.pose.orientation.w, -0.5);
    EXPECT_EQ(m.scale.x, 0.1);
    EXPECT_EQ(m.scale.y, 0.2);
    EXPECT_EQ(m.scale.z, 0.3);
    EXPECT_EQ(m.color.r, 0.1F);
    EXPECT_EQ(m.color.g, 0.2F);
    EXPECT_EQ(m.color.b, 0.3F);
    EXPECT_EQ(m.color.a, 0.4F);
    // Lifetime is read as signed seconds and nanoseconds.
    EXPECT_EQ(m.lifetime.sec, 3);
    EXPECT_EQ(m.lifetime.nsec, 500);
    EXPECT_EQ(m.frame_locked, 1);
    ASSERT_EQ(m.points.size(), 3U);
    EXPECT_EQ(m.points[0].x, 1.0);
    EXPECT_EQ(m.points[1].y, 5.0);
    EXPECT_EQ(m.points[2].z, 9.0);
    ASSERT_EQ(m.colors.size(), 1U);
    EXPECT_EQ(m.colors[0].r, 1.0F);
    EXPECT_EQ(m.colors[0].a, 1.0F);
    EXPECT_EQ(m.text, "hello");
    EXPECT_EQ(m.mesh_resource, "package://tarn/meshes/car.dae");
    EXPECT_EQ(m.mesh_use_embedded_materials, 1);
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(GeometryMarkerTest, SequenceNumberComesFromTheRecord)
{
    // roscpp renumbers published headers; the record's number is checked before that.
    const auto body = MarkerRecord().Body();
    visualization_msgs::Marker marker;
    // True means the parse accepted the default record; seq 5 is the number AppendTo writes into
    // every marker header.
    ASSERT_TRUE(Tarn::ParseMarkerBody(body.data(), static_cast<uint32_t>(body.size()), marker));
    EXPECT_EQ(marker.header.seq, 5U);
}

TEST_F(GeometryMarkerTest, MarkerLengthFollowsItsCounts)
{
    MessageWaiter<visualization_msgs::Marker> waiter("/marker_lengths");
    Tarn::MarkerConverter converter("/marker_lengths");
    ASSERT_TRUE(waiter.WaitForPublishers());

    MarkerRecord empty;
    // 772 is the fixed part with both counts zero.
    ASSERT_EQ(empty.Body().size(), 772U);
    MarkerRecord two;
    two.type = 4;
    two.points = {{0, 0, 0}, {1, 1, 1}};
    two.colors = {{1, 1, 1, 1}, {0, 0, 0, 1}};
    // Copied into a BodyBuilder so Resized can cut or lengthen it; 852 = 772 + 2 x 24 + 2 x 16.
    const BodyBuilder twoBody = BodyBuilder().Raw(two.Body().data(), two.Body().size());
    ASSERT_EQ(twoBody.Size(), 852U);

    // Accepted lengths.
    LogCapture capture;
    EXPECT_EQ(ConvertBody(converter, empty.Body()), 0);
    EXPECT_EQ(ConvertBody(converter, twoBody.Bytes()), 0);
    ASSERT_TRUE(waiter.WaitForMessages(2));
    EXPECT_TRUE(capture.Entries().empty());

    // P = 2^29 makes 24 x P a multiple of 2^32: in 32 bits the expected length would
    // wrap back to 772 and the converter would read 2^29 points beyond the body.
    MarkerRecord wrapping;
    // 24 x 536870912 = 12884901888, so the expected length is 772 + 12884901888 = 12884902660.
    wrapping.pointCount = 536870912;
    MarkerRecord huge;
    huge.pointCount = 0xFFFFFFFF;
    // Both counts at 0xFFFFFFFF give 772 + 40 x 4294967295 = 171798692572 bytes expected, reported
    // without wrapping.
    huge.colorCount = 0xFFFFFFFF;
    // Each body must log exactly this one converter text. 851 and 853 bytes are one short of and
    // one over 852. Bodies of 258 bytes and 1 byte end before the colour count finishes at byte
    // 259, so they are set against 772.
    const struct {
        std::vector<uint8_t> body;
        std::string text;
    } refused[] = {
        {twoBody.Resized(851), MarkerLengthText(852, 851)},
        {twoBody.Resized(853), MarkerLengthText(852, 853)},
        {wrapping.Body(), MarkerLengthText(12884902660ULL, 772)},
        {huge.Body(), MarkerLengthText(772ULL + 24ULL * 0xFFFFFFFFULL + 16ULL * 0xFFFFFFFFULL, 772)},
        // Too short to hold the counts: measured against the fixed part.
        {twoBody.Resized(258), MarkerLengthText(772, 258)},
        {twoBody.Resized(1), MarkerLengthText(772, 1)},
    };
    for (const auto& c : refused) {
        capture.Clear();
        EXPECT_EQ(ConvertBody(converter, c.body), -1);
        // Each refusal logs one converter text and publishes nothing.
        EXPECT_EQ(capture.Texts("Converter"), std::vector<std::string>{c.text});
    }
    EXPECT_TRUE(waiter.ExpectNoMoreMessages());

    capture.Clear();
    const uint8_t* null = nullptr;
    // A null buffer is refused even with the fixed length 772, with the marker converter's own
    // text.
    EXPECT_EQ(converter.Convert(null, 772), -1);
    EXPECT_EQ(capture.Texts("Converter"),
        std::vector<std::string>{"The input parameter \"const uint8_t *buffer\" in Marker Converter is null. Check "
                                 "whether jox-lib has sent data."});
}

TEST_F(GeometryMarkerTest, MarkerArrayKeepsRecordOrderAndEmptyArraysPass)
{
    MessageWaiter<visualization_msgs::MarkerArray> waiter("/marker_array_order");
    Tarn::MarkerArrayConverter converter("/marker_array_order");
    ASSERT_TRUE(waiter.WaitForPublishers());

    MarkerRecord first;
    first.id = 1;
    first.type = 8;
    first.points = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    MarkerRecord second;
    second.id = 2;
    second.frameId = "/base_link";
    second.colors = {{0, 1, 0, 1}};
    MarkerRecord third;
    third.id = 3;
    third.type = 9;
    // Three records with variable parts of different sizes (3 points, 1 colour, none) check that
    // the walk moves by each record's own length and keeps the order.
    third.text = "label";

    LogCapture capture;
    // 4 + 3 x 772 + 3 x 24 + 16 = 2408 bytes, all consumed by the three counted records.
    ASSERT_EQ(ConvertBody(converter, ArrayBody(3, {first, second, third})), 0);
    // A count of 0 with nothing behind it is a valid empty array and is published.
    ASSERT_EQ(ConvertBody(converter, ArrayBody(0, {})), 0);
    ASSERT_TRUE(waiter.WaitForMessages(2));
    const auto& markers = waiter.Messages()[0].markers;
    ASSERT_EQ(markers.size(), 3U);
    EXPECT_EQ(markers[0].id, 1);
    EXPECT_EQ(markers[0].points.size(), 3U);
    EXPECT_EQ(markers[0].points[2].x, 3.0);
    EXPECT_EQ(markers[1].id, 2);
    // "/base_link" loses its slash inside an array as well.
    EXPECT_EQ(markers[1].header.frame_id, "base_link");
    EXPECT_EQ(markers[1].colors.size(), 1U);
    EXPECT_EQ(markers[2].id, 3);
    EXPECT_EQ(markers[2].text, "label");
    EXPECT_TRUE(waiter.Messages()[1].markers.empty());
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(GeometryMarkerTest, MarkerArrayWalkRefusesBodiesThatDisagreeWithTheirCounts)
{
    MessageWaiter<visualization_msgs::MarkerArray> waiter("/marker_array_refused");
    Tarn::MarkerArrayConverter converter("/marker_array_refused");
    ASSERT_TRUE(waiter.WaitForPublishers());

    MarkerRecord plain;
    MarkerRecord claimsMore;
    claimsMore.points = {{1, 2, 3}};
    claimsMore.pointCount = 10;  // 10 claimed, 1 sent
    MarkerRecord wrapping;
    wrapping.pointCount = 536870912;  // 772 + 24 x 2^29 wraps to 772 in 32 bits
    MarkerRecord nearLimit;
    nearLimit.colorCount = 268435360;  // moves the next record's offset to 4294966536

    auto emptyPlusOne = ArrayBody(0, {});
    // Count 0 with one byte too many: 5 bytes where 4 were expected.
    emptyPlusOne.push_back(0);
    auto secondCut = ArrayBody(2, {plain, plain});
    // The second record is cut after 100 of its 772 fixed bytes.
    secondCut.resize(4 + 772 + 100);
    auto countOnly = ArrayBody(0xFFFFFFFF, {});  // a huge count and no records
    auto firstRecordShort = ArrayBody(1, {plain});
    // The single counted record is one byte short of its 772 fixed bytes.
    firstRecordShort.resize(4 + 771);

    // The expected figure is the offset the walk had reached: 4 when the first record's fixed part
    // is missing or cut (4 against 4 and 775), and 776 when the second is (776 against 876 and
    // 776). A record whose points fall short is set against offset plus its own length, 4 + 772 +
    // 240. Extra bytes after the counted records give 776 against 1548, and a count cut short
    // gives 4 against 2. When offset plus the next length passes 4294967295, the text names both
    // terms instead.
    const struct {
        std::vector<uint8_t> body;
        std::string text;
    } cases[] = {
        {emptyPlusOne, ArrayLengthText(4, 5)},
        {std::vector<uint8_t>{1, 0}, ArrayLengthText(4, 2)},
        {ArrayBody(1, {claimsMore}), ArrayLengthText(4 + 772 + 240, 4 + 772 + 24)},
        {secondCut, ArrayLengthText(4 + 772, 4 + 772 + 100)},
        {countOnly, ArrayLengthText(4, 4)},
        {firstRecordShort, ArrayLengthText(4, 775)},
        {ArrayBody(2, {plain}), ArrayLengthText(776, 776)},
        {ArrayBody(1, {plain, plain}), ArrayLengthText(776, 4 + 2 * 772)},
        {ArrayBody(1, {wrapping}), "4 + 12884902660 will large than 4294967295" + VERSIONS},
        // The second record's fixed part would end beyond 4294967295: refused before any
        // byte of it is looked for.
        {ArrayBody(2, {nearLimit}), "4294966536 + 772 will large than 4294967295" + VERSIONS},
    };
    LogCapture capture;
    for (const auto& c : cases) {
        capture.Clear();
        // Each body is refused with one converter text and no message.
        EXPECT_EQ(ConvertBody(converter, c.body), -1) << c.text;
        EXPECT_EQ(capture.Texts("Converter"), std::vector<std::string>{c.text});
    }
    EXPECT_TRUE(waiter.ExpectNoMoreMessages());
}

TEST_F(GeometryMarkerTest, MapOffsetFollowsTheMarkerType)
{
    // Offsets 10 and 20 apply to the listed single-marker and array topics; markers_plain shares
    // the filter but is not in its list.
    auto filter = TarnTest::MakeFilter({"markers_shifted", "marker_arrays_shifted"}, {}, 10.0, 20.0);
    MessageWaiter<visualization_msgs::Marker> shifted("/markers_shifted");
    MessageWaiter<visualization_msgs::Marker> plain("/markers_plain");
    MessageWaiter<visualization_msgs::MarkerArray> shiftedArrays("/marker_arrays_shifted");
    Tarn::MarkerConverter shiftedConverter("/markers_shifted", TarnTest::Setup(filter.get()));
    Tarn::MarkerConverter plainConverter("/markers_plain", TarnTest::Setup(filter.get()));
    Tarn::MarkerArrayConverter arrayConverter("/marker_arrays_shifted", TarnTest::Setup(filter.get()));
    ASSERT_TRUE(shifted.WaitForPublishers());
    ASSERT_TRUE(plain.WaitForPublishers());
    ASSERT_TRUE(shiftedArrays.WaitForPublishers());

    const std::vector<Vec3> points2 = {{11, 21, 5}, {12, 22, 5}};
    // Points sit 10 and 20 beyond small values, so moved points start at (1, 1) and unmoved ones
    // stay at (11, 21); z is 5 throughout.
    const std::vector<Vec3> points3 = {{11, 21, 5}, {12, 22, 5}, {13, 23, 5}};
    struct Case {
        uint8_t type;
        std::vector<Vec3> points;
        bool pointsShift;  // else the pose shifts
    };
    std::vector<Case> cases;
    // These types move their points and never their pose; with no points nothing moves.
    for (uint8_t type : {8, 4, 5, 6, 7, 11}) {
        cases.push_back({type, points2, true});
        cases.push_back({type, {}, true});  // no points: unchanged
    }
    cases.push_back({0, points2, true});    // arrow by two points
    cases.push_back({0, {}, false});        // arrow by its pose
    cases.push_back({0, points3, false});
    // These types move the pose and leave their points as sent, whatever their number.
    for (uint8_t type : {1, 2, 3, 9, 10}) {
        cases.push_back({type, points2, false});
    }

    std::vector<MarkerRecord> records;
    for (const auto& c : cases) {
        MarkerRecord record;
        record.type = c.type;
        // Pose (100, 200, 7) becomes (90, 180, 7) when the pose is the part that moves.
        record.position = {100.0, 200.0, 7.0};
        record.points = c.points;
        records.push_back(record);
        shifted.Clear();
        // Both waiters are emptied so each case reads its own message at index 0.
        plain.Clear();
        ASSERT_EQ(ConvertBody(shiftedConverter, record.Body()), 0);
        ASSERT_EQ(ConvertBody(plainConverter, record.Body()), 0);
        ASSERT_TRUE(shifted.WaitForMessages(1));
        ASSERT_TRUE(plain.WaitForMessages(1));
        const auto& m = shifted.Messages()[0];
        const double poseShift = c.pointsShift ? 0.0 : 1.0;
        // Exactly one of the pose and the points moves in each case, and z never does.
        const double pointShift = c.pointsShift ? 1.0 : 0.0;
        const std::string what = "type " + std::to_string(c.type) + ", " + std::to_string(c.points.size()) + " points";
        EXPECT_EQ(m.pose.position.x, 100.0 - 10.0 * poseShift) << what;
        EXPECT_EQ(m.pose.position.y, 200.0 - 20.0 * poseShift) << what;
        EXPECT_EQ(m.pose.position.z, 7.0) << what;
        ASSERT_EQ(m.points.size(), c.points.size()) << what;
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(m.points[i].x, c.points[i].x - 10.0 * pointShift) << what;
            EXPECT_EQ(m.points[i].y, c.points[i].y - 20.0 * pointShift) << what;
            EXPECT_EQ(m.points[i].z, 5.0) << what;
        }
        // An unlisted topic is published as sent.
        EXPECT_EQ(plain.Messages()[0].pose.position.x, 100.0) << what;
        if (!c.points.empty()) {
            EXPECT_EQ(plain.Messages()[0].points[0].x, 11.0) << what;
        }
    }

    // The array applies the same rule to every marker.
    ASSERT_EQ(ConvertBody(arrayConverter, ArrayBody(static_cast<uint32_t>(records.size()), records)), 0);
    ASSERT_TRUE(shiftedArrays.WaitForMessages(1));
    const auto& markers = shiftedArrays.Messages()[0].markers;
    // Markers keep record order, so markers[i] answers to cases[i].
    ASSERT_EQ(markers.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        // In the array, a moved pose has x 90 and moved points start at x 1; the others keep 100
        // and 11.
        const double poseShift = cases[i].pointsShift ? 0.0 : 10.0;
        EXPECT_EQ(markers[i].pose.position.x, 100.0 - poseShift) << i;
        if (!cases[i].points.empty()) {
            EXPECT_EQ(markers[i].points[0].x, cases[i].pointsShift ? 1.0 : 11.0) << i;
        }
    }
}

TEST_F(GeometryMarkerTest, VerificationWithholdsTheWholeArray)
{
    MessageWaiter<visualization_msgs::MarkerArray> waiter("/marker_array_verified");
    Tarn::MarkerArrayConverter converter("/marker_array_verified");
    ASSERT_TRUE(waiter.WaitForPublishers());

    MarkerRecord good;
    MarkerRecord badType;
    // Type 12 is one past the top of [0, 11].
    badType.type = 12;
    MarkerRecord badPoint;
    badPoint.type = 4;
    // Point [1] at x 60000 passes the 50000 bound, while point [0] is in range.
    badPoint.points = {{0, 0, 0}, {60000, 0, 0}};

    LogCapture capture;
    // The good marker in the middle does not save the array: the whole array is refused.
    EXPECT_EQ(ConvertBody(converter, ArrayBody(3, {badType, good, badPoint})), -1);
    const auto lines = capture.Texts("DataValidation");
    ASSERT_EQ(lines.size(), 2U);
    // Both bad markers are reported, in array order, so checking goes on after the first failure.
    EXPECT_EQ(lines[0],
        "The type attribute (12) of the visualization_msgs::Marker data type is out of range. Adjust the value to "
        "ensure it is within [0, 11].");
    EXPECT_NE(lines[1].find("the value in the [1].x direction (60000.0000000000000000) is over 50000"),
        std::string::npos);
    // Verification failures are logged only under DataValidation; no converter text appears.
    EXPECT_TRUE(capture.Texts("Converter").empty());
    EXPECT_TRUE(waiter.ExpectNoMoreMessages());

    // Without verification the same array is published whole.
    Tarn::MarkerArrayConverter unchecked("/marker_array_verified", TarnTest::RangeCheck(false));
    // RangeCheck(false) gives this converter on the same topic no verification, so the array
    // refused before is published.
    EXPECT_EQ(ConvertBody(unchecked, ArrayBody(3, {badType, good, badPoint})), 0);
    ASSERT_TRUE(waiter.WaitForMessages(1));
    // All three markers, the two bad ones included, are in the one published array.
    EXPECT_EQ(waiter.Messages()[0].markers.size(), 3U);
}

}  // namespace
