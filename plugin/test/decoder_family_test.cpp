// The HEVC decoders behind tarnview::Decoder on real streams from Debian's libx265:
// the software decoder message by message, its failures and error names, the two
// hardware kinds failing at device creation on a machine without them, and the
// pairing of pictures with their packets by pts on a B-frame stream with a garbled
// packet.
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "qbx_vision/decode/custom_av_frame_data.h"
#include "qbx_vision/decode/decoder.h"
#include "support/hevc_test_stream.h"

extern "C" {
#include <libavutil/error.h>
}

using namespace tarnview;

namespace {

tarnview_test::HevcTestStream MakeStream(const tarnview_test::HevcTestStreamOptions& options)
{
    tarnview_test::HevcTestStream stream;
    std::string error;
    EXPECT_TRUE(tarnview_test::EncodeHevcTestStream(options, stream, &error)) << error;
    return stream;
}

boost::shared_ptr<custom::Video> Message(const std::vector<uint8_t>& data, uint32_t seq = 0)
{
    auto message = boost::make_shared<custom::Video>();
    message->data = data;
    message->header.seq = seq;
    return message;
}

// Opens the decoder's protected state for the checks of what a failed set-up holds.
template <typename Kind>
class Inspected : public Kind {
public:
    bool HoldsCodecObjects() const
    {
        return this->codecContext != nullptr || this->parserContext != nullptr || this->packet != nullptr ||
               this->frame != nullptr;
    }
    size_t ErrorNameCount() const { return this->errorNames.size(); }
};

struct LoggedRun {
    int result = 0;
    std::string log;
};

template <typename Function>
LoggedRun CaptureLog(Function function)
{
    testing::internal::CaptureStdout();
    LoggedRun run;
    run.result = function();
    run.log = testing::internal::GetCapturedStdout();
    return run;
}

} // namespace

// 1080p, message by message: 2 while libavcodec fills its pipeline, then a picture
// for every further message, each copied whole into the republishing record.
TEST(SoftwareDecoder, DecodesA1080pStreamMessageByMessage)
{
    tarnview_test::HevcTestStreamOptions options;
    options.width = 1920;
    options.height = 1080;
    options.frames = 6;
    const tarnview_test::HevcTestStream stream = MakeStream(options);
    ASSERT_EQ(stream.packets.size(), 6u);

    SoftwareDecoder decoder;
    ASSERT_EQ(decoder.Initialize(), 1);
    ASSERT_TRUE(decoder.GetIsInitialized());
    auto record = std::make_shared<CustomAvFrameData>();
    bool pictureSeen = false;
    int pictures = 0;
    for (size_t i = 0; i < stream.packets.size(); ++i) {
        auto texture = std::make_shared<YuvTextureData>();
        decoder.customAvFrameData = record;
        const int result = decoder.Decode(Message(stream.packets[i].data), texture);
        if (!pictureSeen && result == 2) {
            EXPECT_EQ(texture->GetAvFrame()->data[0], nullptr) << "an empty texture while no picture is out";
            continue;
        }
        ASSERT_EQ(result, 0) << "packet " << i << ": once pictures come, every message gives one";
        pictureSeen = true;
        ++pictures;
        const AVFrame* picture = texture->GetAvFrame();
        EXPECT_EQ(picture->width, 1920);
        EXPECT_EQ(picture->height, 1080);
        const custom::AvFrame& message = *record->avFrameMessage;
        EXPECT_EQ(message.format, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(message.linesize, (std::vector<int32_t> {1920, 960, 960}));
        ASSERT_EQ(message.data.size(), 3u);
        EXPECT_EQ(message.data[0].data.size(), 2073600u);
        EXPECT_EQ(message.data[1].data.size(), 518400u);
        EXPECT_EQ(message.data[2].data.size(), 518400u);
        EXPECT_EQ(0, std::memcmp(message.data[1].data.data(), picture->data[1], 518400));
    }
    EXPECT_GE(pictures, 2) << "libavcodec holds back only a few packets";
}

// A message without data is refused before libavcodec sees it: the stream decodes
// on exactly as without it. A decoder without a record publishes nothing into one.
TEST(SoftwareDecoder, EmptyMessageFailsAndSendsNothing)
{
    tarnview_test::HevcTestStreamOptions options;
    options.frames = 10;
    const tarnview_test::HevcTestStream stream = MakeStream(options);

    auto run = [&](bool withEmptyMessages) {
        SoftwareDecoder decoder;
        EXPECT_EQ(decoder.Initialize(), 1);
        std::vector<int> results;
        for (const tarnview_test::HevcPacket& packet : stream.packets) {
            if (withEmptyMessages) {
                const LoggedRun empty = CaptureLog(
                    [&] { return decoder.Decode(Message({}), std::make_shared<YuvTextureData>()); });
                EXPECT_EQ(empty.result, -1);
                EXPECT_NE(empty.log.find("[Error][QbxVision] encodedFrame.data is nullptr"), std::string::npos)
                    << empty.log;
            }
            auto texture = std::make_shared<YuvTextureData>();
            results.push_back(decoder.Decode(Message(packet.data), texture));
            if (results.back() == 0) {
                results.push_back(static_cast<int>(texture->GetAvFrame()->pts));
            }
        }
        return results;
    };
    const std::vector<int> plain = run(false);
    EXPECT_EQ(run(true), plain);
}

TEST(Decoder, ErrorNames)
{
    Inspected<SoftwareDecoder> decoder;
    EXPECT_EQ(decoder.ErrorNameCount(), 65u);
    const std::map<int, std::string> table = {
        {AVERROR_BSF_NOT_FOUND, "BSF_NOT_FOUND"},
        {AVERROR_EOF, "EOF"},
        {AVERROR_EXTERNAL, "EXTERNAL"},
        {AVERROR_INVALIDDATA, "INVALIDDATA"},
        {AVERROR_HTTP_SERVER_ERROR, "HTTP_SERVER_ERROR"},
        {AVERROR_UNKNOWN, "UNKNOWN"},
        {AVERROR(EAGAIN), "EAGAIN"},
        {AVERROR(EPERM), "EPERM"},
        {AVERROR(ENOMEM), "ENOMEM"},
        {AVERROR(EXDEV), "EXDEV"},
        {-123456, "UNKNOWN"},
        {0, "UNKNOWN"},
        {AVERROR(ENOTSUP), "UNKNOWN"},
    };
    for (const auto& entry : table) {
        EXPECT_EQ(decoder.GetErrorMessage(entry.first), entry.second) << entry.first;
    }
}

// No Intel or NVIDIA device here: both kinds fail where the device is created, log
// the FFmpeg error by name and keep no codec context, parser, packet or frame.
TEST(HardwareDecoders, FailAtDeviceCreationWithTheirTexts)
{
    {
        Inspected<QsvDecoder> decoder;
        const LoggedRun run = CaptureLog([&] { return decoder.Initialize(); });
        EXPECT_EQ(run.result, -2);
        EXPECT_FALSE(decoder.GetIsInitialized());
        EXPECT_NE(run.log.find("[Error][QbxVision] Could not create QSV decoder context. Error code: EXTERNAL\n"),
                  std::string::npos)
            << run.log;
        EXPECT_FALSE(decoder.HoldsCodecObjects());
    }
    {
        Inspected<NvDecoder> decoder;
        const LoggedRun run = CaptureLog([&] { return decoder.Initialize(); });
        EXPECT_EQ(run.result, -2);
        EXPECT_FALSE(decoder.GetIsInitialized());
        EXPECT_NE(run.log.find(
                      "[Error][QbxVision] Failed to initialize the decoder: HwDeviceCtx. FFmpeg error type: EPERM\n"),
                  std::string::npos)
            << run.log;
        EXPECT_FALSE(decoder.HoldsCodecObjects());
    }
}

// Every picture is paired with its packet through the pts the owner gives each
// packet: with B-frames pictures leave out of packet order, and a garbled packet
// makes libavcodec fail sends and drop pictures. The content (the generator's frame
// index) of every picture must be the frame its paired packet carried.
TEST(SoftwareDecoder, PtsPairsPicturesWithTheirPacketsOnAGarbledBFrameStream)
{
    tarnview_test::HevcTestStreamOptions options;
    options.width = 64;
    options.height = 48;
    options.frames = 40;
    options.gopSize = 20;
    options.bFrames = 3;
    tarnview_test::HevcTestStream stream = MakeStream(options);
    ASSERT_EQ(stream.packets.size(), 40u);
    bool reordered = false;
    for (size_t i = 0; i < stream.packets.size(); ++i) {
        reordered = reordered || stream.packets[i].pts != static_cast<int64_t>(i);
    }
    ASSERT_TRUE(reordered) << "the stream must carry B-frames";
    // Garble packet 10 (not a key frame) behind its start code and NAL header.
    std::vector<uint8_t>& garbled = stream.packets[10].data;
    ASSERT_FALSE(stream.packets[10].keyFrame);
    for (size_t i = 6; i < garbled.size(); ++i) {
        garbled[i] = static_cast<uint8_t>(garbled[i] * 37 + 11);
    }

    SoftwareDecoder decoder;
    ASSERT_EQ(decoder.Initialize(), 1);
    std::map<int64_t, uint32_t> frameIndexByPts;
    int pictures = 0;
    int failures = 0;
    testing::internal::CaptureStdout();
    for (size_t i = 0; i < stream.packets.size(); ++i) {
        const auto packetPts = static_cast<int64_t>(i);
        frameIndexByPts[packetPts] = static_cast<uint32_t>(stream.packets[i].pts);
        decoder.packetPts = packetPts;
        auto texture = std::make_shared<YuvTextureData>();
        const int result = decoder.Decode(Message(stream.packets[i].data), texture);
        if (result == -1) {
            ++failures;
        }
        if (result != 0) {
            continue;
        }
        const AVFrame* picture = texture->GetAvFrame();
        ASSERT_TRUE(frameIndexByPts.count(picture->pts)) << "picture without a packet's pts: " << picture->pts;
        double difference = 0.0;
        const int content = tarnview_test::MatchSyntheticFrame(picture->data[0], picture->linesize[0],
                                                               picture->width, picture->height, 50, &difference);
        if (frameIndexByPts[picture->pts] == 10 || difference > 8.0) {
            continue;  // the garbled picture itself, or one drawn from it
        }
        EXPECT_EQ(static_cast<uint32_t>(content), frameIndexByPts[picture->pts]) << "packet pts " << picture->pts;
        ++pictures;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_GE(failures, 1) << "the garbled packet must make libavcodec fail";
    EXPECT_GE(pictures, 20);
}
