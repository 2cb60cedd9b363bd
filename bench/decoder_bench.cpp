// Decoding of camera streams, on streams made by the test-stream generator (libx265):
//  (a) one SoftwareDecoder fed flat out at 1080p and 4K, next to
//      `ffmpeg -threads 4 -c:v hevc -i <file> -f null -` on the same file, and next to
//      a plain libavcodec loop with AV_CODEC_FLAG_LOW_DELAY (output lag in packets);
//  (b) four video decoders on four 1080p30 topics published at 30 Hz: drops,
//      pictures/s per topic and process CPU;
//  (c) publish -> SaveImageToCache latency (p50/p95) on one 1080p30 topic;
//  (d) the republishing copy of one 1080p picture (plane copy + serialisation)
//      next to a plain memcpy of the planes.
// Needs a roscore and a display: tools/test_env.sh --ros --display -- <build>/bench/bench_decoder
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <boost/make_shared.hpp>
#include <ros/callback_queue.h>
#include <ros/ros.h>
#include <ros/serialization.h>
#include <rviz/display_context.h>

#include "qbx_vision/decode/custom_av_frame_data.h"
#include "qbx_vision/decode/decoder.h"
#include "qbx_vision/decode/video_decoder.h"
#include "qbx_vision/pipeline/image_render.h"
#include "qbx_vision/pipeline/ipp_node.h"
#include "support/hevc_test_stream.h"
#include "support/rviz_test_host.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace tarnview;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// User plus system CPU time of the whole process, all threads included, so decoder threads count.
// The microsecond parts are summed before scaling, so a sum above one second is still correct.
double ProcessCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// A stream of `gops` copies of one encoded group of pictures (each starts with its
// parameter sets and an IDR picture, so the copies form one valid stream).
tarnview_test::HevcTestStream MakeStream(int width, int height, int frames, int copies)
{
    // gopSize equal to frames makes one encoding a single group of pictures, so appending copies
    // repeats whole groups.
    tarnview_test::HevcTestStreamOptions options;
    options.width = width;
    options.height = height;
    options.frames = frames;
    options.gopSize = frames;
    tarnview_test::HevcTestStream one;
    std::string error;
    if (!tarnview_test::EncodeHevcTestStream(options, one, &error)) {
        std::fprintf(stderr, "encoding failed: %s\n", error.c_str());
        std::exit(1);
    }
    // Starts from one copy and appends copies - 1 more; with copies of 1 or less, the single
    // encoding is returned.
    tarnview_test::HevcTestStream stream = one;
    for (int i = 1; i < copies; ++i) {
        stream.packets.insert(stream.packets.end(), one.packets.begin(), one.packets.end());
    }
    return stream;
}

// One custom::Video message per packet, holding a copy of its bytes.
std::vector<boost::shared_ptr<custom::Video>> Messages(const tarnview_test::HevcTestStream& stream)
{
    std::vector<boost::shared_ptr<custom::Video>> messages;
    for (const auto& packet : stream.packets) {
        auto message = boost::make_shared<custom::Video>();
        message->data = packet.data;
        messages.push_back(message);
    }
    return messages;
}

struct LoopResult {
    double seconds = 0.0;
    int pictures = 0;
    int firstPictureAt = -1;  // packet index that brought the first picture
};

// Each packet gets a fresh texture, so every picture is decoded into new storage. A return of 0
// counts as a picture out, so pictures and firstPictureAt show how many packets the decoder holds
// back before output.
LoopResult RunSoftwareDecoder(const std::vector<boost::shared_ptr<custom::Video>>& messages)
{
    SoftwareDecoder decoder;
    decoder.Initialize();
    LoopResult result;
    const auto start = Clock::now();
    for (size_t i = 0; i < messages.size(); ++i) {
        auto texture = std::make_shared<YuvTextureData>();
        if (decoder.Decode(messages[i], texture) == 0) {
            if (result.firstPictureAt < 0) {
                result.firstPictureAt = static_cast<int>(i);
            }
            ++result.pictures;
        }
    }
    result.seconds = Seconds(Clock::now() - start);
    return result;
}

// The same send-one/receive-one loop straight on libavcodec with AV_CODEC_FLAG_LOW_DELAY.
LoopResult RunLowDelayLoop(const std::vector<boost::shared_ptr<custom::Video>>& messages)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // Four threads, as in the ffmpeg comparison; the low-delay flag asks libavcodec to output
    // pictures as early as it can.
    context->thread_count = 4;
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    LoopResult result;
    const auto start = Clock::now();
    for (size_t i = 0; i < messages.size(); ++i) {
        // The packet points straight into the message's buffer, with no copy and no reference
        // count.
        packet->data = messages[i]->data.data();
        packet->size = static_cast<int>(messages[i]->data.size());
        avcodec_send_packet(context, packet);
        // Only one receive per send and no flush at the end. Pictures still inside the decoder
        // when the loop ends are never counted, which the "never out" figure reports.
        if (avcodec_receive_frame(context, frame) == 0) {
            if (result.firstPictureAt < 0) {
                result.firstPictureAt = static_cast<int>(i);
            }
            ++result.pictures;
        }
    }
    result.seconds = Seconds(Clock::now() - start);
    // Clears the borrowed pointer before the packet is freed.
    packet->data = nullptr;
    packet->size = 0;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return result;
}

// ffmpeg's own decoding time ("rtime" of -benchmark) for the file.
double RunFfmpeg(const std::string& path)
{
    // stderr is merged into the pipe because ffmpeg writes its benchmark line there. The path is
    // wrapped in single quotes for the shell.
    const std::string command =
        "ffmpeg -hide_banner -nostdin -benchmark -threads 4 -c:v hevc -i '" + path + "' -f null - 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1.0;
    }
    double rtime = -1.0;
    char line[1024];
    // Keeps the last rtime= value found, or -1 when popen fails or no line carries one. atof stops
    // at the trailing unit.
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        const char* found = std::strstr(line, "rtime=");
        if (found != nullptr) {
            rtime = std::atof(found + 6);
        }
    }
    pclose(pipe);
    return rtime;
}

void BenchFlatOut(const char* name, const tarnview_test::HevcTestStream& stream)
{
    // Writes the stream to /tmp for ffmpeg, overwriting any earlier file of the same name.
    const std::string path = "/tmp/tarn_decoder_bench_" + std::string(name) + ".h265";
    stream.WriteToFile(path);
    const auto messages = Messages(stream);
    // One untimed run first, then the fastest of three timed runs is kept.
    RunSoftwareDecoder(messages);  // warm-up
    LoopResult best;
    for (int run = 0; run < 3; ++run) {
        const LoopResult r = RunSoftwareDecoder(messages);
        if (run == 0 || r.seconds < best.seconds) {
            best = r;
        }
    }
    double ffmpegSeconds = -1.0;
    // Keeps the fastest positive ffmpeg time of three runs, skipping failed runs (-1). If all
    // three fail, theirs and the ratio print as 0.
    for (int run = 0; run < 3; ++run) {
        const double s = RunFfmpeg(path);
        if (s > 0 && (ffmpegSeconds < 0 || s < ffmpegSeconds)) {
            ffmpegSeconds = s;
        }
    }
    const LoopResult lowDelay = RunLowDelayLoop(messages);
    // Both rates divide the same packet count. Example: 300 packets in 2.0 s against ffmpeg's 1.5
    // s gives 150 vs 200 and a ratio of 0.75.
    const double ours = static_cast<double>(messages.size()) / best.seconds;
    const double theirs = ffmpegSeconds > 0 ? static_cast<double>(messages.size()) / ffmpegSeconds : 0.0;
    std::printf("(a) %s, %zu packets: SoftwareDecoder %.1f packets/s (%d pictures out, first at packet %d, "
                "%zu never out); ffmpeg -threads 4 %.1f frames/s; ratio %.2f\n",
                name, messages.size(), ours, best.pictures, best.firstPictureAt,
                messages.size() - static_cast<size_t>(best.pictures), theirs, theirs > 0 ? ours / theirs : 0.0);
    std::printf("    libavcodec loop with AV_CODEC_FLAG_LOW_DELAY, 4 threads: %.1f packets/s, first picture at "
                "packet %d, %zu never out\n",
                static_cast<double>(messages.size()) / lowDelay.seconds, lowDelay.firstPictureAt,
                messages.size() - static_cast<size_t>(lowDelay.pictures));
}

// Only the threaded callback queue of a display context is used by the video decoder.
class ThreadedQueueContext : public rviz::DisplayContext {
public:
    // queue is declared before spinner, so it exists when the spinner is built on it. One spinner
    // thread serves the threaded queue from construction. Every other accessor returns a null or
    // empty value.
    ThreadedQueueContext() : spinner(1, &queue) { spinner.start(); }
    // Stops the spinner thread before the queue it serves is destroyed.
    ~ThreadedQueueContext() override { spinner.stop(); }
    Ogre::SceneManager* getSceneManager() const override { return nullptr; }
    rviz::WindowManagerInterface* getWindowManager() const override { return nullptr; }
    rviz::SelectionManager* getSelectionManager() const override { return nullptr; }
    rviz::FrameManager* getFrameManager() const override { return nullptr; }
    QString getFixedFrame() const override { return QString(); }
    uint64_t getFrameCount() const override { return 0; }
    rviz::DisplayFactory* getDisplayFactory() const override { return nullptr; }
    ros::CallbackQueueInterface* getUpdateQueue() override { return ros::getGlobalCallbackQueue(); }
    ros::CallbackQueueInterface* getThreadedQueue() override { return &queue; }
    void handleChar(QKeyEvent*, rviz::RenderPanel*) override {}
    void handleMouseEvent(const rviz::ViewportMouseEvent&) override {}
    rviz::ToolManager* getToolManager() const override { return nullptr; }
    rviz::ViewManager* getViewManager() const override { return nullptr; }
    rviz::DisplayGroup* getRootDisplayGroup() const override { return nullptr; }
    uint32_t getDefaultVisibilityBit() const override { return 0; }
    rviz::BitAllocator* visibilityBits() override { return nullptr; }
    void setStatus(const QString&) override {}
    void queueRender() override {}

private:
    ros::CallbackQueue queue;
    ros::AsyncSpinner spinner;
};

// One camera topic: decoder, a registered node whose hand-overs are timed, a publisher.
struct Topic {
    Topic(const std::string& name, ThreadedQueueContext& context)
    {
        // parameters gets its default member initialiser before the body runs, so *parameters is
        // valid here. render has no initialiser and is passed still null.
        node = std::make_unique<IppNode>(*parameters, render.get());
        node->Initialize();
        // Direct connection: the lambda runs on whichever thread emits MessageReceived. The time
        // is therefore taken at the hand-over itself, and the mutex is needed because another
        // thread reads the vector.
        QObject::connect(
            node.get(), &IppNode::MessageReceived, node.get(),
            [this](MessageId id) {
                if (id == IMAGE) {
                    std::lock_guard<std::mutex> lock(mutex);
                    handedAt.push_back(Clock::now());
                }
            },
            Qt::DirectConnection);
        decoder = std::make_unique<VideoDecoder>();
        // The decoder subscribes to the same name that the publisher below advertises.
        decoder->Initialize(QString::fromStdString(name), &context, 0);
        decoder->AddQueueSizeRecord(30);
        decoder->AddIppNode(node);
        decoder->Subscribe();
        publisher = handle.advertise<custom::Video>(name, 30);
    }
    // Destroys the decoder first; left to default order, the vectors and mutex its hand-overs
    // write to would be destroyed before it.
    ~Topic() { decoder.reset(); }

    std::unique_ptr<IppParameters> parameters = std::make_unique<IppParameters>();
    std::unique_ptr<ImageRender> render;
    std::unique_ptr<IppNode> node;
    std::unique_ptr<VideoDecoder> decoder;
    ros::NodeHandle handle;
    ros::Publisher publisher;
    std::mutex mutex;
    std::vector<Clock::time_point> publishedAt;
    std::vector<Clock::time_point> handedAt;
};

// Polls every 10 ms for up to 5 s until each publisher has a subscriber. On timeout it returns
// silently, and the bench runs anyway.
void WaitForSubscribers(const std::vector<std::unique_ptr<Topic>>& topics)
{
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end) {
        bool all = true;
        for (const auto& topic : topics) {
            all = all && topic->publisher.getNumSubscribers() > 0;
        }
        if (all) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Publishes the stream on every topic at 30 Hz (one thread per topic).
void PublishAt30Hz(std::vector<std::unique_ptr<Topic>>& topics,
                   const std::vector<boost::shared_ptr<custom::Video>>& messages)
{
    std::vector<std::thread> threads;
    for (auto& topic : topics) {
        Topic* t = topic.get();
        threads.emplace_back([t, &messages] {
            // The schedule advances by 33,333 µs from the first send, whatever a publish cost, so
            // lateness does not accumulate: message n is due at start + n x 33.333 ms.
            auto next = Clock::now();
            for (const auto& message : messages) {
                std::this_thread::sleep_until(next);
                {
                    // The publish time is recorded under the topic's mutex before publishing, so a
                    // hand-over is never stamped earlier than its publish.
                    std::lock_guard<std::mutex> lock(t->mutex);
                    t->publishedAt.push_back(Clock::now());
                }
                t->publisher.publish(message);
                next += std::chrono::microseconds(33333);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Half a second after the last publish lets the decoders hand over their last pictures before
    // the counts are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

void BenchFourTopics(const std::vector<boost::shared_ptr<custom::Video>>& messages)
{
    ThreadedQueueContext context;
    std::vector<std::unique_ptr<Topic>> topics;
    for (int i = 0; i < 4; ++i) {
        topics.push_back(std::make_unique<Topic>("/bench_camera_" + std::to_string(i), context));
    }
    WaitForSubscribers(topics);
    // CPU and wall time span only the publishing plus the 500 ms tail.
    const double cpuStart = ProcessCpuSeconds();
    const auto start = Clock::now();
    PublishAt30Hz(topics, messages);
    const double wall = Seconds(Clock::now() - start);
    const double cpu = ProcessCpuSeconds() - cpuStart;
    for (size_t i = 0; i < topics.size(); ++i) {
        std::lock_guard<std::mutex> lock(topics[i]->mutex);
        const size_t handed = topics[i]->handedAt.size();
        // The rate counts intervals between the first and last hand-over: 300 pictures over 9.967
        // s give 299 / 9.967 ≈ 30.0 pictures/s. Fewer than two pictures give 0.
        const double span = handed > 1 ? Seconds(topics[i]->handedAt.back() - topics[i]->handedAt.front()) : 0.0;
        std::printf("(b) topic %zu: %zu published, %zu pictures handed over (%zu not: dropped to keep up, or in the decoder), "
                    "%.1f pictures/s\n",
                    i, messages.size(), handed, messages.size() - handed,
                    span > 0 ? static_cast<double>(handed - 1) / span : 0.0);
    }
    // The second percentage divides by a fixed eight cores, not by the machine's core count.
    std::printf("(b) process CPU %.2f s over %.2f s wall = %.0f%% of one core (%.0f%% of 8 cores)\n", cpu, wall,
                100.0 * cpu / wall, 100.0 * cpu / wall / 8.0);
}

void BenchLatency(const std::vector<boost::shared_ptr<custom::Video>>& messages)
{
    ThreadedQueueContext context;
    std::vector<std::unique_ptr<Topic>> topics;
    topics.push_back(std::make_unique<Topic>("/bench_latency_camera", context));
    WaitForSubscribers(topics);
    PublishAt30Hz(topics, messages);
    Topic& topic = *topics.front();
    // Publishing has ended; the lock makes the reads below see the hand-over thread's writes.
    std::lock_guard<std::mutex> lock(topic.mutex);
    std::vector<double> latencies;
    // Pictures leave in packet order, none dropped: the k-th hand-over is packet k.
    for (size_t k = 0; k < topic.handedAt.size() && k < topic.publishedAt.size(); ++k) {
        latencies.push_back(1000.0 * Seconds(topic.handedAt[k] - topic.publishedAt[k]));
    }
    // p50 is the entry at index size / 2 and p95 the one at size x 95 / 100. With 150 latencies,
    // these are sorted entries 75 and 142.
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) {
        std::printf("(c) no picture handed over\n");
        return;
    }
    std::printf("(c) publish -> SaveImageToCache, 1080p30, %zu pictures: p50 %.1f ms, p95 %.1f ms\n",
                latencies.size(), latencies[latencies.size() / 2], latencies[latencies.size() * 95 / 100]);
}

void BenchRepublishCopy(const std::vector<boost::shared_ptr<custom::Video>>& messages)
{
    // Decodes until the first picture comes out and keeps only that one.
    SoftwareDecoder decoder;
    decoder.Initialize();
    std::shared_ptr<YuvTextureData> picture;
    for (const auto& message : messages) {
        auto texture = std::make_shared<YuvTextureData>();
        if (decoder.Decode(message, texture) == 0) {
            picture = texture;
            break;
        }
    }
    if (!picture) {
        std::printf("(d) no picture\n");
        return;
    }
    const AVFrame* frame = picture->GetAvFrame();
    CustomAvFrameData record;
    const int rounds = 200;
    // One untimed copy first, which also fills avFrameMessage so the serialisation buffer can be
    // sized from it.
    record.SetCustomAvFrame(frame);
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        record.SetCustomAvFrame(frame);
    }
    const double copy = 1e6 * Seconds(Clock::now() - start) / rounds;
    std::vector<uint8_t> buffer(ros::serialization::serializationLength(*record.avFrameMessage));
    start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        // A new stream over the same preallocated buffer each round, so only serialisation is
        // timed, not allocation.
        ros::serialization::OStream stream(buffer.data(), static_cast<uint32_t>(buffer.size()));
        ros::serialization::serialize(stream, *record.avFrameMessage);
    }
    const double serialise = 1e6 * Seconds(Clock::now() - start) / rounds;
    // The plain copy moves the same plane bytes, row padding included, into a single buffer of
    // linesize[0] x height x 3 / 2 bytes.
    std::vector<uint8_t> plain(static_cast<size_t>(frame->linesize[0]) * frame->height * 3 / 2);
    start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        size_t offset = 0;
        // Chroma planes use half the height. With linesizes 1920/960/960 and 1080 rows, that gives
        // 2,073,600 + 518,400 + 518,400 bytes.
        const size_t sizes[3] = {static_cast<size_t>(frame->linesize[0]) * frame->height,
                                 static_cast<size_t>(frame->linesize[1]) * frame->height / 2,
                                 static_cast<size_t>(frame->linesize[2]) * frame->height / 2};
        for (int p = 0; p < 3; ++p) {
            std::memcpy(plain.data() + offset, frame->data[p], sizes[p]);
            offset += sizes[p];
        }
    }
    // All three printed figures are microseconds per round, averaged over 200 rounds.
    const double memcpyTime = 1e6 * Seconds(Clock::now() - start) / rounds;
    std::printf("(d) republishing one 1080p picture: plane copy %.0f us + serialisation (publish by value) %.0f us; "
                "plain memcpy of the planes %.0f us\n",
                copy, serialise, memcpyTime);
}

} // namespace

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    tarnview_test::EnsureRosAndQt("tarn_decoder_bench");
    // 1080p uses 15 copies of a 20-picture group and 4K uses 20 copies of a 10-picture group. The
    // 1080p messages also feed parts (b), (c) and (d).
    const tarnview_test::HevcTestStream camera = MakeStream(1920, 1080, 20, 15);
    BenchFlatOut("1080p", camera);
    BenchFlatOut("4k", MakeStream(3840, 2160, 10, 20));
    const auto messages = Messages(camera);
    BenchFourTopics(messages);
    // The latency run uses only the first 150 messages, five seconds at 30 Hz.
    BenchLatency(std::vector<boost::shared_ptr<custom::Video>>(messages.begin(), messages.begin() + 150));
    BenchRepublishCopy(messages);
    return 0;
}
