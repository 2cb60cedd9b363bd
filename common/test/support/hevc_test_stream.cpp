/*
 * Encodes a synthetic luma ramp with libx265 into a list of HEVC packets, and matches decoded luma
 * planes back to the frame index that produced them. Each frame's luma comes from SyntheticLuma,
 * so MatchSyntheticFrame can recompute every candidate and pick the closest one.
 * EncodeHevcTestStream configures the encoder and sends each frame, draining packets after every
 * send and after the final flush. DecodeHevcTestStream encodes a stream of the given size and
 * frame count, feeds it to the HEVC decoder, and lets a caller-supplied callback pull output until
 * the callback returns false.
 */
#include "support/hevc_test_stream.h"

#include <algorithm>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace tarnview_test {
namespace {

// av_strerror writes a readable message for an FFmpeg error code into the zeroed buffer.
std::string AvErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof(text));
    return text;
}

void SetError(std::string* error, const std::string& text)
{
    if (error != nullptr) {
        *error = text;
    }
}

// Moves every packet the encoder has ready into the stream; false on an encoder error.
bool DrainPackets(AVCodecContext* context, AVPacket* packet, HevcTestStream& stream, std::string* error)
{
    while (true) {
        const int result = avcodec_receive_packet(context, packet);
        // EAGAIN means the encoder needs more input and EOF means a flush has finished; neither
        // counts as an error.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return true;
        }
        if (result < 0) {
            SetError(error, "avcodec_receive_packet failed: " + AvErrorText(result));
            return false;
        }
        HevcPacket out;
        // The bytes are copied out before av_packet_unref releases the encoder's buffer, because
        // the same AVPacket is reused for the next receive.
        out.data.assign(packet->data, packet->data + packet->size);
        out.keyFrame = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        out.pts = packet->pts;
        stream.packets.push_back(std::move(out));
        av_packet_unref(packet);
    }
}

}  // namespace

// Joins the packets in the order the encoder produced them, which gives a raw HEVC byte stream.
std::vector<uint8_t> HevcTestStream::Concatenated() const
{
    std::vector<uint8_t> bytes;
    for (const HevcPacket& packet : packets) {
        bytes.insert(bytes.end(), packet.data.begin(), packet.data.end());
    }
    return bytes;
}

bool HevcTestStream::WriteToFile(const std::string& path) const
{
    const std::vector<uint8_t> bytes = Concatenated();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // True only when the stream is still good after the write, that is, the file opened and every
    // byte was written.
    return static_cast<bool>(file);
}

uint8_t SyntheticLuma(int x, int y, int index)
{
    // Values run from 16 to 215 because the sum wraps modulo 200, and each index shifts the ramp
    // by 4 steps. At (0, 0), index 0 gives 16 and index 1 gives 20; index 50 repeats index 0,
    // since 4 * 50 = 200.
    return static_cast<uint8_t>(16 + ((x + y + 4 * index) % 200));
}

int MatchSyntheticFrame(const uint8_t* luma, int linesize, int width, int height, int candidates,
                        double* meanDifference)
{
    // Stays -1 only when candidates is zero or negative.
    int best = -1;
    double bestDifference = 0.0;
    // Every 4th pixel of every 4th row is plenty to tell frames 4 luma steps apart.
    for (int index = 0; index < candidates; ++index) {
        int64_t sum = 0;
        int64_t count = 0;
        for (int y = 0; y < height; y += 4) {
            for (int x = 0; x < width; x += 4) {
                const int difference = static_cast<int>(luma[y * linesize + x]) - SyntheticLuma(x, y, index);
                sum += difference < 0 ? -difference : difference;
                ++count;
            }
        }
        const double mean = count > 0 ? static_cast<double>(sum) / static_cast<double>(count) : 0.0;
        // On a tie the lower index is kept, since only a strictly smaller mean replaces the best.
        if (best < 0 || mean < bestDifference) {
            best = index;
            bestDifference = mean;
        }
    }
    if (meanDifference != nullptr) {
        *meanDifference = bestDifference;
    }
    return best;
}

bool EncodeHevcTestStream(const HevcTestStreamOptions& options, HevcTestStream& stream, std::string* error)
{
    // The stream is reset first, so a failed call leaves no packets from an earlier one.
    stream = HevcTestStream();
    stream.width = options.width;
    stream.height = options.height;

    const AVCodec* codec = avcodec_find_encoder_by_name("libx265");
    if (codec == nullptr) {
        SetError(error, "the libx265 encoder is not available");
        return false;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = context != nullptr && frame != nullptr && packet != nullptr;
    if (!ok) {
        SetError(error, "out of memory");
    }
    if (ok) {
        context->width = options.width;
        context->height = options.height;
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->time_base = AVRational{1, options.frameRate};
        context->framerate = AVRational{options.frameRate, 1};
        // Without a positive gopSize, the keyframe interval is longer than the stream, so only the
        // first frame is a keyframe; for example, 10 frames give a gop of 11.
        context->gop_size = options.gopSize > 0 ? options.gopSize : options.frames + 1;
        context->max_b_frames = options.bFrames;
        av_opt_set(context->priv_data, "preset", "ultrafast", 0);
        // keyint and min-keyint both equal gop_size and scenecut=0 is set, so keyframes fall only
        // at the fixed interval; repeat-headers puts the parameter sets in front of every
        // keyframe.
        std::string params = "log-level=error:pools=none:frame-threads=1:repeat-headers=1:keyint=" +
                             std::to_string(context->gop_size) + ":min-keyint=" +
                             std::to_string(context->gop_size) + ":scenecut=0";
        if (options.bFrames > 0) {
            // A fixed pattern of B-frames (zero-latency tuning would forbid them).
            params += ":bframes=" + std::to_string(options.bFrames) + ":b-adapt=0:b-pyramid=0";
        } else {
            av_opt_set(context->priv_data, "tune", "zerolatency", 0);
        }
        av_opt_set(context->priv_data, "x265-params", params.c_str(), 0);
        const int result = avcodec_open2(context, codec, nullptr);
        if (result < 0) {
            SetError(error, "avcodec_open2(libx265) failed: " + AvErrorText(result));
            ok = false;
        }
    }
    if (ok) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = options.width;
        frame->height = options.height;
        // av_frame_get_buffer picks its own row alignment, so rows are addressed through linesize,
        // not width.
        const int result = av_frame_get_buffer(frame, 0);
        if (result < 0) {
            SetError(error, "av_frame_get_buffer failed: " + AvErrorText(result));
            ok = false;
        }
    }
    for (int index = 0; ok && index < options.frames; ++index) {
        // The encoder may still hold a reference to the previous frame's buffer, so the frame gets
        // a buffer of its own before it is overwritten.
        if (av_frame_make_writable(frame) < 0) {
            SetError(error, "av_frame_make_writable failed");
            ok = false;
            break;
        }
        for (int y = 0; y < options.height; ++y) {
            for (int x = 0; x < options.width; ++x) {
                frame->data[0][y * frame->linesize[0] + x] = SyntheticLuma(x, y, index);
            }
        }
        for (int plane = 1; plane < 3; ++plane) {
            // The 4:2:0 chroma planes are half size, rounded up (a 5x3 frame has 3x2 chroma), and
            // the value 128 keeps them neutral so only luma carries the pattern.
            for (int y = 0; y < (options.height + 1) / 2; ++y) {
                for (int x = 0; x < (options.width + 1) / 2; ++x) {
                    frame->data[plane][y * frame->linesize[plane] + x] = 128;
                }
            }
        }
        // pts counts frames in the 1/frameRate time base.
        frame->pts = index;
        const int result = avcodec_send_frame(context, frame);
        if (result < 0) {
            SetError(error, "avcodec_send_frame failed: " + AvErrorText(result));
            ok = false;
            break;
        }
        // Draining after every frame keeps the packets in production order; a false result ends
        // the loop through its ok condition.
        ok = DrainPackets(context, packet, stream, error);
    }
    if (ok) {
        // A null frame flushes the encoder, which releases frames it held back for B-frames or
        // lookahead.
        const int result = avcodec_send_frame(context, nullptr);
        ok = result >= 0 ? DrainPackets(context, packet, stream, error) : false;
        if (result < 0) {
            SetError(error, "flushing the encoder failed: " + AvErrorText(result));
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    // An encoder that succeeds yet yields no packet is still reported as a failure.
    if (ok && stream.packets.empty()) {
        SetError(error, "the encoder produced no packet");
        ok = false;
    }
    return ok;
}

bool DecodeHevcTestStream(int width, int height, int frames, const std::function<bool(AVCodecContext*)>& receive,
                          std::string* error)
{
    // All other options keep the HevcTestStreamOptions defaults.
    HevcTestStreamOptions options;
    options.width = width;
    options.height = height;
    options.frames = frames;
    HevcTestStream stream;
    if (!EncodeHevcTestStream(options, stream, error)) {
        return false;
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    // Calls receive with the decoder until it returns false, so the callback decides when no more
    // output is ready.
    const auto drain = [&] {
        while (receive(context)) {
        }
    };
    for (const HevcPacket& p : stream.packets) {
        // Each packet gets a fresh buffer of exactly its size and is unreferenced after sending,
        // so one AVPacket serves every encoded packet.
        av_new_packet(packet, static_cast<int>(p.data.size()));
        std::copy(p.data.begin(), p.data.end(), packet->data);
        avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        drain();
    }
    // A null packet puts the decoder into draining mode, so the frames it still holds reach the
    // final drain.
    avcodec_send_packet(context, nullptr);
    drain();
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return true;
}

}  // namespace tarnview_test
