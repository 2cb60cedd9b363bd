// Camera, object, image annotation and radar packets from a TCP client through the real
// `tarn` executable to ROS subscribers; a refused body leaves the connection usable.

#include <gtest/gtest.h>

#include <cstring>

#include "support/perception_bodies.h"
#include "support/ros_wait.h"
#include "support/tarn_fixture.h"

namespace {

using namespace PerceptionTest;
using TarnTest::MessageWaiter;

// Type codes the client sends with each packet; every test pairs one with a topic and expects the
// matching ROS message type to arrive there.
enum DataType : uint32_t {
    IMAGE = 2,
    OBJECT_ARRAY = 19,
    IMAGE_LINE_ARRAY = 20,
    IMAGE_RECTANGLE_ARRAY = 21,
    RADAR_DETECT_ARRAY = 29,
    RADAR_TRACK_ARRAY = 30,
};

// TarnServerTest supplies the running tarn process (tarn_) and the TCP client (client_); ROS is
// started once for the suite so the waiters can subscribe.
class PerceptionTarnTest : public tarn_test::TarnServerTest {
protected:
    static void SetUpTestSuite() { TarnTest::InitRos("perception_tarn_test"); }
};

TEST_F(PerceptionTarnTest, CameraFramesTravelUnchanged)
{
    MessageWaiter<custom::Video> waiter("/tarn/camera/front");
    const std::vector<uint8_t> first = StreamBytes(64);
    // tarn_.Output() is streamed into a failure so that the server's own log is shown with it.
    ASSERT_TRUE(SendUntilReceived(waiter, IMAGE, "/tarn/camera/front", VideoBody("/front_camera", first)))
        << tarn_.Output();
    // The leading slash of /front_camera is dropped on the way.
    EXPECT_EQ(waiter.Messages()[0].header.frame_id, "front_camera");
    EXPECT_EQ(waiter.Messages()[0].data, first);

    // A 1080p-sized frame after a refused one (a byte count that would wrap a 32-bit sum).
    std::vector<uint8_t> wrapping = VideoBody("cam", StreamBytes(16));
    const uint32_t huge = 0xFFFFFFFFU;
    // Offset 76 holds the byte count. In 64 bits 80 + 0xFFFFFFFF = 4294967375, while the body is
    // 80 + 16 = 96 bytes; these are the two numbers in the log line checked below.
    std::memcpy(wrapping.data() + 76, &huge, 4);
    ASSERT_TRUE(client_.SendPacket(IMAGE, "/tarn/camera/front", wrapping));
    // 1920 x 1080 x 3 / 2 = 3110400 bytes, sent right after the refused packet on the same
    // connection and given 10 seconds to arrive.
    const std::vector<uint8_t> frame = StreamBytes(1920 * 1080 * 3 / 2);
    waiter.Clear();
    ASSERT_TRUE(client_.SendPacket(IMAGE, "/tarn/camera/front", VideoBody("front_camera", frame, 1, 1700000999, 5)));
    ASSERT_TRUE(waiter.WaitForMessages(1, 10.0)) << tarn_.Output();
    EXPECT_EQ(waiter.Messages()[0].header.stamp.sec, 1700000999U);
    EXPECT_TRUE(waiter.Messages()[0].data == frame);
    // The refusal is confirmed from the server log after the good frame has arrived, so both
    // happened on one connection.
    EXPECT_TRUE(tarn_.WaitForLog("An incomplete InternalImage buffer is obtained. The expected length is 4294967375, "
                                 "and the actual length is 96.",
        5000))
        << tarn_.Output();
}

TEST_F(PerceptionTarnTest, ObjectsRectanglesAndLinesArrive)
{
    MessageWaiter<custom::ObjectArray> objects("/tarn/objects");
    MessageWaiter<custom::ImageRectangleArray> rectangles("/tarn/rectangles");
    MessageWaiter<custom::ImageLineArray> lines("/tarn/lines");

    const std::vector<ObjectRecord> objectRecords = {MakeObject(1, 2, 1, {3}), MakeObject(2, 0, 0, {})};
    ASSERT_TRUE(SendUntilReceived(objects, OBJECT_ARRAY, "/tarn/objects", ObjectArrayBody("/map", objectRecords)))
        << tarn_.Output();
    EXPECT_EQ(objects.Messages()[0].header.frame_id, "map");
    ASSERT_EQ(objects.Messages()[0].objectList.size(), 2U);
    ExpectObject(objects.Messages()[0].objectList[0], objectRecords[0]);
    ExpectObject(objects.Messages()[0].objectList[1], objectRecords[1]);

    std::vector<ImageElementRecord> rectangleRecords = {MakeImageElement(1, 4, "/cam"), MakeImageElement(2, 4, "cam")};
    ASSERT_TRUE(SendUntilReceived(rectangles, IMAGE_RECTANGLE_ARRAY, "/tarn/rectangles",
        ImageArrayBody("camera", rectangleRecords)))
        << tarn_.Output();
    ASSERT_EQ(rectangles.Messages()[0].imageRectangleList.size(), 2U);
    ExpectRectangle(rectangles.Messages()[0].imageRectangleList[0], rectangleRecords[0]);
    ExpectRectangle(rectangles.Messages()[0].imageRectangleList[1], rectangleRecords[1]);

    std::vector<ImageElementRecord> lineRecords = {MakeImageElement(3, 8, "cam")};
    ASSERT_TRUE(SendUntilReceived(lines, IMAGE_LINE_ARRAY, "/tarn/lines", ImageArrayBody("camera", lineRecords)))
        << tarn_.Output();
    ASSERT_EQ(lines.Messages()[0].imageLines.size(), 1U);
    ExpectLine(lines.Messages()[0].imageLines[0], lineRecords[0]);

    // An object count that cannot fit is refused; the next packet still arrives.
    auto bad = ObjectArrayBody("map", {MakeObject(1, 0, 0, {})});
    const uint32_t huge = 0x20000000U;  // 24 x 2^29 wraps to 0 in 32 bits
    std::memcpy(bad.data() + 80 + 229, &huge, 4);
    // Cleared before sending, so the one awaited message is the empty array that follows the
    // refused one.
    objects.Clear();
    ASSERT_TRUE(client_.SendPacket(OBJECT_ARRAY, "/tarn/objects", bad));
    ASSERT_TRUE(client_.SendPacket(OBJECT_ARRAY, "/tarn/objects", ObjectArrayBody("map", {})));
    ASSERT_TRUE(objects.WaitForMessages(1)) << tarn_.Output();
    EXPECT_TRUE(objects.Messages()[0].objectList.empty());
    EXPECT_TRUE(tarn_.WaitForLog("An incomplete InternalObjectArray buffer is obtained. The expected length is "
                                 "4294967295, and the actual length is 1001.",
        5000))
        << tarn_.Output();
}

TEST_F(PerceptionTarnTest, RadarDetectionsAndTracksArrive)
{
    MessageWaiter<custom::RadarDetectArray> detections("/tarn/radar/detections");
    MessageWaiter<custom::RadarTrackArray> tracks("/tarn/radar/tracks");

    const std::vector<RadarElementRecord> detectRecords = {MakeDetect(1), MakeDetect(2)};
    ASSERT_TRUE(SendUntilReceived(detections, RADAR_DETECT_ARRAY, "/tarn/radar/detections",
        RadarArrayBody("/radar_front", 3, 65535, detectRecords)))
        << tarn_.Output();
    // Radar sent through the server is checked with the same helpers as the converter test: frame
    // id without its slash, sensor id, status and each element.
    const auto& detectArray = detections.Messages()[0];
    EXPECT_EQ(detectArray.header.frame_id, "radar_front");
    EXPECT_EQ(detectArray.sensorId, 3);
    ExpectRadarState(detectArray.radarState, 65535);
    ASSERT_EQ(detectArray.detectList.size(), 2U);
    ExpectDetect(detectArray.detectList[0], detectRecords[0], DetectXY(detectRecords[0]));
    ExpectDetect(detectArray.detectList[1], detectRecords[1], DetectXY(detectRecords[1]));

    const std::vector<RadarElementRecord> trackRecords = {MakeTrack(1)};
    ASSERT_TRUE(SendUntilReceived(tracks, RADAR_TRACK_ARRAY, "/tarn/radar/tracks",
        RadarArrayBody("radar_front", 4, 300, trackRecords)))
        << tarn_.Output();
    ASSERT_EQ(tracks.Messages()[0].trackList.size(), 1U);
    ExpectRadarState(tracks.Messages()[0].radarState, 300);
    ExpectTrack(tracks.Messages()[0].trackList[0], trackRecords[0], TrackXY(trackRecords[0]));
}

}  // namespace
