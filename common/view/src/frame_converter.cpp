/*
 * Turns decoded video pictures into QImages. The source is either an FFmpeg AVFrame or a
 * custom::AvFrame message that carries planes and strides. ToQtImage allocates a temporary BGRA
 * frame the size of the source and fills it with one swscale pass. ToImage then copies it byte by
 * byte into an RGBA8888 QImage. Before any message picture is handed to swscale,
 * IsMessagePictureComplete checks that the strides and plane buffers cover the whole picture.
 */
#include "common/frame_converter.h"

#include <cstring>
#include <memory>
#include <string>

#include <QImage>

#include "common/ffmpeg_wrapper.h"
#include "common/logger.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace tarnview {

namespace {

constexpr int kMaxPlanes = AV_NUM_DATA_POINTERS;

AVPixelFormat SourceFormat(int format)
{
    // Full-range 4:2:0 has the plain 4:2:0 layout; swscale only warns about the name.
    return format == AV_PIX_FMT_YUVJ420P ? AV_PIX_FMT_YUV420P : static_cast<AVPixelFormat>(format);
}

// One whole-picture conversion; the context lives for this call only.
bool Scale(int sourceWidth, int sourceHeight, AVPixelFormat sourceFormat, const uint8_t* const planes[],
           const int strides[], AVFrame* target)
{
    // SWS_POINT picks the nearest pixel; the callers here make the target the size of the source.
    SwsContext* scaler =
        ExternSwsGetContext(sourceWidth, sourceHeight, sourceFormat, target->width, target->height,
                            static_cast<AVPixelFormat>(target->format), SWS_POINT, nullptr, nullptr, nullptr);
    if (scaler == nullptr) {
        return false;
    }
    // sws_scale returns the number of output rows written.
    const int height = ExternSwsScale(scaler, planes, strides, 0, sourceHeight, target->data, target->linesize);
    ExternSwsFreeContext(scaler);
    // A refused conversion leaves the target's old pixels: report it instead of passing
    // them on as a new picture.
    return height == target->height;
}

bool ToImage(AVFrame* bgra, QImage& image)
{
    // A null image means the allocation failed, for example for a huge size.
    QImage converted(bgra->width, bgra->height, QImage::Format_RGBA8888);
    if (converted.isNull()) {
        return false;
    }
    for (int row = 0; row < bgra->height; ++row) {
        const uint8_t* source = bgra->data[0] + static_cast<ptrdiff_t>(row) * bgra->linesize[0];
        uint8_t* target = converted.scanLine(row);
        for (int column = 0; column < bgra->width; ++column) {
            // BGRA memory order is B, G, R, A. Example: source bytes {10, 20, 30, 255} become {30,
            // 20, 10, 255}.
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
            target[3] = source[3];
            source += 4;
            target += 4;
        }
    }
    // image is replaced only after a full conversion, so on failure the caller's old image is
    // kept.
    image = std::move(converted);
    return true;
}

struct FrameDeleter {
    // Frees through a local copy of the pointer, which av_frame_free nulls.
    void operator()(AVFrame* frame) const { ExternAvFrameFree(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

} // namespace

AVFrame* FrameConverter::AllocAvFrame(int width, int height)
{
    AVFrame* frame = ExternAvFrameAlloc();
    if (frame == nullptr) {
        return nullptr;
    }
    frame->format = AV_PIX_FMT_BGRA;
    frame->width = width;
    frame->height = height;
    // On a failed buffer allocation the bare frame is freed, so callers get either a complete
    // frame or null.
    if (ExternAvFrameGetBuffer(frame, 0) < 0) {
        ExternAvFrameFree(&frame);
        return nullptr;
    }
    return frame;
}

bool FrameConverter::ConvertVideoFrame(const AVFrame* source, AVFrame* target) const
{
    if (target == nullptr) {
        log_(Tarn::Error, "Output frame is null.");
        return false;
    }
    // Not logged here; ConvertDataToQtImage logs a null input frame before calling this.
    if (source == nullptr) {
        return false;
    }
    return Scale(source->width, source->height, SourceFormat(source->format), source->data, source->linesize,
                 target);
}

bool FrameConverter::IsMessagePictureComplete(const custom::AvFrame& source)
{
    if (source.width <= 0 || source.height <= 0 || source.format < 0 ||
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(source.format)) == nullptr) {
        return false;
    }
    // ptrdiff_t is the stride type that av_image_fill_plane_sizes expects. Strides missing from
    // the message stay 0.
    ptrdiff_t lineSizes[4] = {0, 0, 0, 0};
    for (size_t plane = 0; plane < 4 && plane < source.linesize.size(); ++plane) {
        if (source.linesize[plane] < 0) {
            return false;
        }
        lineSizes[plane] = source.linesize[plane];
    }
    const AVPixelFormat format = SourceFormat(source.format);
    // Every plane the format has must carry a stride wide enough for one row.
    int minimumLineSizes[4] = {0, 0, 0, 0};
    // Smallest stride each plane needs to hold one row of source.width pixels; planes the format
    // lacks get 0.
    if (av_image_fill_linesizes(minimumLineSizes, format, source.width) < 0) {
        return false;
    }
    size_t planeSizes[4] = {0, 0, 0, 0};
    // Bytes each plane needs: stride times that plane's row count. Example: YUV420P at 4x2 with
    // strides 4, 2, 2 needs 8, 2 and 2 bytes.
    if (av_image_fill_plane_sizes(planeSizes, format, source.height, lineSizes) < 0) {
        return false;
    }
    for (size_t plane = 0; plane < 4; ++plane) {
        // Planes the format does not use are not checked.
        if (minimumLineSizes[plane] == 0) {
            continue;
        }
        if (lineSizes[plane] < minimumLineSizes[plane] || plane >= source.data.size() ||
            source.data[plane].data.size() < planeSizes[plane]) {
            return false;
        }
    }
    return true;
}

bool FrameConverter::ConvertVideoFrame(const custom::AvFrame& source, AVFrame* target) const
{
    if (target == nullptr) {
        log_(Tarn::Error, "Output frame is null.");
        return false;
    }
    if (!IsMessagePictureComplete(source)) {
        return false;
    }
    const uint8_t* planes[kMaxPlanes] = {};
    int strides[kMaxPlanes] = {};
    // Planes past the end of the message, and empty ones, stay null.
    for (size_t plane = 0; plane < static_cast<size_t>(kMaxPlanes) && plane < source.data.size(); ++plane) {
        planes[plane] = source.data[plane].data.empty() ? nullptr : source.data[plane].data.data();
    }
    for (size_t plane = 0; plane < static_cast<size_t>(kMaxPlanes) && plane < source.linesize.size(); ++plane) {
        strides[plane] = source.linesize[plane];
    }
    return Scale(source.width, source.height, SourceFormat(source.format), planes, strides, target);
}

template <typename Source>
bool FrameConverter::ToQtImage(const Source& source, int width, int height, QImage& image) const
{
    FramePtr temporary(FrameConverter::AllocAvFrame(width, height));
    if (!temporary) {
        log_(Tarn::Error,
             "Failed to allocate avFrame. Memory may be insufficient. Release memory and restart Tarn.");
        return false;
    }
    if (!ConvertVideoFrame(source, temporary.get()) || !ToImage(temporary.get(), image)) {
        log_(Tarn::Error, "Failed to convert video frame.");
        return false;
    }
    return true;
}

bool FrameConverter::ConvertDataToQtImage(const custom::AvFrame& source, QImage& image) const
{
    return ToQtImage(source, source.width, source.height, image);
}

bool FrameConverter::ConvertDataToQtImage(const AVFrame* source, QImage& image) const
{
    if (source == nullptr) {
        log_(Tarn::Error, "Failed to convert video frame: Input frame is null.");
        return false;
    }
    return ToQtImage(source, source->width, source->height, image);
}

} // namespace tarnview
