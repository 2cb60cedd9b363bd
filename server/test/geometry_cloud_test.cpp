// Point cloud converter on a real roscore: the record with its field descriptors, the
// point bytes copied as one block, the length check, and clouds of any layout passed on
// unchanged.

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include <sensor_msgs/PointCloud2.h>

#include "converter/geometry_converters.h"
#include "converter/geometry_records.h"
#include "converter/wire_form.h"
#include "support/body_builder.h"
#include "support/converter_support.h"
#include "support/log_capture.h"
#include "support/ros_wait.h"

namespace {

using TarnTest::BodyBuilder;
using TarnTest::ConvertBody;
using TarnTest::LogCapture;
using TarnTest::MessageWaiter;

// Appended to every expected length text, because the converter's length message ends with these
// bytes.
const std::string NBSP = "\xC2\xA0";

// One field descriptor. Written to the body, it takes 4 + 1 + 4 + 64 = 73 bytes.
struct Field {
    uint32_t offset;
    uint8_t datatype;
    uint32_t count;
    std::string name;
};

// The defaults describe three float32 fields (datatype 7) at offsets 0, 4 and 8 in a 12-byte
// point, with no points yet.
struct Cloud {
    std::string frameId = "lidar";
    uint32_t height = 1;
    uint32_t width = 0;
    uint8_t bigEndian = 0;
    uint32_t pointStep = 12;
    uint32_t rowStep = 0;
    uint8_t dense = 1;
    std::vector<Field> fields = {{0, 7, 1, "x"}, {4, 7, 1, "y"}, {8, 7, 1, "z"}};
    std::vector<uint8_t> data;
    // A negative count means the real size of fields or data is written. Any other value is
    // written instead, so a body can claim counts its contents do not have.
    int64_t fieldCount = -1;
    int64_t dataSize = -1;

    // InternalPointCloud2: header, height, width, big-endian flag, point step, row step,
    // dense flag, k, d, k descriptors of 73 bytes, d point bytes.
    BodyBuilder Body() const
    {
        BodyBuilder body;
        body.Header(9, 1700000400, 77, frameId).U32(height).U32(width).U8(bigEndian).U32(pointStep).U32(rowStep);
        // The header with its 64-byte frame id plus the eight fixed fields ending in k and d make
        // 102 bytes before the descriptors.
        body.U8(dense).U32(static_cast<uint32_t>(fieldCount < 0 ? fields.size() : fieldCount));
        body.U32(static_cast<uint32_t>(dataSize < 0 ? data.size() : dataSize));
        for (const auto& f : fields) {
            body.U32(f.offset).U8(f.datatype).U32(f.count).Text(f.name, 64);
        }
        body.Raw(data.data(), data.size());
        return body;
    }
};

// 100 points of x, y, z float32 in one row.
Cloud HundredPoints()
{
    Cloud cloud;
    cloud.width = 100;
    cloud.rowStep = 1200;
    cloud.frameId = "/lidar";
    // Each point is x = i, y = i / 2, z = -1 as native float32 bytes: 100 points of 12 bytes give
    // the 1200 in rowStep.
    for (int i = 0; i < 100; ++i) {
        for (float v : {static_cast<float>(i), static_cast<float>(i) * 0.5F, -1.0F}) {
            uint8_t bytes[4];
            std::memcpy(bytes, &v, 4);
            cloud.data.insert(cloud.data.end(), bytes, bytes + 4);
        }
    }
    return cloud;
}

std::string LengthText(uint64_t expected, uint64_t actual)
{
    return "An incomplete InternalPointCloud2buffer buffer is obtained. The expected length is " +
           std::to_string(expected) + ", and the actual length is " + std::to_string(actual) +
           ". Check whether jox-lib and Tarn versions are matched." + NBSP;
}

class GeometryCloudTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TarnTest::InitRos("geometry_cloud_test"); }
};

TEST_F(GeometryCloudTest, CloudIsPublishedWithItsFieldsAndBytes)
{
    // Listed in the filter: clouds are never shifted.
    auto filter = TarnTest::MakeFilter({"cloud_fields"}, {}, 100.0, 100.0);
    MessageWaiter<sensor_msgs::PointCloud2> waiter("/cloud_fields");
    Tarn::PointCloud2Converter converter("/cloud_fields", TarnTest::Setup(filter.get()));
    ASSERT_TRUE(waiter.WaitForPublishers());

    Cloud cloud = HundredPoints();
    // Flag values other than 0 and 1 are copied through unchanged rather than normalised.
    cloud.bigEndian = 7;  // flags pass unchanged
    cloud.dense = 2;
    const auto body = cloud.Body();
    // 1521 = 102 fixed + 3 descriptors of 73 + 1200 point bytes.
    ASSERT_EQ(body.Size(), 1521U);

    Cloud empty;
    empty.fields.clear();
    empty.pointStep = 0;
    // With no fields and no data, only the 102 fixed bytes remain. This is the smallest body
    // accepted.
    ASSERT_EQ(empty.Body().Size(), 102U);

    LogCapture capture;
    ASSERT_EQ(ConvertBody(converter, body.Bytes()), 0);
    ASSERT_EQ(ConvertBody(converter, empty.Body().Bytes()), 0);
    ASSERT_TRUE(waiter.WaitForMessages(2));
    const auto& m = waiter.Messages()[0];
    EXPECT_EQ(m.header.stamp.sec, 1700000400U);
    EXPECT_EQ(m.header.stamp.nsec, 77U);
    // The leading slash of "/lidar" is dropped, as in the other converters.
    EXPECT_EQ(m.header.frame_id, "lidar");
    EXPECT_EQ(m.height, 1U);
    EXPECT_EQ(m.width, 100U);
    EXPECT_EQ(m.is_bigendian, 7);
    EXPECT_EQ(m.point_step, 12U);
    EXPECT_EQ(m.row_step, 1200U);
    EXPECT_EQ(m.is_dense, 2);
    ASSERT_EQ(m.fields.size(), 3U);
    const char* names[] = {"x", "y", "z"};
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(m.fields[j].name, names[j]);
        EXPECT_EQ(m.fields[j].offset, 4 * j);
        EXPECT_EQ(m.fields[j].datatype, 7);
        EXPECT_EQ(m.fields[j].count, 1U);
    }
    EXPECT_EQ(m.data, cloud.data);
    // The empty cloud is published too, with no fields and no point bytes.
    EXPECT_TRUE(waiter.Messages()[1].fields.empty());
    EXPECT_TRUE(waiter.Messages()[1].data.empty());
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(GeometryCloudTest, SequenceNumberComesFromTheRecord)
{
    // roscpp renumbers published headers; the record's number is checked before that.
    const auto body = HundredPoints().Body();
    sensor_msgs::PointCloud2 cloud;
    // Parses without publishing, so the header keeps seq 9 from the record.
    ASSERT_TRUE(Tarn::ParsePointCloud2Body(body.Data(), static_cast<uint32_t>(body.Size()), cloud));
    EXPECT_EQ(cloud.header.seq, 9U);
}

TEST_F(GeometryCloudTest, LengthsAreMeasuredWithoutWrapping)
{
    MessageWaiter<sensor_msgs::PointCloud2> waiter("/cloud_lengths");
    Tarn::PointCloud2Converter converter("/cloud_lengths");
    ASSERT_TRUE(waiter.WaitForPublishers());

    const auto body = HundredPoints().Body();
    // 73 x 3353604601 = 1 (mod 2^32): with d = 2^32 - 1 a 32-bit sum gives 102 exactly.
    Cloud wrapping;
    wrapping.fields.clear();
    wrapping.fieldCount = 3353604601ULL;
    // The expected length is 102 + 244,813,135,873 + 4,294,967,295 = 249,108,103,270. A 32-bit sum
    // would wrap it to the 102 bytes actually sent and accept the body.
    wrapping.dataSize = 0xFFFFFFFF;
    const struct {
        std::vector<uint8_t> body;
        std::string text;
    } cases[] = {
        {body.Resized(1520), LengthText(1521, 1520)},
        {body.Resized(1522), LengthText(1521, 1522)},
        {wrapping.Body().Bytes(), LengthText(102 + 73ULL * 3353604601ULL + 0xFFFFFFFFULL, 102)},
        {body.Resized(101), LengthText(102, 101)},
    };
    LogCapture capture;
    for (const auto& c : cases) {
        // The capture is cleared for each case, so every case must produce exactly its own single
        // line.
        capture.Clear();
        EXPECT_EQ(ConvertBody(converter, c.body), -1) << c.text;
        EXPECT_EQ(capture.Texts("Converter"), std::vector<std::string>{c.text});
    }
    EXPECT_TRUE(waiter.ExpectNoMoreMessages());
}

// The dimensions, steps and field offsets are the client's business: whatever they say, a body of
// the right length is published as it came, without a line in the log.
TEST_F(GeometryCloudTest, AnyLayoutThatMatchesTheLengthIsPublishedUnchanged)
{
    MessageWaiter<sensor_msgs::PointCloud2> waiter("/cloud_layout");
    // Checks are off, but the point here is that layout fields are never compared with one another
    // or with d, only the total length.
    Tarn::PointCloud2Converter converter("/cloud_layout", TarnTest::RangeCheck(false));
    ASSERT_TRUE(waiter.WaitForPublishers());

    Cloud noRowStep = HundredPoints();
    noRowStep.rowStep = 0;  // left at 0 by many vehicle applications
    Cloud narrowStep = HundredPoints();
    // Fields at offsets 0, 4 and 8 reach past a 4-byte step, and rowStep 40 matches neither the
    // width nor the data.
    narrowStep.pointStep = 4;  // fields at 0, 4 and 8 reach past the step
    narrowStep.rowStep = 40;
    Cloud twoRows = HundredPoints();
    twoRows.height = 2;  // row_step x height is 2400, d is 1200
    Cloud shortRows = HundredPoints();
    shortRows.rowStep = 600;  // shorter than width x point_step
    shortRows.height = 2;
    Cloud fieldBeyond = HundredPoints();
    fieldBeyond.fields.push_back({12, 7, 1, "intensity"});
    Cloud wideField = HundredPoints();
    // Datatype 8 is a float64, so the field at offset 8 ends at 16, past the 12-byte step.
    wideField.fields[2] = {8, 8, 1, "z"};
    Cloud manyElements = HundredPoints();
    manyElements.fields = {{0, 7, 4, "xyzw"}};
    Cloud zeroCount = HundredPoints();
    zeroCount.fields = {{12, 7, 0, "x"}};
    Cloud hugeStep = HundredPoints();
    // 100 x 0xFFFFFFFF does not fit in 32 bits, and the body is still accepted.
    hugeStep.pointStep = 0xFFFFFFFF;  // width x point_step beyond 32 bits
    Cloud hugeDimensions = HundredPoints();
    hugeDimensions.width = 0xFFFFFFFF;
    hugeDimensions.height = 0xFFFFFFFF;
    hugeDimensions.rowStep = 0xFFFFFFFF;
    hugeDimensions.bigEndian = 1;
    hugeDimensions.dense = 0;
    Cloud noPoints;
    noPoints.width = 0;
    noPoints.height = 5;
    noPoints.pointStep = 0;
    // The cloud has no points, yet it carries three data bytes, and they are published as they
    // are.
    noPoints.data = {1, 2, 3};

    const struct {
        const char* what;
        Cloud cloud;
    } cases[] = {
        {"row step 0", noRowStep},         {"point step 4", narrowStep},      {"two rows", twoRows},
        {"short rows", shortRows},         {"field offset", fieldBeyond},     {"field width", wideField},
        {"field count", manyElements},     {"zero count", zeroCount},         {"huge step", hugeStep},
        {"huge dimensions", hugeDimensions}, {"no points", noPoints},
    };
    LogCapture capture;
    // One at a time: the publisher's queue of 10 may drop the oldest of a burst.
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(ConvertBody(converter, cases[i].cloud.Body().Bytes()), 0) << cases[i].what;
        // Waiting for i + 1 after each send keeps the publisher from ever holding more than one
        // queued message.
        ASSERT_TRUE(waiter.WaitForMessages(i + 1)) << cases[i].what;
    }
    // None of these layouts adds a line to the log, in any category.
    EXPECT_TRUE(capture.Entries().empty());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Cloud& sent = cases[i].cloud;
        const sensor_msgs::PointCloud2& m = waiter.Messages()[i];
        // Adds the case name to every failure below, because the checks inside the loop carry no
        // name of their own.
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(m.height, sent.height);
        EXPECT_EQ(m.width, sent.width);
        EXPECT_EQ(m.point_step, sent.pointStep);
        EXPECT_EQ(m.row_step, sent.rowStep);
        EXPECT_EQ(m.is_bigendian, sent.bigEndian);
        EXPECT_EQ(m.is_dense, sent.dense);
        ASSERT_EQ(m.fields.size(), sent.fields.size());
        for (size_t j = 0; j < sent.fields.size(); ++j) {
            EXPECT_EQ(m.fields[j].offset, sent.fields[j].offset);
            EXPECT_EQ(m.fields[j].datatype, sent.fields[j].datatype);
            EXPECT_EQ(m.fields[j].count, sent.fields[j].count);
            EXPECT_EQ(m.fields[j].name, sent.fields[j].name);
        }
        EXPECT_EQ(m.data, sent.data);
    }
}

TEST_F(GeometryCloudTest, CloudNearTheBodyLimitIsCopiedWhole)
{
    // A queue of 2 for the subscriber, which only ever expects this one large message.
    MessageWaiter<sensor_msgs::PointCloud2> waiter("/cloud_large", 2);
    Tarn::PointCloud2Converter converter("/cloud_large");
    ASSERT_TRUE(waiter.WaitForPublishers());

    // 6,990,479 points of 12 bytes: a body of 83,886,069 bytes, 11 short of the limit.
    Cloud cloud;
    cloud.width = 6990479;
    // 12 x 6,990,479 = 83,885,748 point bytes. Adding 102 + 219 gives the body of 83,886,069, and
    // 11 more would make 83,886,080.
    cloud.rowStep = 12 * cloud.width;
    cloud.data.resize(cloud.rowStep);
    for (size_t i = 0; i < cloud.data.size(); ++i) {
        // Mixes i with its position in 4096-byte blocks, so a block copied to the wrong place or
        // repeated would not match.
        cloud.data[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
    }
    const auto body = cloud.Body();
    ASSERT_EQ(body.Size(), 83886069U);
    ASSERT_EQ(ConvertBody(converter, body.Bytes()), 0);
    // Allows 30 s for a message of about 80 MB to be transported and decoded.
    ASSERT_TRUE(waiter.WaitForMessages(1, 30.0));
    // EXPECT_TRUE on == reports a mismatch without printing both vectors of some 83 million bytes.
    EXPECT_TRUE(waiter.Messages()[0].data == cloud.data);
}

TEST_F(GeometryCloudTest, VerificationExaminesTheFrameIdOnly)
{
    MessageWaiter<sensor_msgs::PointCloud2> waiter("/cloud_verified");
    Tarn::PointCloud2Converter converter("/cloud_verified");
    ASSERT_TRUE(waiter.WaitForPublishers());

    Cloud bad = HundredPoints();
    // Every other field is valid. A frame id starting with a digit is the only thing the check
    // refuses, and it gives one DataValidation line.
    bad.frameId = "9lidar";
    LogCapture capture;
    EXPECT_EQ(ConvertBody(converter, bad.Body().Bytes()), -1);
    EXPECT_EQ(capture.Texts("DataValidation").size(), 1U);
    EXPECT_TRUE(waiter.ExpectNoMoreMessages());
}

// The converters build the wire form themselves, the large block straight from the body: it must be
// byte for byte what ROS makes of the whole message, or every subscriber reads garbage.
TEST(WireFormTest, IsWhatRosMakesOfTheWholeMessage)
{
    // roscpp puts a 4-byte length before the message, so message_start must sit 4 bytes into the
    // buffer, and the total length and every byte must match.
    const auto expectSame = [](const ros::SerializedMessage& ours, const ros::SerializedMessage& ros) {
        ASSERT_EQ(ours.num_bytes, ros.num_bytes);
        EXPECT_EQ(std::memcmp(ours.buf.get(), ros.buf.get(), ros.num_bytes), 0);
        EXPECT_EQ(ours.message_start, ours.buf.get() + 4);
    };
    // The sizes give frame ids of 0, 1, 3 and 0 characters, 0, 1, 0 and 0 fields, and widths of 0,
    // 0, 4 and 16666. The empty and odd cases are covered along with a large block.
    for (const size_t size : {size_t(0), size_t(1), size_t(48), size_t(200000)}) {
        sensor_msgs::PointCloud2 cloud;
        cloud.header.seq = 7;
        cloud.header.stamp = ros::Time(12, 34);
        cloud.header.frame_id = std::string(size % 5, 'f');
        cloud.height = 1;
        cloud.width = static_cast<uint32_t>(size / 12);
        cloud.is_bigendian = 1;
        cloud.point_step = 12;
        cloud.row_step = cloud.width * 12;
        cloud.is_dense = 1;
        for (uint32_t i = 0; i < size % 4; ++i) {
            sensor_msgs::PointField field;
            field.name = std::string(i + 1, 'n');
            field.offset = 4 * i;
            field.datatype = 7;
            field.count = 1;
            cloud.fields.push_back(field);
        }
        std::vector<uint8_t> data(size);
        for (size_t i = 0; i < size; ++i) {
            data[i] = static_cast<uint8_t>(i * 13 + 1);
        }
        sensor_msgs::PointCloud2 whole = cloud;
        whole.data = data;
        // The cloud goes in without its data, with the bytes passed separately. It is compared
        // against roscpp serializing a copy that holds the data itself.
        expectSame(Tarn::CloudWireForm(cloud, data.data(), static_cast<uint32_t>(size)),
                   ros::serialization::serializeMessage(whole));

        custom::Video video;
        video.header = cloud.header;
        custom::Video wholeVideo = video;
        wholeVideo.data = data;
        // The video form is built the same way, from the same header and the same bytes.
        expectSame(Tarn::VideoWireForm(video, data.data(), static_cast<uint32_t>(size)),
                   ros::serialization::serializeMessage(wholeVideo));
    }
}

}  // namespace
