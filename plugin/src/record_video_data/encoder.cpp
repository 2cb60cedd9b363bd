/*
 * Holds the FFmpeg set-up, per-picture encoding and teardown shared by every encoder kind.
 * Subclasses supply the codec search, pixel formats and hardware device, and may override
 * WriteFrame. Initialize builds the format context, stream and codec context and applies settings,
 * stopping at the first failure. InitWriteHeader then opens the codec, allocates the one reusable
 * frame and writes the header. Each picture is converted into that frame, stamped with nextPts and
 * pushed through SendAndWrite. Finished drains the codec and writes the trailer only when the
 * header was written. Release frees only parts that are non-null and nulls them, so it can run
 * after any failure and again from the destructor.
 */
#include "record_video_data/encoder.h"

#include "common/ffmpeg_wrapper.h"
#include "common/frame_converter.h"
#include "record_video_data/recording_log.h"

namespace tarnview {

using recording_log::EncoderSetupFailure;
using recording_log::FfmpegFailure;

Encoder::~Encoder()
{
    // Subclasses release their own parts in their destructors; this frees the rest.
    Encoder::Release();
}

int64_t Encoder::BitRateFor(int width, int height)
{
    // The product is taken in 64 bits so large sizes cannot overflow int. For example, 640x480
    // (307200 pixels) gets 410000, 1280x720 (exactly 921600) gets 920000, and 1920x1080 (2073600)
    // gets 2070000 bit/s.
    const int64_t pixels = static_cast<int64_t>(width) * height;
    if (pixels <= 409920) {
        return 410000;
    }
    if (pixels <= 921600) {
        return 920000;
    }
    return 2070000;
}

int Encoder::Initialize(const std::string& name, int pictureWidth, int pictureHeight)
{
    fileName = name;
    width = pictureWidth;
    height = pictureHeight;
    const int result = InitializeStructure();
    // isInitialized is true only after a full success; InitWriteHeader sets it again from the open
    // and header steps.
    isInitialized = (result == 1);
    return result;
}

int Encoder::InitializeStructure()
{
    // The steps short-circuit, so later steps never run on a structure that an earlier failure
    // already released and logged.
    if (InitializeFormatCtx() != 1 || InitializeStream() != 1 || InitializeEncodeCtx() != 1 ||
        SetEncodeCtx() != 1) {
        return -2;
    }
    return 1;
}

int Encoder::InitializeFormatCtx()
{
    // FFmpeg chooses the container from the file name's extension, so ".mp4" gives MP4; the retry
    // below names the format explicitly instead.
    ExternAvformatAllocOutputContext2(&formatContext, nullptr, nullptr, fileName.c_str());
    if (formatContext == nullptr) {
        LogRecording(Tarn::Warn, "Failed to deduce output format from file extension: using MPEG.");
        ExternAvformatAllocOutputContext2(&formatContext, nullptr, "mpeg", fileName.c_str());
    }
    if (formatContext == nullptr) {
        Release();
        LogRecording(Tarn::Error, EncoderSetupFailure("AVFormatContext"));
        return -2;
    }
    outputFormat = formatContext->oformat;
    return 1;
}

int Encoder::InitializeStream()
{
    packet = ExternAvPacketAlloc();
    if (packet == nullptr) {
        Release();
        LogRecording(Tarn::Error, EncoderSetupFailure("AVPacket"));
        return -2;
    }
    stream = ExternAvformatNewStream(formatContext, nullptr);
    if (stream == nullptr) {
        Release();
        LogRecording(Tarn::Error, EncoderSetupFailure("AVStream"));
        return -2;
    }
    // The stream id is its position in the file, so the first stream gets 0. The 1/30 time base is
    // only a request, which the muxer may change when it writes the header.
    stream->id = static_cast<int>(formatContext->nb_streams) - 1;
    stream->time_base = timeBase;
    return 1;
}

int Encoder::InitializeEncodeCtx()
{
    if (FindEncodeCtx() != 1) {
        Release();
        return -2;
    }
    codecContext = ExternAvcodecAllocContext3(codec);
    if (codecContext == nullptr) {
        Release();
        LogRecording(Tarn::Error, EncoderSetupFailure("AVCodecContext"));
        return -2;
    }
    return 1;
}

int Encoder::SetEncodeCtx()
{
    (void)SetPixelFormat();
    codecContext->width = width;
    codecContext->height = height;
    codecContext->bit_rate = BitRateFor(width, height);
    // The codec shares the 1/30 base, so one pts step is one picture time. gop_size 10 puts a key
    // frame every 10 pictures. No B-frames means packets come out in presentation order. qmin and
    // qmax keep the quantizer between 2 and 6.
    codecContext->time_base = stream->time_base;
    codecContext->gop_size = 10;
    codecContext->max_b_frames = 0;
    codecContext->codec_type = AVMEDIA_TYPE_VIDEO;
    codecContext->qmin = 2;
    codecContext->qmax = 6;
    if (InitializeHwDevice(codecContext) != 1) {
        Release();
        return -2;
    }
    return 1;
}

int Encoder::InitWriteHeader()
{
    // Without a codec context there is nothing to open, because Initialize failed or the encoder
    // was released.
    if (codecContext == nullptr) {
        return -2;
    }
    const int result = OpenAndWriteHeader();
    isInitialized = (result == 1);
    return result;
}

int Encoder::OpenAndWriteHeader()
{
    if (Open() != 1) {
        return -2;
    }
    return WriteStreamHeader();
}

int Encoder::Open()
{
    if (ExternAvcodecOpen2(codecContext, codec, nullptr) < 0) {
        Release();
        LogRecording(Tarn::Error, EncoderSetupFailure("Encoder not opened"));
        return -2;
    }
    // The frame is allocated only after the codec opens, with its size from the context and its
    // format from SetFrameFormat.
    frame = AllocOutputFrame(codecContext);
    if (frame == nullptr) {
        Release();
        LogRecording(Tarn::Error, EncoderSetupFailure("AVFrame"));
        return -2;
    }
    return 1;
}

AVFrame* Encoder::AllocOutputFrame(const AVCodecContext* context)
{
    AVFrame* picture = ExternAvFrameAlloc();
    if (picture == nullptr) {
        return nullptr;
    }
    if (SetFrameFormat(picture) != 1) {
        // Each failure path frees the half-built frame, so a null return leaks nothing.
        ExternAvFrameFree(&picture);
        return nullptr;
    }
    picture->width = context->width;
    picture->height = context->height;
    // Alignment 0 lets FFmpeg choose the buffer alignment.
    if (ExternAvFrameGetBuffer(picture, 0) < 0) {
        ExternAvFrameFree(&picture);
        return nullptr;
    }
    return picture;
}

int Encoder::WriteStreamHeader()
{
    // Copied after the codec is open, so the stream describes the opened codec.
    if (ExternAvcodecParametersFromContext(stream->codecpar, codecContext) < 0) {
        Release();
        LogRecording(Tarn::Error, EncoderSetupFailure("AVCodecParameters"));
        return -2;
    }
    // Formats flagged AVFMT_NOFILE do no file I/O of their own, so no file is opened; Release
    // checks the same flag before closing.
    if ((outputFormat->flags & AVFMT_NOFILE) == 0) {
        if (ExternAvioOpen(&formatContext->pb, fileName.c_str(), AVIO_FLAG_WRITE) < 0) {
            Release();
            LogRecording(Tarn::Error, EncoderSetupFailure("File not opened"));
            return -2;
        }
    }
    if (ExternAvformatWriteHeader(formatContext, nullptr) < 0) {
        Release();
        LogRecording(Tarn::Error, EncoderSetupFailure("Header not written"));
        return -2;
    }
    return 1;
}

bool Encoder::Encode(const custom::AvFrame& picture)
{
    if (!FrameConverter(LogRecording).ConvertVideoFrame(picture, frame)) {
        LogRecording(Tarn::Error,
                     "Failed to convert video frame. Memory may be insufficient. Release memory and restart Tarn.");
        return false;
    }
    return EncodingAvFrame();
}

bool Encoder::Encode(const AVFrame* picture)
{
    if (!FrameConverter(LogRecording).ConvertVideoFrame(picture, frame)) {
        LogRecording(Tarn::Error,
                     "Failed to convert video frame. Memory may be insufficient. Release memory and restart Tarn.");
        return false;
    }
    return EncodingAvFrame();
}

bool Encoder::EncodingAvFrame()
{
    // Each picture takes the next picture time. For example, pictures 0 and 1 followed by
    // SkipPictures(2) give the third picture pts 4, a gap of 2/30 s.
    frame->pts = nextPts++;
    return WriteFrame(frame) == 0;
}

int Encoder::WriteFrame(AVFrame* picture)
{
    return SendAndWrite(picture);
}

int Encoder::SendAndWrite(const AVFrame* picture)
{
    // A null picture is the end-of-stream signal; the loop then drains until AVERROR_EOF.
    const int sent = ExternAvcodecSendFrame(codecContext, picture);
    if (sent < 0) {
        LogRecording(Tarn::Error, FfmpegFailure("Failed to send frame to AVCodecContext.", sent));
        return -1;
    }
    for (;;) {
        const int received = ExternAvcodecReceivePacket(codecContext, packet);
        // EAGAIN means the codec needs more input; EOF means it is fully drained. Unref leaves the
        // reused packet empty.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            ExternAvPacketUnref(packet);
            return 0;
        }
        if (received < 0) {
            LogRecording(Tarn::Error, FfmpegFailure("Failed to encode a frame.", received));
            return -1;
        }
        // A picture lasts one tick (ticks skipped after it are a gap in the timestamps). Left
        // unset, as x264 does, the MP4 file's timeline ends where its last picture begins,
        // and readers leave that picture out when skipped ticks made gaps.
        if (packet->duration == 0) {
            // With a codec base of 1/30 and, say, a stream base of 1/15360 chosen by the muxer,
            // this duration becomes 512 after rescaling.
            packet->duration = 1;
        }
        // The muxer may have chosen its own stream time base when the header was written.
        ExternAvPacketRescaleTs(packet, codecContext->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const int written = ExternAvInterleavedWriteFrame(formatContext, packet);
        if (written < 0) {
            LogRecording(Tarn::Error, FfmpegFailure("Failed to write AVPacket.", written));
            return -1;
        }
    }
}

void Encoder::Finished()
{
    // The frame exists from the opening of the codec until release, so it tells an
    // open file (header written) from a structure that never reached the file.
    if (isInitialized && frame != nullptr) {
        // Encoders with look-ahead still hold pictures: the end-of-stream signal makes
        // them give every remaining packet before the trailer closes the file.
        (void)SendAndWrite(nullptr);
        (void)ExternAvWriteTrailer(formatContext);
    }
    // Runs in every case, so the destructor's later Release finds nothing left.
    Release();
}

void Encoder::Release()
{
    // Cleared first, so GetIsInitialized reports false after any set-up failure or finish.
    isInitialized = false;
    if (codecContext != nullptr) {
        ExternAvcodecFreeContext(&codecContext);
    }
    if (frame != nullptr) {
        ExternAvFrameFree(&frame);
    }
    if (packet != nullptr) {
        ExternAvPacketFree(&packet);
    }
    if (formatContext != nullptr) {
        if (outputFormat != nullptr && (outputFormat->flags & AVFMT_NOFILE) == 0) {
            ExternAvioClosep(&formatContext->pb);
        }
        ExternAvformatFreeContext(formatContext);
        formatContext = nullptr;
        // The stream belongs to formatContext and is freed with it, so it is only nulled.
        stream = nullptr;
    }
}

} // namespace tarnview
