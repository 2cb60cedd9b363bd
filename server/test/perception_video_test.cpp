// Camera stream converter on a real roscore: the coded bytes travel unchanged, lengths
// (including a byte count that would wrap a 32-bit sum) are checked before anything is
// read, no map offset is ever applied, only the frame id is verified.

#include <gtest/gtest.h>

#include <std_msgs/String.h>

#include "converter/image_converter.h"
#include "converter/perception_records.h"
#include "support/converter_support.h"
#include "support/log_capture.h"
#include "support/perception_bodies.h"
#include "support/ros_wait.h"

namespace {

using PerceptionTest::StreamBytes;
using PerceptionTest::VideoBody;
using TarnTest::ConvertBody;
using TarnTest::LogCapture;
using TarnTest::MessageWaiter;

// ROS is started once per suite under its own node name; each test then creates its own waiter and
// converter on a distinct topic.
class VideoConverterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TarnTest::InitRos("perception_video_test"); }
};

// Expected text for a length refusal; the 64-bit arguments let a wrapped 80 + n show its full
// value.
std::string LengthText(uint64_t expected, uint64_t actual)
{
    return "An incomplete InternalImage buffer is obtained. The expected length is " + std::to_string(expected) +
           ", and the actual length is " + std::to_string(actual) +
           ". Check whether jox-lib and Tarn versions are matched.";
}

// The main road of the camera wall: a frame of 1080p size arrives byte for byte.
TEST_F(VideoConverterTest, FullHdFrameIsPublishedUnchanged)
{
    MessageWaiter<custom::Video> waiter("/camera/front");
    Tarn::ImageConverter converter("/camera/front");
    ASSERT_TRUE(waiter.WaitForPublishers());

    // 3110400 bytes is a 1920 x 1080 frame at 1.5 bytes per pixel. The stamp of 1700000123 s and
    // 999999999 ns (the largest valid nanosecond count) must pass through unchanged.
    const std::vector<uint8_t> frame = StreamBytes(1920 * 1080 * 3 / 2);
    LogCapture capture;
    ASSERT_EQ(ConvertBody(converter, VideoBody("/front_camera", frame, 9, 1700000123, 999999999)), 0);
    // The 10-second wait allows for the size of the message.
    ASSERT_TRUE(waiter.WaitForMessages(1, 10.0));
    const custom::Video& message = waiter.Messages()[0];
    EXPECT_EQ(message.header.stamp.sec, 1700000123U);
    EXPECT_EQ(message.header.stamp.nsec, 999999999U);
    EXPECT_EQ(message.header.frame_id, "front_camera");
    ASSERT_EQ(message.data.size(), frame.size());
    EXPECT_TRUE(message.data == frame);
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(VideoConverterTest, ConsecutiveFramesKeepTheirOrderAndEmptyFramesPublishNoData)
{
    MessageWaiter<custom::Video> waiter("/camera/order");
    Tarn::ImageConverter converter("/camera/order");
    ASSERT_TRUE(waiter.WaitForPublishers());

    LogCapture capture;
    // Frame i carries i x 7 bytes and stamp second i, so message i matches exactly one sent frame
    // and any reordering shows.
    for (uint32_t i = 0; i < 20; ++i) {
        ASSERT_EQ(ConvertBody(converter, VideoBody("cam", StreamBytes(i * 7), 0, i)), 0);
    }
    ASSERT_TRUE(waiter.WaitForMessages(20));
    for (uint32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(waiter.Messages()[i].header.stamp.sec, i);
        EXPECT_EQ(waiter.Messages()[i].data, StreamBytes(i * 7));
    }
    EXPECT_TRUE(waiter.Messages()[0].data.empty());  // n = 0: a body of exactly 80 bytes
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(VideoConverterTest, FrameIdsLoseOneLeadingSlashAndAreVerified)
{
    MessageWaiter<custom::Video> waiter("/camera/frames");
    // Both converters publish to the same topic; only checked verifies the frame id.
    Tarn::ImageConverter checked("/camera/frames", TarnTest::RangeCheck(true));
    Tarn::ImageConverter unchecked("/camera/frames", TarnTest::RangeCheck(false));
    ASSERT_TRUE(waiter.WaitForPublishers());
    // 64 bytes fill the frame id field with no zero byte, and all 64 must be published.
    const std::string full64(64, 'c');
    const struct {
        std::string sent;
        std::string published;
        bool verified;
    } cases[] = {
        {"/front_camera", "front_camera", true},
        {"//front_camera", "/front_camera", true},
        {"", "", true},
        {"3camera", "3camera", false},
        {full64, full64, true},  // no zero byte: the field's 64 bytes and not the count behind it
    };
    for (const auto& c : cases) {
        // Every case goes through both converters. A refusal is expected only from the checked one
        // on an id that fails verification, here 3camera, which starts with a digit.
        for (bool rangeCheck : {true, false}) {
            waiter.Clear();
            Tarn::ImageConverter& converter = rangeCheck ? checked : unchecked;
            LogCapture capture;
            const int result = ConvertBody(converter, VideoBody(c.sent, {1, 2, 3}));
            if (rangeCheck && !c.verified) {
                EXPECT_EQ(result, -1) << c.sent;
                EXPECT_EQ(capture.Texts("DataValidation"),
                    std::vector<std::string>{"Invalid header->FrameId (" + c.published +
                                             "). A valid FrameId must start with an English letter(a-z/A-Z) or / and "
                                             "consist of uppercase and lowercase letters,digits,slashes(/),or "
                                             "underscores(_)"});
                EXPECT_TRUE(waiter.ExpectNoMoreMessages());
                continue;
            }
            ASSERT_EQ(result, 0) << c.sent;
            ASSERT_TRUE(waiter.WaitForMessages(1)) << c.sent;
            EXPECT_EQ(waiter.Messages()[0].header.frame_id, c.published);
            EXPECT_EQ(waiter.Messages()[0].data, (std::vector<uint8_t>{1, 2, 3}));
        }
    }
}

TEST_F(VideoConverterTest, WrongLengthsAreRefusedWithoutReadingPastTheBody)
{
    MessageWaiter<custom::Video> waiter("/camera/lengths");
    Tarn::ImageConverter converter("/camera/lengths");
    ASSERT_TRUE(waiter.WaitForPublishers());

    // good is 80 + 1000 = 1080 bytes; shorter and longer miss or exceed that by one byte.
    const std::vector<uint8_t> good = VideoBody("cam", StreamBytes(1000));
    std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // A count whose 80 + n wraps in 32 bits (to 79): refused with the 64-bit length.
    std::vector<uint8_t> wrapping = VideoBody("cam", StreamBytes(16));
    const uint32_t huge = 0xFFFFFFFFU;
    // The log must carry 4294967375 = 80 + 0xFFFFFFFF as expected and 96 = 80 + 16 as actual.
    std::memcpy(wrapping.data() + 76, &huge, 4);
    // Too short to hold the count at all.
    const std::vector<uint8_t> stub(good.begin(), good.begin() + 79);

    const struct {
        std::vector<uint8_t> body;
        std::string text;
    } cases[] = {
        {shorter, LengthText(1080, 1079)},
        {longer, LengthText(1080, 1081)},
        {wrapping, LengthText(4294967375ULL, 96)},
        {stub, LengthText(80, 79)},
        {std::vector<uint8_t>(1, 0), LengthText(80, 1)},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        EXPECT_EQ(ConvertBody(converter, c.body), -1);
        const auto entries = capture.Entries();
        // Each refusal logs exactly one entry, at Error level, in the Converter module.
        ASSERT_EQ(entries.size(), 1U) << c.text;
        EXPECT_EQ(entries[0].module, "Converter");
        EXPECT_EQ(entries[0].level, "Error");
        EXPECT_EQ(entries[0].text, c.text);
    }
    EXPECT_TRUE(waiter.ExpectNoMoreMessages());
    EXPECT_TRUE(waiter.Messages().empty());

    // A refusal leaves the converter ready for the next packet.
    EXPECT_EQ(ConvertBody(converter, good), 0);
    EXPECT_TRUE(waiter.WaitForMessages(1));
}

TEST_F(VideoConverterTest, OffsetFilterListingTheTopicChangesNothing)
{
    // The filter lists this topic with offsets 100 and 200, yet the frame bytes must arrive
    // untouched.
    auto filter = TarnTest::MakeFilter({"camera/listed"}, {}, 100.0, 200.0);
    MessageWaiter<custom::Video> waiter("/camera/listed");
    Tarn::ImageConverter converter("/camera/listed", TarnTest::Setup(filter.get()));
    ASSERT_TRUE(waiter.WaitForPublishers());
    const std::vector<uint8_t> frame = StreamBytes(4096);
    ASSERT_EQ(ConvertBody(converter, VideoBody("map", frame)), 0);
    ASSERT_TRUE(waiter.WaitForMessages(1));
    EXPECT_EQ(waiter.Messages()[0].data, frame);
}

TEST_F(VideoConverterTest, NullBufferAndUnusablePublisherAreRefused)
{
    {
        Tarn::ImageConverter converter("/camera/null");
        LogCapture capture;
        const uint8_t* buffer = nullptr;
        // Refused for the null pointer alone; the length 100 would otherwise be long enough for
        // the fixed part.
        EXPECT_EQ(converter.Convert(buffer, 100), -1);
        EXPECT_EQ(capture.Texts("Converter"),
            std::vector<std::string>{"The input parameter \"const uint8_t *buffer\" in ImageConverter is null. Check "
                                     "whether jox-lib and Tarn versions are matched."});
    }
    ros::NodeHandle nodeHandle;
    // A std_msgs::String publisher on /camera/conflict leaves the converter's custom::Video
    // publisher unusable there.
    ros::Publisher taken = nodeHandle.advertise<std_msgs::String>("/camera/conflict", 1);
    Tarn::ImageConverter converter("/camera/conflict");
    // Repeated to show that the refusal is the same on the second call.
    for (int attempt = 0; attempt < 2; ++attempt) {
        LogCapture capture;
        // The publisher is tested before the length: even a short body gets the publisher text.
        EXPECT_EQ(ConvertBody(converter, std::vector<uint8_t>(10, 0)), -1);
        EXPECT_EQ(capture.Texts("Converter"),
            std::vector<std::string>{"Publisher<custom::Video> in ImageConverter is not initialized. Memory may be "
                                     "insufficient. Release memory and restart Tarn."});
    }
}

// The copy itself is bounds-checked: handed a count larger than what follows the fixed part
// (a body that skipped the length check), memcpy_s refuses with a nonzero code and nothing is
// read beyond the body.
TEST_F(VideoConverterTest, CopyOfMoreBytesThanTheBodyHoldsIsRefused)
{
    std::vector<uint8_t> body = VideoBody("cam", StreamBytes(50));
    const uint32_t claimed = 100;
    // The count now claims 100 bytes where only 50 follow. ReadVideo is called directly, skipping
    // the length check, and VideoExpectedLength reports 80 + 100 = 180.
    std::memcpy(body.data() + 76, &claimed, 4);
    custom::Video message;
    int copyError = 0;
    EXPECT_FALSE(Tarn::ReadVideo(body.data(), body.size(), message, copyError));
    EXPECT_NE(copyError, 0);
    EXPECT_EQ(Tarn::VideoExpectedLength(body.data(), body.size()), 180U);

    const std::vector<uint8_t> exact = VideoBody("cam", StreamBytes(50));
    // The matching body copies cleanly: copyError returns to 0 and all 50 bytes arrive.
    EXPECT_TRUE(Tarn::ReadVideo(exact.data(), exact.size(), message, copyError));
    EXPECT_EQ(copyError, 0);
    EXPECT_EQ(message.data, StreamBytes(50));
}

}  // namespace
