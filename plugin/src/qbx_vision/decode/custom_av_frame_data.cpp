#include "qbx_vision/decode/custom_av_frame_data.h"

#include <cstdint>
#include <limits>

#include <boost/make_shared.hpp>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace tarnview {

CustomAvFrameData::CustomAvFrameData() : avFrameMessage(boost::make_shared<custom::AvFrame>())
{
    planeHeightRatios = {
        {AV_PIX_FMT_YUV420P, {{1, 1}, {1, 2}, {1, 2}}},
        {AV_PIX_FMT_YUYV422, {{1, 1}}},
        {AV_PIX_FMT_RGB24, {{1, 1}}},
        {AV_PIX_FMT_BGR24, {{1, 1}}},
        {AV_PIX_FMT_YUV422P, {{1, 1}, {1, 1}, {1, 1}}},
        {AV_PIX_FMT_YUV444P, {{1, 1}, {1, 1}, {1, 1}}},
        {AV_PIX_FMT_YUVJ420P, {{1, 1}, {1, 2}, {1, 2}}},
        {AV_PIX_FMT_NV12, {{1, 1}, {1, 2}}},
    };
}

void CustomAvFrameData::SetCustomAvFrame(const AVFrame* frame)
{
    custom::AvFrame& message = *avFrameMessage;
    message.format = frame->format;
    // Unknown formats get an empty entry: republished with their format, no planes.
    const std::vector<std::pair<int, int>> ratios = planeHeightRatios[frame->format];
    const size_t planes = ratios.size() < static_cast<size_t>(AV_NUM_DATA_POINTERS) ? ratios.size()
                                                                                     : AV_NUM_DATA_POINTERS;
    message.linesize.assign(frame->linesize, frame->linesize + planes);
    message.data.resize(planes);
    for (size_t i = 0; i < planes; ++i) {
        std::vector<uint8_t>& bytes = message.data[i].data;
        const int64_t numerator = ratios[i].first;
        const int64_t denominator = ratios[i].second;
        const int64_t linesize = frame->linesize[i];
        if (frame->data[i] == nullptr || frame->height <= 0 || linesize <= 0 || numerator <= 0 ||
            denominator <= 0) {
            bytes.clear();
            continue;
        }
        // Whole rows of the plane as FFmpeg sizes it: a halved plane of an odd picture
        // has height / 2 rounded up, so its last row is copied whole and never more.
        const int64_t rows = (frame->height * numerator + denominator - 1) / denominator;
        const int64_t count = rows * linesize;
        if (count > std::numeric_limits<int32_t>::max()) {
            bytes.clear();
            continue;
        }
        bytes.assign(frame->data[i], frame->data[i] + count);
    }
}

} // namespace tarnview
