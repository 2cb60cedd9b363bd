/*
 * Decodes HEVC packets from custom::Video messages through libavcodec, with a software decoder and
 * the QsvDecoder and NvDecoder hardware decoders sharing one pipeline. Initialize clears the
 * FFmpeg pointers and runs InitializeStructure, whose steps must go Core, Parser, Storage, Open;
 * each step uses what the earlier ones made, and a failing step calls Release and returns -2.
 * Decode sends one packet and asks for one picture. The software decoder receives it straight into
 * the texture's AVFrame; the hardware ones receive it into hardwareFrame and then copy it over in
 * CopyFrameToMemory. Results: 1 for a ready decoder, -1 for a failed packet, 2 when no picture is
 * ready and 0 when the texture holds a new picture.
 */
#include "qbx_vision/decode/decoder.h"

#include <cerrno>

#include "common/ffmpeg_wrapper.h"
#include "common/logger.h"
#include "qbx_vision/qbx_vision_log.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
#include <libavutil/log.h>
}

namespace tarnview {
namespace {

// Suffix added to decode and open errors that carry an FFmpeg error name.
const char* const kUserGuide = ". See the Tarn User Guide for details.";
const char* const kCodecNotFound =
    "Failed to initialize the decoder: AVCodec not found. Memory may be insufficient. Release memory and restart Tarn.";
const char* const kContextFailed = "Failed to initialize the decoder: AVCodecContext. Memory may be insufficient. "
                                   "Release memory and restart Tarn.";
const char* const kParserFailed = "Failed to initialize the decoder: AVCodecParserContext. Memory may be "
                                  "insufficient. Release memory and restart Tarn.";
const char* const kPacketFailed =
    "Failed to initialize the decoder: AVPacket. Memory may be insufficient. Release memory and restart Tarn.";
const char* const kFrameFailed =
    "Failed to initialize the decoder: AVFrame. Memory may be insufficient. Release memory and restart Tarn.";
const char* const kCopyFormat = "Failed to copy a frame from hardware surface into memory. The pixel format is not a "
                                "hardware pixel format.";
// QSV surfaces are allocated in multiples of 32 rows and columns.
const int kQsvAlignment = 32;
// Number of surfaces the QSV frames pool is created with, set as initial_pool_size.
const int kQsvPoolSize = 32;
const int kQsvDecoderTargetMemory = 0x10;  // MFX_MEMTYPE_VIDEO_MEMORY_DECODER_TARGET

// The layout of libavutil's AVQSVFramesContext (the hwctx of a QSV frames context).
// Its header needs the Intel Media SDK headers, which this build does without.
struct QsvFramesContextLayout {
    // Member order and types must match the library's struct, because GetQsvHardwareFormat reaches
    // frameType through a cast of hwctx; only frameType is written.
    void* surfaces;
    int surfaceCount;
    int frameType;
};

// Rounds up to a multiple: 1080 with 32 gives (1080 + 31) / 32 * 32 = 34 * 32 = 1088, while 1920
// stays 1920.
int AlignUp(int value, int alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace

// ---------------------------------------------------------------- Decoder

Decoder::Decoder()
{
    // Names for AVERROR codes, looked up by GetErrorMessage; a code not listed reports
    // defaultErrorName.
    errorNames = {
        {AVERROR_BSF_NOT_FOUND, "BSF_NOT_FOUND"},
        {AVERROR_BUG, "BUG"},
        {AVERROR_BUG2, "BUG2"},
        {AVERROR_BUFFER_TOO_SMALL, "BUFFER_TOO_SMALL"},
        {AVERROR_DECODER_NOT_FOUND, "DECODER_NOT_FOUND"},
        {AVERROR_DEMUXER_NOT_FOUND, "DEMUXER_NOT_FOUND"},
        {AVERROR_ENCODER_NOT_FOUND, "ENCODER_NOT_FOUND"},
        {AVERROR_EOF, "EOF"},
        {AVERROR_EXIT, "EXIT"},
        {AVERROR_EXTERNAL, "EXTERNAL"},
        {AVERROR_FILTER_NOT_FOUND, "FILTER_NOT_FOUND"},
        {AVERROR_INPUT_CHANGED, "INPUT_CHANGED"},
        {AVERROR_INVALIDDATA, "INVALIDDATA"},
        {AVERROR_MUXER_NOT_FOUND, "MUXER_NOT_FOUND"},
        {AVERROR_OPTION_NOT_FOUND, "OPTION_NOT_FOUND"},
        {AVERROR_OUTPUT_CHANGED, "OUTPUT_CHANGED"},
        {AVERROR_PATCHWELCOME, "PATCHWELCOME"},
        {AVERROR_PROTOCOL_NOT_FOUND, "PROTOCOL_NOT_FOUND"},
        {AVERROR_STREAM_NOT_FOUND, "STREAM_NOT_FOUND"},
        {AVERROR_UNKNOWN, "UNKNOWN"},
        {AVERROR_EXPERIMENTAL, "EXPERIMENTAL"},
        {AVERROR_HTTP_BAD_REQUEST, "HTTP_BAD_REQUEST"},
        {AVERROR_HTTP_UNAUTHORIZED, "HTTP_UNAUTHORIZED"},
        {AVERROR_HTTP_FORBIDDEN, "HTTP_FORBIDDEN"},
        {AVERROR_HTTP_NOT_FOUND, "HTTP_NOT_FOUND"},
        {AVERROR_HTTP_OTHER_4XX, "HTTP_OTHER_4XX"},
        {AVERROR_HTTP_SERVER_ERROR, "HTTP_SERVER_ERROR"},
        {AVERROR(E2BIG), "E2BIG"},
        {AVERROR(EACCES), "EACCES"},
        {AVERROR(EAGAIN), "EAGAIN"},
        {AVERROR(EBADF), "EBADF"},
        {AVERROR(EBUSY), "EBUSY"},
        {AVERROR(ECHILD), "ECHILD"},
        {AVERROR(EDEADLK), "EDEADLK"},
        {AVERROR(EDOM), "EDOM"},
        {AVERROR(EEXIST), "EEXIST"},
        {AVERROR(EFAULT), "EFAULT"},
        {AVERROR(EFBIG), "EFBIG"},
        {AVERROR(EILSEQ), "EILSEQ"},
        {AVERROR(EINTR), "EINTR"},
        {AVERROR(EINVAL), "EINVAL"},
        {AVERROR(EIO), "EIO"},
        {AVERROR(EISDIR), "EISDIR"},
        {AVERROR(EMFILE), "EMFILE"},
        {AVERROR(EMLINK), "EMLINK"},
        {AVERROR(ENAMETOOLONG), "ENAMETOOLONG"},
        {AVERROR(ENFILE), "ENFILE"},
        {AVERROR(ENODEV), "ENODEV"},
        {AVERROR(ENOENT), "ENOENT"},
        {AVERROR(ENOEXEC), "ENOEXEC"},
        {AVERROR(ENOLCK), "ENOLCK"},
        {AVERROR(ENOMEM), "ENOMEM"},
        {AVERROR(ENOSPC), "ENOSPC"},
        {AVERROR(ENOSYS), "ENOSYS"},
        {AVERROR(ENOTDIR), "ENOTDIR"},
        {AVERROR(ENOTEMPTY), "ENOTEMPTY"},
        {AVERROR(ENOTTY), "ENOTTY"},
        {AVERROR(ENXIO), "ENXIO"},
        {AVERROR(EPERM), "EPERM"},
        {AVERROR(EPIPE), "EPIPE"},
        {AVERROR(ERANGE), "ERANGE"},
        {AVERROR(EROFS), "EROFS"},
        {AVERROR(ESPIPE), "ESPIPE"},
        {AVERROR(ESRCH), "ESRCH"},
        {AVERROR(EXDEV), "EXDEV"},
    };
}

// Release frees the codec objects; the options dictionary is freed here because Release leaves it.
Decoder::~Decoder()
{
    Release();
    if (options != nullptr) {
        av_dict_free(&options);
    }
}

// Limits libavcodec logging to errors and worse. The pointers are cleared before
// InitializeStructure, so a failing step's Release frees only what this attempt made;
// isInitialized is true only for a result of 1.
int Decoder::Initialize()
{
    ExternAvLogSetLevel(AV_LOG_ERROR);
    codec = nullptr;
    codecContext = nullptr;
    parserContext = nullptr;
    packet = nullptr;
    frame = nullptr;
    const int result = InitializeStructure();
    isInitialized = (result == 1);
    return result;
}

// An empty message is refused before anything reaches the codec; every other result comes from
// AvcodecDecoding.
int Decoder::Decode(const boost::shared_ptr<custom::Video>& message, std::shared_ptr<YuvTextureData> texture)
{
    if (message->data.empty()) {
        LogVision(Tarn::Error, "encodedFrame.data is nullptr");
        return -1;
    }
    return AvcodecDecoding(message, texture);
}

bool Decoder::GetIsInitialized() const
{
    return isInitialized;
}

// AVERROR(EAGAIN), for example, gives "EAGAIN".
std::string Decoder::GetErrorMessage(int code) const
{
    const auto found = errorNames.find(code);
    return found == errorNames.end() ? defaultErrorName : found->second;
}

// Makes the packet first, then the frame; either failure releases everything made so far and
// returns -2, which InitializeStructure passes on.
int Decoder::InitializeStorage()
{
    packet = ExternAvPacketAlloc();
    if (packet == nullptr) {
        Release();
        LogVision(Tarn::Error, kPacketFailed);
        return -2;
    }
    frame = ExternAvFrameAlloc();
    if (frame == nullptr) {
        Release();
        LogVision(Tarn::Error, kFrameFailed);
        return -2;
    }
    return 1;
}

// One packet goes in and at most one picture comes out per call: receive is tried once, so a
// second picture completed by the same packet stays in the codec until the next call.
int Decoder::AvcodecDecoding(const boost::shared_ptr<custom::Video>& message, std::shared_ptr<YuvTextureData> texture)
{
    // The packet borrows the message's bytes (no buf), so libavcodec copies what it keeps.
    packet->data = message->data.data();
    packet->size = static_cast<int>(message->data.size());
    // packetPts is stamped on the packet so the picture's pts tells which packet it came from; dts
    // is marked unknown.
    packet->pts = packetPts;
    packet->dts = AV_NOPTS_VALUE;
    int result = ExternAvcodecSendPacket(codecContext, packet);
    // Cleared right after sending, so the packet never points into a message that may be freed
    // before the next call.
    packet->data = nullptr;
    packet->size = 0;
    if (result < 0) {
        LogVision(Tarn::Error, "Failed to send data to AVPacket. FFmpeg error type: " + GetErrorMessage(result) + kUserGuide);
        return -1;
    }
    // The software decoder receives into the texture's frame and the hardware ones into
    // hardwareFrame; a null result means there is nothing to receive into.
    AVFrame* receiving = GetFrameInDecoder(texture);
    if (receiving == nullptr) {
        LogVision(Tarn::Error, kFrameFailed);
        return -1;
    }
    result = ExternAvcodecReceiveFrame(codecContext, receiving);
    // EAGAIN means the codec needs more packets before it has a picture, and EOF that it is
    // drained; neither is an error, so 2 tells the caller there is nothing new to show.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
        return 2;
    }
    if (result < 0) {
        LogVision(Tarn::Error, "Failed to decode a frame. FFmpeg error type: " + GetErrorMessage(result) + kUserGuide);
        return -1;
    }
    // 0 when the texture's frame holds the picture, -1 when the copy failed.
    const int copied = CopyFrameToMemory(texture);
    if (copied == -1) {
        return -1;
    }
    // When set, the picture is also copied into the republishing message, from the texture's frame
    // and after any hardware transfer.
    if (customAvFrameData) {
        customAvFrameData->SetCustomAvFrame(texture->GetAvFrame());
    }
    return copied;
}

// InitializeCore sets codec, which InitializeParser reads, and Open needs the context with every
// option and hardware setting made by Core. A step that returns -2 has already called Release and
// logged.
int Decoder::InitializeStructure()
{
    if (InitializeCore() == -2) {
        return -2;
    }
    if (InitializeParser() == -2) {
        return -2;
    }
    if (InitializeStorage() == -2) {
        return -2;
    }
    if (Open() == -2) {
        return -2;
    }
    return 1;
}

int Decoder::InitializeParser()
{
    // Uses codec->id, so InitializeCore must have set codec.
    parserContext = ExternAvParserInit(codec->id);
    if (parserContext == nullptr) {
        Release();
        LogVision(Tarn::Error, kParserFailed);
        return -2;
    }
    return 1;
}

int Decoder::Open()
{
    // avcodec_open2 takes the entries it recognises out of options; the rest stay for the
    // destructor to free.
    const int result = ExternAvcodecOpen2(codecContext, codec, &options);
    if (result < 0) {
        Release();
        LogVision(Tarn::Error, "Failed to initialize the decoder as it cannot be opened. FFmpeg error type: " +
                 GetErrorMessage(result) + kUserGuide);
        return -2;
    }
    return 1;
}

// Parser and context are freed before frame and packet. Each pointer is nulled, so a second call
// does nothing. hardwareFrame, hwDeviceContext and options are left for their destructors.
void Decoder::Release()
{
    if (parserContext != nullptr) {
        ExternAvParserClose(parserContext);
        parserContext = nullptr;
    }
    if (codecContext != nullptr) {
        ExternAvcodecFreeContext(&codecContext);
        codecContext = nullptr;
    }
    if (frame != nullptr) {
        ExternAvFrameFree(&frame);
        frame = nullptr;
    }
    if (packet != nullptr) {
        ExternAvPacketFree(&packet);
        packet = nullptr;
    }
}

// Looks up the software HEVC decoder, which both SoftwareDecoder and NvDecoder start from.
int Decoder::InitializeHevcDecoder()
{
    codec = ExternAvcodecFindDecoder(AV_CODEC_ID_HEVC);
    if (codec == nullptr) {
        Release();
        LogVision(Tarn::Error, kCodecNotFound);
        return -2;
    }
    return 1;
}

// Allocates the context for codec, so InitializeHevcDecoder must succeed first.
int Decoder::InitializeHevcDecoderContext()
{
    codecContext = ExternAvcodecAllocContext3(codec);
    if (codecContext == nullptr) {
        Release();
        LogVision(Tarn::Error, kContextFailed);
        return -2;
    }
    return 1;
}

// ---------------------------------------------------------------- SoftwareDecoder

int SoftwareDecoder::InitializeCore()
{
    // Either helper has already released and logged on failure, so only -2 is passed on.
    if (InitializeHevcDecoder() != 1 || InitializeHevcDecoderContext() != 1) {
        return -2;
    }
    // threadCount workers, used only as slice threads by the setting that follows.
    codecContext->thread_count = threadCount;
    // Live pictures leave with the packet that completes them: frame threads would hold
    // thread_count - 1 packets back (a frame period each), so the threads share the rows
    // of one picture instead (wavefront rows, tiles or slices, where the stream has them;
    // otherwise the picture is decoded on one thread, still without delay). The codec's
    // own reordering of B-frames stays as the stream's headers demand.
    codecContext->thread_type = FF_THREAD_SLICE;
    // Asks the codec to hand out pictures as early as it can.
    codecContext->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Both entries go into options, which Open hands to avcodec_open2.
    ExternAvDictSet(&options, "preset", "ultrafast", 0);
    ExternAvDictSet(&options, "tune", "zero-latency", 0);
    return 1;
}

// Nothing to copy: the picture was decoded straight into the texture's frame.
int SoftwareDecoder::CopyFrameToMemory(std::shared_ptr<YuvTextureData> /*texture*/)
{
    return 0;
}

// A null texture gives null, which AvcodecDecoding reports as a frame failure.
AVFrame* SoftwareDecoder::GetFrameInDecoder(std::shared_ptr<YuvTextureData> texture) const
{
    return texture ? texture->GetAvFrame() : nullptr;
}

// ---------------------------------------------------------------- HardwareDecoder

HardwareDecoder::~HardwareDecoder()
{
    // hardwareFrame is freed here because Release leaves it.
    if (hardwareFrame != nullptr) {
        ExternAvFrameFree(&hardwareFrame);
    }
}

// Adds hardwareFrame after the base packet and frame, releasing the base objects if it cannot be
// made.
int HardwareDecoder::InitializeStorage()
{
    if (Decoder::InitializeStorage() == -2) {
        return -2;
    }
    hardwareFrame = ExternAvFrameAlloc();
    if (hardwareFrame == nullptr) {
        Release();
        LogVision(Tarn::Error, kFrameFailed);
        return -2;
    }
    return 1;
}

int HardwareDecoder::CopyFrameToMemory(std::shared_ptr<YuvTextureData> texture)
{
    // The received frame must be in this decoder's surface format before av_hwframe_transfer_data
    // is asked to download it.
    if (hardwareFrame->format != GetHardwarePixelFormat()) {
        LogVision(Tarn::Error, kCopyFormat);
        return -1;
    }
    AVFrame* target = texture ? texture->GetAvFrame() : nullptr;
    if (target == nullptr) {
        LogVision(Tarn::Error, kFrameFailed);
        return -1;
    }
    // Downloads the surface into the texture's frame.
    const int result = ExternAvHwframeTransferData(target, hardwareFrame, 0);
    // The pts tells the owner which packet the picture came from.
    target->pts = hardwareFrame->pts;
    if (result < 0) {
        LogVision(Tarn::Error, "Failed to copy a frame from hardware surface into memory. FFmpeg error type: " +
                 GetErrorMessage(result));
        return -1;
    }
    return 0;
}

AVFrame* HardwareDecoder::GetFrameInDecoder(std::shared_ptr<YuvTextureData> /*texture*/) const
{
    return hardwareFrame;
}

// Base value; QsvDecoder and NvDecoder override it with their surface format.
AVPixelFormat HardwareDecoder::GetHardwarePixelFormat() const
{
    return AV_PIX_FMT_NONE;
}

// ---------------------------------------------------------------- QsvDecoder

QsvDecoder::~QsvDecoder()
{
    // Drops the decoder's own device reference; the codec context holds a separate one, freed with
    // the context.
    if (hwDeviceContext != nullptr) {
        ExternAvBufferUnref(&hwDeviceContext);
    }
}

int QsvDecoder::InitializeCore()
{
    // The QSV decoder is looked up by name, and codec_id is then set to HEVC on its context.
    codec = ExternAvCodecFindDecoderByName("hevc_qsv");
    if (codec == nullptr) {
        Release();
        LogVision(Tarn::Error, "Could not find QSV decoder");
        return -2;
    }
    codecContext = ExternAvcodecAllocContext3(codec);
    if (codecContext == nullptr) {
        Release();
        LogVision(Tarn::Error, kContextFailed);
        return -2;
    }
    codecContext->codec_id = AV_CODEC_ID_HEVC;
    // Creates a QSV device with the device string "auto".
    const int result = ExternAvHwdeviceCtxCreate(&hwDeviceContext, AV_HWDEVICE_TYPE_QSV, "auto", nullptr, 0);
    if (result < 0) {
        Release();
        LogVision(Tarn::Error, "Could not create QSV decoder context. Error code: " + GetErrorMessage(result));
        return -2;
    }
    // opaque points at this decoder's device pointer so the static get_format callback can reach
    // the device; it stays valid while this decoder lives.
    codecContext->opaque = &hwDeviceContext;
    codecContext->get_format = &QsvDecoder::GetQsvHardwareFormat;
    codecContext->hw_device_ctx = ExternAvBufferRef(hwDeviceContext);
    // This frames context is only allocated, not set up; GetQsvHardwareFormat replaces it with an
    // initialised one.
    codecContext->hw_frames_ctx = ExternAvHwframeCtxAlloc(hwDeviceContext);
    // Sets the QSV decoder's async depth to 1, one operation queued at a time.
    ExternAvDictSet(&options, "async_depth", "1", 0);
    return 1;
}

// Picks QSV from the codec's list, which ends at AV_PIX_FMT_NONE, and answers NONE when it is
// absent. It then builds and initialises a fresh frames context sized to the coded picture; any
// failure there also answers NONE.
AVPixelFormat QsvDecoder::GetQsvHardwareFormat(AVCodecContext* context, const AVPixelFormat* formats)
{
    const AVPixelFormat* format = formats;
    while (*format != AV_PIX_FMT_NONE && *format != AV_PIX_FMT_QSV) {
        ++format;
    }
    if (*format != AV_PIX_FMT_QSV) {
        LogVision(Tarn::Warn, "Could not find pixel format for QSV decoder.");
        return AV_PIX_FMT_NONE;
    }
    AVBufferRef** device = static_cast<AVBufferRef**>(context->opaque);
    // Called again at every stream change: the frames context in place (the one of
    // the set-up, then the previous call's) is ours to let go of before replacing it.
    ExternAvBufferUnref(&context->hw_frames_ctx);
    context->hw_frames_ctx = ExternAvHwframeCtxAlloc(*device);
    if (context->hw_frames_ctx == nullptr) {
        return AV_PIX_FMT_NONE;
    }
    auto* framesContext = reinterpret_cast<AVHWFramesContext*>(context->hw_frames_ctx->data);
    auto* qsvFramesContext = static_cast<QsvFramesContextLayout*>(framesContext->hwctx);
    framesContext->format = AV_PIX_FMT_QSV;
    framesContext->sw_format = context->sw_pix_fmt;
    // Aligned to whole surfaces: a coded 1920 x 1080 picture gets a 1920 x 1088 pool.
    framesContext->width = AlignUp(context->coded_width, kQsvAlignment);
    framesContext->height = AlignUp(context->coded_height, kQsvAlignment);
    framesContext->initial_pool_size = kQsvPoolSize;
    // Surfaces are made as decoder targets in video memory.
    qsvFramesContext->frameType = kQsvDecoderTargetMemory;
    if (ExternAvHwframeCtxInit(context->hw_frames_ctx) < 0) {
        return AV_PIX_FMT_NONE;
    }
    return AV_PIX_FMT_QSV;
}

AVPixelFormat QsvDecoder::GetHardwarePixelFormat() const
{
    return AV_PIX_FMT_QSV;
}

// ---------------------------------------------------------------- NvDecoder

std::atomic<AVPixelFormat> NvDecoder::nvDecoderFormat {AV_PIX_FMT_NONE};

NvDecoder::~NvDecoder()
{
    if (hwDeviceContext != nullptr) {
        ExternAvBufferUnref(&hwDeviceContext);
    }
}

// Takes the first hardware configuration of the HEVC decoder that supports a device context of
// hwDeviceType and records its pixel format in nvDecoderFormat; running off the list fails. It
// then creates the device and gives the codec context its own reference.
int NvDecoder::InitializeCore()
{
    if (InitializeHevcDecoder() != 1 || InitializeHevcDecoderContext() != 1) {
        return -2;
    }
    // Open-ended loop: it stops on a match or when ExternAvcodecGetHwConfig returns null past the
    // last configuration.
    for (int i = 0;; ++i) {
        const AVCodecHWConfig* config = ExternAvcodecGetHwConfig(codec, i);
        if (config == nullptr) {
            Release();
            LogVision(Tarn::Error, "Failed to find the hardware configuration. Check whether libavcodec.so exists in the "
                     "tarnview/lib/ folder of the Tarn.");
            return -2;
        }
        if (HasFoundSuitableHwConfig(config)) {
            break;
        }
    }
    codecContext->get_format = &NvDecoder::GetHardwareFormatForDecoderContext;
    // A null device name opens the default device of the type.
    const int result = ExternAvHwdeviceCtxCreate(&hwDeviceContext, hwDeviceType, nullptr, nullptr, 0);
    if (result < 0) {
        Release();
        LogVision(Tarn::Error, "Failed to initialize the decoder: HwDeviceCtx. FFmpeg error type: " + GetErrorMessage(result));
        return -2;
    }
    codecContext->hw_device_ctx = ExternAvBufferRef(hwDeviceContext);
    return 1;
}

// nvDecoderFormat is static and atomic because this static callback has no decoder object; every
// NvDecoder shares it, so the last matching HasFoundSuitableHwConfig decides what all of them ask
// for. Returns it if the codec offers it, else NONE.
AVPixelFormat NvDecoder::GetHardwareFormatForDecoderContext(AVCodecContext* /*context*/, const AVPixelFormat* formats)
{
    const AVPixelFormat wanted = nvDecoderFormat.load();
    for (const AVPixelFormat* format = formats; *format != AV_PIX_FMT_NONE; ++format) {
        if (*format == wanted) {
            return *format;
        }
    }
    return AV_PIX_FMT_NONE;
}

AVPixelFormat NvDecoder::GetHardwarePixelFormat() const
{
    return nvDecoderFormat.load();
}

// Const, yet stores into the shared static format when the configuration matches.
bool NvDecoder::HasFoundSuitableHwConfig(const AVCodecHWConfig* config) const
{
    if ((config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) != 0 && config->device_type == hwDeviceType) {
        nvDecoderFormat.store(config->pix_fmt);
        return true;
    }
    return false;
}

} // namespace tarnview
