// Transform converter on a real roscore: always "/tf", child-frame-id based map offset,
// the wide translation bounds and the refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <std_msgs/String.h>
#include <tf2_msgs/TFMessage.h>

#include "converter/converter_factory.h"
#include "converter/tf_converter.h"
#include "support/body_builder.h"
#include "support/converter_support.h"
#include "support/log_capture.h"
#include "support/ros_wait.h"

namespace {

using TarnTest::BodyBuilder;
using TarnTest::ConvertBody;
using TarnTest::LogCapture;
using TarnTest::MessageWaiter;

class TfConverterTest : public ::testing::Test {
protected:
    // Data types are registered before the factory is built. The single factory is then shared by
    // every test in the suite.
    static void SetUpTestSuite()
    {
        TarnTest::InitRos("converter_tf_test");
        Tarn::RegisterDataTypes();
        factory_ = new Tarn::ConverterFactory();
    }
    // Deletes the shared factory and nulls the pointer, so a later access cannot reach freed
    // memory.
    static void TearDownTestSuite()
    {
        delete factory_;
        factory_ = nullptr;
    }

    // A converter made by the factory for data type 8, whatever the topic.
    static std::unique_ptr<Tarn::PubConverter> Make(const std::string& topic,
                                                    const Tarn::ConverterSetup& setup = Tarn::ConverterSetup())
    {
        // Data type 8 makes a transform converter. EXPECT_NE lets the test go on and report the
        // failure, but the caller then gets a null pointer.
        auto converter = factory_->CreateConverter(8, topic, setup);
        EXPECT_NE(converter, nullptr);
        return converter;
    }

    static Tarn::ConverterFactory* factory_;
};

Tarn::ConverterFactory* TfConverterTest::factory_ = nullptr;

// The defaults are an identity rotation and frame ids that pass the checks. Each case changes only
// the fields it tests.
struct TfRecord {
    uint32_t seq = 1;
    uint32_t sec = 2;
    uint32_t nsec = 3;
    std::string parent = "map";
    std::string child = "base_link";
    double translation[3] = {0.0, 0.0, 0.0};
    double rotation[4] = {0.0, 0.0, 0.0, 1.0};
};

// InternalTf: seq, stamp, parent frame id (64), child frame id (64), translation x, y, z,
// rotation x, y, z, w as float64.
BodyBuilder TfBody(const TfRecord& r)
{
    BodyBuilder body;
    // The parent frame id fills the header's 64-byte field and the child gets another 64. The
    // seven doubles follow, for 76 + 64 + 56 = 196 bytes.
    body.Header(r.seq, r.sec, r.nsec, r.parent).Text(r.child, 64);
    for (double v : r.translation) {
        body.F64(v);
    }
    for (double v : r.rotation) {
        body.F64(v);
    }
    return body;
}

TEST_F(TfConverterTest, TransformIsPublishedOnTfWhateverTheTopic)
{
    // The waiter listens on "/tf" even though the converter is made for "/some_client_topic".
    MessageWaiter<tf2_msgs::TFMessage> waiter("/tf");
    auto converter = Make("/some_client_topic");
    ASSERT_TRUE(waiter.WaitForPublishers());

    TfRecord record;
    record.seq = 77;
    record.sec = 1700000000;
    record.nsec = 123456789;
    record.parent = "/map";
    record.child = "/base_link";
    record.translation[0] = 12.5;
    record.translation[1] = -7.25;
    record.translation[2] = 0.5;
    record.rotation[0] = 0.1;
    record.rotation[1] = -0.2;
    record.rotation[2] = 0.3;
    record.rotation[3] = 0.9;
    const auto body = TfBody(record);
    ASSERT_EQ(body.Size(), 196U);

    LogCapture capture;
    EXPECT_EQ(ConvertBody(*converter, body.Bytes()), 0);
    ASSERT_TRUE(waiter.WaitForMessages(1));
    ASSERT_EQ(waiter.Messages()[0].transforms.size(), 1U);
    const auto& tf = waiter.Messages()[0].transforms[0];
    // The transform's header is not the message's own, so roscpp leaves its seq alone.
    EXPECT_EQ(tf.header.seq, 77U);
    EXPECT_EQ(tf.header.stamp.sec, 1700000000U);
    EXPECT_EQ(tf.header.stamp.nsec, 123456789U);
    // The parent "/map" loses its leading slash, but the child "/base_link" is published as given
    // (next line).
    EXPECT_EQ(tf.header.frame_id, "map");
    EXPECT_EQ(tf.child_frame_id, "/base_link");
    EXPECT_EQ(tf.transform.translation.x, 12.5);
    EXPECT_EQ(tf.transform.translation.y, -7.25);
    EXPECT_EQ(tf.transform.translation.z, 0.5);
    EXPECT_EQ(tf.transform.rotation.x, 0.1);
    EXPECT_EQ(tf.transform.rotation.y, -0.2);
    EXPECT_EQ(tf.transform.rotation.z, 0.3);
    EXPECT_EQ(tf.transform.rotation.w, 0.9);
    // A valid transform leaves no log entries.
    EXPECT_TRUE(capture.Entries().empty());

    // A second client with another topic publishes on "/tf" too.
    auto other = Make("/another_topic");
    // Waits again so the second publisher is connected too. The waiter was not cleared, so two
    // messages in total means one from each converter.
    ASSERT_TRUE(waiter.WaitForPublishers());
    EXPECT_EQ(ConvertBody(*other, body.Bytes()), 0);
    ASSERT_TRUE(waiter.WaitForMessages(2));
}

TEST_F(TfConverterTest, FrameIdsStayInsideTheirFields)
{
    MessageWaiter<tf2_msgs::TFMessage> waiter("/tf");
    auto converter = Make("/frames");
    ASSERT_TRUE(waiter.WaitForPublishers());
    TfRecord record;
    record.parent = std::string(64, 'p');  // no zero byte: the child's field follows directly
    record.child = std::string(64, 'c');   // no zero byte: the translation follows directly
    // A tiny nonzero double puts nonzero bytes right after the child field. If the reader ran past
    // 64 bytes, those bytes would show up in the child id.
    record.translation[0] = 1e-300;
    EXPECT_EQ(ConvertBody(*converter, TfBody(record).Bytes()), 0);
    ASSERT_TRUE(waiter.WaitForMessages(1));
    EXPECT_EQ(waiter.Messages()[0].transforms[0].header.frame_id, std::string(64, 'p'));
    EXPECT_EQ(waiter.Messages()[0].transforms[0].child_frame_id, std::string(64, 'c'));
}

TEST_F(TfConverterTest, RefusedBodies)
{
    MessageWaiter<tf2_msgs::TFMessage> waiter("/tf");
    auto converter = Make("/refused");
    ASSERT_TRUE(waiter.WaitForPublishers());
    const auto body = TfBody(TfRecord());
    // 195 is one byte short, 197 one byte long, and 100 far short. All three are refused with the
    // expected length of 196.
    for (size_t size : {195U, 197U, 100U}) {
        LogCapture capture;
        EXPECT_EQ(ConvertBody(*converter, body.Resized(size)), -1);
        EXPECT_EQ(capture.Texts("Converter"),
            std::vector<std::string>{"An incomplete InternalTf buffer is obtained. The expected length is 196 and the "
                                     "actual length is " +
                                     std::to_string(size) + ". Check whether jox-lib and Tarn versions are matched."});
    }
    {
        LogCapture capture;
        const uint8_t* buffer = nullptr;
        // Correct length with a null pointer: the refusal comes only from the null check.
        EXPECT_EQ(converter->Convert(buffer, 196), -1);
        EXPECT_EQ(capture.Texts("Converter"),
            std::vector<std::string>{"The input parameter \"const uint8_t *buffer\" in TfConverter is null. Check "
                                     "whether jox-lib has sent data."});
    }
    // Nothing from the refused bodies reaches "/tf".
    EXPECT_TRUE(waiter.ExpectNoMoreMessages());
    EXPECT_TRUE(waiter.Messages().empty());
}

TEST_F(TfConverterTest, OffsetFollowsTheChildFrameIdNotTheTopic)
{
    // The filter's first list holds the topic and its second the child frame id, with offsets 100
    // and 200. The cases show that the second list decides the shift.
    auto filter = TarnTest::MakeFilter({"tf_listed_topic"}, {"base_link"}, 100.0, 200.0);
    MessageWaiter<tf2_msgs::TFMessage> waiter("/tf");
    auto converter = Make("/tf_listed_topic", TarnTest::Setup(filter.get()));
    ASSERT_TRUE(waiter.WaitForPublishers());

    const struct {
        std::string child;
        double x;
        double y;
    } cases[] = {
        {"base_link", -98.5, -197.5},
        {"/base_link", -98.5, -197.5},
        {"lidar_link", 1.5, 2.5},  // the packet's topic is listed, the child is not
    };
    for (const auto& c : cases) {
        TfRecord record;
        record.child = c.child;
        record.translation[0] = 1.5;
        record.translation[1] = 2.5;
        record.translation[2] = 3.5;
        record.rotation[3] = 1.0;
        waiter.Clear();
        ASSERT_EQ(ConvertBody(*converter, TfBody(record).Bytes()), 0) << c.child;
        ASSERT_TRUE(waiter.WaitForMessages(1)) << c.child;
        const auto& tf = waiter.Messages()[0].transforms[0];
        EXPECT_EQ(tf.child_frame_id, c.child);
        EXPECT_EQ(tf.transform.translation.x, c.x) << c.child;
        EXPECT_EQ(tf.transform.translation.y, c.y) << c.child;
        EXPECT_EQ(tf.transform.translation.z, 3.5) << c.child;
        EXPECT_EQ(tf.transform.rotation.w, 1.0) << c.child;
    }
}

TEST_F(TfConverterTest, VerificationSwitch)
{
    MessageWaiter<tf2_msgs::TFMessage> waiter("/tf");
    // The same topic with the verification on and off; converter points at the one in use.
    auto checked = Make("/verify", TarnTest::RangeCheck(true));
    // Both converters publish on "/tf" under the same client topic. Only the verification setting
    // tells them apart.
    auto unchecked = Make("/verify", TarnTest::RangeCheck(false));
    Tarn::PubConverter* converter = checked.get();
    ASSERT_TRUE(waiter.WaitForPublishers());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        TfRecord record;
        bool valid;
        size_t lines;
    } cases[] = {
        {"translation 60000", [] { TfRecord r; r.translation[0] = 60000.0; return r; }(), true, 0},
        {"translation -50000000", [] { TfRecord r; r.translation[1] = -50000000.0; return r; }(), true, 0},
        {"translation 60000001", [] { TfRecord r; r.translation[0] = 60000001.0; return r; }(), false, 1},
        {"translation NaN", [&] { TfRecord r; r.translation[2] = nan; return r; }(), false, 1},
        {"rotation w 1.2 hides the bad ids",
            [] { TfRecord r; r.rotation[3] = 1.2; r.child = "9link"; r.parent = "9map"; return r; }(), false, 1},
        {"child frame id", [] { TfRecord r; r.child = "9link"; return r; }(), false, 1},
        {"parent frame id", [] { TfRecord r; r.parent = "map frame"; return r; }(), false, 1},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        waiter.Clear();
        converter = checked.get();
        EXPECT_EQ(ConvertBody(*converter, TfBody(c.record).Bytes()), c.valid ? 0 : -1) << c.name;
        // c.lines is 0 for the accepted cases and 1 for each refused one.
        EXPECT_EQ(capture.Entries("DataValidation").size(), c.lines) << c.name;
        if (c.valid) {
            EXPECT_TRUE(waiter.WaitForMessages(1)) << c.name;
        } else {
            EXPECT_TRUE(waiter.ExpectNoMoreMessages(0.2)) << c.name;
            EXPECT_TRUE(waiter.Messages().empty()) << c.name;
        }
        // With the verification off the same body is published unchanged.
        waiter.Clear();
        converter = unchecked.get();
        // With the checks off, every case, including the NaN and the bad ids, is published and
        // returns 0.
        EXPECT_EQ(ConvertBody(*converter, TfBody(c.record).Bytes()), 0) << c.name;
        ASSERT_TRUE(waiter.WaitForMessages(1)) << c.name;
        // The child id comes out exactly as sent, including the ones the checked converter
        // refuses.
        EXPECT_EQ(waiter.Messages()[0].transforms[0].child_frame_id, c.record.child);
    }
}

// Runs last: it holds "/tf" with another message type while the converter advertises.
TEST_F(TfConverterTest, PublisherThatFailedToAdvertiseIsRefused)
{
    ros::NodeHandle nodeHandle;
    // "/tf" is held as std_msgs::String by this node, so the converter's own advertise on it does
    // not succeed.
    ros::Publisher taken = nodeHandle.advertise<std_msgs::String>("/tf", 1);
    Tarn::TfConverter converter;
    // Two attempts show the failure stays: the second call neither recovers nor changes the
    // message.
    for (int attempt = 0; attempt < 2; ++attempt) {
        LogCapture capture;
        EXPECT_EQ(ConvertBody(converter, TfBody(TfRecord()).Bytes()), -1);
        EXPECT_EQ(capture.Texts("Converter"),
            std::vector<std::string>{"Publisher<geometry_msgs::TransformStamped> in TfConverter is not initialized. "
                                     "Memory may be insufficient. Release memory and restart Tarn"});
    }
}

}  // namespace
