// Writes the sample streams of the decoder performance evaluation:
//   make_sample_streams <output directory>
// "1080p_30hz_data.h265" (1920 x 1080) and "4k_30hz_data.h265" (3840 x 2160), each one
// second of a synthetic camera-like scene at 30 frames per second, encoded with the
// system's libx265 through libavcodec: one key frame (its packet led by the video
// parameter set) and 29 trailing pictures, no B-frames, Annex B with four-byte start
// codes. The evaluation's loader accepts exactly this shape, so it is checked here.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int kFrames = 30;
constexpr int kFrameRate = 30;

// A deterministic pixel hash: sensor-like grain that changes every frame.
inline int Grain(int x, int y, int t)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393U + static_cast<uint32_t>(y) * 668265263U +
                 static_cast<uint32_t>(t) * 2246822519U;
    h = (h ^ (h >> 13)) * 1274126177U;
    return static_cast<int>((h >> 24) & 7U) - 4;
}

// Smooth moving waves, a bright box crossing the picture and grain: enough detail and
// motion that decoding costs what a camera stream costs, unlike a flat test card.
void FillFrame(AVFrame* frame, int width, int height, int t)
{
    std::vector<double> waveX(width);
    std::vector<double> waveY(height);
    for (int x = 0; x < width; ++x) {
        waveX[x] = std::sin((x * 1920.0 / width + 9.0 * t) / 57.0);
    }
    for (int y = 0; y < height; ++y) {
        waveY[y] = std::cos((y * 1080.0 / height - 5.0 * t) / 43.0);
    }
    const int boxSize = height / 5;
    const int boxX = (width - boxSize) * t / (kFrames - 1);
    const int boxY = height / 3;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < width; ++x) {
            int luma = 110 + static_cast<int>(70.0 * waveX[x] * waveY[y]) + Grain(x, y, t);
            if (x >= boxX && x < boxX + boxSize && y >= boxY && y < boxY + boxSize) {
                luma = 225 + Grain(x, y, t);
            }
            row[x] = static_cast<uint8_t>(luma < 16 ? 16 : (luma > 235 ? 235 : luma));
        }
    }
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* u = frame->data[1] + static_cast<ptrdiff_t>(y) * frame->linesize[1];
        uint8_t* v = frame->data[2] + static_cast<ptrdiff_t>(y) * frame->linesize[2];
        for (int x = 0; x < width / 2; ++x) {
            u[x] = static_cast<uint8_t>(96 + (x * 64) / (width / 2));
            v[x] = static_cast<uint8_t>(160 - (y * 64) / (height / 2));
        }
    }
}

bool Drain(AVCodecContext* context, AVPacket* packet, std::vector<std::vector<uint8_t>>& packets)
{
    while (true) {
        const int result = avcodec_receive_packet(context, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return true;
        }
        if (result < 0) {
            return false;
        }
        packets.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
}

bool Encode(int width, int height, int64_t bitRate, std::vector<std::vector<uint8_t>>& packets)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx265");
    if (codec == nullptr) {
        std::fprintf(stderr, "libx265 is not available\n");
        return false;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = context != nullptr && frame != nullptr && packet != nullptr;
    if (ok) {
        context->width = width;
        context->height = height;
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->time_base = AVRational {1, kFrameRate};
        context->framerate = AVRational {kFrameRate, 1};
        context->gop_size = kFrames * 2;
        context->max_b_frames = 0;
        // About the rate of a vehicle camera stream, so the grain and detail are kept.
        context->bit_rate = bitRate;
        av_opt_set(context->priv_data, "preset", "ultrafast", 0);
        av_opt_set(context->priv_data, "x265-params",
                   "log-level=error:bframes=0:keyint=60:min-keyint=60:scenecut=0:pools=3", 0);
        ok = avcodec_open2(context, codec, nullptr) >= 0;
    }
    if (ok) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    for (int t = 0; ok && t < kFrames; ++t) {
        ok = av_frame_make_writable(frame) >= 0;
        if (ok) {
            FillFrame(frame, width, height, t);
            frame->pts = t;
            ok = avcodec_send_frame(context, frame) >= 0 && Drain(context, packet, packets);
        }
    }
    if (ok) {
        ok = avcodec_send_frame(context, nullptr) >= 0 && Drain(context, packet, packets);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return ok;
}

// The shape the loader accepts: 30 packets, the first starting with 00 00 00 01 40 (the
// video parameter set), the others with 00 00 00 01 02 (a trailing picture), and no
// further packet start inside any packet.
bool HasSampleShape(const std::vector<std::vector<uint8_t>>& packets)
{
    if (packets.size() != static_cast<size_t>(kFrames)) {
        return false;
    }
    int starts = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        const std::vector<uint8_t>& p = packets[i];
        if (p.size() < 5 || p[0] != 0 || p[1] != 0 || p[2] != 0 || p[3] != 1 || p[4] != (i == 0 ? 0x40 : 0x02)) {
            return false;
        }
        for (size_t k = 4; k < p.size(); ++k) {
            if (p[k - 4] == 0 && p[k - 3] == 0 && p[k - 2] == 0 && p[k - 1] == 1 && (p[k] == 0x40 || p[k] == 0x02)) {
                ++starts;
            }
        }
    }
    return starts == kFrames;
}

bool WriteSample(const std::string& path, int width, int height, int64_t bitRate)
{
    std::vector<std::vector<uint8_t>> packets;
    if (!Encode(width, height, bitRate, packets)) {
        std::fprintf(stderr, "encoding %s failed\n", path.c_str());
        return false;
    }
    if (!HasSampleShape(packets)) {
        std::fprintf(stderr, "%s: the encoder's output does not have the sample shape\n", path.c_str());
        return false;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (const auto& p : packets) {
        file.write(reinterpret_cast<const char*>(p.data()), static_cast<std::streamsize>(p.size()));
    }
    file.close();
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const std::string directory = std::string(argv[1]) + "/";
    const bool ok = WriteSample(directory + "1080p_30hz_data.h265", 1920, 1080, 4000000) &&
                    WriteSample(directory + "4k_30hz_data.h265", 3840, 2160, 12000000);
    return ok ? 0 : 1;
}
