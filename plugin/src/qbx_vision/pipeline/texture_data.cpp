/*
 * Converts one received image payload into tightly packed pixel rows sized to fit a bounding box,
 * for upload as a texture. A caller fills the bounding size in a TransformCore and calls
 * ConvertToTextureImage, which writes the bytes, writes the output size back into that core and
 * sets the header. RgbaTextureData scales a four-byte-per-pixel sensor image with OpenCV.
 * YuvTextureData scales and converts a decoded frame to BGR24 with swscale, reusing the context
 * the core keeps between frames. CalcImageSize holds the shared rule for fitting the box while
 * keeping the aspect ratio.
 */
#include "qbx_vision/pipeline/texture_data.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/ffmpeg_wrapper.h"
#include "common/logger.h"
#include "qbx_vision/qbx_vision_log.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace tarnview {
namespace {

const std::string kFrameAllocFailed =
    "Failed to initialize the decoder: AVFrame. Memory may be insufficient. Release memory and restart Tarn.";
const std::string kNoSensorImage = "No available sensor image data for texture.";
const std::string kInvalidFrameFormat = "Invalid decoded frame format.";
const std::string kSwsAllocFailed =
    "Failed to allocate memory for SwsContext. Memory may be insufficient. Release memory and restart Tarn.";

void LogTextureSize(uint32_t width, uint32_t height)
{
    LogVision(Tarn::Error, "Texture width or texture height is 0. Texture transformation is failed. Texture width: " +
             std::to_string(width) + ". Texture height: " + std::to_string(height) + ".");
}

} // namespace

TransformCore::~TransformCore()
{
    // Frees whatever swscale context the core still holds.
    ResetContext();
}

void TransformCore::ResetContext(SwsContext* context)
{
    // The held context is freed before the new one is stored, so the core owns at most one.
    if (swsContext != nullptr) {
        ExternSwsFreeContext(swsContext);
    }
    swsContext = context;
}

TextureData::TextureData(Ogre::PixelFormat format) : pixelFormat(format) {}

TextureData::~TextureData() = default;

// The base payload has nothing to convert: it leaves out and header untouched and reports success.
bool TextureData::ConvertToTextureImage(std::vector<uint8_t>& /*out*/, std_msgs::Header& /*header*/,
                                        TransformCore& /*core*/)
{
    return true;
}

Ogre::PixelFormat TextureData::GetOgreImageFormat() const
{
    return Ogre::PF_R8G8B8;
}

void TextureData::SetReceivedTime(const std_msgs::Header& header)
{
    receiveHeader.seq = header.seq;
    receiveHeader.stamp = header.stamp;
    receiveHeader.frame_id = header.frame_id;
}

std_msgs::Header TextureData::GetReceivedTime() const
{
    return receiveHeader;
}

void TextureData::CalcImageSize(uint32_t srcWidth, uint32_t srcHeight, uint32_t maxWidth, uint32_t maxHeight,
                                uint32_t& outWidth, uint32_t& outHeight)
{
    // A source that fits the box keeps its size and is never enlarged; a 0 by 0 source fits any
    // box and leaves here as 0, which callers refuse.
    if (maxWidth >= srcWidth && maxHeight >= srcHeight) {
        outWidth = srcWidth;
        outHeight = srcHeight;
        return;
    }
    // A picture without area has no aspect: nothing can be produced from it.
    if (srcWidth == 0 || srcHeight == 0) {
        outWidth = 0;
        outHeight = 0;
        return;
    }
    const float sw = static_cast<float>(srcWidth);
    const float sh = static_cast<float>(srcHeight);
    const float mw = static_cast<float>(maxWidth);
    const float mh = static_cast<float>(maxHeight);
    const float srcAspect = sw / sh;
    const float boxAspect = mw / mh;
    // Fit along the tighter side and truncate the other. Example: 1920 by 1080 into 960 by 720
    // gives aspect 1.78 against 1.33, so the width is 960 and the height 960 / 1.78 = 540. For
    // 1000 by 2000 into 800 by 600, aspect 0.5 is below 1.33, so the height is 600 and the width
    // 300.
    if (boxAspect >= srcAspect) {
        outHeight = maxHeight;
        const float width = srcAspect * mh;
        // A computed width below 4 is raised to 4, and a computed height of 0 below is raised to
        // 1.
        outWidth = width < 4.0F ? 4U : static_cast<uint32_t>(width);
    } else {
        outWidth = maxWidth;
        const uint32_t height = static_cast<uint32_t>(mw / srcAspect);
        outHeight = height == 0 ? 1U : height;
    }
}

RgbaTextureData::RgbaTextureData(const boost::shared_ptr<sensor_msgs::Image>& image)
    : TextureData(Ogre::PF_A8R8G8B8), sensorImage(image)
{
}

Ogre::PixelFormat RgbaTextureData::GetOgreImageFormat() const
{
    return Ogre::PF_A8R8G8B8;
}

boost::shared_ptr<sensor_msgs::Image> RgbaTextureData::GetSensorImage() const
{
    return sensorImage;
}

bool RgbaTextureData::ConvertToTextureImage(std::vector<uint8_t>& out, std_msgs::Header& header,
                                            TransformCore& core)
{
    if (!sensorImage) {
        LogVision(Tarn::Error, kNoSensorImage);
        return false;
    }
    const sensor_msgs::Image& image = *sensorImage;
    // The header is set before any check, so it is filled even when false is returned.
    header = image.header;
    TextureData::CalcImageSize(image.width, image.height, core.boundingWidth, core.boundingHeight,
                               core.outputWidth, core.outputHeight);
    if (core.outputWidth == 0 || core.outputHeight == 0) {
        LogTextureSize(core.outputWidth, core.outputHeight);
        return false;
    }
    // The bytes are read in place: an image whose buffer does not cover its
    // declared rows is refused rather than read past its end.
    const uint64_t minStep = static_cast<uint64_t>(image.width) * 4U;
    // Example: a width of 640 needs a step of at least 2560 bytes, and 480 rows of that step need
    // 1228800 bytes of data.
    if (image.step < minStep || image.data.size() < static_cast<uint64_t>(image.step) * image.height) {
        LogVision(Tarn::Error, kNoSensorImage);
        return false;
    }
    // The Mat wraps the message's buffer without copying; the const_cast only satisfies the
    // constructor, and the buffer is only read.
    const cv::Mat source(static_cast<int>(image.height), static_cast<int>(image.width), CV_8UC4,
                         const_cast<uint8_t*>(image.data.data()), image.step);
    cv::Mat resized;
    cv::resize(source, resized, cv::Size(static_cast<int>(core.outputWidth), static_cast<int>(core.outputHeight)),
               0, 0, cv::INTER_LINEAR);
    // Rows are copied back to back with no padding at 4 bytes per pixel; e.g. an output width of
    // 960 gives 3840 bytes per row.
    const std::size_t rowBytes = static_cast<std::size_t>(core.outputWidth) * 4U;
    out.resize(rowBytes * core.outputHeight);
    for (int row = 0; row < resized.rows; ++row) {
        std::copy_n(resized.ptr<uint8_t>(row), rowBytes, out.data() + rowBytes * static_cast<std::size_t>(row));
    }
    return true;
}

YuvTextureData::YuvTextureData() : TextureData(Ogre::PF_R8G8B8)
{
    // A failed allocation leaves frame null; the payload still exists, and its conversion then
    // returns false.
    frame = ExternAvFrameAlloc();
    if (frame == nullptr) {
        LogVision(Tarn::Error, kFrameAllocFailed);
    }
}

YuvTextureData::~YuvTextureData()
{
    if (frame != nullptr) {
        ExternAvFrameFree(&frame);
    }
}

Ogre::PixelFormat YuvTextureData::GetOgreImageFormat() const
{
    return Ogre::PF_R8G8B8;
}

void YuvTextureData::SetFrameHeader(const std_msgs::Header& header)
{
    frameHeader.seq = header.seq;
    frameHeader.stamp = header.stamp;
    frameHeader.frame_id = header.frame_id;
}

bool YuvTextureData::Init(const Param& source, const Param& destination, TransformCore& core)
{
    // The texture's context is kept while sizes and formats stay (every frame of one
    // camera in one panel): swscale builds its tables once, not once per frame. A
    // context made for other keys is freed by swscale before it makes the new one,
    // also when that fails.
    SwsContext* context = ExternSwsGetCachedContext(
        core.swsContext, source.width, source.height, static_cast<AVPixelFormat>(source.format), destination.width,
        destination.height, static_cast<AVPixelFormat>(destination.format), SWS_POINT, nullptr, nullptr, nullptr);
    // The returned pointer replaces the old one in the core in every case, so the core never keeps
    // a context swscale has already freed. SWS_POINT asks for nearest-point scaling.
    core.swsContext = context;
    if (context == nullptr) {
        LogVision(Tarn::Error, kSwsAllocFailed);
        return false;
    }
    return true;
}

bool YuvTextureData::ConvertToTextureImage(std::vector<uint8_t>& out, std_msgs::Header& header,
                                           TransformCore& core)
{
    // The header is copied first, so it is filled even when conversion fails.
    header = frameHeader;
    // A payload whose frame could not be allocated (or was never filled) has no
    // picture to read; the allocation failure was logged when it was made.
    if (frame == nullptr) {
        return false;
    }
    if (frame->width <= 0 || frame->height <= 0) {
        LogVision(Tarn::Error, "The width or the height of decoded frame is 0. Frame width: " + std::to_string(frame->width) +
                 ", frame height: " + std::to_string(frame->height));
        return false;
    }
    TextureData::CalcImageSize(static_cast<uint32_t>(frame->width), static_cast<uint32_t>(frame->height),
                               core.boundingWidth, core.boundingHeight, core.outputWidth, core.outputHeight);
    if (core.outputWidth == 0 || core.outputHeight == 0) {
        LogTextureSize(core.outputWidth, core.outputHeight);
        return false;
    }
    int format = frame->format;
    // The JPEG-range variant has the same planar layout and is treated as plain YUV420P.
    if (format == AV_PIX_FMT_YUVJ420P) {
        format = AV_PIX_FMT_YUV420P;
    }
    // swscale asserts on a format number that names no pixel format, so such a
    // frame is refused like one without format.
    if (format == AV_PIX_FMT_NONE || av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format)) == nullptr ||
        frame->data[0] == nullptr) {
        LogVision(Tarn::Error, kInvalidFrameFormat);
        return false;
    }
    const Param source {frame->width, frame->height, format};
    // The output is packed BGR24 in a single plane, at the fitted output size.
    const Param destination {static_cast<int32_t>(core.outputWidth), static_cast<int32_t>(core.outputHeight),
                             AV_PIX_FMT_BGR24};
    if (!Init(source, destination, core)) {
        return false;
    }
    // These keys are recorded only after Init succeeds and name the sizes and formats the held
    // context was built for.
    core.sourceKey = source;
    core.destinationKey = destination;
    const int dstStride = static_cast<int>(core.outputWidth * dstBytesPerPixel);
    out.resize(static_cast<std::size_t>(dstStride) * core.outputHeight);
    uint8_t* const dstPlanes[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dstStrides[4] = {dstStride, 0, 0, 0};
    const int rows = ExternSwsScale(core.swsContext, frame->data, frame->linesize, 0, frame->height, dstPlanes,
                                    dstStrides);
    // Success means swscale produced every output row; any other count returns false, with out
    // already resized.
    return rows == static_cast<int>(core.outputHeight);
}

} // namespace tarnview
