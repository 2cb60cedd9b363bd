/*
 * Supplies the codec lookup, pixel formats and device setup that the Encoder base calls while it
 * initialises. There is one processor variant and two device variants. The software encoder uses
 * the output format's default codec with planar YUV 4:2:0 and needs no device. The device encoders
 * open a device context and attach a pool of 20 surfaces, sized to the encoder's width and height,
 * to the codec context. On each write they upload the picture to a fresh surface, hand that
 * surface to Encoder::WriteFrame and free it. Setup steps return 1 on success and -2 on failure,
 * and SetHwFrameContext reads the codec context's pix_fmt, so SetPixelFormat must run before
 * InitializeHwDevice.
 */
#include "record_video_data/encoders.h"

#include "common/ffmpeg_wrapper.h"
#include "record_video_data/recording_log.h"

extern "C" {
#include <libavutil/hwcontext.h>
}

namespace tarnview {

using recording_log::EncoderSetupFailure;
using recording_log::FfmpegFailure;

// ---- SoftwareEncoder ----

int SoftwareEncoder::FindEncodeCtx()
{
    // The codec comes from the output container's default, so outputFormat must already be set
    // when this runs.
    codec = ExternAvcodecFindEncoder(outputFormat->video_codec);
    if (codec == nullptr) {
        LogRecording(Tarn::Error, EncoderSetupFailure("AVCodec not found"));
        return -2;
    }
    return 1;
}

int SoftwareEncoder::SetPixelFormat()
{
    // Returns -2 while the codec context is not allocated yet; every SetPixelFormat here makes the
    // same check.
    if (codecContext == nullptr) {
        return -2;
    }
    codecContext->pix_fmt = AV_PIX_FMT_YUV420P;
    return 1;
}

int SoftwareEncoder::SetFrameFormat(AVFrame* picture)
{
    if (picture == nullptr) {
        return -2;
    }
    picture->format = AV_PIX_FMT_YUV420P;
    return 1;
}

// Processor encoding needs no device, so this reports success and leaves the context untouched.
int SoftwareEncoder::InitializeHwDevice(AVCodecContext*)
{
    return 1;
}

// ---- HardwareEncoder ----

HardwareEncoder::~HardwareEncoder()
{
    // Called qualified: the subclass parts are already destroyed here, and this frees the device,
    // any surface and the base's resources.
    HardwareEncoder::Release();
}

int HardwareEncoder::SetFrameFormat(AVFrame* picture)
{
    if (picture == nullptr) {
        return -2;
    }
    // This is the upload format, not the codec's device format: pictures are filled in it and then
    // copied onto a surface.
    picture->format = GetPixelFormat();
    return 1;
}

int HardwareEncoder::InitializeHwDevice(AVCodecContext* context)
{
    // The checks run in order: the context, then the device, then the frame pool on that device.
    // Any failure releases what was made so far, including the base's resources.
    if (context == nullptr || CreateHwDevice() != 1 || SetHwFrameContext(context) != 1) {
        Release();
        return -2;
    }
    return 1;
}

int HardwareEncoder::SetHwFrameContext(AVCodecContext* context)
{
    // The pool is allocated on the device that CreateHwDevice made, so that step must have
    // succeeded.
    AVBufferRef* frames = ExternAvHwframeCtxAlloc(hardwareDevice);
    if (frames == nullptr) {
        LogRecording(Tarn::Error, EncoderSetupFailure("AVBufferRef"));
        return -2;
    }
    auto* framesContext = reinterpret_cast<AVHWFramesContext*>(frames->data);
    // The surfaces take the codec's device format that the subclass's SetPixelFormat set, and
    // sw_format is the layout that uploads arrive in.
    framesContext->format = context->pix_fmt;
    framesContext->sw_format = GetPixelFormat();
    framesContext->width = width;
    framesContext->height = height;
    framesContext->initial_pool_size = 20;
    if (ExternAvHwframeCtxInit(frames) < 0) {
        LogRecording(Tarn::Error, EncoderSetupFailure("HwFrameContext"));
        ExternAvBufferUnref(&frames);
        return -2;
    }
    // The codec context takes its own reference, and the local one is dropped on every path, so
    // the pool lives exactly as long as the context holds it.
    context->hw_frames_ctx = ExternAvBufferRef(frames);
    if (context->hw_frames_ctx == nullptr) {
        LogRecording(Tarn::Error, EncoderSetupFailure("HwFrameContext"));
        ExternAvBufferUnref(&frames);
        return -2;
    }
    ExternAvBufferUnref(&frames);
    return 1;
}

int HardwareEncoder::CopyFrameToHwDevice(AVFrame* picture)
{
    if (picture == nullptr) {
        LogRecording(Tarn::Error, "The input AVFrame is null.");
        return -1;
    }
    // A new frame is made on each call; if a later step fails, it stays in hardwareFrame until
    // WriteFrame's ClearFrame frees it.
    hardwareFrame = ExternAvFrameAlloc();
    if (hardwareFrame == nullptr) {
        LogRecording(Tarn::Error,
                     "Failed to allocate the HwFrame. Memory may be insufficient. Release memory and restart Tarn.");
        return -1;
    }
    // Takes a free surface from the codec context's pool; this fails when the context has no pool
    // or the pool is used up.
    const int got = ExternAvHwframeGetBuffer(codecContext->hw_frames_ctx, hardwareFrame, 0);
    if (got < 0 || hardwareFrame->hw_frames_ctx == nullptr) {
        LogRecording(Tarn::Error, FfmpegFailure("Failed to set HwFrameCtx.", got));
        return -1;
    }
    const int transferred = ExternAvHwframeTransferData(hardwareFrame, picture, 0);
    if (transferred < 0) {
        LogRecording(Tarn::Error, FfmpegFailure("Failed to transfer data to HwFrame.", transferred));
        return -1;
    }
    // The transfer copies only pixels, so the timestamp is carried over by hand.
    hardwareFrame->pts = picture->pts;
    // Returns 0 on success and -1 on failure, unlike the 1 and -2 of the setup steps.
    return 0;
}

int HardwareEncoder::WriteFrame(AVFrame* picture)
{
    // A failed upload returns its -1 and nothing is encoded.
    int result = CopyFrameToHwDevice(picture);
    if (result != -1) {
        result = Encoder::WriteFrame(hardwareFrame);
    }
    // The surface is freed on success and on failure alike, so none is held between calls.
    ClearFrame();
    return result;
}

void HardwareEncoder::ClearFrame()
{
    if (hardwareFrame != nullptr) {
        ExternAvFrameFree(&hardwareFrame);
    }
}

void HardwareEncoder::Release()
{
    // ExternAvBufferUnref nulls the pointer, so a second Release skips this step.
    if (hardwareDevice != nullptr) {
        ExternAvBufferUnref(&hardwareDevice);
    }
    ClearFrame();
    Encoder::Release();
}

// ---- QsvEncoder ----

QsvEncoder::~QsvEncoder() = default;

int QsvEncoder::FindEncodeCtx()
{
    // Looked up by name rather than from the container, so the output is HEVC whatever the
    // format's default codec is.
    codec = ExternAvcodecFindEncoderByName("hevc_qsv");
    if (codec == nullptr) {
        LogRecording(Tarn::Error, EncoderSetupFailure("AVCodec for Intel not found"));
        return -2;
    }
    return 1;
}

int QsvEncoder::SetPixelFormat()
{
    if (codecContext == nullptr) {
        return -2;
    }
    codecContext->pix_fmt = AV_PIX_FMT_QSV;
    return 1;
}

int QsvEncoder::CreateHwDevice()
{
    const int result = ExternAvHwdeviceCtxCreate(&hardwareDevice, AV_HWDEVICE_TYPE_QSV, "auto", nullptr, 0);
    if (result < 0) {
        LogRecording(Tarn::Error, "Failed to initialize the encoder: HwDeviceCtx for QSV. FFmpeg error type: " +
                             std::to_string(result));
        return -2;
    }
    return 1;
}

// ---- NvEncoder ----

NvEncoder::~NvEncoder() = default;

int NvEncoder::FindEncodeCtx()
{
    codec = ExternAvcodecFindEncoderByName("hevc_nvenc");
    if (codec == nullptr) {
        LogRecording(Tarn::Error, EncoderSetupFailure("AVCodec for Nvidia not found"));
        return -2;
    }
    return 1;
}

int NvEncoder::SetPixelFormat()
{
    if (codecContext == nullptr) {
        return -2;
    }
    codecContext->pix_fmt = AV_PIX_FMT_CUDA;
    return 1;
}

int NvEncoder::CreateHwDevice()
{
    // No device name is given, so the default CUDA device is used.
    const int result = ExternAvHwdeviceCtxCreate(&hardwareDevice, AV_HWDEVICE_TYPE_CUDA, nullptr, nullptr, 0);
    if (result < 0) {
        LogRecording(Tarn::Error, "Failed to initialize the encoder: HwDeviceCtx for CUDA. FFmpeg error type: " +
                             std::to_string(result));
        return -2;
    }
    return 1;
}

bool NvEncoder::IsEncoderSupported()
{
    (void)Initialize("nv_encoder_test.mp4", 854, 480);
    // Initialize's return value is ignored; only the base's initialised flag decides the answer.
    const bool supported = GetIsInitialized();
    if (!supported) {
        LogRecording(Tarn::Info, "The current running environment does not support the NVIDIA encoder.");
    }
    // Released whether or not the probe worked, so it leaves no codec, device or pool behind.
    Release();
    return supported;
}

} // namespace tarnview
