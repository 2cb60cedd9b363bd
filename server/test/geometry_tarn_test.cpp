// Every geometric data type from a TCP client through the real `tarn` executable to a ROS
// subscriber, compared field by field; refused bodies leave the connection usable.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include <geometry_msgs/PolygonStamped.h>
#include <nav_msgs/GridCells.h>
#include <nav_msgs/OccupancyGrid.h>
#include <nav_msgs/Path.h>
#include <sensor_msgs/PointCloud2.h>
#include <visualization_msgs/Marker.h>
#include <visualization_msgs/MarkerArray.h>

#include "support/body_builder.h"
#include "support/ros_wait.h"
#include "support/tarn_fixture.h"

namespace {

using TarnTest::BodyBuilder;
using TarnTest::MessageWaiter;

// Codes sent as each packet's data type; the gaps are types this file does not send.
enum DataType : uint32_t {
    MARKER = 0,
    MARKER_ARRAY = 1,
    PATH = 3,
    POINT_CLOUD2 = 5,
    POLYGON = 6,
    OCCUPANCY_GRID = 13,
    GRID_CELLS = 14,
};

// InternalMarker: fixed part of 772 bytes, then the points and the colours.
void AppendMarker(BodyBuilder& body, int32_t id, uint8_t type, const std::vector<std::array<double, 3>>& points,
    const std::string& text = "")
{
    // Header, a 64-byte namespace, id and type; the byte after the type is sent as 0 in every
    // marker built here.
    body.Header(1, 1700001000, 0, "/map").Text("tarn", 64).I32(id).U8(type).U8(0);
    body.F64(1.0).F64(2.0).F64(0.0).F64(0).F64(0).F64(0).F64(1);  // pose
    body.F64(0.5).F64(0.5).F64(0.5);                                // scale
    body.F32(0.0F).F32(0.8F).F32(0.2F).F32(1.0F);                   // colour
    // The first U32 is the point count; the second is 1 because exactly one colour is appended
    // after the points, and it arrives as one entry of colors.
    body.I32(0).I32(0).U8(0).U32(static_cast<uint32_t>(points.size())).U32(1);
    // Two 256-byte text fields; the first carries text, as the "hello" check on the array shows.
    body.Text(text, 256).Text("", 256).U8(0);
    for (const auto& p : points) {
        body.F64(p[0]).F64(p[1]).F64(p[2]);
    }
    body.F32(1.0F).F32(0.0F).F32(0.0F).F32(1.0F);
}

class GeometryTarnTest : public tarn_test::TarnServerTest {
protected:
    static void SetUpTestSuite() { TarnTest::InitRos("geometry_tarn_test"); }
};

TEST_F(GeometryTarnTest, MarkersAndMarkerArraysTravelThroughTarn)
{
    MessageWaiter<visualization_msgs::Marker> markers("/tarn_marker");
    MessageWaiter<visualization_msgs::MarkerArray> arrays("/tarn_marker_array");

    BodyBuilder marker;
    AppendMarker(marker, 7, 4, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}});
    // 772 fixed bytes, then 3 points of three F64 (24 bytes each) and one colour of four F32 (16
    // bytes), 860 in all.
    ASSERT_EQ(marker.Size(), 772U + 3 * 24 + 16);
    // If the message does not arrive, the server's output is printed to show why.
    ASSERT_TRUE(SendUntilReceived(markers, MARKER, "/tarn_marker", marker.Bytes())) << tarn_.Output();
    const auto& m = markers.Messages()[0];
    // The frame is sent as "/map" and arrives without its leading slash.
    EXPECT_EQ(m.header.frame_id, "map");
    EXPECT_EQ(m.ns, "tarn");
    EXPECT_EQ(m.id, 7);
    EXPECT_EQ(m.type, 4);
    EXPECT_EQ(m.pose.position.y, 2.0);
    EXPECT_EQ(m.scale.x, 0.5);
    EXPECT_EQ(m.color.g, 0.8F);
    ASSERT_EQ(m.points.size(), 3U);
    EXPECT_EQ(m.points[1].y, 1.0);
    ASSERT_EQ(m.colors.size(), 1U);

    BodyBuilder array;
    // The marker count comes first, and the three markers follow back to back.
    array.U32(3);
    AppendMarker(array, 1, 2, {});
    AppendMarker(array, 2, 9, {}, "hello");
    AppendMarker(array, 3, 8, {{5, 5, 5}});
    ASSERT_TRUE(SendUntilReceived(arrays, MARKER_ARRAY, "/tarn_marker_array", array.Bytes())) << tarn_.Output();
    const auto& a = arrays.Messages()[0].markers;
    ASSERT_EQ(a.size(), 3U);
    EXPECT_EQ(a[0].id, 1);
    EXPECT_EQ(a[1].text, "hello");
    EXPECT_EQ(a[2].points.at(0).z, 5.0);

    // A refused body is logged and the connection goes on.
    arrays.Clear();
    // Dropping the last byte cuts into the final marker's colour, so the array is refused as
    // incomplete and not published.
    ASSERT_TRUE(client_.SendPacket(MARKER_ARRAY, "/tarn_marker_array", array.Resized(array.Size() - 1)));
    EXPECT_TRUE(tarn_.WaitForLog("An incomplete InternalMarkerArray buffer is obtained.", 5000)) << tarn_.Output();
    BodyBuilder empty;
    // An array with count 0 is accepted, so its arrival proves the connection still reads packets
    // after the refusal.
    empty.U32(0);
    ASSERT_TRUE(client_.SendPacket(MARKER_ARRAY, "/tarn_marker_array", empty.Bytes()));
    ASSERT_TRUE(arrays.WaitForMessages(1));
    EXPECT_TRUE(arrays.Messages()[0].markers.empty());
}

TEST_F(GeometryTarnTest, PathsPolygonsAndGridCellsTravelThroughTarn)
{
    MessageWaiter<nav_msgs::Path> paths("/tarn_path");
    MessageWaiter<geometry_msgs::PolygonStamped> polygons("/tarn_polygon");
    MessageWaiter<nav_msgs::GridCells> cells("/tarn_grid_cells");

    BodyBuilder path;
    // The path's own header is followed by a pose count of 2; each pose has its own header and
    // seven F64: the position, then an orientation with w = 1.
    path.Header(0, 1700001001, 0, "/map").U32(2);
    for (int i = 0; i < 2; ++i) {
        path.Header(i, 1700001001, 0, "/map").F64(i * 1.5).F64(-i).F64(0).F64(0).F64(0).F64(0).F64(1);
    }
    ASSERT_TRUE(SendUntilReceived(paths, PATH, "/tarn_path", path.Bytes())) << tarn_.Output();
    // The path header keeps "/map", while each pose header arrives as "map".
    EXPECT_EQ(paths.Messages()[0].header.frame_id, "/map");
    ASSERT_EQ(paths.Messages()[0].poses.size(), 2U);
    EXPECT_EQ(paths.Messages()[0].poses[1].header.frame_id, "map");
    EXPECT_EQ(paths.Messages()[0].poses[1].pose.position.x, 1.5);

    BodyBuilder polygon;
    polygon.Header(0, 1700001002, 0, "/map").U32(3);
    // Three points of three F64 each; the last z of 0.25 arrives as a float, and 0.25 is exact in
    // a float.
    polygon.F64(0).F64(0).F64(0).F64(2).F64(0).F64(0).F64(1).F64(2).F64(0.25);
    ASSERT_TRUE(SendUntilReceived(polygons, POLYGON, "/tarn_polygon", polygon.Bytes())) << tarn_.Output();
    EXPECT_EQ(polygons.Messages()[0].header.frame_id, "map");
    ASSERT_EQ(polygons.Messages()[0].polygon.points.size(), 3U);
    EXPECT_EQ(polygons.Messages()[0].polygon.points[2].z, 0.25F);

    BodyBuilder grid;
    // Cell width and height of 0.5 and a count of 2, then the cells (1,1,0) and (2,1,0).
    grid.Header(0, 1700001003, 0, "map").F32(0.5F).F32(0.5F).U32(2).F64(1).F64(1).F64(0).F64(2).F64(1).F64(0);
    ASSERT_TRUE(SendUntilReceived(cells, GRID_CELLS, "/tarn_grid_cells", grid.Bytes())) << tarn_.Output();
    EXPECT_EQ(cells.Messages()[0].cell_width, 0.5F);
    ASSERT_EQ(cells.Messages()[0].cells.size(), 2U);
    EXPECT_EQ(cells.Messages()[0].cells[1].x, 2.0);
}

TEST_F(GeometryTarnTest, PointCloudsAndOccupancyGridsTravelThroughTarn)
{
    MessageWaiter<sensor_msgs::PointCloud2> clouds("/tarn_cloud");
    MessageWaiter<nav_msgs::OccupancyGrid> grids("/tarn_map");

    std::vector<uint8_t> points;
    // 50 points with x = i*0.1, y = 1 and z = 0, four bytes per value in host byte order: 50 * 12
    // = 600 bytes.
    for (int i = 0; i < 50; ++i) {
        for (float v : {static_cast<float>(i) * 0.1F, 1.0F, 0.0F}) {
            uint8_t bytes[4];
            std::memcpy(bytes, &v, 4);
            points.insert(points.end(), bytes, bytes + 4);
        }
    }
    BodyBuilder cloud;
    // Height 1, width 50, not big-endian, point step 12, row step 600, dense, 3 fields and a data
    // length of 600; this layout adds up.
    cloud.Header(0, 1700001004, 0, "/lidar").U32(1).U32(50).U8(0).U32(12).U32(600).U8(1).U32(3).U32(600);
    const char* names[] = {"x", "y", "z"};
    for (uint32_t j = 0; j < 3; ++j) {
        // Each field is offset 0, 4 or 8, datatype 7, count 1 and a 64-byte name, 73 bytes in all.
        cloud.U32(4 * j).U8(7).U32(1).Text(names[j], 64);
    }
    cloud.Raw(points.data(), points.size());
    ASSERT_TRUE(SendUntilReceived(clouds, POINT_CLOUD2, "/tarn_cloud", cloud.Bytes())) << tarn_.Output();
    EXPECT_EQ(clouds.Messages()[0].header.frame_id, "lidar");
    EXPECT_EQ(clouds.Messages()[0].fields.size(), 3U);
    EXPECT_EQ(clouds.Messages()[0].data, points);

    // Layouts that do not add up are the client's business: whatever row_step, point_step and the
    // field offsets say, a body of the right length arrives as it was sent, byte for byte.
    struct Layout {
        const char* what;
        uint32_t height, width, pointStep, rowStep;
        uint32_t fieldOffsets[3];
    } layouts[] = {
        {"row step 0", 1, 100, 12, 0, {0, 4, 8}},
        {"point step 4", 1, 100, 4, 40, {0, 4, 8}},
        {"two rows promised", 2, 50, 12, 600, {0, 4, 8}},
    };
    // Bytes follow i*7 + (i>>8) truncated to a byte; for example, i = 300 gives 2101, stored as
    // 53. A shifted or reordered copy would therefore not compare equal.
    std::vector<uint8_t> data(1200);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    }
    for (const auto& l : layouts) {
        // The expected message is built field by field, apart from the body, for the byte
        // comparison below.
        sensor_msgs::PointCloud2 expected;
        expected.header.stamp = ros::Time(1700001004, 5);
        expected.header.frame_id = "lidar";
        expected.height = l.height;
        expected.width = l.width;
        expected.is_bigendian = 0;
        expected.point_step = l.pointStep;
        expected.row_step = l.rowStep;
        expected.is_dense = 1;
        BodyBuilder body;
        // The stamp's nanoseconds of 5 show the sub-second part is carried; the frame is sent as
        // "/lidar" and expected as "lidar".
        body.Header(0, 1700001004, 5, "/lidar").U32(l.height).U32(l.width).U8(0).U32(l.pointStep).U32(l.rowStep);
        // The data length is 1200 whatever the layout claims: for example, point step 4 times
        // width 100 is only 400.
        body.U8(1).U32(3).U32(static_cast<uint32_t>(data.size()));
        for (uint32_t j = 0; j < 3; ++j) {
            body.U32(l.fieldOffsets[j]).U8(7).U32(1).Text(names[j], 64);
            sensor_msgs::PointField field;
            field.name = names[j];
            field.offset = l.fieldOffsets[j];
            field.datatype = 7;
            field.count = 1;
            expected.fields.push_back(field);
        }
        body.Raw(data.data(), data.size());
        // 102 fixed bytes, three 73-byte fields and the 1200 data bytes make 1521.
        ASSERT_EQ(body.Size(), 102U + 3 * 73 + 1200) << l.what;
        expected.data = data;

        // Cleared so that Messages()[0] is this layout's cloud.
        clouds.Clear();
        ASSERT_TRUE(client_.SendPacket(POINT_CLOUD2, "/tarn_cloud", body.Bytes())) << l.what;
        ASSERT_TRUE(clouds.WaitForMessages(1)) << l.what << "\n" << tarn_.Output();
        sensor_msgs::PointCloud2 received = clouds.Messages()[0];
        expected.header.seq = received.header.seq;  // roscpp numbers the published headers
        // Comparing the serialized bytes covers every field at once, including those not checked
        // one by one above.
        const ros::SerializedMessage a = ros::serialization::serializeMessage(received);
        const ros::SerializedMessage b = ros::serialization::serializeMessage(expected);
        ASSERT_EQ(a.num_bytes, b.num_bytes) << l.what;
        EXPECT_EQ(std::memcmp(a.buf.get(), b.buf.get(), a.num_bytes), 0) << l.what;
    }
    // No layout made the server log anything about InternalPointCloud2, so none was treated as a
    // refusal.
    EXPECT_EQ(tarn_.Output().find("InternalPointCloud2"), std::string::npos) << tarn_.Output();

    BodyBuilder grid;
    // Two U32 zeros, resolution 0.5, width 4 and height 3, so 12 cell bytes must follow.
    grid.Header(0, 1700001005, 0, "/map").U32(0).U32(0).F32(0.5F).U32(4).U32(3);
    grid.F64(-1).F64(-1).F64(0).F64(0).F64(0).F64(0).F64(1);
    const std::vector<int8_t> cells = {0, 100, -1, 50, 0, 100, -1, 50, 0, 100, -1, 50};
    grid.Raw(cells.data(), cells.size());
    ASSERT_TRUE(SendUntilReceived(grids, OCCUPANCY_GRID, "/tarn_map", grid.Bytes())) << tarn_.Output();
    EXPECT_EQ(grids.Messages()[0].header.frame_id, "map");
    EXPECT_EQ(grids.Messages()[0].info.width, 4U);
    EXPECT_EQ(grids.Messages()[0].info.origin.position.x, -1.0);
    EXPECT_EQ(grids.Messages()[0].data, cells);

    // A header of 65536 x 65536 cells with no cells behind it is refused at once.
    BodyBuilder huge;
    // 65536 * 65536 = 4294967296 does not fit in 32 bits, where it would wrap to 0 and equal the 0
    // bytes sent; the expected log shows the full product, so the body is still refused.
    huge.Header(0, 1700001005, 0, "/map").U32(0).U32(0).F32(0.5F).U32(65536).U32(65536);
    huge.F64(0).F64(0).F64(0).F64(0).F64(0).F64(0).F64(1);
    ASSERT_TRUE(client_.SendPacket(OCCUPANCY_GRID, "/tarn_map", huge.Bytes()));
    EXPECT_TRUE(tarn_.WaitForLog("is 4294967296 = 65536(width)x65536(height). while the actual byte length is 0.", 5000))
        << tarn_.Output();
}

}  // namespace
