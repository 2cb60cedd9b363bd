// The republishing record's plane copy, built with AddressSanitizer: hand-made
// AVFrames whose planes are allocated exactly as large as FFmpeg sizes them, so a
// single byte read beyond a plane fails the run.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qbx_vision/decode/custom_av_frame_data.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

using tarnview::CustomAvFrameData;

namespace {

// A frame with the given planes: plane i holds rows[i] rows of linesizes[i] bytes,
// each byte a pattern of plane, row and column.
struct HandMadeFrame {
    HandMadeFrame(int format, int width, int height, std::vector<int> linesizes, std::vector<int> rows)
    {
        frame->format = format;
        frame->width = width;
        frame->height = height;
        for (size_t i = 0; i < linesizes.size(); ++i) {
            planes.emplace_back(static_cast<size_t>(linesizes[i]) * static_cast<size_t>(rows[i]));
            for (size_t b = 0; b < planes[i].size(); ++b) {
                planes[i][b] = static_cast<uint8_t>(i * 71 + b / linesizes[i] * 13 + b % linesizes[i]);
            }
            // Exactly sized heap blocks, so that AddressSanitizer guards their ends.
            frame->data[i] = planes[i].data();
            frame->linesize[i] = linesizes[i];
        }
    }
    ~HandMadeFrame() { av_frame_free(&frame); }

    AVFrame* frame = av_frame_alloc();
    std::vector<std::vector<uint8_t>> planes;
};

struct Case {
    std::string name;
    int format;
    int width;
    int height;
    std::vector<int> linesizes;
    std::vector<int> planeRows;       // rows FFmpeg gives each plane
    std::vector<size_t> copiedBytes;  // expected array sizes
};

} // namespace

TEST(CustomAvFrameData, CopiesExactlyThePlaneRows)
{
    const std::vector<Case> cases = {
        {"yuv420p 1080p", AV_PIX_FMT_YUV420P, 1920, 1080, {1920, 960, 960}, {1080, 540, 540},
         {2073600, 518400, 518400}},
        {"nv12", AV_PIX_FMT_NV12, 640, 480, {640, 640}, {480, 240}, {307200, 153600}},
        {"yuvj420p", AV_PIX_FMT_YUVJ420P, 64, 48, {64, 32, 32}, {48, 24, 24}, {3072, 768, 768}},
        // Odd height: the halved planes have 541 rows; the last is copied whole, no more.
        {"yuv420p height 1081", AV_PIX_FMT_YUV420P, 1920, 1081, {1920, 960, 960}, {1081, 541, 541},
         {2075520, 519360, 519360}},
        {"nv12 height 5", AV_PIX_FMT_NV12, 8, 5, {8, 8}, {5, 3}, {40, 24}},
        {"yuv444p", AV_PIX_FMT_YUV444P, 16, 8, {16, 16, 16}, {8, 8, 8}, {128, 128, 128}},
        {"rgb24", AV_PIX_FMT_RGB24, 10, 3, {32}, {3}, {96}},
        // Not in the table: format kept, no planes.
        {"10-bit", AV_PIX_FMT_YUV420P10LE, 64, 48, {128, 64, 64}, {48, 24, 24}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CustomAvFrameData record;
        HandMadeFrame made(c.format, c.width, c.height, c.linesizes, c.planeRows);
        record.SetCustomAvFrame(made.frame);
        const custom::AvFrame& message = *record.avFrameMessage;
        EXPECT_EQ(message.format, c.format);
        ASSERT_EQ(message.data.size(), c.copiedBytes.size());
        const std::vector<int32_t> expectedLinesizes(c.linesizes.begin(),
                                                     c.linesizes.begin() + static_cast<long>(c.copiedBytes.size()));
        EXPECT_EQ(message.linesize, expectedLinesizes);
        for (size_t i = 0; i < c.copiedBytes.size(); ++i) {
            ASSERT_EQ(message.data[i].data.size(), c.copiedBytes[i]) << "plane " << i;
            EXPECT_TRUE(std::equal(message.data[i].data.begin(), message.data[i].data.end(), made.planes[i].begin()))
                << "plane " << i;
            EXPECT_TRUE(message.data[i].layout.dim.empty());
            EXPECT_EQ(message.data[i].layout.data_offset, 0u);
        }
    }
}

// The same size again reuses every buffer; a smaller picture of another format
// replaces everything of the first.
TEST(CustomAvFrameData, ReusesBuffersAndReplacesAllContent)
{
    CustomAvFrameData record;
    HandMadeFrame first(AV_PIX_FMT_YUV420P, 1920, 1080, {1920, 960, 960}, {1080, 540, 540});
    record.SetCustomAvFrame(first.frame);
    const custom::AvFrame& message = *record.avFrameMessage;
    const uint8_t* luma = message.data[0].data.data();
    const uint8_t* chroma = message.data[2].data.data();
    const custom::AvFrame::_data_type::value_type* arrays = message.data.data();
    HandMadeFrame second(AV_PIX_FMT_YUV420P, 1920, 1080, {1920, 960, 960}, {1080, 540, 540});
    second.planes[0][5] = 0xEE;
    record.SetCustomAvFrame(second.frame);
    EXPECT_EQ(message.data.data(), arrays);
    EXPECT_EQ(message.data[0].data.data(), luma) << "a constant size allocates nothing";
    EXPECT_EQ(message.data[2].data.data(), chroma);
    EXPECT_EQ(message.data[0].data[5], 0xEE);

    HandMadeFrame smaller(AV_PIX_FMT_NV12, 32, 16, {32, 32}, {16, 8});
    record.SetCustomAvFrame(smaller.frame);
    EXPECT_EQ(message.format, AV_PIX_FMT_NV12);
    EXPECT_EQ(message.linesize, (std::vector<int32_t> {32, 32}));
    ASSERT_EQ(message.data.size(), 2u);
    EXPECT_EQ(message.data[0].data, smaller.planes[0]);
    EXPECT_EQ(message.data[1].data, smaller.planes[1]);

    HandMadeFrame unknown(AV_PIX_FMT_YUV420P10LE, 16, 16, {32, 16, 16}, {16, 8, 8});
    record.SetCustomAvFrame(unknown.frame);
    EXPECT_EQ(message.format, AV_PIX_FMT_YUV420P10LE);
    EXPECT_TRUE(message.linesize.empty());
    EXPECT_TRUE(message.data.empty());
}
