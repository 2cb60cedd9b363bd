// Point and pose converters on a real roscore: decoding, frame ids, length refusals, map
// offsets and the verification switch.

#include <gtest/gtest.h>

#include <std_msgs/String.h>

#include "converter/point_converter.h"
#include "converter/pose_converter.h"
#include "support/body_builder.h"
#include "support/converter_support.h"
#include "support/log_capture.h"
#include "support/ros_wait.h"

namespace {

using TarnTest::BodyBuilder;
using TarnTest::ConvertBody;
using TarnTest::ExpectRefused;
using TarnTest::LogCapture;
using TarnTest::MessageWaiter;

// The non-breaking space, in UTF-8, that ends each length and null-buffer refusal text compared
// below.
const std::string NBSP = "\xC2\xA0";

class PointPoseConverterTest : public ::testing::Test {
protected:
    // Every test in the suite shares one ROS initialisation.
    static void SetUpTestSuite() { TarnTest::InitRos("converter_point_pose_test"); }
};

// InternalPoint: common header, then x, y, z as float64.
std::vector<uint8_t> PointBody(uint32_t seq, uint32_t sec, uint32_t nsec, const std::string& frameId, double x,
    double y, double z)
{
    // The 76-byte header plus three doubles: 100 bytes.
    return BodyBuilder().Header(seq, sec, nsec, frameId).F64(x).F64(y).F64(z).Bytes();
}

// InternalPoseStamped: common header, position x, y, z, orientation x, y, z, w as float64.
std::vector<uint8_t> PoseBody(const std::string& frameId, double px, double py, double pz, double ox, double oy,
    double oz, double ow)
{
    // The 76-byte header plus seven doubles: 132 bytes. seq and stamp are fixed, since the pose
    // tests compare only the frame id and the values.
    return BodyBuilder().Header(11, 1700000001, 250, frameId).F64(px).F64(py).F64(pz).F64(ox).F64(oy).F64(oz).F64(ow)
        .Bytes();
}

TEST_F(PointPoseConverterTest, PointBodyIsPublishedFieldByField)
{
    // The waiter subscribes before the converter advertises, and WaitForPublishers waits for the
    // connection so the first message is not lost.
    MessageWaiter<geometry_msgs::PointStamped> waiter("/point_valid");
    Tarn::PointConverter converter("/point_valid");
    ASSERT_TRUE(waiter.WaitForPublishers());

    LogCapture capture;
    // A nanosecond count above one second is passed on as sent.
    EXPECT_EQ(ConvertBody(converter, PointBody(7, 1700000000, 1500000000, "/odom", 1.5, -2.5, 3.25)), 0);
    // A 0 return does not prove delivery, so the test also waits for the subscriber to receive the
    // message.
    ASSERT_TRUE(waiter.WaitForMessages(1));
    const auto& message = waiter.Messages()[0];
    // header.seq is not compared: roscpp writes its own publication counter into the
    // sequence number of every message with a header it sends.
    EXPECT_EQ(message.header.stamp.sec, 1700000000U);
    EXPECT_EQ(message.header.stamp.nsec, 1500000000U);
    // "/odom" is published as "odom".
    EXPECT_EQ(message.header.frame_id, "odom");
    EXPECT_EQ(message.point.x, 1.5);
    EXPECT_EQ(message.point.y, -2.5);
    EXPECT_EQ(message.point.z, 3.25);
    // A valid body logs nothing at all.
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(PointPoseConverterTest, OneLeadingSlashIsRemovedAndFrameIdStaysInItsField)
{
    // A frame id that fills its 64-byte field with no zero byte.
    const std::string full64(64, 'f');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/map", "map"}, {"//map", "/map"}, {"/", ""}, {"", ""}, {"base_link", "base_link"},
        {full64, full64},  // no zero byte: the field's 64 bytes, not a byte more
    };
    MessageWaiter<geometry_msgs::PointStamped> waiter("/point_frames");
    // "//map" gives "/map", which the verification refuses; frame ids are about decoding.
    Tarn::PointConverter converter("/point_frames", TarnTest::RangeCheck(false));
    ASSERT_TRUE(waiter.WaitForPublishers());
    for (const auto& [sent, published] : cases) {
        auto body = PointBody(1, 2, 3, sent, 0.0, 0.0, 0.0);
        if (sent == full64) {
            // The bytes after the field are x; make them non-zero so that reading past
            // the field would show.
            body = BodyBuilder().Header(1, 2, 3, full64).F64(1e-300).F64(0.0).F64(0.0).Bytes();
        }
        // Cleared for each case so that Messages()[0] is this case's message.
        waiter.Clear();
        ASSERT_EQ(ConvertBody(converter, body), 0) << sent;
        ASSERT_TRUE(waiter.WaitForMessages(1)) << sent;
        EXPECT_EQ(waiter.Messages()[0].header.frame_id, published) << sent;
    }
}

TEST_F(PointPoseConverterTest, WrongLengthsAreRefused)
{
    MessageWaiter<geometry_msgs::PointStamped> pointWaiter("/point_lengths");
    MessageWaiter<geometry_msgs::PoseStamped> poseWaiter("/pose_lengths");
    Tarn::PointConverter point("/point_lengths");
    Tarn::PoseConverter pose("/pose_lengths");
    ASSERT_TRUE(pointWaiter.WaitForPublishers());
    ASSERT_TRUE(poseWaiter.WaitForPublishers());

    // The builder is kept unfinished so that Size, Resized and Bytes can all be taken from it
    // below.
    const auto pointBody = BodyBuilder().Header(1, 2, 3, "map").F64(1).F64(2).F64(3);
    const auto poseBody = BodyBuilder().Header(1, 2, 3, "map").F64(1).F64(2).F64(3).F64(0).F64(0).F64(0).F64(1);
    // 76 + 3 × 8 = 100 and 76 + 7 × 8 = 132.
    ASSERT_EQ(pointBody.Size(), 100U);
    ASSERT_EQ(poseBody.Size(), 132U);

    // Each case pairs a converter, a body of the wrong length and the exact log text it must
    // produce. The cases are one byte short, one byte too long, far too short, and a point body
    // given to the pose converter.
    const struct {
        Tarn::PubConverter* converter;
        std::vector<uint8_t> body;
        std::string text;
    } cases[] = {
        {&point, pointBody.Resized(99),
            "An incomplete InternalPoint buffer is obtained. The expected length is 100, and the actual length is 99. "
            "Check whether jox-lib and Tarn versions are matched." + NBSP},
        {&point, pointBody.Resized(101),
            "An incomplete InternalPoint buffer is obtained. The expected length is 100, and the actual length is "
            "101. Check whether jox-lib and Tarn versions are matched." + NBSP},
        {&point, pointBody.Resized(1),
            "An incomplete InternalPoint buffer is obtained. The expected length is 100, and the actual length is 1. "
            "Check whether jox-lib and Tarn versions are matched." + NBSP},
        {&pose, poseBody.Resized(131),
            "An incomplete InternalPoseStamped buffer is obtained. The expected length is 132, and the actual length "
            "is 131. Check whether jox-lib and Tarn versions are matched." + NBSP},
        {&pose, poseBody.Resized(133),
            "An incomplete InternalPoseStamped buffer is obtained. The expected length is 132, and the actual length "
            "is 133. Check whether jox-lib and Tarn versions are matched." + NBSP},
        {&pose, pointBody.Bytes(),
            "An incomplete InternalPoseStamped buffer is obtained. The expected length is 132, and the actual length "
            "is 100. Check whether jox-lib and Tarn versions are matched." + NBSP},
    };
    for (const auto& c : cases) {
        ExpectRefused(*c.converter, c.body, c.text);
    }
    // No refused body may reach either topic, even later.
    EXPECT_TRUE(pointWaiter.ExpectNoMoreMessages());
    EXPECT_TRUE(poseWaiter.ExpectNoMoreMessages());
    EXPECT_TRUE(pointWaiter.Messages().empty());
    EXPECT_TRUE(poseWaiter.Messages().empty());

    // The exact lengths still go through afterwards: a refusal leaves the converter as it was.
    EXPECT_EQ(ConvertBody(point, pointBody.Bytes()), 0);
    EXPECT_EQ(ConvertBody(pose, poseBody.Bytes()), 0);
    // Both exact bodies arrive, so the earlier refusals left the publishers working.
    EXPECT_TRUE(pointWaiter.WaitForMessages(1));
    EXPECT_TRUE(poseWaiter.WaitForMessages(1));
}

TEST_F(PointPoseConverterTest, NullBufferIsRefused)
{
    Tarn::PointConverter point("/point_null");
    Tarn::PoseConverter pose("/pose_null");
    // The length 100 passed with the null pointer does not matter: the null buffer is refused with
    // -1 and one Converter log entry naming the converter.
    const struct {
        Tarn::PubConverter* converter;
        std::string text;
    } cases[] = {
        {&point, "The input parameter \"const uint8_t *buffer\" in PointConverter is null. Check whether jox-lib has "
                 "sent data." + NBSP},
        {&pose, "The input parameter \"const uint8_t *buffer\" in PoseConverter is null. Check whether jox-lib has "
                "sent data." + NBSP},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        const uint8_t* buffer = nullptr;
        EXPECT_EQ(c.converter->Convert(buffer, 100), -1);
        EXPECT_EQ(capture.Texts("Converter"), std::vector<std::string>{c.text});
    }
}

// A topic already advertised with another message type gives an unusable publisher:
// Convert must refuse with the missing-publisher text instead of crashing in roscpp.
TEST_F(PointPoseConverterTest, PublisherThatFailedToAdvertiseIsRefused)
{
    ros::NodeHandle nodeHandle;
    // These advertise the topics as std_msgs::String first, so the converters' own advertisements
    // with their geometry types conflict.
    ros::Publisher pointTaken = nodeHandle.advertise<std_msgs::String>("/point_conflict", 1);
    ros::Publisher poseTaken = nodeHandle.advertise<std_msgs::String>("/pose_conflict", 1);
    Tarn::PointConverter point("/point_conflict");
    Tarn::PoseConverter pose("/pose_conflict");
    const struct {
        Tarn::PubConverter* converter;
        std::vector<uint8_t> body;
        std::string text;
    } cases[] = {
        {&point, PointBody(1, 2, 3, "map", 1, 2, 3),
            "Publisher<geometry_msgs::PointStamped> in PointSConverter is not initialized. Memory may be "
            "insufficient. Release memory and restart Tarn"},
        {&pose, PoseBody("map", 1, 2, 3, 0, 0, 0, 1),
            "Publisher<geometry_msgs::Pose> in PoseConverter is not initialized. Memory may be insufficient. Release "
            "memory and restart Tarn"},
    };
    for (const auto& c : cases) {
        // Tried twice: the second call must refuse in the same way and log the same single text.
        for (int attempt = 0; attempt < 2; ++attempt) {
            LogCapture capture;
            EXPECT_EQ(ConvertBody(*c.converter, c.body), -1);
            EXPECT_EQ(capture.Texts("Converter"), std::vector<std::string>{c.text});
        }
    }
}

// Every topic that the server's name check lets through can be advertised and used:
// repeated and trailing slashes included.
TEST_F(PointPoseConverterTest, TopicsWithRepeatedOrTrailingSlashes)
{
    // Each topic gets a fresh converter; a 0 return and an empty log show the name was accepted
    // and used.
    for (const std::string topic : {"odd//point", "odd_point/", "/odd/point//"}) {
        Tarn::PointConverter converter(topic);
        LogCapture capture;
        EXPECT_EQ(ConvertBody(converter, PointBody(1, 2, 3, "map", 1, 2, 3)), 0) << topic;
        EXPECT_TRUE(capture.Entries().empty()) << topic;
    }
}

TEST_F(PointPoseConverterTest, OffsetAppliesOnlyToListedTopics)
{
    // Listed topics are "points_shifted" without a slash and "/poses_shifted" with one.
    // "points_unshifted" is only in the child-frame list, so it shifts no topic. The offsets are
    // 100 and 200.
    auto filter = TarnTest::MakeFilter({"points_shifted", "/poses_shifted"}, {"points_unshifted"}, 100.0, 200.0);
    MessageWaiter<geometry_msgs::PointStamped> shiftedPoints("/points_shifted");
    MessageWaiter<geometry_msgs::PointStamped> plainPoints("/points_unshifted");
    MessageWaiter<geometry_msgs::PoseStamped> shiftedPoses("/poses_shifted");
    // Subscribed by a relative name, which must resolve to the same topic as the converter's
    // "/poses_unshifted" for this waiter to see anything.
    MessageWaiter<geometry_msgs::PoseStamped> plainPoses("poses_unshifted");
    Tarn::PointConverter shiftedPoint("/points_shifted", TarnTest::Setup(filter.get()));
    Tarn::PointConverter plainPoint("/points_unshifted", TarnTest::Setup(filter.get()));
    // This name has no slash where the filter's entry has one, yet the pose is shifted, so the
    // slash does not decide a match.
    Tarn::PoseConverter shiftedPose("poses_shifted", TarnTest::Setup(filter.get()));
    Tarn::PoseConverter plainPose("/poses_unshifted", TarnTest::Setup(filter.get()));
    ASSERT_TRUE(shiftedPoints.WaitForPublishers());
    ASSERT_TRUE(plainPoints.WaitForPublishers());
    ASSERT_TRUE(shiftedPoses.WaitForPublishers());
    ASSERT_TRUE(plainPoses.WaitForPublishers());

    const auto point = PointBody(1, 2, 3, "/odom", 1.5, 2.5, 3.5);
    const auto pose = PoseBody("map", 1.5, 2.5, 3.5, 0.1, 0.2, 0.3, 0.4);
    EXPECT_EQ(ConvertBody(shiftedPoint, point), 0);
    EXPECT_EQ(ConvertBody(plainPoint, point), 0);
    EXPECT_EQ(ConvertBody(shiftedPose, pose), 0);
    EXPECT_EQ(ConvertBody(plainPose, pose), 0);
    ASSERT_TRUE(shiftedPoints.WaitForMessages(1));
    ASSERT_TRUE(plainPoints.WaitForMessages(1));
    ASSERT_TRUE(shiftedPoses.WaitForMessages(1));
    ASSERT_TRUE(plainPoses.WaitForMessages(1));

    // 1.5 − 100 = −98.5 and 2.5 − 200 = −197.5; z keeps 3.5.
    EXPECT_EQ(shiftedPoints.Messages()[0].point.x, -98.5);
    EXPECT_EQ(shiftedPoints.Messages()[0].point.y, -197.5);
    EXPECT_EQ(shiftedPoints.Messages()[0].point.z, 3.5);
    EXPECT_EQ(plainPoints.Messages()[0].point.x, 1.5);
    EXPECT_EQ(plainPoints.Messages()[0].point.y, 2.5);

    const auto& shifted = shiftedPoses.Messages()[0].pose;
    EXPECT_EQ(shifted.position.x, -98.5);
    EXPECT_EQ(shifted.position.y, -197.5);
    EXPECT_EQ(shifted.position.z, 3.5);
    // The orientation passes through the shift untouched.
    EXPECT_EQ(shifted.orientation.x, 0.1);
    EXPECT_EQ(shifted.orientation.y, 0.2);
    EXPECT_EQ(shifted.orientation.z, 0.3);
    EXPECT_EQ(shifted.orientation.w, 0.4);
    // The converter on an unlisted topic publishes the values as sent.
    EXPECT_EQ(plainPoses.Messages()[0].pose.position.x, 1.5);
    EXPECT_EQ(plainPoses.Messages()[0].pose.position.y, 2.5);

    // The verification sees the shifted values: 50050 passes once shifted by 100, and is
    // refused where nothing shifts it.
    const auto far = PointBody(1, 2, 3, "map", 50050.0, 0.0, 0.0);
    // Shifted by 100, 50050 becomes 49950 and passes; unshifted, the same body is refused with -1.
    EXPECT_EQ(ConvertBody(shiftedPoint, far), 0);
    EXPECT_EQ(ConvertBody(plainPoint, far), -1);
    ASSERT_TRUE(shiftedPoints.WaitForMessages(2));
    // y was 0, so it becomes 0 − 200 = −200.
    EXPECT_EQ(shiftedPoints.Messages()[1].point.x, 49950.0);
    EXPECT_EQ(shiftedPoints.Messages()[1].point.y, -200.0);
    // The refused body never reaches the topic, leaving only the first message.
    EXPECT_TRUE(plainPoints.ExpectNoMoreMessages());
    EXPECT_EQ(plainPoints.Messages().size(), 1U);
}

TEST_F(PointPoseConverterTest, VerificationSwitch)
{
    MessageWaiter<geometry_msgs::PointStamped> points("/point_verify");
    MessageWaiter<geometry_msgs::PoseStamped> poses("/pose_verify");
    Tarn::PointConverter point("/point_verify");
    Tarn::PoseConverter pose("/pose_verify");
    ASSERT_TRUE(points.WaitForPublishers());
    ASSERT_TRUE(poses.WaitForPublishers());

    // x = 60000 is refused by the range check and w = 1.5 lies outside [−1, 1]. The NaN position
    // below is refused as well.
    const auto farPoint = PointBody(1, 2, 3, "map", 60000.0, 0.0, 0.0);
    const auto badPose = PoseBody("map", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.5);
    const auto nanPose = PoseBody("map", std::nan(""), 0.0, 0.0, 0.0, 0.0, 0.0, 1.0);
    // Not a unit quaternion, but every component lies within [-1, 1].
    const auto oddPose = PoseBody("map", 1.0, 2.0, 3.0, 1.0, 1.0, 1.0, 1.0);

    {
        LogCapture capture;
        // All three refusals log under DataValidation, one each, and none under Converter, so they
        // are verification refusals rather than length or decoding ones.
        EXPECT_EQ(ConvertBody(point, farPoint), -1);
        EXPECT_EQ(ConvertBody(pose, badPose), -1);
        EXPECT_EQ(ConvertBody(pose, nanPose), -1);
        EXPECT_EQ(capture.Entries("DataValidation").size(), 3U);
        EXPECT_TRUE(capture.Entries("Converter").empty());
        EXPECT_TRUE(points.ExpectNoMoreMessages());
        EXPECT_TRUE(poses.ExpectNoMoreMessages());
        EXPECT_TRUE(points.Messages().empty());
        EXPECT_TRUE(poses.Messages().empty());
        // Verification does not require a unit quaternion, so this pose passes and is published as
        // sent.
        EXPECT_EQ(ConvertBody(pose, oddPose), 0);
        ASSERT_TRUE(poses.WaitForMessages(1));
        EXPECT_EQ(poses.Messages()[0].pose.orientation.x, 1.0);
        // Cleared so that the unchecked converters' messages are Messages()[0] below.
        poses.Clear();
    }
    // New converters on the same topics with the range check off; the waiters stay subscribed to
    // these topics.
    Tarn::PointConverter uncheckedPoint("/point_verify", TarnTest::RangeCheck(false));
    Tarn::PoseConverter uncheckedPose("/pose_verify", TarnTest::RangeCheck(false));
    {
        LogCapture capture;
        // With verification off, the same bodies go through unchanged and nothing is logged.
        EXPECT_EQ(ConvertBody(uncheckedPoint, farPoint), 0);
        EXPECT_EQ(ConvertBody(uncheckedPose, badPose), 0);
        EXPECT_TRUE(capture.Entries().empty());
        ASSERT_TRUE(points.WaitForMessages(1));
        ASSERT_TRUE(poses.WaitForMessages(1));
        EXPECT_EQ(points.Messages()[0].point.x, 60000.0);
        EXPECT_EQ(poses.Messages()[0].pose.orientation.w, 1.5);
    }
}

}  // namespace
