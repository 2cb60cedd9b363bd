// The decoder evaluation's channels on the installed sample streams, next to plain
// FFmpeg decoding of the same packets in the same run:
//  (a) per sample, one frame's decode time inside a channel (decoder wrapper, texture
//      payload, converter queue, conversion thread) against a plain libavcodec loop
//      (same codec, same 4 threads) decoding the packets flat out;
//  (b) N channels side by side at the camera rate (1 packet every 33 ms, 3 loops): the
//      mean loop time (the pass test wants < 1000 ms), the mean frame time (< 33 ms) and
//      the process CPU, next to N plain libavcodec loops paced the same way;
//  (c) destruction of a running channel (it must not wait for the reader's packets);
//  (d) loading both samples (one read per file) against a plain read of the files.
// Needs a roscore and a display: tools/test_env.sh --ros --display -- <build>/bench/bench_decoder_evaluation [channels...]
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include <QObject>

#include "qbx_vision/evaluation/evaluation_channel.h"
#include "qbx_vision/evaluation/video_stream_loader.h"
#include "support/rviz_test_host.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace tarnview;
using Clock = std::chrono::steady_clock;
using Packets = std::vector<std::vector<uint8_t>>;

namespace {

const std::string kRoot = TARNVIEW_EVALUATION_ROOT;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double ProcessCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

Packets Load(FormatType format)
{
    VideoStreamLoader loader;
    loader.Initialize(kRoot);
    std::queue<std::pair<int, int>> requests;
    requests.push({0, format});
    if (!loader.Load(requests)) {
        std::fprintf(stderr, "cannot load the samples under %s\n", kRoot.c_str());
        std::exit(1);
    }
    return loader.GetVideoStream(format);
}

// Plain libavcodec: decodes `loops` x the packets, pacing each packet `interval` after the
// previous one when given; returns the summed decode time (send + receive) in ms and the
// wall time of the whole run.
struct PlainResult {
    double decodeMs = 0.0;
    double wallMs = 0.0;
    int frames = 0;
};

PlainResult PlainDecode(const Packets& packets, int loops, std::chrono::microseconds interval)
{
    PlainResult result;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 4;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto start = Clock::now();
    for (int loop = 0; loop < loops; ++loop) {
        for (const auto& data : packets) {
            const auto before = Clock::now();
            av_new_packet(packet, static_cast<int>(data.size()));
            std::copy(data.begin(), data.end(), packet->data);
            avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            while (avcodec_receive_frame(context, frame) == 0) {
                ++result.frames;
                av_frame_unref(frame);
            }
            result.decodeMs += Milliseconds(Clock::now() - before);
            if (interval.count() > 0) {
                std::this_thread::sleep_for(interval);
            }
        }
    }
    result.wallMs = Milliseconds(Clock::now() - start);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return result;
}

struct ChannelRun {
    double loopMs = 0.0;
    double frameMs = 0.0;
    double cpuSeconds = 0.0;
    int failures = 0;
};

// N channels of one pass, their display path driven every 33 ms as the manager does.
ChannelRun RunChannels(const Packets& packets, int count, int loops)
{
    std::vector<std::unique_ptr<DecodePerformanceEvaluate>> channels;
    std::atomic<int> successes {0};
    std::atomic<int> failures {0};
    const double cpuBefore = ProcessCpuSeconds();
    for (int i = 0; i < count; ++i) {
        channels.push_back(std::make_unique<DecodePerformanceEvaluate>());
        QObject::connect(channels.back().get(), &EvaluationChannel::DecodeThreadFinished,
                         [&](bool ok) { (ok ? successes : failures)++; });
        channels.back()->Initialize(DECODER_SOFTWARE, packets, loops);
    }
    tarnview_test::WaitForCondition(
        [&] {
            for (auto& channel : channels) {
                channel->ConvertImage();
            }
            tarnview_test::ProcessEventsFor(33);
            return successes + failures >= count;
        },
        60000);
    ChannelRun run;
    run.cpuSeconds = ProcessCpuSeconds() - cpuBefore;
    for (auto& channel : channels) {
        run.loopMs += channel->GetDecodeThreadTime() / count;
        run.frameMs += channel->GetTotalOneFrameTimes() / loops / packets.size() / count;
    }
    run.failures = failures;
    return run;
}

void BenchFrameTime(const char* name, const Packets& packets)
{
    const PlainResult plain = PlainDecode(packets, 3, std::chrono::microseconds(0));
    const ChannelRun channel = RunChannels(packets, 1, 3);
    std::printf("(a) %-5s one frame: channel %.2f ms (loop %.0f ms), plain libavcodec flat out %.2f ms "
                "(%d frames in %.0f ms)\n",
                name, channel.frameMs, channel.loopMs, plain.decodeMs / 90.0, plain.frames, plain.wallMs);
}

void BenchChannels(const char* name, const Packets& packets, const std::vector<int>& counts)
{
    for (int count : counts) {
        const ChannelRun channel = RunChannels(packets, count, 3);
        // The same load done plainly: `count` threads, each a paced libavcodec loop.
        const double cpuBefore = ProcessCpuSeconds();
        std::vector<PlainResult> plain(count);
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&, i] { plain[i] = PlainDecode(packets, 3, std::chrono::microseconds(33000)); });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        const double plainCpu = ProcessCpuSeconds() - cpuBefore;
        double plainFrame = 0.0;
        double plainLoop = 0.0;
        for (const auto& p : plain) {
            plainFrame += p.decodeMs / 90.0 / count;
            plainLoop += p.wallMs / 3.0 / count;
        }
        std::printf("(b) %-5s %2d channels: loop %.0f ms, frame %.2f ms, CPU %.2f s, failed %d | plain: loop %.0f ms, "
                    "frame %.2f ms, CPU %.2f s\n",
                    name, count, channel.loopMs, channel.frameMs, channel.cpuSeconds, channel.failures, plainLoop,
                    plainFrame, plainCpu);
    }
}

void BenchDestruction(const Packets& packets)
{
    double worst = 0.0;
    double sum = 0.0;
    const int runs = 10;
    for (int i = 0; i < runs; ++i) {
        auto channel = std::make_unique<DecodePerformanceEvaluate>();
        channel->Initialize(DECODER_SOFTWARE, packets, 3);
        tarnview_test::ProcessEventsFor(100 + 37 * i);
        const auto start = Clock::now();
        channel.reset();
        const double ms = Milliseconds(Clock::now() - start);
        worst = std::max(worst, ms);
        sum += ms;
    }
    std::printf("(c) destroying a running 1080p channel: mean %.1f ms, worst %.1f ms (its reader had up to 2900 ms "
                "of packets left)\n",
                sum / runs, worst);
}

void BenchLoad()
{
    const std::string dir = kRoot + "tarnview/share/tarnview/media/video_data/";
    const auto start = Clock::now();
    VideoStreamLoader loader;
    loader.Initialize(kRoot);
    std::queue<std::pair<int, int>> requests;
    requests.push({0, FORMAT_1080P_30FPS});
    requests.push({0, FORMAT_4K_30FPS});
    loader.Load(requests);
    const double loadMs = Milliseconds(Clock::now() - start);
    const auto plainStart = Clock::now();
    size_t bytes = 0;
    for (const char* name : {"1080p_30hz_data.h265", "4k_30hz_data.h265"}) {
        std::ifstream file(dir + name, std::ios::binary);
        std::vector<char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        bytes += data.size();
    }
    const double plainMs = Milliseconds(Clock::now() - plainStart);
    std::printf("(d) loading both samples (%zu bytes): loader %.2f ms, plain read %.2f ms\n", bytes, loadMs, plainMs);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty()) {
        counts = {1, 4, 8};
    }
    tarnview_test::RvizTestHost::Get();
    const Packets hd = Load(FORMAT_1080P_30FPS);
    const Packets uhd = Load(FORMAT_4K_30FPS);
    BenchFrameTime("1080p", hd);
    BenchFrameTime("4k", uhd);
    BenchChannels("1080p", hd, counts);
    BenchChannels("4k", uhd, {1, 2});
    BenchDestruction(hd);
    BenchLoad();
    return 0;
}
