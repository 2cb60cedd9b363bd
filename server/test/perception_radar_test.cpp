// Radar detection and track converters on a real roscore: the unaligned 113-byte fixed part
// with its status block, 76- and 170-byte elements, lengths checked in 64 bits, the map
// offset on x and y of every element only, verification of the frame id only.

#include <gtest/gtest.h>

#include <cstring>

#include <std_msgs/String.h>

#include "converter/perception_records.h"
#include "converter/radar_converters.h"
#include "support/converter_support.h"
#include "support/log_capture.h"
#include "support/perception_bodies.h"
#include "support/ros_wait.h"

namespace {

using PerceptionTest::DetectXY;
using PerceptionTest::ExpectDetect;
using PerceptionTest::ExpectRadarState;
using PerceptionTest::ExpectTrack;
using PerceptionTest::MakeDetect;
using PerceptionTest::MakeTrack;
using PerceptionTest::RadarArrayBody;
using PerceptionTest::RadarElementRecord;
using PerceptionTest::TrackXY;
using PerceptionTest::WrappingCount;
using PerceptionTest::XY;
using TarnTest::ConvertBody;
using TarnTest::ExpectRefused;
using TarnTest::LogCapture;
using TarnTest::MessageWaiter;

// Fixture whose SetUpTestSuite starts ROS once for the whole suite under the node name
// perception_radar_test, so every test below shares that node and the running roscore.
class RadarConverterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TarnTest::InitRos("perception_radar_test"); }
};

// Builds the exact text a converter logs when a body's length does not match. Expected and actual
// are 64-bit, so a length above 2^32 (such as 113 plus a wrapping count times 76) is printed in
// full rather than reduced.
std::string LengthText(const std::string& record, uint64_t expected, uint64_t actual)
{
    return "An incomplete " + record + " buffer is obtained. The expected length is " + std::to_string(expected) +
           ", and the actual length is " + std::to_string(actual) +
           ". Check whether jox-lib and Tarn versions are matched.";
}

TEST_F(RadarConverterTest, DetectionsAndTracksArePublishedFieldByField)
{
    MessageWaiter<custom::RadarDetectArray> detections("/radar/detections");
    MessageWaiter<custom::RadarTrackArray> tracks("/radar/tracks");
    // Each waiter is created before its converter, and WaitForPublishers holds until the
    // converter's publisher is connected, so the first converted message is not published before
    // anyone listens.
    Tarn::RadarDetectArrayConverter detectConverter("/radar/detections");
    Tarn::RadarTrackArrayConverter trackConverter("/radar/tracks");
    ASSERT_TRUE(detections.WaitForPublishers());
    ASSERT_TRUE(tracks.WaitForPublishers());

    const std::vector<RadarElementRecord> detectRecords = {MakeDetect(1), MakeDetect(2)};
    const std::vector<RadarElementRecord> trackRecords = {MakeTrack(1), MakeTrack(2), MakeTrack(3)};
    // Detections go out with a leading slash and tracks without one, and both must come out as
    // radar_front. The third argument (65535 and 1234) is the status value that ExpectRadarState
    // checks later.
    const auto detectBody = RadarArrayBody("/radar_front", 7, 65535, detectRecords);
    const auto trackBody = RadarArrayBody("radar_front", 9, 1234, trackRecords);
    // 265 is the 113-byte fixed part plus 2 x 76 bytes; the track body is 113 + 3 x 170 = 623
    // bytes.
    ASSERT_EQ(detectBody.size(), 265U);
    ASSERT_EQ(trackBody.size(), 113U + 3 * 170U);

    // Records every log entry while it lives; the empty check below proves that a successful
    // conversion logs nothing.
    LogCapture capture;
    ASSERT_EQ(ConvertBody(detectConverter, detectBody), 0);
    ASSERT_EQ(ConvertBody(trackConverter, trackBody), 0);
    ASSERT_TRUE(detections.WaitForMessages(1));
    ASSERT_TRUE(tracks.WaitForMessages(1));
    EXPECT_TRUE(capture.Entries().empty());

    const auto& detectArray = detections.Messages()[0];
    EXPECT_EQ(detectArray.header.stamp.sec, 1700000500U);
    EXPECT_EQ(detectArray.header.stamp.nsec, 5151U);
    EXPECT_EQ(detectArray.header.frame_id, "radar_front");
    // The array's sensor id and the status block's own are independent fields.
    EXPECT_EQ(detectArray.sensorId, 7);
    EXPECT_EQ(detectArray.radarState.sensorId, 200);
    ExpectRadarState(detectArray.radarState, 65535);
    ASSERT_EQ(detectArray.detectList.size(), detectRecords.size());
    for (size_t i = 0; i < detectRecords.size(); ++i) {
        // Labels any failure inside the loop with the element index.
        SCOPED_TRACE(i);
        ExpectDetect(detectArray.detectList[i], detectRecords[i], DetectXY(detectRecords[i]));
    }

    const auto& trackArray = tracks.Messages()[0];
    EXPECT_EQ(trackArray.header.frame_id, "radar_front");
    EXPECT_EQ(trackArray.sensorId, 9);
    ExpectRadarState(trackArray.radarState, 1234);
    ASSERT_EQ(trackArray.trackList.size(), trackRecords.size());
    for (size_t i = 0; i < trackRecords.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectTrack(trackArray.trackList[i], trackRecords[i], TrackXY(trackRecords[i]));
    }

    // Empty lists keep the status block.
    detections.Clear();
    tracks.Clear();
    // With no elements the body is the 113-byte fixed part alone, and status 80 must still reach
    // both messages.
    ASSERT_EQ(ConvertBody(detectConverter, RadarArrayBody("radar", 1, 80, {})), 0);
    ASSERT_EQ(ConvertBody(trackConverter, RadarArrayBody("radar", 1, 80, {})), 0);
    ASSERT_TRUE(detections.WaitForMessages(1));
    ASSERT_TRUE(tracks.WaitForMessages(1));
    EXPECT_TRUE(detections.Messages()[0].detectList.empty());
    EXPECT_TRUE(tracks.Messages()[0].trackList.empty());
    ExpectRadarState(detections.Messages()[0].radarState, 80);
    ExpectRadarState(tracks.Messages()[0].radarState, 80);
}

TEST_F(RadarConverterTest, WrongLengthsAndWrappingCountsAreRefused)
{
    MessageWaiter<custom::RadarDetectArray> detections("/radar/detect_lengths");
    MessageWaiter<custom::RadarTrackArray> tracks("/radar/track_lengths");
    Tarn::RadarDetectArrayConverter detectConverter("/radar/detect_lengths");
    Tarn::RadarTrackArrayConverter trackConverter("/radar/track_lengths");
    ASSERT_TRUE(detections.WaitForPublishers());
    ASSERT_TRUE(tracks.WaitForPublishers());

    // Two-element bodies are 113 + 2 x 76 = 265 bytes for detections and 113 + 2 x 170 = 453 for
    // tracks; every refused case below is derived from them.
    const auto twoDetections = RadarArrayBody("radar", 1, 100, {MakeDetect(1), MakeDetect(2)});
    const auto twoTracks = RadarArrayBody("radar", 1, 100, {MakeTrack(1), MakeTrack(2)});
    ASSERT_EQ(twoTracks.size(), 453U);

    // The real bodies of two elements with a count whose 32-bit product comes to two
    // elements' bytes: a 32-bit check would pass them and read a billion elements.
    auto wrapDetections = twoDetections;
    const uint32_t detectCount = WrappingCount(2 * 76, 76);
    // Bytes 109 to 112, the last four of the fixed part, hold the element count. The ASSERT proves
    // that the 32-bit sum 113 + count x 76 lands exactly on 265, the real body size.
    std::memcpy(wrapDetections.data() + 109, &detectCount, 4);
    ASSERT_EQ(static_cast<uint32_t>(113U + detectCount * 76U), 265U);
    auto wrapTracks = twoTracks;
    const uint32_t trackCount = WrappingCount(2 * 170, 170);
    std::memcpy(wrapTracks.data() + 109, &trackCount, 4);
    ASSERT_EQ(static_cast<uint32_t>(113U + trackCount * 170U), 453U);

    const std::string detectRecord = "InternalRadarDetectArray";
    const std::string trackRecord = "InternalRadarTrackArray";
    // Each case pairs a converter with a body it must refuse and the exact text the refusal logs.
    // The cases are one byte short, one byte long, the wrapping counts (whose 64-bit expected
    // length is logged in full), and bodies too short for the fixed part, where 113 is expected
    // whatever the count bytes hold.
    const struct {
        Tarn::PubConverter* converter;
        std::vector<uint8_t> body;
        std::string text;
    } cases[] = {
        {&detectConverter, std::vector<uint8_t>(twoDetections.begin(), twoDetections.end() - 1),
            LengthText(detectRecord, 265, 264)},
        {&detectConverter, [&] { auto b = twoDetections; b.push_back(0); return b; }(),
            LengthText(detectRecord, 265, 266)},
        {&trackConverter, std::vector<uint8_t>(twoTracks.begin(), twoTracks.end() - 1),
            LengthText(trackRecord, 453, 452)},
        {&trackConverter, [&] { auto b = twoTracks; b.push_back(0); return b; }(), LengthText(trackRecord, 453, 454)},
        {&detectConverter, wrapDetections, LengthText(detectRecord, 113 + uint64_t{detectCount} * 76, 265)},
        {&trackConverter, wrapTracks, LengthText(trackRecord, 113 + uint64_t{trackCount} * 170, 453)},
        {&detectConverter, std::vector<uint8_t>(112, 0), LengthText(detectRecord, 113, 112)},
        {&trackConverter, std::vector<uint8_t>(3, 0), LengthText(trackRecord, 113, 3)},
    };
    // ExpectRefused receives the converter, the body and the expected log text for each case in
    // turn.
    for (const auto& c : cases) {
        ExpectRefused(*c.converter, c.body, c.text);
    }
    // No message may reach either topic from any refused case.
    EXPECT_TRUE(detections.ExpectNoMoreMessages());
    EXPECT_TRUE(tracks.ExpectNoMoreMessages());
    EXPECT_TRUE(detections.Messages().empty());
    EXPECT_TRUE(tracks.Messages().empty());

    // The unaltered bodies still convert afterwards, so a refusal leaves the converter usable.
    EXPECT_EQ(ConvertBody(detectConverter, twoDetections), 0);
    EXPECT_EQ(ConvertBody(trackConverter, twoTracks), 0);
    EXPECT_TRUE(detections.WaitForMessages(1));
    EXPECT_TRUE(tracks.WaitForMessages(1));
}

TEST_F(RadarConverterTest, OffsetShiftsXAndYOfEveryElementOnListedTopicsOnly)
{
    // Listed without its leading slash; the converters are given it with one.
    auto filter = TarnTest::MakeFilter({"radar_front", "radar_tracks"}, {}, 100.0, -50.0);
    // The filter lists radar_front and radar_tracks with offsets 100 and -50. As the shift lambda
    // below shows, the offsets are subtracted, so x drops by 100 and y rises by 50.
    MessageWaiter<custom::RadarDetectArray> shiftedDetections("/radar_front");
    MessageWaiter<custom::RadarDetectArray> plainDetections("/radar_rear");
    MessageWaiter<custom::RadarTrackArray> shiftedTracks("/radar_tracks");
    Tarn::RadarDetectArrayConverter shiftedDetect("/radar_front", TarnTest::Setup(filter.get()));
    // Shares the filter, but its topic /radar_rear is not listed, so its detections must come out
    // unshifted.
    Tarn::RadarDetectArrayConverter plainDetect("/radar_rear", TarnTest::Setup(filter.get()));
    Tarn::RadarTrackArrayConverter shiftedTrack("/radar_tracks", TarnTest::Setup(filter.get()));
    // Publishes on a listed topic yet, having no filter, applies no offset; the end of the test
    // checks this on the same waiter.
    Tarn::RadarTrackArrayConverter unfilteredTrack("/radar_tracks");  // never given a filter
    ASSERT_TRUE(shiftedDetections.WaitForPublishers());
    ASSERT_TRUE(plainDetections.WaitForPublishers());
    ASSERT_TRUE(shiftedTracks.WaitForPublishers());

    std::vector<RadarElementRecord> detects = {MakeDetect(1), MakeDetect(2)};
    // For detections values[0] and values[1] carry x and y; for tracks it is values[1] and
    // values[2], as the 20.5 and 60 checks below confirm.
    detects[0].values[0] = 120.5F;
    detects[0].values[1] = 10.0F;
    detects[1].values[0] = 0.1F;  // 32-bit: widened, shifted in 64 bits, rounded back
    // Near 1e8, floats are 8 apart, so 1e8 + 50 = 100000050 rounds back to 100000048. The
    // expectation matches only because shift rounds the same way.
    detects[1].values[1] = 1e8F;
    std::vector<RadarElementRecord> trackRecords = {MakeTrack(1), MakeTrack(2)};
    trackRecords[0].values[1] = 120.5F;
    trackRecords[0].values[2] = 10.0F;
    const auto detectBody = RadarArrayBody("radar", 1, 250, detects);
    const auto trackBody = RadarArrayBody("radar", 1, 250, trackRecords);

    ASSERT_EQ(ConvertBody(shiftedDetect, detectBody), 0);
    ASSERT_EQ(ConvertBody(plainDetect, detectBody), 0);
    ASSERT_EQ(ConvertBody(shiftedTrack, trackBody), 0);
    ASSERT_TRUE(shiftedDetections.WaitForMessages(1));
    ASSERT_TRUE(plainDetections.WaitForMessages(1));
    ASSERT_TRUE(shiftedTracks.WaitForMessages(1));

    // Mirrors the converter's arithmetic: widen to double, subtract 100 from x, add 50 to y, then
    // narrow to float. Exact float equality in ExpectDetect needs this same rounding.
    const auto shift = [](XY xy) {
        return XY{static_cast<float>(static_cast<double>(xy.x) - 100.0),
            static_cast<float>(static_cast<double>(xy.y) + 50.0)};
    };
    const auto& shifted = shiftedDetections.Messages()[0];
    // Fixed numbers pin the direction of the shift: 120.5 - 100 = 20.5 and 10 + 50 = 60.
    EXPECT_EQ(shifted.detectList.at(0).x, 20.5F);
    EXPECT_EQ(shifted.detectList.at(0).y, 60.0F);
    for (size_t i = 0; i < detects.size(); ++i) {
        SCOPED_TRACE(i);
        // z, velocities and everything else as sent.
        ExpectDetect(shifted.detectList[i], detects[i], shift(DetectXY(detects[i])));
        // The same body sent through the unlisted topic keeps its original x and y.
        ExpectDetect(plainDetections.Messages()[0].detectList.at(i), detects[i], DetectXY(detects[i]));
    }
    ExpectRadarState(shifted.radarState, 250);
    const auto& tracks = shiftedTracks.Messages()[0];
    EXPECT_EQ(tracks.trackList.at(0).x, 20.5F);
    EXPECT_EQ(tracks.trackList.at(0).y, 60.0F);
    for (size_t i = 0; i < trackRecords.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectTrack(tracks.trackList[i], trackRecords[i], shift(TrackXY(trackRecords[i])));
    }

    // Cleared so that the next message waited for comes from unfilteredTrack, which publishes on
    // the same topic.
    shiftedTracks.Clear();
    ASSERT_EQ(ConvertBody(unfilteredTrack, trackBody), 0);
    ASSERT_TRUE(shiftedTracks.WaitForMessages(1));
    ExpectTrack(shiftedTracks.Messages()[0].trackList.at(0), trackRecords[0], TrackXY(trackRecords[0]));
}

TEST_F(RadarConverterTest, VerificationExaminesTheFrameIdOnly)
{
    // Offsets of 1e7 push every shifted x below -9e6, far outside any plausible coordinate, to
    // show that verification does not look at positions.
    auto filter = TarnTest::MakeFilter({"radar/verified"}, {}, 1e7, 1e7);
    MessageWaiter<custom::RadarDetectArray> detections("/radar/verified");
    MessageWaiter<custom::RadarTrackArray> tracks("/radar/verified_tracks");
    Tarn::RadarDetectArrayConverter detectConverter("/radar/verified", TarnTest::Setup(filter.get()));
    Tarn::RadarTrackArrayConverter trackConverter("/radar/verified_tracks");
    ASSERT_TRUE(detections.WaitForPublishers());
    ASSERT_TRUE(tracks.WaitForPublishers());

    // Positions far beyond any coordinate bound after the shift are not examined.
    {
        LogCapture capture;
        ASSERT_EQ(ConvertBody(detectConverter, RadarArrayBody("radar", 1, 2, {MakeDetect(1)})), 0);
        ASSERT_TRUE(detections.WaitForMessages(1));
        EXPECT_LT(detections.Messages()[0].detectList.at(0).x, -9e6F);
        EXPECT_TRUE(capture.Entries().empty());
    }
    detections.Clear();
    {
        LogCapture capture;
        // "radar front" holds a space. "/9radar" loses its leading slash and then starts with a
        // digit, which is why the logged id reads 9radar.
        EXPECT_EQ(ConvertBody(detectConverter, RadarArrayBody("radar front", 1, 2, {MakeDetect(1)})), -1);
        EXPECT_EQ(ConvertBody(trackConverter, RadarArrayBody("/9radar", 1, 2, {MakeTrack(1)})), -1);
        const std::string rule = "). A valid FrameId must start with an English letter(a-z/A-Z) or / and consist of "
                                 "uppercase and lowercase letters,digits,slashes(/),or underscores(_)";
        // Frame id refusals log under the DataValidation module, not Converter, with one entry per
        // refused body.
        EXPECT_EQ(capture.Texts("DataValidation"),
            (std::vector<std::string>{"Invalid header->FrameId (radar front" + rule,
                "Invalid header->FrameId (9radar" + rule}));
        EXPECT_TRUE(capture.Texts("Converter").empty());
        EXPECT_TRUE(detections.ExpectNoMoreMessages());
        EXPECT_TRUE(tracks.ExpectNoMoreMessages());
    }
    // Setup with false and RangeCheck(false) switch verification off, so the same ids are
    // published unchanged apart from the dropped leading slash.
    Tarn::RadarDetectArrayConverter uncheckedDetect("/radar/verified", TarnTest::Setup(filter.get(), false));
    Tarn::RadarTrackArrayConverter uncheckedTrack("/radar/verified_tracks", TarnTest::RangeCheck(false));
    EXPECT_EQ(ConvertBody(uncheckedDetect, RadarArrayBody("radar front", 1, 2, {})), 0);
    EXPECT_EQ(ConvertBody(uncheckedTrack, RadarArrayBody("/9radar", 1, 2, {})), 0);
    ASSERT_TRUE(detections.WaitForMessages(1));
    ASSERT_TRUE(tracks.WaitForMessages(1));
    EXPECT_EQ(tracks.Messages()[0].header.frame_id, "9radar");
}

TEST_F(RadarConverterTest, NullBufferAndUnusablePublisherAreRefused)
{
    {
        Tarn::RadarDetectArrayConverter detections("/radar/null_detections");
        Tarn::RadarTrackArrayConverter tracks("/radar/null_tracks");
        LogCapture capture;
        const uint8_t* buffer = nullptr;
        // A null buffer is refused even though the length 113 covers a complete fixed part; each
        // converter names itself in the text.
        EXPECT_EQ(detections.Convert(buffer, 113), -1);
        EXPECT_EQ(tracks.Convert(buffer, 113), -1);
        EXPECT_EQ(capture.Texts("Converter"),
            (std::vector<std::string>{
                "The input parameter \"const uint8_t *buffer\" in RadarDetectArrayConverter Converter is null. Check "
                "whether jox-lib has sent data.",
                "The input parameter \"const uint8_t *buffer\" in RadarTrackArrayConverter Converter is null. Check "
                "whether jox-lib has sent data."}));
    }
    ros::NodeHandle nodeHandle;
    // Advertising std_msgs::String on these topics first leaves the converters unable to publish
    // their own message types there, which the expected texts report.
    ros::Publisher detectionsTaken = nodeHandle.advertise<std_msgs::String>("/radar/conflict_detections", 1);
    ros::Publisher tracksTaken = nodeHandle.advertise<std_msgs::String>("/radar/conflict_tracks", 1);
    Tarn::RadarDetectArrayConverter detections("/radar/conflict_detections");
    Tarn::RadarTrackArrayConverter tracks("/radar/conflict_tracks");
    // Two rounds show that the refusal repeats on every call instead of happening only once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        LogCapture capture;
        // The publisher is tested before the length.
        EXPECT_EQ(ConvertBody(detections, std::vector<uint8_t>(5, 0)), -1);
        // This body is well formed, so the publisher is the only reason left for refusing it.
        EXPECT_EQ(ConvertBody(tracks, RadarArrayBody("radar", 1, 2, {})), -1);
        EXPECT_EQ(capture.Texts("Converter"),
            (std::vector<std::string>{
                "Publisher<custom::RadarDetectArray> in RadarDetectArrayConverter is not initialized. Memory may be "
                "insufficient. Release memory and restart Tarn",
                "Publisher<custom::RadarTrackArray> in RadarTrackArrayConverter is not initialized. Memory may be "
                "insufficient. Release memory and restart Tarn"}));
    }
}

}  // namespace
