// Path, polygon and grid cells converters on a real roscore: records of a header, a
// count and that many elements. Field-by-field decoding, the frame-id rules of each
// type, lengths (including counts that a 32-bit length would wrap), map offsets and the
// verification.

#include <gtest/gtest.h>

#include <geometry_msgs/PolygonStamped.h>
#include <nav_msgs/GridCells.h>
#include <nav_msgs/Path.h>

#include "converter/geometry_converters.h"
#include "converter/geometry_records.h"
#include "converter/map_offset_geometry.h"
#include "support/body_builder.h"
#include "support/converter_support.h"
#include "support/log_capture.h"
#include "support/ros_wait.h"

namespace {

using TarnTest::BodyBuilder;
using TarnTest::ConvertBody;
using TarnTest::LogCapture;
using TarnTest::MessageWaiter;

// Byte tail that some converters append to their texts; the expected texts below add it exactly
// where the converter does.
const std::string NBSP = "\xC2\xA0";

// Length text shared by the path, polygon and grid cells records. Expected and actual are 64-bit,
// so counts whose byte size passes 2^32 are stated in full.
std::string LengthText(const std::string& record, uint64_t expected, uint64_t actual)
{
    return "An incomplete " + record + " buffer is obtained. The expected length is " + std::to_string(expected) +
           ", and the actual length is " + std::to_string(actual) +
           ". Check whether jox-lib and Tarn versions are matched." + NBSP;
}

// One pose as a client sends it. With its own 76-byte header it takes 132 bytes: header, three
// position doubles, then four orientation doubles (x, y, z, w).
struct Pose {
    std::string frameId;
    double position[3];
    double orientation[4];
};

// InternalPath: header, count, then 132-byte InternalPoseStamped records.
BodyBuilder PathBody(const std::string& frameId, const std::vector<Pose>& poses, int64_t count = -1)
{
    BodyBuilder body;
    // Path fixed part is a 76-byte header plus a 4-byte count, 80 in all. A negative count sends
    // the number of poses given; any other value is sent as is, so a record can claim poses it
    // does not carry.
    body.Header(3, 1700000100, 900, frameId).U32(static_cast<uint32_t>(count < 0 ? poses.size() : count));
    // Pose headers are numbered 100, 101, ..., so each pose's own sequence number can be told from
    // the path's 3.
    uint32_t seq = 100;
    for (const auto& pose : poses) {
        body.Header(seq++, 1700000101, 901, pose.frameId);
        for (double v : pose.position) {
            body.F64(v);
        }
        for (double v : pose.orientation) {
            body.F64(v);
        }
    }
    return body;
}

// internalPolygonStamped / InternalGridCells elements: float64 x, y, z.
struct Xyz {
    double x, y, z;
};

// Polygon record: the same 80-byte fixed part, then 24 bytes (x, y, z as doubles) per point.
BodyBuilder PolygonBody(const std::string& frameId, const std::vector<Xyz>& points, int64_t count = -1)
{
    BodyBuilder body;
    body.Header(4, 1700000200, 0, frameId).U32(static_cast<uint32_t>(count < 0 ? points.size() : count));
    for (const auto& p : points) {
        body.F64(p.x).F64(p.y).F64(p.z);
    }
    return body;
}

// Grid cells record: header, cell width and height as float32, then the count, 88 bytes in all; 24
// bytes per cell follow.
BodyBuilder GridCellsBody(const std::string& frameId, float width, float height, const std::vector<Xyz>& cells,
    int64_t count = -1)
{
    BodyBuilder body;
    body.Header(6, 1700000300, 1, frameId).F32(width).F32(height);
    body.U32(static_cast<uint32_t>(count < 0 ? cells.size() : count));
    for (const auto& c : cells) {
        body.F64(c.x).F64(c.y).F64(c.z);
    }
    return body;
}

class GeometryListTest : public ::testing::Test {
protected:
    // ROS is initialised once for the suite under this node name.
    static void SetUpTestSuite() { TarnTest::InitRos("geometry_list_test"); }
};

TEST_F(GeometryListTest, PathKeepsItsOwnSlashAndPosesLoseOne)
{
    MessageWaiter<nav_msgs::Path> waiter("/path_fields");
    Tarn::PathConverter converter("/path_fields");
    // Converting before the subscriber connects could lose the first message, so each test waits
    // for the connection.
    ASSERT_TRUE(waiter.WaitForPublishers());

    // The path's "/map" keeps its slash while pose 0's "/map" loses it; pose 1's "odom" has none
    // to lose. Orientation (0, 0, 0.6, 0.8) is a unit quaternion, so verification passes.
    const auto body = PathBody("/map", {{"/map", {1.5, -2.5, 3.5}, {0, 0, 0.6, 0.8}}, {"odom", {4, 5, 6}, {0, 0, 0, 1}}});
    // 80 + 2 x 132 = 344 bytes.
    ASSERT_EQ(body.Size(), 80U + 2 * 132);
    LogCapture capture;
    ASSERT_EQ(ConvertBody(converter, body.Bytes()), 0);
    // A path with no poses is accepted and published with an empty list.
    ASSERT_EQ(ConvertBody(converter, PathBody("map", {}).Bytes()), 0);
    ASSERT_TRUE(waiter.WaitForMessages(2));
    const auto& path = waiter.Messages()[0];
    EXPECT_EQ(path.header.stamp.sec, 1700000100U);
    EXPECT_EQ(path.header.stamp.nsec, 900U);
    EXPECT_EQ(path.header.frame_id, "/map");
    ASSERT_EQ(path.poses.size(), 2U);
    // Pose headers keep the numbers the record gave them after publication.
    EXPECT_EQ(path.poses[0].header.seq, 100U);
    EXPECT_EQ(path.poses[0].header.stamp.sec, 1700000101U);
    EXPECT_EQ(path.poses[0].header.stamp.nsec, 901U);
    EXPECT_EQ(path.poses[0].header.frame_id, "map");
    EXPECT_EQ(path.poses[0].pose.position.x, 1.5);
    EXPECT_EQ(path.poses[0].pose.position.y, -2.5);
    EXPECT_EQ(path.poses[0].pose.position.z, 3.5);
    EXPECT_EQ(path.poses[0].pose.orientation.z, 0.6);
    EXPECT_EQ(path.poses[0].pose.orientation.w, 0.8);
    EXPECT_EQ(path.poses[1].header.seq, 101U);
    EXPECT_EQ(path.poses[1].header.frame_id, "odom");
    EXPECT_EQ(path.poses[1].pose.position.z, 6.0);
    EXPECT_TRUE(waiter.Messages()[1].poses.empty());
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(GeometryListTest, PolygonPointsAreNarrowedAndFrameLosesItsSlash)
{
    MessageWaiter<geometry_msgs::PolygonStamped> waiter("/polygon_fields");
    Tarn::PolygonConverter converter("/polygon_fields");
    ASSERT_TRUE(waiter.WaitForPublishers());

    // Points are sent as doubles and published as float32, so -45000.3 and 1e-3 compare equal only
    // to their float casts.
    const auto body = PolygonBody("/map", {{1.5, 2.5, 3.0}, {0.1, -45000.3, 1e-3}, {0, 0, 0}});
    // 80 + 3 x 24 = 152 bytes.
    ASSERT_EQ(body.Size(), 80U + 3 * 24);
    LogCapture capture;
    ASSERT_EQ(ConvertBody(converter, body.Bytes()), 0);
    // An empty frame id and an empty point list are still accepted.
    ASSERT_EQ(ConvertBody(converter, PolygonBody("", {}).Bytes()), 0);
    ASSERT_TRUE(waiter.WaitForMessages(2));
    const auto& polygon = waiter.Messages()[0];
    EXPECT_EQ(polygon.header.stamp.sec, 1700000200U);
    EXPECT_EQ(polygon.header.frame_id, "map");
    ASSERT_EQ(polygon.polygon.points.size(), 3U);
    EXPECT_EQ(polygon.polygon.points[0].x, 1.5F);
    EXPECT_EQ(polygon.polygon.points[1].x, 0.1F);
    EXPECT_EQ(polygon.polygon.points[1].y, -45000.3F);
    EXPECT_EQ(polygon.polygon.points[1].z, 1e-3F);
    EXPECT_TRUE(waiter.Messages()[1].polygon.points.empty());
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(GeometryListTest, GridCellsAreDecodedInOrder)
{
    MessageWaiter<nav_msgs::GridCells> waiter("/grid_cells_fields");
    Tarn::GridCellsConverter converter("/grid_cells_fields");
    ASSERT_TRUE(waiter.WaitForPublishers());

    const auto body = GridCellsBody("/map", 0.5F, 0.25F, {{1, 2, 3}, {-4, -5, -6}});
    // 88 + 2 x 24 = 136 bytes.
    ASSERT_EQ(body.Size(), 88U + 2 * 24);
    LogCapture capture;
    ASSERT_EQ(ConvertBody(converter, body.Bytes()), 0);
    // Cell width 0 and height 20 both pass, so both ends of the cell-size range are inside it.
    ASSERT_EQ(ConvertBody(converter, GridCellsBody("map", 0.0F, 20.0F, {}).Bytes()), 0);
    ASSERT_TRUE(waiter.WaitForMessages(2));
    const auto& cells = waiter.Messages()[0];
    EXPECT_EQ(cells.header.frame_id, "map");
    EXPECT_EQ(cells.cell_width, 0.5F);
    EXPECT_EQ(cells.cell_height, 0.25F);
    ASSERT_EQ(cells.cells.size(), 2U);
    // Cell positions stay doubles in the published message, unlike polygon points.
    EXPECT_EQ(cells.cells[0].x, 1.0);
    EXPECT_EQ(cells.cells[1].y, -5.0);
    EXPECT_EQ(cells.cells[1].z, -6.0);
    EXPECT_TRUE(waiter.Messages()[1].cells.empty());
    EXPECT_TRUE(capture.Entries().empty());
}

// roscpp numbers the headers of published messages itself, so the sequence numbers the
// records carry are looked at before publication.
TEST_F(GeometryListTest, SequenceNumbersComeFromTheRecords)
{
    const auto pathBody = PathBody("map", {});
    nav_msgs::Path path;
    // True means the parse accepted the body. Each record type keeps its own header's sequence
    // number: 3, 4 and 6.
    ASSERT_TRUE(Tarn::ParsePathBody(pathBody.Data(), static_cast<uint32_t>(pathBody.Size()), path));
    EXPECT_EQ(path.header.seq, 3U);
    const auto polygonBody = PolygonBody("map", {});
    geometry_msgs::PolygonStamped polygon;
    ASSERT_TRUE(Tarn::ParsePolygonBody(polygonBody.Data(), static_cast<uint32_t>(polygonBody.Size()), polygon));
    EXPECT_EQ(polygon.header.seq, 4U);
    const auto cellsBody = GridCellsBody("map", 1, 1, {});
    nav_msgs::GridCells cells;
    ASSERT_TRUE(Tarn::ParseGridCellsBody(cellsBody.Data(), static_cast<uint32_t>(cellsBody.Size()), cells));
    EXPECT_EQ(cells.header.seq, 6U);
}

TEST_F(GeometryListTest, LengthsAreMeasuredWithoutWrapping)
{
    MessageWaiter<nav_msgs::Path> paths("/list_lengths_path");
    MessageWaiter<geometry_msgs::PolygonStamped> polygons("/list_lengths_polygon");
    MessageWaiter<nav_msgs::GridCells> grids("/list_lengths_cells");
    Tarn::PathConverter path("/list_lengths_path");
    Tarn::PolygonConverter polygon("/list_lengths_polygon");
    Tarn::GridCellsConverter cells("/list_lengths_cells");
    ASSERT_TRUE(paths.WaitForPublishers());
    ASSERT_TRUE(polygons.WaitForPublishers());
    ASSERT_TRUE(grids.WaitForPublishers());

    const auto onePose = PathBody("map", {{"map", {0, 0, 0}, {0, 0, 0, 1}}});
    const auto onePoint = PolygonBody("map", {{1, 1, 1}});
    // Reference bodies with one element each: path 80 + 132 = 212, polygon 80 + 24 = 104, cells 88
    // + 24 = 112 bytes.
    const auto oneCell = GridCellsBody("map", 1, 1, {{1, 1, 1}});
    // Counts whose element bytes are a multiple of 2^32: a 32-bit length would wrap to
    // the fixed part alone and accept a bare header with a billion elements behind it.
    const uint64_t pathWrap = 1ULL << 30;     // 132 x 2^30 = 33 x 2^32
    // Expected lengths are then 80 + 141733920768 = 141733920848 for the path, 80 + 12884901888
    // for the polygon and 88 + 12884901888 for the cells.
    const uint64_t pointWrap = 1ULL << 29;    // 24 x 2^29 = 3 x 2^32
    // Each case gives the converter, the body and the one converter text it must log. A body one
    // byte short or long of what its count implies is refused alike. Bodies shorter than the fixed
    // part (79, 0 and 87 bytes) cannot hold a count and are measured against the fixed part alone.
    // The 0xFFFFFFFF path expects 80 + 132 x 4294967295 = 566935684020 bytes against its 80.
    const struct {
        Tarn::PubConverter* converter;
        std::vector<uint8_t> body;
        std::string text;
    } cases[] = {
        {&path, onePose.Resized(211), LengthText("InternalPath", 212, 211)},
        {&path, onePose.Resized(213), LengthText("InternalPath", 212, 213)},
        {&path, PathBody("map", {}, pathWrap).Bytes(), LengthText("InternalPath", 80 + 132 * pathWrap, 80)},
        {&path, PathBody("map", {}, 0xFFFFFFFF).Bytes(), LengthText("InternalPath", 80 + 132ULL * 0xFFFFFFFF, 80)},
        {&path, onePose.Resized(79), LengthText("InternalPath", 80, 79)},
        {&polygon, onePoint.Resized(103), LengthText("internalPolygonStamped", 104, 103)},
        {&polygon, onePoint.Resized(105), LengthText("internalPolygonStamped", 104, 105)},
        {&polygon, PolygonBody("map", {}, pointWrap).Bytes(),
            LengthText("internalPolygonStamped", 80 + 24 * pointWrap, 80)},
        {&polygon, onePoint.Resized(0), LengthText("internalPolygonStamped", 80, 0)},
        {&cells, oneCell.Resized(111), LengthText("InternalGridCells", 112, 111)},
        {&cells, oneCell.Resized(113), LengthText("InternalGridCells", 112, 113)},
        {&cells, GridCellsBody("map", 1, 1, {}, pointWrap).Bytes(),
            LengthText("InternalGridCells", 88 + 24 * pointWrap, 88)},
        {&cells, oneCell.Resized(87), LengthText("InternalGridCells", 88, 87)},
    };
    LogCapture capture;
    for (const auto& c : cases) {
        capture.Clear();
        // Each case must be refused and log exactly one converter text; the text is printed on
        // failure to name the case.
        EXPECT_EQ(ConvertBody(*c.converter, c.body), -1) << c.text;
        EXPECT_EQ(capture.Texts("Converter"), std::vector<std::string>{c.text});
    }
    // No refused body was published on any of the three topics.
    EXPECT_TRUE(paths.ExpectNoMoreMessages());
    EXPECT_TRUE(polygons.ExpectNoMoreMessages());
    EXPECT_TRUE(grids.ExpectNoMoreMessages());

    capture.Clear();
    const uint8_t* null = nullptr;
    // Null buffers are refused by all three converters. Their texts differ in wording and in tail,
    // and each is pinned exactly.
    EXPECT_EQ(path.Convert(null, 80), -1);
    EXPECT_EQ(polygon.Convert(null, 80), -1);
    EXPECT_EQ(cells.Convert(null, 88), -1);
    EXPECT_EQ(capture.Texts("Converter"),
        (std::vector<std::string>{
            "The input parameter \"const uint8_t *buffer\" in PathConverter is null. Check whether jox-lib has sent "
            "data." + NBSP,
            "The input parameter \"const uint8_t *buffer\" in PolygonConverter is null. Check whether jox-lib has send "
            "data ",
            "The input parameter \"const DataBuffer &buffer\" in GridCellsConverter is null. Check whether jox-lib has "
            "sent data.",
        }));
}

TEST_F(GeometryListTest, ListedTopicsAreShiftedBeforeTheVerification)
{
    // Offsets 1000 and 2000 apply to the three listed topics; path_plain shares the filter object
    // but is not in its list.
    auto filter = TarnTest::MakeFilter({"path_shifted", "polygon_shifted", "cells_shifted"}, {}, 1000.0, 2000.0);
    MessageWaiter<nav_msgs::Path> paths("/path_shifted");
    MessageWaiter<geometry_msgs::PolygonStamped> polygons("/polygon_shifted");
    MessageWaiter<nav_msgs::GridCells> grids("/cells_shifted");
    MessageWaiter<nav_msgs::Path> plainPaths("/path_plain");
    Tarn::PathConverter path("/path_shifted", TarnTest::Setup(filter.get()));
    Tarn::PolygonConverter polygon("/polygon_shifted", TarnTest::Setup(filter.get()));
    Tarn::GridCellsConverter cells("/cells_shifted", TarnTest::Setup(filter.get()));
    Tarn::PathConverter plainPath("/path_plain", TarnTest::Setup(filter.get()));
    ASSERT_TRUE(paths.WaitForPublishers());
    ASSERT_TRUE(polygons.WaitForPublishers());
    ASSERT_TRUE(grids.WaitForPublishers());
    ASSERT_TRUE(plainPaths.WaitForPublishers());

    LogCapture capture;
    // 50900 is out of range as sent and inside once shifted.
    const auto pathBody = PathBody("map", {{"map", {1500.0, 2500.0, 3.0}, {0, 0, 0, 1}}, {"map", {50900, 0, 0}, {0, 0, 0, 1}}});
    // Pose 0 moves from (1500, 2500) to (500, 500), and pose 1 from (50900, 0) to (49900, -2000);
    // z stays 3.
    ASSERT_EQ(ConvertBody(path, pathBody.Bytes()), 0);
    // Point 0 lands on (500.25, 500.5, 3). Point 1's 45000.3 becomes 45000.30078125 in float32 and
    // then 44000.30078125.
    ASSERT_EQ(ConvertBody(polygon, PolygonBody("map", {{1500.25, 2500.5, 3.0}, {45000.3, 2000, 0}}).Bytes()), 0);
    // The cell at (1600, 2700) lands on (600, 700).
    ASSERT_EQ(ConvertBody(cells, GridCellsBody("map", 1, 1, {{1600.0, 2700.0, 0.0}}).Bytes()), 0);
    ASSERT_TRUE(paths.WaitForMessages(1));
    ASSERT_TRUE(polygons.WaitForMessages(1));
    ASSERT_TRUE(grids.WaitForMessages(1));
    const auto& p = paths.Messages()[0].poses;
    EXPECT_EQ(p[0].pose.position.x, 500.0);
    EXPECT_EQ(p[0].pose.position.y, 500.0);
    EXPECT_EQ(p[0].pose.position.z, 3.0);
    EXPECT_EQ(p[1].pose.position.x, 49900.0);
    EXPECT_EQ(p[1].pose.position.y, -2000.0);
    const auto& points = polygons.Messages()[0].polygon.points;
    EXPECT_EQ(points[0].x, 500.25F);
    EXPECT_EQ(points[0].y, 500.5F);
    EXPECT_EQ(points[0].z, 3.0F);
    EXPECT_EQ(points[1].x, 44000.30078125F);
    EXPECT_EQ(grids.Messages()[0].cells[0].x, 600.0);
    EXPECT_EQ(grids.Messages()[0].cells[0].y, 700.0);
    // Shifting and publishing the three records logged nothing.
    EXPECT_TRUE(capture.Entries().empty());

    // Narrowed first, then shifted: 45000.3 is 45000.30078125 in 32 bits, so the point lands
    // on 5000.30078125, not on the float nearest to 5000.3 (5000.2998046875).
    auto narrowFilter = TarnTest::MakeFilter({"polygon_narrowed"}, {}, 40000.0, 0.0);
    MessageWaiter<geometry_msgs::PolygonStamped> narrowed("/polygon_narrowed");
    // A separate filter with x offset 40000 and y offset 0, listing only this topic.
    Tarn::PolygonConverter narrowedConverter("/polygon_narrowed", TarnTest::Setup(narrowFilter.get()));
    ASSERT_TRUE(narrowed.WaitForPublishers());
    ASSERT_EQ(ConvertBody(narrowedConverter, PolygonBody("map", {{45000.3, 0, 0}}).Bytes()), 0);
    ASSERT_TRUE(narrowed.WaitForMessages(1));
    EXPECT_EQ(narrowed.Messages()[0].polygon.points[0].x, 5000.30078125F);
    // The float nearest to 5000.3 is ruled out explicitly.
    EXPECT_NE(narrowed.Messages()[0].polygon.points[0].x, 5000.2998046875F);

    // The unlisted topic: published unshifted, so 50900 is refused by the verification.
    EXPECT_EQ(ConvertBody(plainPath, pathBody.Bytes()), -1);
    // One validation line: only pose 1's x of 50900 is beyond the bound, while pose 0 at (1500,
    // 2500) is within it.
    EXPECT_EQ(capture.Texts("DataValidation").size(), 1U);
    // The refused path never reaches /path_plain.
    EXPECT_TRUE(plainPaths.ExpectNoMoreMessages());
}

TEST_F(GeometryListTest, PolygonShiftRoundsBackToThirtyTwoBits)
{
    // 100000000 - 0.5 has no float32 of its own: the point stays where it was.
    auto filter = TarnTest::MakeFilter({}, {}, 0.5, -0.25);
    geometry_msgs::PolygonStamped polygon;
    geometry_msgs::Point32 point;
    point.x = 100000000.0F;
    point.y = 1.0F;
    point.z = 7.0F;
    polygon.polygon.points = {point};
    // Called directly, the shift runs even though the filter lists no topics. For x, 100000000 -
    // 0.5 rounds back to 100000000, as float32 values there are 8 apart. For y, 1 - (-0.25) =
    // 1.25. z is not shifted.
    Tarn::ShiftMapCoordinates(polygon, *filter);
    EXPECT_EQ(polygon.polygon.points[0].x, 100000000.0F);
    EXPECT_EQ(polygon.polygon.points[0].y, 1.25F);
    EXPECT_EQ(polygon.polygon.points[0].z, 7.0F);
}

TEST_F(GeometryListTest, VerificationOfPathsPolygonsAndCells)
{
    MessageWaiter<nav_msgs::Path> paths("/path_verified");
    MessageWaiter<geometry_msgs::PolygonStamped> polygons("/polygon_verified");
    MessageWaiter<nav_msgs::GridCells> grids("/cells_verified");
    Tarn::PathConverter path("/path_verified");
    Tarn::PolygonConverter polygon("/polygon_verified");
    Tarn::GridCellsConverter cells("/cells_verified");
    ASSERT_TRUE(paths.WaitForPublishers());
    ASSERT_TRUE(polygons.WaitForPublishers());
    ASSERT_TRUE(grids.WaitForPublishers());

    LogCapture capture;
    // Pose 1 has w = 1.5; the path's own "/map" is kept and passes.
    EXPECT_EQ(ConvertBody(path, PathBody("/map", {{"map", {0, 0, 0}, {0, 0, 0, 1}}, {"map", {0, 0, 0}, {0, 0, 0, 1.5}}})
                                    .Bytes()),
        -1);
    // Only pose 1 fails; the text names the pose index and prints the value with sixteen decimals.
    auto lines = capture.Texts("DataValidation");
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find("pose.orientation[1].w attribute (1.5000000000000000) of the nav_msgs::Path"),
        std::string::npos)
        << lines[0];
    // Polygons are checked in 32 bits, every point examined.
    capture.Clear();
    // Point 0's x of 50001 and point 2's y of -50001 are each just past 50000; point 1 is in
    // range.
    EXPECT_EQ(ConvertBody(polygon, PolygonBody("map", {{50001, 0, 0}, {0, 0, 0}, {0, -50001, 0}}).Bytes()), -1);
    lines = capture.Texts("DataValidation");
    // Two lines in point order, so checking goes on after the first bad point.
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_NE(lines[0].find("geometry_msgs::PolygonStamped type of data, the value in the [0].x direction"),
        std::string::npos);
    EXPECT_NE(lines[1].find("[2].y direction"), std::string::npos);
    // A negative cell width.
    capture.Clear();
    // Cell width -1 is below [0, 20]; the value is printed as a double with sixteen decimals.
    EXPECT_EQ(ConvertBody(cells, GridCellsBody("map", -1.0F, 1.0F, {}).Bytes()), -1);
    EXPECT_EQ(capture.Texts("DataValidation"),
        std::vector<std::string>{"The cell_width attribute (-1.0000000000000000) of the nav_msgs::GridCells data type "
                                 "is out of range. Adjust the value to ensure it is within [0, 20]."});
    // No record refused by the verification reached a topic.
    EXPECT_TRUE(paths.ExpectNoMoreMessages());
    EXPECT_TRUE(polygons.ExpectNoMoreMessages());
    EXPECT_TRUE(grids.ExpectNoMoreMessages());
}

}  // namespace
