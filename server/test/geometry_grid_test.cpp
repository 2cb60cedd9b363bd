// Occupancy grid converter on a real roscore: the record field by field, its two length
// stages with their texts, grids whose cell count passes 32 bits, the origin offset and
// the verification bounds.

#include <gtest/gtest.h>

#include <nav_msgs/OccupancyGrid.h>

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

// InternalOccupancyGrid: header, map load time, resolution, width, height, origin pose,
// then the cells.
BodyBuilder GridBody(uint32_t width, uint32_t height, const std::vector<int8_t>& cells, float resolution = 0.05F,
    double originX = 1.0, double originY = 2.0, const std::string& frameId = "/map")
{
    // The header takes 76 bytes and the fields after it (load time, resolution, width, height,
    // seven origin doubles) take another 76. Everything before the cells is therefore 152 bytes,
    // the length the first length stage checks against.
    BodyBuilder body;
    body.Header(12, 1700000500, 5, frameId).U32(1600000000).U32(123).F32(resolution).U32(width).U32(height);
    // The origin is position x, y, z then quaternion x, y, z, w. z = 0.5 and w = 1 are fixed so
    // the tests can see both pass through unchanged; z stays 0.5 after the shift.
    body.F64(originX).F64(originY).F64(0.5).F64(0).F64(0).F64(0).F64(1);
    // Cells are appended raw with no count. The converter derives their length from width x
    // height, so bodies whose cell bytes disagree with the dimensions can be built on purpose.
    body.Raw(cells.data(), cells.size());
    return body;
}

// Text of the second length stage. Expected is passed as 64 bits so products above 2^32 are stated
// in full, e.g. 65536 x 65536 = 4294967296 rather than 0.
std::string DataSizeText(uint64_t expected, uint32_t width, uint32_t height, uint64_t actual)
{
    return "An incorrect InternalOccupancyGrid buffer is obtained. The expected byte length of the data field in "
           "the OccupancyGrid is " +
           std::to_string(expected) + " = " + std::to_string(width) + "(width)x" + std::to_string(height) +
           "(height). while the actual byte length is " + std::to_string(actual) +
           ". Check whether the data field of the OccupancyGrid sent is correct.";
}

class GeometryGridTest : public ::testing::Test {
protected:
    // ROS is initialised once for the suite under this node name, and every test below shares that
    // node.
    static void SetUpTestSuite() { TarnTest::InitRos("geometry_grid_test"); }
};

TEST_F(GeometryGridTest, GridIsPublishedFieldByField)
{
    MessageWaiter<nav_msgs::OccupancyGrid> waiter("/grid_fields");
    Tarn::MapConverter converter("/grid_fields");
    // Converting before the subscriber is connected could lose the first message, so each test
    // waits until the publisher is seen.
    ASSERT_TRUE(waiter.WaitForPublishers());

    std::vector<int8_t> cells(200);
    for (size_t i = 0; i < cells.size(); ++i) {
        // i % 102 - 1 runs -1 through 100 and then -1 through 97 over 200 cells, so every
        // occupancy value, unknown (-1) included, travels through the converter.
        cells[i] = static_cast<int8_t>(static_cast<int>(i % 102) - 1);  // -1 .. 100
    }
    const auto body = GridBody(10, 20, cells);
    // 352 = 152 fixed bytes + 10 x 20 cells.
    ASSERT_EQ(body.Size(), 352U);
    LogCapture capture;
    // ConvertBody returns 0 when the record is published and -1 when it is refused, in every test
    // here.
    ASSERT_EQ(ConvertBody(converter, body.Bytes()), 0);
    // Width 0: no cells, whatever the height says.
    ASSERT_EQ(ConvertBody(converter, GridBody(0, 5, {}).Bytes()), 0);
    ASSERT_TRUE(waiter.WaitForMessages(2));
    const auto& grid = waiter.Messages()[0];
    EXPECT_EQ(grid.header.stamp.sec, 1700000500U);
    EXPECT_EQ(grid.header.stamp.nsec, 5U);
    // The record's "/map" reaches the message without its leading slash.
    EXPECT_EQ(grid.header.frame_id, "map");
    EXPECT_EQ(grid.info.map_load_time.sec, 1600000000U);
    EXPECT_EQ(grid.info.map_load_time.nsec, 123U);
    EXPECT_EQ(grid.info.resolution, 0.05F);
    EXPECT_EQ(grid.info.width, 10U);
    EXPECT_EQ(grid.info.height, 20U);
    EXPECT_EQ(grid.info.origin.position.x, 1.0);
    EXPECT_EQ(grid.info.origin.position.y, 2.0);
    EXPECT_EQ(grid.info.origin.position.z, 0.5);
    EXPECT_EQ(grid.info.origin.orientation.w, 1.0);
    EXPECT_EQ(grid.data, cells);
    EXPECT_TRUE(waiter.Messages()[1].data.empty());
    // Height keeps 5 although width x height gives 0 cells.
    EXPECT_EQ(waiter.Messages()[1].info.height, 5U);
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(GeometryGridTest, SequenceNumberComesFromTheRecord)
{
    // roscpp renumbers published headers; the record's number is checked before that.
    const auto body = GridBody(1, 1, {0});
    nav_msgs::OccupancyGrid grid;
    // Parsed into a message directly, without publishing; true means the body was accepted.
    ASSERT_TRUE(Tarn::ParseOccupancyGridBody(body.Data(), static_cast<uint32_t>(body.Size()), grid));
    EXPECT_EQ(grid.header.seq, 12U);
}

TEST_F(GeometryGridTest, LengthTexts)
{
    MessageWaiter<nav_msgs::OccupancyGrid> waiter("/grid_lengths");
    Tarn::MapConverter converter("/grid_lengths");
    ASSERT_TRUE(waiter.WaitForPublishers());

    const auto body = GridBody(10, 20, std::vector<int8_t>(200, 0));
    // Each case pairs a body with the one converter text it must log. 151 and 0 bytes fail the
    // first stage (under 152). 351 and 353 bytes leave 199 and 201 cell bytes against 10 x 20 =
    // 200. A 0 x 5 grid with 5 cells fails because 0 x 5 = 0. 0xFFFFFFFF x 0xFFFFFFFF =
    // 18446744065119617025 still fits 64 bits and is printed in full.
    const struct {
        std::vector<uint8_t> body;
        std::string text;
    } cases[] = {
        {body.Resized(151),
            "An incomplete InternalOccupancyGrid buffer is obtained. The received length is 151, which is smaller "
            "than the length 152 of the InternalOccupancyGrid. Check whether jox-lib and Tarn versions are matched."},
        {body.Resized(0),
            "An incomplete InternalOccupancyGrid buffer is obtained. The received length is 0, which is smaller "
            "than the length 152 of the InternalOccupancyGrid. Check whether jox-lib and Tarn versions are matched."},
        {body.Resized(351), DataSizeText(200, 10, 20, 199)},
        {body.Resized(353), DataSizeText(200, 10, 20, 201)},
        {GridBody(0, 5, std::vector<int8_t>(5, 0)).Bytes(), DataSizeText(0, 0, 5, 5)},
        // The product needs 33 bits: it is reported whole, and nothing is allocated for it.
        {GridBody(65536, 65536, {}).Bytes(), DataSizeText(4294967296ULL, 65536, 65536, 0)},
        {GridBody(0xFFFFFFFF, 0xFFFFFFFF, {1, 2, 3}).Bytes(),
            DataSizeText(0xFFFFFFFFULL * 0xFFFFFFFFULL, 0xFFFFFFFF, 0xFFFFFFFF, 3)},
        // 65537 x 65535 = 2^32 - 1: a product that fits 32 bits but no body.
        {GridBody(65537, 65535, {}).Bytes(), DataSizeText(4294967295ULL, 65537, 65535, 0)},
    };
    LogCapture capture;
    for (const auto& c : cases) {
        // Cleared per case so the comparison sees only the texts of that case.
        capture.Clear();
        EXPECT_EQ(ConvertBody(converter, c.body), -1) << c.text;
        EXPECT_EQ(capture.Texts("Converter"), std::vector<std::string>{c.text});
    }
    capture.Clear();
    const uint8_t* null = nullptr;
    // A null pointer is refused even with a length of 152, and it logs its own text.
    EXPECT_EQ(converter.Convert(null, 152), -1);
    EXPECT_EQ(capture.Texts("Converter"),
        std::vector<std::string>{"The input parameter \"const DataBuffer &buffer\" in mapConverter is null. Check "
                                 "whether jox-lib has sent data."});
    EXPECT_TRUE(waiter.ExpectNoMoreMessages());
}

TEST_F(GeometryGridTest, OriginIsShiftedAndVerified)
{
    // Offsets 500 and 600 apply to grid_shifted. Both converters share the filter object, but
    // /grid_plain is not in its list.
    auto filter = TarnTest::MakeFilter({"grid_shifted"}, {}, 500.0, 600.0);
    MessageWaiter<nav_msgs::OccupancyGrid> shifted("/grid_shifted");
    MessageWaiter<nav_msgs::OccupancyGrid> plain("/grid_plain");
    Tarn::MapConverter shiftedConverter("/grid_shifted", TarnTest::Setup(filter.get()));
    Tarn::MapConverter plainConverter("/grid_plain", TarnTest::Setup(filter.get()));
    ASSERT_TRUE(shifted.WaitForPublishers());
    ASSERT_TRUE(plain.WaitForPublishers());

    const std::vector<int8_t> cells = {0, 100, -1, 50};
    LogCapture capture;
    // Origin (1000, 1000) shifts to (1000 - 500, 1000 - 600) = (500, 400); z and the cells are
    // left as sent.
    ASSERT_EQ(ConvertBody(shiftedConverter, GridBody(2, 2, cells, 0.05F, 1000.0, 1000.0).Bytes()), 0);
    ASSERT_TRUE(shifted.WaitForMessages(1));
    EXPECT_EQ(shifted.Messages()[0].info.origin.position.x, 500.0);
    EXPECT_EQ(shifted.Messages()[0].info.origin.position.y, 400.0);
    EXPECT_EQ(shifted.Messages()[0].info.origin.position.z, 0.5);
    EXPECT_EQ(shifted.Messages()[0].data, cells);

    // Resolution bounds (0, 20] and the cell-count bound, both examined.
    ASSERT_EQ(ConvertBody(plainConverter, GridBody(2, 2, cells, 20.0F).Bytes()), 0);
    // Resolution 20 is the inclusive top of (0, 20], so this grid is published.
    ASSERT_TRUE(plain.WaitForMessages(1));
    EXPECT_TRUE(capture.Entries().empty());

    const std::string resolutionText =
        " of the nav_msgs::OccupancyGrid data type is out of range. Adjust the value to ensure it is within (0, 20].";
    const std::string sizeText =
        "The data.size() attribute (1000000) of the nav_msgs::OccupancyGrid data type is out of range. Adjust the "
        "value to ensure it is within [0, 500000].";
    // Resolutions 0 and 20.5 lie just outside (0, 20], and a million cells is more than 500000.
    // The last body fails both checks and logs both lines, resolution first, so checking goes on
    // after the first failure.
    const struct {
        std::vector<uint8_t> body;
        std::vector<std::string> lines;
    } refused[] = {
        {GridBody(2, 2, cells, 0.0F).Bytes(), {"The resolution attribute (0.000000)" + resolutionText}},
        {GridBody(2, 2, cells, 20.5F).Bytes(), {"The resolution attribute (20.500000)" + resolutionText}},
        {GridBody(1000, 1000, std::vector<int8_t>(1000000, 0)).Bytes(), {sizeText}},
        {GridBody(1000, 1000, std::vector<int8_t>(1000000, 0), 0.0F).Bytes(),
            {"The resolution attribute (0.000000)" + resolutionText, sizeText}},
    };
    for (const auto& c : refused) {
        capture.Clear();
        EXPECT_EQ(ConvertBody(plainConverter, c.body), -1);
        // Verification texts are logged under DataValidation, apart from the converter's length
        // texts.
        EXPECT_EQ(capture.Texts("DataValidation"), c.lines);
    }
    EXPECT_TRUE(plain.ExpectNoMoreMessages());

    // 500000 cells pass; with "-d" a million pass too.
    ASSERT_EQ(ConvertBody(plainConverter, GridBody(1000, 500, std::vector<int8_t>(500000, 1)).Bytes()), 0);
    // Same topic and filter, with the false argument turning verification off for this converter.
    Tarn::MapConverter uncheckedConverter("/grid_plain", TarnTest::Setup(filter.get(), false));
    ASSERT_EQ(ConvertBody(uncheckedConverter, GridBody(1000, 1000, std::vector<int8_t>(1000000, 1)).Bytes()), 0);
    ASSERT_TRUE(plain.WaitForMessages(3));
    // Exactly 500000 cells pass, so the size bound includes its top.
    EXPECT_EQ(plain.Messages()[1].data.size(), 500000U);
    EXPECT_EQ(plain.Messages()[2].data.size(), 1000000U);
}

}  // namespace
