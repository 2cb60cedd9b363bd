// Texture payloads on real decoded HEVC frames, the timestamped queues and the
// overlay parameters.
#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "qbx_vision/pipeline/ipp_parameters.h"
#include "qbx_vision/pipeline/message_queue.h"
#include "qbx_vision/pipeline/overlay_inputs.h"
#include "qbx_vision/pipeline/texture_data.h"
#include "support/hevc_test_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

using namespace tarnview;

namespace {

// Decodes a small synthetic HEVC stream with plain libavcodec straight into the
// frames of the payloads, as the software decoder does.
std::vector<std::shared_ptr<YuvTextureData>> DecodeStream(int width, int height, int frames)
{
    // The encoder's failure is recorded but does not stop the function, so a broken stream shows
    // up as fewer decoded frames; each caller asserts the frame count before using them.
    tarnview_test::HevcTestStreamOptions options;
    options.width = width;
    options.height = height;
    options.frames = frames;
    tarnview_test::HevcTestStream stream;
    std::string error;
    EXPECT_TRUE(tarnview_test::EncodeHevcTestStream(options, stream, &error)) << error;

    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    EXPECT_EQ(avcodec_open2(context, codec, nullptr), 0);
    std::vector<std::shared_ptr<YuvTextureData>> decoded;
    AVPacket* packet = av_packet_alloc();
    // Pulls every frame the decoder has ready, stopping at the first nonzero result, which is
    // either "needs more input" or end of stream. Each frame is decoded straight into a new
    // payload's AVFrame. Its header gets seq equal to its index and stamp 100 s plus index ns, so
    // the second frame carries ros::Time(100, 1), which the queue test checks.
    const auto drain = [&] {
        while (true) {
            auto payload = std::make_shared<YuvTextureData>();
            if (avcodec_receive_frame(context, payload->GetAvFrame()) != 0) {
                break;
            }
            std_msgs::Header header;
            header.seq = static_cast<uint32_t>(decoded.size());
            header.stamp = ros::Time(100, static_cast<uint32_t>(decoded.size()));
            header.frame_id = "camera";
            payload->SetFrameHeader(header);
            decoded.push_back(payload);
        }
    };
    for (const auto& p : stream.packets) {
        // The packet buffer is allocated per input packet and released by av_packet_unref before
        // the next one. Draining after every send keeps the decoder's output from backing up,
        // since avcodec_send_packet refuses input while output is pending.
        av_new_packet(packet, static_cast<int>(p.data.size()));
        std::copy(p.data.begin(), p.data.end(), packet->data);
        EXPECT_EQ(avcodec_send_packet(context, packet), 0);
        av_packet_unref(packet);
        drain();
    }
    // A null packet puts the decoder into draining mode, and the final drain collects the frames
    // it was still holding.
    avcodec_send_packet(context, nullptr);
    drain();
    // Only the packet and the codec context are freed here; the frames belong to the payloads in
    // `decoded`.
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return decoded;
}

// A frame of the given format made by hand (planes filled by `fill`).
template <typename Fill>
std::shared_ptr<YuvTextureData> MakeFrame(int width, int height, AVPixelFormat format, Fill fill)
{
    // av_frame_get_buffer with alignment 32 may make rows longer than the width, so `fill` must
    // step through rows by linesize, not by width.
    auto payload = std::make_shared<YuvTextureData>();
    AVFrame* frame = payload->GetAvFrame();
    frame->width = width;
    frame->height = height;
    frame->format = format;
    EXPECT_EQ(av_frame_get_buffer(frame, 32), 0);
    fill(frame);
    return payload;
}

// The same picture as NV12, as a hardware decoder's transfer hands it over.
std::shared_ptr<YuvTextureData> ToNv12(const AVFrame* source)
{
    // Luma is copied row by row because the two frames can have different linesizes. The U and V
    // planes are interleaved into plane 1, U at byte 2x and V at 2x+1. Chroma sizes round up, so
    // 320x180 gives 160x90 chroma samples.
    return MakeFrame(source->width, source->height, AV_PIX_FMT_NV12, [source](AVFrame* f) {
        for (int y = 0; y < source->height; ++y) {
            std::copy_n(source->data[0] + y * source->linesize[0], source->width, f->data[0] + y * f->linesize[0]);
        }
        for (int y = 0; y < (source->height + 1) / 2; ++y) {
            for (int x = 0; x < (source->width + 1) / 2; ++x) {
                f->data[1][y * f->linesize[1] + 2 * x] = source->data[1][y * source->linesize[1] + x];
                f->data[1][y * f->linesize[1] + 2 * x + 1] = source->data[2][y * source->linesize[2] + x];
            }
        }
    });
}

// The plain swscale conversion the payload must reproduce.
std::vector<uint8_t> PlainSwscale(const AVFrame* frame, int width, int height)
{
    // Point sampling to tightly packed BGR24 at the requested size, e.g. 160x90 gives 43200 bytes.
    // The tests compare the payload's output with this byte for byte.
    SwsContext* context = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width,
                                         height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
    std::vector<uint8_t> out(static_cast<std::size_t>(width) * height * 3);
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {width * 3, 0, 0, 0};
    sws_scale(context, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    sws_freeContext(context);
    return out;
}

// Only the common prefix is compared, so a size mismatch goes unnoticed here; callers check sizes
// first.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int worst = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    return worst;
}

// Runs `call` and returns what it wrote on standard output (the logger's console).
template <typename Call>
std::string Logged(Call call)
{
    // gtest's capture must be ended by GetCapturedStdout before another capture starts, so `call`
    // must not capture on its own.
    testing::internal::CaptureStdout();
    call();
    return testing::internal::GetCapturedStdout();
}

} // namespace

// ---------------------------------------------------------------- bounded size

TEST(TexturePayload, BoundedSize)
{
    // Source size, bound, then the expected output size.
    struct Case {
        uint32_t sw, sh, mw, mh, ow, oh;
    };
    // A source inside the bound keeps its size (1920x1080 in 2000x2000). Otherwise the tighter
    // side sets the scale: 1920x1080 in 1000x100 is height-limited, 1920·100/1080 = 177.8,
    // expected 177. The table expects width 4 where the scaled width falls below that (10x1000 in
    // 100x50 gives 0.5), and 0x0 for a zero-width source.
    const std::vector<Case> cases {
        {1920, 1080, 960, 540, 960, 540},  {1920, 1080, 2000, 2000, 1920, 1080}, {1920, 1080, 1000, 100, 177, 100},
        {10, 1000, 100, 50, 4, 50},         {1920, 1080, 100, 0, 4, 0},           {1920, 1080, 1920, 1080, 1920, 1080},
        {1920, 1080, 100, 1000, 100, 56},   {1000, 10, 50, 1000, 50, 1},          {0, 100, 50, 50, 0, 0},
    };
    for (const Case& c : cases) {
        // Both outputs start at 99, so a case that expects 0 also proves the call wrote them.
        uint32_t w = 99;
        uint32_t h = 99;
        TextureData::CalcImageSize(c.sw, c.sh, c.mw, c.mh, w, h);
        EXPECT_EQ(w, c.ow) << c.sw << "x" << c.sh << " in " << c.mw << "x" << c.mh;
        EXPECT_EQ(h, c.oh) << c.sw << "x" << c.sh << " in " << c.mw << "x" << c.mh;
    }
}

// ---------------------------------------------------------------- decoded frames

TEST(TexturePayload, DecodedFramesConvertToBgrLikePlainSwscale)
{
    const auto frames = DecodeStream(320, 180, 3);
    ASSERT_EQ(frames.size(), 3U);
    TransformCore core;
    // The bound exceeds 320x180, so the output keeps the source size.
    core.boundingWidth = 2000;
    core.boundingHeight = 2000;
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const auto& payload = frames[index];
        const AVFrame* f = payload->GetAvFrame();
        ASSERT_EQ(f->format, AV_PIX_FMT_YUV420P);
        std::vector<uint8_t> out;
        std_msgs::Header header;
        ASSERT_TRUE(payload->ConvertToTextureImage(out, header, core));
        EXPECT_EQ(header.seq, index);
        EXPECT_EQ(header.frame_id, "camera");
        EXPECT_EQ(core.outputWidth, 320U);
        EXPECT_EQ(core.outputHeight, 180U);
        ASSERT_EQ(out.size(), 320U * 180U * 3U);
        EXPECT_EQ(out, PlainSwscale(f, 320, 180));
        // The source and destination keys record size and format; the next test relies on them to
        // decide whether the swscale context is reused.
        EXPECT_EQ(core.sourceKey, (Param {320, 180, AV_PIX_FMT_YUV420P}));
        EXPECT_EQ(core.destinationKey, (Param {320, 180, AV_PIX_FMT_BGR24}));
        // Grey picture (chroma 128): blue, green and red alike, close to the synthetic
        // luma in the limited range.
        for (int y : {0, 50, 179}) {
            for (int x : {0, 100, 319}) {
                const uint8_t* p = &out[(static_cast<std::size_t>(y) * 320 + x) * 3];
                EXPECT_NEAR(p[0], p[2], 2);
                // Limited-range luma 16–235 is stretched to 0–255, so Y = 126 maps to (126 −
                // 16)·255/219 ≈ 128.1. The tolerance of 12 allows for coding loss in the synthetic
                // stream.
                const double expected =
                    (tarnview_test::SyntheticLuma(x, y, static_cast<int>(index)) - 16) * 255.0 / 219.0;
                EXPECT_NEAR(p[1], expected, 12) << x << "," << y;
            }
        }
    }
}

TEST(TexturePayload, BoundedConversionAndFormatVariants)
{
    const auto frames = DecodeStream(320, 180, 1);
    ASSERT_EQ(frames.size(), 1U);
    const auto& payload = frames[0];
    TransformCore core;
    // A width bound of 160 halves the 320-wide frame, so the height becomes 180·160/320 = 90.
    core.boundingWidth = 160;
    core.boundingHeight = 1000;
    std::vector<uint8_t> planar;
    std_msgs::Header header;
    ASSERT_TRUE(payload->ConvertToTextureImage(planar, header, core));
    EXPECT_EQ(core.outputWidth, 160U);
    EXPECT_EQ(core.outputHeight, 90U);
    EXPECT_EQ(planar.size(), 160U * 90U * 3U);
    EXPECT_EQ(planar, PlainSwscale(payload->GetAvFrame(), 160, 90));

    // Converting again gives the same bytes through the same context: it is kept while
    // sizes and formats stay.
    SwsContext* const context = core.swsContext;
    ASSERT_NE(context, nullptr);
    std::vector<uint8_t> again;
    ASSERT_TRUE(payload->ConvertToTextureImage(again, header, core));
    EXPECT_EQ(again, planar);
    EXPECT_EQ(core.swsContext, context);

    // Another bound makes a context for the new keys, with the same result as plain swscale.
    core.boundingWidth = 80;
    // With a bound of 80 the destination becomes 80x45 (180·80/320). Going back to 160 reproduces
    // the first bytes exactly, so switching contexts leaves no trace.
    std::vector<uint8_t> smaller;
    ASSERT_TRUE(payload->ConvertToTextureImage(smaller, header, core));
    EXPECT_EQ(core.destinationKey, (Param {80, 45, AV_PIX_FMT_BGR24}));
    EXPECT_EQ(smaller, PlainSwscale(payload->GetAvFrame(), 80, 45));
    core.boundingWidth = 160;
    ASSERT_TRUE(payload->ConvertToTextureImage(again, header, core));
    EXPECT_EQ(again, planar);

    // The full-range label converts exactly like the limited one.
    payload->GetAvFrame()->format = AV_PIX_FMT_YUVJ420P;
    // The source key stays YUV420P under the YUVJ420P label, which is why the bytes match the
    // limited-range result. The label is restored afterwards so later conversions start from the
    // decoded format.
    std::vector<uint8_t> fullRange;
    ASSERT_TRUE(payload->ConvertToTextureImage(fullRange, header, core));
    EXPECT_EQ(fullRange, planar);
    EXPECT_EQ(core.sourceKey.format, AV_PIX_FMT_YUV420P);
    payload->GetAvFrame()->format = AV_PIX_FMT_YUV420P;

    // NV12, as transferred from a hardware surface, converts like the planar frame.
    const auto nv12 = ToNv12(payload->GetAvFrame());
    // The NV12 copy is held to within 2 per byte of the planar result, not to equality.
    std::vector<uint8_t> semiPlanar;
    ASSERT_TRUE(nv12->ConvertToTextureImage(semiPlanar, header, core));
    ASSERT_EQ(semiPlanar.size(), planar.size());
    EXPECT_LE(MaxDifference(semiPlanar, planar), 2);
}

TEST(TexturePayload, ChannelOrderIsBlueGreenRed)
{
    // Left half pure blue, right half pure red (BT.601, limited range).
    const auto payload = MakeFrame(16, 16, AV_PIX_FMT_YUV420P, [](AVFrame* f) {
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                f->data[0][y * f->linesize[0] + x] = x < 8 ? 41 : 81;
            }
        }
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                f->data[1][y * f->linesize[1] + x] = x < 4 ? 240 : 90;
                f->data[2][y * f->linesize[2] + x] = x < 4 ? 110 : 240;
            }
        }
    });
    // The 16x16 frame has 8x8 chroma, so chroma columns 0–3 belong to the left half. Row 8,
    // columns 2 and 13, sample well inside each half, away from the boundary where scaling mixes
    // colours. In BGR24, byte 0 is blue and byte 2 is red.
    TransformCore core;
    core.boundingWidth = 16;
    core.boundingHeight = 16;
    std::vector<uint8_t> out;
    std_msgs::Header header;
    ASSERT_TRUE(payload->ConvertToTextureImage(out, header, core));
    const uint8_t* blue = &out[(8 * 16 + 2) * 3];
    const uint8_t* red = &out[(8 * 16 + 13) * 3];
    EXPECT_GT(blue[0], 240);
    EXPECT_LT(blue[2], 15);
    EXPECT_GT(red[2], 240);
    EXPECT_LT(red[0], 15);
}

TEST(TexturePayload, FailuresAndTheirTexts)
{
    TransformCore core;
    core.boundingWidth = 100;
    // A zero height bound makes CalcImageSize give 4x0, as in the table, and the logged text
    // carries those numbers.
    core.boundingHeight = 0;
    std::vector<uint8_t> out {1, 2, 3};
    std_msgs::Header header;

    const auto big = MakeFrame(1920, 1080, AV_PIX_FMT_YUV420P, [](AVFrame* f) {
        for (int plane = 0; plane < 3; ++plane) {
            // Filling linesize times rows also covers the row padding: 1080 luma rows and 540 rows
            // for each chroma plane.
            std::fill_n(f->data[plane], f->linesize[plane] * (plane == 0 ? 1080 : 540), 128);
        }
    });
    std::string log = Logged([&] { EXPECT_FALSE(big->ConvertToTextureImage(out, header, core)); });
    EXPECT_NE(log.find("Texture width or texture height is 0. Texture transformation is failed. Texture width: 4. "
                       "Texture height: 0."),
              std::string::npos)
        << log;
    // A failed conversion leaves the output vector untouched.
    EXPECT_EQ(out, (std::vector<uint8_t> {1, 2, 3}));

    core.boundingWidth = 1000;
    core.boundingHeight = 100;
    // With a 1000x100 bound this gives 177x100, the same case as in the size table.
    ASSERT_TRUE(big->ConvertToTextureImage(out, header, core));
    EXPECT_EQ(core.outputWidth, 177U);
    EXPECT_EQ(core.outputHeight, 100U);
    EXPECT_EQ(out.size(), 177U * 100U * 3U);

    auto empty = std::make_shared<YuvTextureData>();
    // A payload whose frame was never given a size fails on the zero frame size before any
    // conversion.
    log = Logged([&] { EXPECT_FALSE(empty->ConvertToTextureImage(out, header, core)); });
    EXPECT_NE(log.find("The width or the height of decoded frame is 0. Frame width: 0, frame height: 0\n"),
              std::string::npos)
        << log;

    // AV_PIX_FMT_NONE and the out-of-range 10000 are both rejected by the format check before
    // swscale sees them.
    big->GetAvFrame()->format = AV_PIX_FMT_NONE;
    log = Logged([&] { EXPECT_FALSE(big->ConvertToTextureImage(out, header, core)); });
    EXPECT_NE(log.find("Invalid decoded frame format."), std::string::npos) << log;

    big->GetAvFrame()->format = 10000;  // names no pixel format at all: swscale would abort
    log = Logged([&] { EXPECT_FALSE(big->ConvertToTextureImage(out, header, core)); });
    EXPECT_NE(log.find("Invalid decoded frame format."), std::string::npos) << log;

    // This format passes the format check, but context creation fails and is reported as an
    // allocation failure. The core's context is left null, not kept from the earlier success.
    big->GetAvFrame()->format = AV_PIX_FMT_XVMC;  // a format swscale cannot read
    log = Logged([&] { EXPECT_FALSE(big->ConvertToTextureImage(out, header, core)); });
    EXPECT_NE(log.find("Failed to allocate memory for SwsContext. Memory may be insufficient. Release memory and "
                       "restart Tarn."),
              std::string::npos)
        << log;
    EXPECT_EQ(core.swsContext, nullptr);

    // An overlay payload without an image fails without rewriting the header, so its frame_id is
    // still "kept".
    RgbaTextureData noImage(nullptr);
    header.frame_id = "kept";
    log = Logged([&] { EXPECT_FALSE(noImage.ConvertToTextureImage(out, header, core)); });
    EXPECT_NE(log.find("No available sensor image data for texture."), std::string::npos) << log;
    EXPECT_EQ(header.frame_id, "kept");
}

TEST(TexturePayload, PayloadWithoutFrameIsRefused)
{
    // FFmpeg's allocation limit makes av_frame_alloc fail, as when memory is short.
    av_max_alloc(1);
    // With the FFmpeg allocation limit set to 1 byte, av_frame_alloc inside the constructor fails.
    // The limit is restored right after construction so later allocations, including gtest's own,
    // work again. The payload then holds a null frame, and conversion refuses it without writing.
    std::shared_ptr<YuvTextureData> payload;
    const std::string log = Logged([&] { payload = std::make_shared<YuvTextureData>(); });
    av_max_alloc(INT_MAX);
    EXPECT_NE(log.find("Failed to initialize the decoder: AVFrame. Memory may be insufficient. Release memory and "
                       "restart Tarn."),
              std::string::npos)
        << log;
    ASSERT_EQ(payload->GetAvFrame(), nullptr);
    TransformCore core;
    core.boundingWidth = 100;
    core.boundingHeight = 100;
    std::vector<uint8_t> out;
    std_msgs::Header header;
    EXPECT_FALSE(payload->ConvertToTextureImage(out, header, core));
    EXPECT_TRUE(out.empty());
}

// ---------------------------------------------------------------- overlays

TEST(TexturePayload, OverlayConvertsTightlyPackedBgra)
{
    auto image = boost::make_shared<sensor_msgs::Image>();
    image->header.frame_id = "camera";
    image->header.seq = 5;
    image->width = 4;
    image->height = 2;
    image->encoding = "bgra8";
    // Rows are 24 bytes: 16 bytes of pixels plus 8 bytes of padding, filled with 0xEE. The output
    // must be packed to 32 bytes, so the padding never reaches it.
    image->step = 4 * 4 + 8;  // padded rows
    image->data.assign(image->step * 2, 0xEE);
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            uint8_t* p = &image->data[y * image->step + x * 4];
            p[0] = static_cast<uint8_t>(10 * x);
            p[1] = static_cast<uint8_t>(100 + y);
            p[2] = 200;
            p[3] = static_cast<uint8_t>(x == 0 ? 0 : 255);
        }
    }
    RgbaTextureData overlay(image);
    EXPECT_EQ(overlay.GetSensorImage().get(), image.get());
    // A8R8G8B8 takes 4 bytes per pixel and R8G8B8 takes 3, matching the BGRA and BGR24 outputs of
    // the two payload kinds.
    EXPECT_EQ(overlay.GetOgreImageFormat(), Ogre::PF_A8R8G8B8);
    EXPECT_EQ(YuvTextureData().GetOgreImageFormat(), Ogre::PF_R8G8B8);
    TransformCore core;
    core.boundingWidth = 100;
    core.boundingHeight = 100;
    std::vector<uint8_t> out;
    std_msgs::Header header;
    // Pixels and alpha pass through unchanged, alpha 0 included, and the header comes from the
    // image.
    ASSERT_TRUE(overlay.ConvertToTextureImage(out, header, core));
    EXPECT_EQ(header.frame_id, "camera");
    EXPECT_EQ(header.seq, 5U);
    ASSERT_EQ(out.size(), 4U * 2U * 4U);
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const uint8_t* p = &out[(y * 4 + x) * 4];
            EXPECT_EQ(p[0], 10 * x);
            EXPECT_EQ(p[1], 100 + y);
            EXPECT_EQ(p[2], 200);
            EXPECT_EQ(p[3], x == 0 ? 0 : 255);
        }
    }
    // A bound 2 wide halves the 4x2 overlay to 2x1.
    core.boundingWidth = 2;
    ASSERT_TRUE(overlay.ConvertToTextureImage(out, header, core));
    EXPECT_EQ(core.outputWidth, 2U);
    EXPECT_EQ(core.outputHeight, 1U);
    EXPECT_EQ(out.size(), 2U * 1U * 4U);

    // An image whose bytes do not cover its rows is refused instead of read past.
    image->data.resize(10);
    // 10 bytes are far fewer than step·height = 48.
    EXPECT_FALSE(overlay.ConvertToTextureImage(out, header, core));
}

// ---------------------------------------------------------------- queues

namespace {

custom::ObjectArrayConstPtr Objects(uint32_t sec, uint32_t nsec = 0)
{
    // Only the stamp is set; the append rule looks at nothing else.
    auto message = boost::make_shared<custom::ObjectArray>();
    message->header.stamp = ros::Time(sec, nsec);
    return message;
}

} // namespace

TEST(MessageQueues, AppendRule)
{
    OverlayQueue<ObjectOverlay> queue;
    for (uint32_t i = 1; i <= 30; ++i) {
        // AppendToQueue returns the queue length after appending, so it counts 1 to 30 while the
        // queue fills up to its capacity.
        EXPECT_EQ(AppendToQueue(queue, Objects(i), 30), i);
    }
    // The stamp only has to be no older than the newest one, so two entries stamped 31 now sit at
    // indices 28 and 29.
    EXPECT_EQ(AppendToQueue(queue, Objects(31), 30), 30U);  // full: the oldest goes
    EXPECT_EQ(queue.FrontTimestamp(), ros::Time(2));
    EXPECT_EQ(AppendToQueue(queue, Objects(31), 30), 30U);  // equal stamp is kept
    EXPECT_EQ(queue.queue.back()->header.stamp, ros::Time(31));
    EXPECT_EQ(queue.queue[28]->header.stamp, ros::Time(31));
    // Anything older than the newest entry empties the queue before it is appended, leaving a
    // length of 1.
    EXPECT_EQ(AppendToQueue(queue, Objects(30, 999999999), 30), 1U);  // older than the newest: restart
    EXPECT_EQ(queue.FrontTimestamp(), ros::Time(30, 999999999));

    // A capacity lowered below the length: one out, one in.
    OverlayQueue<ObjectOverlay> longQueue;
    // At a capacity of 100 all 40 entries stay. Appending with capacity 30 drops just one old
    // entry, so the length stays 40 and the front becomes stamp 2.
    for (uint32_t i = 1; i <= 40; ++i) {
        AppendToQueue(longQueue, Objects(i), 100);
    }
    EXPECT_EQ(AppendToQueue(longQueue, Objects(41), 30), 40U);
    EXPECT_EQ(longQueue.FrontTimestamp(), ros::Time(2));

    // A message still held by the drawing code survives its Pop.
    custom::ObjectArrayConstPtr held = queue.queue.front();
    // The shared pointer taken before Pop keeps the message alive, while the queue itself is left
    // empty.
    queue.Pop();
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(held->header.stamp, ros::Time(30, 999999999));

    queue.Clear();
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Size(), 0U);
    AppendToQueue(queue, Objects(1), 30);
    EXPECT_EQ(queue.Size(), 1U);
}

TEST(MessageQueues, SevenQueuesThroughOneInterface)
{
    const auto frames = DecodeStream(64, 48, 2);
    ASSERT_EQ(frames.size(), 2U);
    auto image = std::make_shared<ImageQueue>();
    // frames[1] carries stamp (100, 1) from DecodeStream.
    AppendToQueue(*image, frames[1], 30);
    auto markers = std::make_shared<OverlayQueue<MarkerArrayOverlay>>();
    auto array = boost::make_shared<visualization_msgs::MarkerArray>();
    // An empty marker array yields nullptr. A filled one takes the header of its first marker and
    // shares the array pointer instead of copying it.
    EXPECT_EQ(MakeMarkerArrayStamped(array), nullptr);  // no markers: never queued
    array->markers.resize(2);
    array->markers[0].header.stamp = ros::Time(7, 5);
    array->markers[0].header.frame_id = "first";
    array->markers[1].header.stamp = ros::Time(9);
    array->markers[1].header.frame_id = "second";
    auto stamped = MakeMarkerArrayStamped(array);
    ASSERT_NE(stamped, nullptr);
    EXPECT_EQ(stamped->header.frame_id, "first");
    EXPECT_EQ(stamped->markers.get(), array.get());
    AppendToQueue(*markers, stamped, 30);
    auto freespace = std::make_shared<OverlayQueue<FreespaceOverlay>>();
    auto mask = boost::make_shared<tarn_msgs::ImageFreespace>();
    mask->header.stamp = ros::Time(3);
    AppendToQueue(*freespace, tarn_msgs::ImageFreespaceConstPtr(mask), 30);

    // Every queue is reached through the MessageQueue base, so FrontTimestamp, Empty and Clear
    // work whatever each queue holds.
    std::map<MessageId, std::shared_ptr<MessageQueue>> queues {
        {IMAGE, image},
        {OBJECT_ARRAY, std::make_shared<OverlayQueue<ObjectOverlay>>()},
        {IMAGE_RECTANGLE_ARRAY, std::make_shared<OverlayQueue<TrafficLightOverlay>>()},
        {IMAGE_LINE_ARRAY, std::make_shared<OverlayQueue<RoadLineOverlay>>()},
        {IMAGE_FREESPACE, freespace},
        {SEMANTIC_SEGMENTATION, std::make_shared<OverlayQueue<SemanticSegmentationOverlay>>()},
        {MARKER_ARRAY, markers}};
    EXPECT_EQ(queues.at(IMAGE)->FrontTimestamp(), ros::Time(100, 1));  // the frame header, not the receive time
    EXPECT_EQ(queues.at(MARKER_ARRAY)->FrontTimestamp(), ros::Time(7, 5));
    EXPECT_EQ(queues.at(IMAGE_FREESPACE)->FrontTimestamp(), ros::Time(3));
    EXPECT_TRUE(queues.at(OBJECT_ARRAY)->Empty());
    for (auto& entry : queues) {
        entry.second->Clear();
        EXPECT_TRUE(entry.second->Empty());
    }
    // The lookup by name returns the id of the type, so MessageId is registered with Qt by this
    // point.
    EXPECT_EQ(QMetaType::type("MessageId"), qMetaTypeId<MessageId>());
}

// ---------------------------------------------------------------- parameters

TEST(OverlayParameters, DefaultsAndRefresh)
{
    IppParameters parameters;
    // Seven ids, matching the seven message entries checked below.
    EXPECT_EQ(parameters.messageIds, (std::vector<MessageId> {IMAGE, OBJECT_ARRAY, IMAGE_RECTANGLE_ARRAY,
                                                                IMAGE_LINE_ARRAY, IMAGE_FREESPACE,
                                                                SEMANTIC_SEGMENTATION, MARKER_ARRAY}));
    const IppConfig& c = parameters.config;
    EXPECT_EQ(c.syncQueueSize, 30U);
    ASSERT_EQ(c.messages.size(), 7U);
    for (const auto& m : c.messages) {
        EXPECT_FALSE(m.second.enabled);
        EXPECT_EQ(m.second.count, 30U);
    }
    EXPECT_FLOAT_EQ(c.objectEffects.textScale, 0.7F);
    EXPECT_EQ(c.objectEffects.textThickness, 1);
    EXPECT_TRUE(c.objectEffects.showText && c.objectEffects.showConfidence);
    EXPECT_FALSE(c.objectEffects.showObjectId || c.objectEffects.showTrackId || c.objectEffects.showTextDisplay);
    EXPECT_FLOAT_EQ(c.lineEffects.textScale, 0.7F);
    EXPECT_TRUE(c.lineEffects.showConfidence);
    EXPECT_FALSE(c.lineEffects.showTextDisplay);
    EXPECT_EQ(c.freespaceColor.blue, 255);
    EXPECT_EQ(c.freespaceColor.alpha, 102);
    EXPECT_EQ(c.freespaceColor.red, 0);
    EXPECT_EQ(c.markerThickness, 1);
    EXPECT_TRUE(c.objectClassifications.empty() && c.lineClassifications.empty());
    EXPECT_FALSE(parameters.changed);

    IppConfig copy;
    // A change without the mark never arrives.
    parameters.config.syncQueueSize = 5;
    // RefreshConfig copies only while `changed` is set, so an edit made without the flag stays
    // invisible to the copy.
    EXPECT_FALSE(RefreshConfig(parameters, copy));
    EXPECT_EQ(copy.syncQueueSize, 30U);
    {
        // Edits are made under the mutex with the flag set. The refresh then copies the whole
        // config and clears the flag.
        std::lock_guard<std::mutex> lock(parameters.mutex);
        parameters.config.objectClassifications[3] = {3, "bus", {1, 2, 3, 4}};
        parameters.config.messages[OBJECT_ARRAY].enabled = true;
        parameters.changed = true;
    }
    EXPECT_TRUE(RefreshConfig(parameters, copy));
    EXPECT_FALSE(parameters.changed);
    EXPECT_EQ(copy.syncQueueSize, 5U);
    EXPECT_EQ(copy.objectClassifications.at(3).text, "bus");
    EXPECT_TRUE(copy.messages.at(OBJECT_ARRAY).enabled);
    {
        std::lock_guard<std::mutex> lock(parameters.mutex);
        parameters.config.objectClassifications.erase(3);
        parameters.changed = true;
    }
    // The copy is replaced whole, not merged, so the erased classification disappears from it as
    // well.
    EXPECT_TRUE(RefreshConfig(parameters, copy));
    EXPECT_TRUE(copy.objectClassifications.empty());
}

TEST(OverlayParameters, WritersAndRefresherNeverSeeHalfAChange)
{
    IppParameters parameters;
    std::atomic<bool> stop {false};
    // Each write sets both fields to the same i under the lock, so a copy taken halfway through a
    // write would show them unequal.
    std::thread writer([&] {
        for (uint32_t i = 1; i <= 20000; ++i) {
            std::lock_guard<std::mutex> lock(parameters.mutex);
            parameters.config.syncQueueSize = i;
            parameters.config.markerThickness = static_cast<int32_t>(i);
            parameters.changed = true;
        }
        stop = true;
    });
    IppConfig copy;
    int refreshes = 0;
    bool writerDone = false;
    do {
        // The stop flag is read before the refresh, so the last refresh runs after the writer's
        // final write. That is why the copy ends at 20000.
        writerDone = stop;
        if (RefreshConfig(parameters, copy)) {
            ++refreshes;
            ASSERT_EQ(copy.syncQueueSize, static_cast<uint32_t>(copy.markerThickness));
        }
    } while (!writerDone);
    writer.join();
    EXPECT_EQ(copy.syncQueueSize, 20000U);
    EXPECT_EQ(copy.markerThickness, 20000);
    EXPECT_GT(refreshes, 0);
}
