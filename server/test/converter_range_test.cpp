// Range converter on a real roscore: unaligned decoding, the exact record length, the
// verification chain on and off, and no map offset.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <sensor_msgs/Range.h>
#include <std_msgs/String.h>

#include "converter/range_converter.h"
#include "support/body_builder.h"
#include "support/converter_support.h"
#include "support/log_capture.h"
#include "support/ros_wait.h"

namespace {

using TarnTest::BodyBuilder;
using TarnTest::ConvertBody;
using TarnTest::LogCapture;
using TarnTest::MessageWaiter;

// Positive infinity for float32, used to build the range cases at plus and minus infinity that the
// checked converter must refuse.
const float INF32 = std::numeric_limits<float>::infinity();

class RangeConverterTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, so every test below shares one ROS node and one connection to
    // the roscore.
    static void SetUpTestSuite() { TarnTest::InitRos("converter_range_test"); }
};

// InternalRange: common header, radiation type (uint8), then field of view, min, max and
// range as float32 at the unaligned offsets 77, 81, 85 and 89.
BodyBuilder RangeBody(const std::string& frameId, uint8_t radiation, float fov, float minRange, float maxRange,
    float range)
{
    BodyBuilder body;
    // Header writes seq, sec, nsec and a 64-byte frame id, which is 76 bytes. That puts the
    // radiation byte at 76 and the four floats at 77, 81, 85 and 89, ending at 93.
    body.Header(5, 1700000002, 42, frameId).U8(radiation).F32(fov).F32(minRange).F32(maxRange).F32(range);
    return body;
}

TEST_F(RangeConverterTest, ReadingIsPublishedFieldByField)
{
    // The subscriber exists before the converter advertises, and WaitForPublishers blocks until
    // they are connected, so the first published message cannot be missed.
    MessageWaiter<sensor_msgs::Range> waiter("/range_valid");
    Tarn::RangeConverter converter("/range_valid");
    ASSERT_TRUE(waiter.WaitForPublishers());
    const auto body = RangeBody("/sonar_front", 1, 0.35F, 0.02F, 4.5F, 1.75F);
    ASSERT_EQ(body.Size(), 93U);

    LogCapture capture;
    // Decoded from an odd address too, so every field is read unaligned.
    std::vector<uint8_t> shifted(body.Size() + 1);
    // The copy starts one byte into the vector, so the floats sit at 78, 82, 86 and 90 from the
    // allocation's start. None of them is four-byte aligned.
    std::copy(body.Bytes().begin(), body.Bytes().end(), shifted.begin() + 1);
    const uint8_t* odd = shifted.data() + 1;
    EXPECT_EQ(converter.Convert(odd, 93), 0);
    ASSERT_TRUE(waiter.WaitForMessages(1));
    const auto& message = waiter.Messages()[0];
    EXPECT_EQ(message.header.stamp.sec, 1700000002U);
    EXPECT_EQ(message.header.stamp.nsec, 42U);
    // The leading slash of "/sonar_front" is dropped on the way out, so a frame id given with or
    // without it publishes the same.
    EXPECT_EQ(message.header.frame_id, "sonar_front");
    EXPECT_EQ(message.radiation_type, 1);
    EXPECT_EQ(message.field_of_view, 0.35F);
    EXPECT_EQ(message.min_range, 0.02F);
    EXPECT_EQ(message.max_range, 4.5F);
    EXPECT_EQ(message.range, 1.75F);
    // A valid reading leaves nothing at all in the log, in any category.
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(RangeConverterTest, OnlyNinetyThreeBytesAreAccepted)
{
    MessageWaiter<sensor_msgs::Range> waiter("/range_lengths");
    Tarn::RangeConverter converter("/range_lengths");
    ASSERT_TRUE(waiter.WaitForPublishers());
    const auto body = RangeBody("sonar", 0, 0.5F, 0.2F, 4.0F, 1.0F);
    // 92 is one byte short, and 94 and 96 are longer. A longer body is refused just like a shorter
    // one, so only exactly 93 is accepted.
    for (size_t size : {92U, 94U, 96U}) {
        LogCapture capture;
        EXPECT_EQ(ConvertBody(converter, body.Resized(size)), -1);
        EXPECT_EQ(capture.Texts("Converter"),
            std::vector<std::string>{"An incomplete InternalRange buffer is obtained. The expected length is 93, and "
                                     "the actual length is " +
                                     std::to_string(size) + ". Check whether jox-lib and Tarn versions are matched."});
    }
    {
        LogCapture capture;
        // The length is correct here, so only the null pointer causes the refusal and its own
        // message.
        const uint8_t* buffer = nullptr;
        EXPECT_EQ(converter.Convert(buffer, 93), -1);
        EXPECT_EQ(capture.Texts("Converter"),
            std::vector<std::string>{"The input parameter \"const DataBuffer &buffer\" in RangeConverter is null. "
                                     "Check whether jox-lib has sent data."});
    }
    // No message from any refused input ever reaches the topic, not even after a delay.
    EXPECT_TRUE(waiter.ExpectNoMoreMessages());
    EXPECT_TRUE(waiter.Messages().empty());
}

TEST_F(RangeConverterTest, VerificationSwitch)
{
    MessageWaiter<sensor_msgs::Range> waiter("/range_verify");
    // Two converters advertise the same topic, one with the checks on and one with them off, so
    // one waiter receives from both.
    Tarn::RangeConverter checked("/range_verify", TarnTest::RangeCheck(true));
    Tarn::RangeConverter unchecked("/range_verify", TarnTest::RangeCheck(false));
    ASSERT_TRUE(waiter.WaitForPublishers());
    const struct {
        const char* name;
        BodyBuilder body;
        bool valid;
    } cases[] = {
        {"radiation type 2", RangeBody("s", 2, 0.5F, 0.2F, 4.0F, 1.0F), false},
        {"field of view 3.1", RangeBody("s", 0, 3.1F, 0.2F, 4.0F, 1.0F), false},
        {"field of view 3.0", RangeBody("s", 0, 3.0F, 0.2F, 4.0F, 1.0F), true},
        {"range at max", RangeBody("s", 0, 0.5F, 0.2F, 4.0F, 4.0F), true},
        {"range 4.1", RangeBody("s", 0, 0.5F, 0.2F, 4.0F, 4.1F), false},
        {"min above max", RangeBody("s", 0, 0.5F, 5.0F, 4.0F, 4.5F), false},
        {"min equals max", RangeBody("s", 0, 0.5F, 4.0F, 4.0F, 4.0F), true},
        {"range +Inf", RangeBody("s", 0, 0.5F, 0.2F, 4.0F, INF32), false},
        {"range -Inf", RangeBody("s", 0, 0.5F, 0.2F, 4.0F, -INF32), false},
        {"range NaN", RangeBody("s", 0, 0.5F, 0.2F, 4.0F, std::nanf("")), false},
        {"frame id", RangeBody("/9sonar", 0, 0.5F, 0.2F, 4.0F, 1.0F), false},
    };
    // Each body goes first through the checked converter and then through the unchecked one. The
    // pairs show the inclusive bounds: a field of view of 3.0 passes but 3.1 fails, a range equal
    // to max passes but 4.1 fails, and min equal to max passes but min above max fails.
    for (const auto& c : cases) {
        {
            LogCapture capture;
            waiter.Clear();
            Tarn::RangeConverter& converter = checked;
            EXPECT_EQ(ConvertBody(converter, c.body.Bytes()), c.valid ? 0 : -1) << c.name;
            // A refused body gives exactly one DataValidation entry and no Converter entry, so a
            // validation failure is kept apart from decoding errors.
            EXPECT_EQ(capture.Entries("DataValidation").size(), c.valid ? 0U : 1U) << c.name;
            EXPECT_TRUE(capture.Entries("Converter").empty()) << c.name;
            if (c.valid) {
                EXPECT_TRUE(waiter.WaitForMessages(1)) << c.name;
            } else {
                // Waits 0.2 s to make sure nothing arrives for a refused body.
                EXPECT_TRUE(waiter.ExpectNoMoreMessages(0.2)) << c.name;
                EXPECT_TRUE(waiter.Messages().empty()) << c.name;
            }
        }
        // Off: published unchanged.
        waiter.Clear();
        Tarn::RangeConverter& converter = unchecked;
        // With the checks off, the converter returns 0 even for the infinite, NaN and
        // out-of-bounds bodies.
        EXPECT_EQ(ConvertBody(converter, c.body.Bytes()), 0) << c.name;
        ASSERT_TRUE(waiter.WaitForMessages(1)) << c.name;
        float range = 0.0F;
        // Reads the range straight from offset 89 of the built bytes, so the comparison uses
        // exactly the bits that were sent.
        std::memcpy(&range, c.body.Data() + 89, sizeof(range));
        const float published = waiter.Messages()[0].range;
        // NaN never compares equal to itself, so a NaN sent and a NaN received count as a match
        // through isnan.
        EXPECT_TRUE(published == range || (std::isnan(published) && std::isnan(range))) << c.name;
    }
}

TEST_F(RangeConverterTest, ListedTopicIsNotShifted)
{
    // The topic is named in both filter lists with offsets 100 and 200, yet range, min and max
    // come out unchanged. The range converter applies no offset.
    auto filter = TarnTest::MakeFilter({"range_listed"}, {"range_listed"}, 100.0, 200.0);
    MessageWaiter<sensor_msgs::Range> waiter("/range_listed");
    Tarn::RangeConverter converter("/range_listed", TarnTest::Setup(filter.get()));
    ASSERT_TRUE(waiter.WaitForPublishers());
    EXPECT_EQ(ConvertBody(converter, RangeBody("s", 0, 0.5F, 0.2F, 4.0F, 3.0F).Bytes()), 0);
    ASSERT_TRUE(waiter.WaitForMessages(1));
    EXPECT_EQ(waiter.Messages()[0].range, 3.0F);
    EXPECT_EQ(waiter.Messages()[0].min_range, 0.2F);
    EXPECT_EQ(waiter.Messages()[0].max_range, 4.0F);
}

TEST_F(RangeConverterTest, PublisherThatFailedToAdvertiseIsRefused)
{
    ros::NodeHandle nodeHandle;
    // This node already advertises the topic as std_msgs::String, so the converter's advertise of
    // sensor_msgs::Range on it does not succeed.
    ros::Publisher taken = nodeHandle.advertise<std_msgs::String>("/range_conflict", 1);
    Tarn::RangeConverter converter("/range_conflict");
    LogCapture capture;
    // Every conversion after that returns -1 with the message about an uninitialized publisher,
    // and nothing is published.
    EXPECT_EQ(ConvertBody(converter, RangeBody("s", 0, 0.5F, 0.2F, 4.0F, 1.0F).Bytes()), -1);
    EXPECT_EQ(capture.Texts("Converter"),
        std::vector<std::string>{"Publisher<sensor_msgs::Range> in RangeConverter is not initialized. Memory may be "
                                 "insufficient. Release memory and restart Tarn"});
}

}  // namespace
