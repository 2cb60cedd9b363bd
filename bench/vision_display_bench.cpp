// The camera vision display fed through the real `tarn`: a client sends generated 1080p30
// HEVC streams (a key frame every second) on camera topics, `tarn` publishes them as
// custom/Video, and the display's items subscribe, decode, hand over and upload them in
// the wall's cells, while the GUI thread runs rviz's 30 Hz frame loop.
//
//  (a) publish-to-screen latency: from the client's send of a picture to the texture
//      upload of that picture in its cell (the renderer's measuring hook), p50 and p95,
//      next to a plain roscpp subscriber of the same topics in the same process (the
//      transport alone);
//  (b) GUI-thread time per rviz frame: the display's update alone (wall time), and the
//      GUI thread's whole CPU time per frame (update, the items' queued status reports,
//      ROS and Qt events) against the same loop with an empty display, with 1, 4 and 16
//      visible cameras and with 30 items of which 4 are visible (the 26 hidden items
//      follow the 4 cameras, so decoding stays that of 4 streams). A case with 4 cameras
//      sent and no item shows what the transport alone does meanwhile.
//
// Needs a display and a roscore, e.g.
//   tools/test_env.sh --ros --display -- <build>/bench/bench_vision_display [seconds]
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <custom/Video.h>
#include <ros/callback_queue.h>
#include <ros/ros.h>
#include <rviz/properties/status_list.h>
#include <rviz/visualization_manager.h>

#include "qbx_vision/display/decoder_property.h"
#include "qbx_vision/display/image_property.h"
#include "qbx_vision/display/qbx_vision_display.h"
#include "qbx_vision/display/qbx_vision_property.h"
#include "qbx_vision/display/vision_property.h"
#include "qbx_vision/pipeline/image_render.h"
#include "qbx_vision/pipeline/render_rectangle.h"
#include "qbx_vision/wall/total_widget.h"
#include "qbx_vision/wall/videos_widget.h"
#include "support/hevc_test_stream.h"
#include "support/perception_bodies.h"
#include "support/rviz_test_host.h"
#include "support/tarn_process.h"
#include "support/test_client.h"

using namespace tarnview;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kImageType = 2;
constexpr int kRate = 30;
constexpr int kMaxCameras = 16;
constexpr size_t kMaxSeq = 200000;

double ThreadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, double q)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))];
}

// The sender's picture number, read back from the header's stamp: `tarn`'s roscpp
// publisher writes a sequence number of its own into header.seq (one count per topic
// since it was advertised), so the seq that arrives is not the one sent.
constexpr uint32_t kBaseSecond = 1700000000U;
constexpr uint32_t kNsecPerPicture = 1000000000U / kRate;

uint32_t SeqOfStamp(const ros::Time& stamp)
{
    return (stamp.sec - kBaseSecond) * kRate + (stamp.nsec + kNsecPerPicture / 2) / kNsecPerPicture;
}

std::string Topic(int camera)
{
    return "/bench_camera_" + std::to_string(camera);
}

// Send times per camera and sequence number; written by the sender, read by the GUI
// thread and the baseline subscriber (entries are written once, before the picture
// can arrive anywhere).
struct SendLog {
    SendLog()
    {
        for (int c = 0; c < kMaxCameras; ++c) {
            times.emplace_back(kMaxSeq);
        }
    }
    void Set(int camera, uint32_t seq)
    {
        if (seq < kMaxSeq) {
            times[camera][seq].store(Clock::now().time_since_epoch().count());
        }
    }
    bool Get(int camera, uint32_t seq, Clock::time_point& at) const
    {
        if (camera < 0 || camera >= kMaxCameras || seq >= kMaxSeq) {
            return false;
        }
        const int64_t t = times[camera][seq].load();
        if (t == 0) {
            return false;
        }
        at = Clock::time_point(Clock::duration(t));
        return true;
    }
    std::vector<std::vector<std::atomic<int64_t>>> times;
};

// The vehicle side: `cameras` topics at 30 Hz through one connection to `tarn`, the
// same picture sequence on every topic; sequence numbers run on across runs.
class Sender {
public:
    Sender(tarn_test::TestClient& client, const tarnview_test::HevcTestStream& stream, SendLog& log)
        : client(client), stream(stream), log(log)
    {
    }
    void Start(int cameraCount)
    {
        cameras = cameraCount;
        running = true;
        thread = std::thread([this]() { Run(); });
    }
    void Stop()
    {
        running = false;
        if (thread.joinable()) {
            thread.join();
        }
    }
    ~Sender() { Stop(); }

private:
    void Run()
    {
        auto next = Clock::now();
        // Each run starts on a key frame.
        size_t index = 0;
        while (running) {
            const uint32_t sec = kBaseSecond + seq / kRate;
            const uint32_t nsec = (seq % kRate) * kNsecPerPicture;
            const auto& packet = stream.packets[index];
            for (int c = 0; c < cameras; ++c) {
                const std::vector<uint8_t> body = PerceptionTest::VideoBody("camera", packet.data, seq, sec, nsec);
                log.Set(c, seq);
                client.SendPacket(kImageType, Topic(c), body);
            }
            ++seq;
            index = (index + 1) % stream.packets.size();
            next += std::chrono::microseconds(1000000 / kRate);
            std::this_thread::sleep_until(next);
        }
    }

    tarn_test::TestClient& client;
    const tarnview_test::HevcTestStream& stream;
    SendLog& log;
    int cameras = 0;
    static uint32_t seq;
    std::atomic<bool> running {false};
    std::thread thread;
};

uint32_t Sender::seq = 1;

// The transport alone: a plain roscpp subscriber per camera topic on a spinner thread
// of its own, taking the arrival time of every picture.
class PlainSubscribers {
public:
    PlainSubscribers(int cameras, const SendLog& log) : sendLog(log), spinner(1, &queue)
    {
        for (auto& count : arrivals) {
            count = 0;
        }
        ros::NodeHandle handle;
        handle.setCallbackQueue(&queue);
        for (int c = 0; c < cameras; ++c) {
            subscribers.push_back(handle.subscribe<custom::Video>(
                Topic(c), 5, [this, c](const custom::Video::ConstPtr& message) {
                    Clock::time_point sent;
                    const auto now = Clock::now();
                    lastArrival = now.time_since_epoch().count();
                    ++arrivals[c];
                    if (message->header.seq != SeqOfStamp(message->header.stamp)) {
                        ++renumbered;
                    }
                    if (measuring && sendLog.Get(c, SeqOfStamp(message->header.stamp), sent)) {
                        std::lock_guard<std::mutex> lock(mutex);
                        latencies.push_back(Ms(now - sent));
                    }
                }));
        }
        spinner.start();
    }
    ~PlainSubscribers()
    {
        spinner.stop();
        subscribers.clear();
    }
    std::vector<double> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return latencies;
    }
    // Waits until nothing has arrived for a second (the transport has drained).
    void WaitDrained(int maxSeconds) const
    {
        const auto give = Clock::now() + std::chrono::seconds(maxSeconds);
        while (Clock::now() < give) {
            const Clock::time_point last {Clock::duration(lastArrival.load())};
            if (Clock::now() - last > std::chrono::seconds(1)) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // Whether every one of the first `cameras` topics has delivered `count` pictures.
    bool AllArrived(int cameras, int count) const
    {
        for (int c = 0; c < cameras; ++c) {
            if (arrivals[c].load() < count) {
                return false;
            }
        }
        return true;
    }
    std::atomic<bool> measuring {false};
    // Pictures whose header.seq arrived other than sent.
    std::atomic<int> renumbered {0};

private:
    std::atomic<int64_t> lastArrival {0};
    std::array<std::atomic<int>, kMaxCameras> arrivals;
    const SendLog& sendLog;
    ros::CallbackQueue queue;
    ros::AsyncSpinner spinner;
    std::vector<ros::Subscriber> subscribers;
    std::mutex mutex;
    std::vector<double> latencies;
};

// Texture uploads seen by the renderers' measuring hook (GUI thread only).
struct Upload {
    const ImageRender* render;
    uint32_t seq;
    Clock::time_point at;
};
std::vector<Upload>* uploadSink = nullptr;

void OnUpload(const ImageRender& render, const std_msgs::Header& header)
{
    if (uploadSink != nullptr) {
        uploadSink->push_back({&render, SeqOfStamp(header.stamp), Clock::now()});
    }
}

struct Result {
    std::string label;
    int items = 0;
    int visible = 0;
    int frames = 0;
    double updateMean = 0;
    double updateP95 = 0;
    double guiCpuPerFrame = 0;
    double uploadsPerSecond = 0;
    double plainPerSecond = 0;
    int renumbered = 0;
    // Pictures the cameras' decoders dropped to keep up, as their items' status says.
    long dropped = 0;
    std::vector<double> latencies;
    std::vector<double> plainLatencies;
};

// rviz's frame loop on the GUI thread at 30 Hz: events between frames, then the
// display's update. The display is not in rviz's display tree, so that only this loop
// updates it; the host's own render loop goes on as in rviz.
Result Run(const std::string& label, int cameras, int items, bool fullScreen, double seconds,
           tarn_test::TestClient& client, const tarnview_test::HevcTestStream& stream, SendLog& log)
{
    auto& host = tarnview_test::RvizTestHost::Get();
    auto display = std::make_unique<QbxVisionDisplay>();
    display->setClassId("tarnview::QbxVisionDisplay");
    display->initialize(host.Manager());
    display->setName("Vision");
    display->setEnabled(true);
    AssociatedWidget* wall = display->GetAssociatedWidget();
    wall->resize(1800, 1000);
    wall->show();
    if (fullScreen) {
        display->OnSendFullScreenSwitch();
    }
    for (int i = 0; i < items; ++i) {
        wall->AddVideoWidget();
    }
    const auto& list = display->GetVisionItems();
    std::vector<int> cameraOf(list.size(), 0);
    for (size_t i = 0; i < list.size(); ++i) {
        cameraOf[i] = cameras > 0 ? static_cast<int>(i) % cameras : 0;
        list[i]->SetTopic(QString::fromStdString(Topic(cameraOf[i])), "custom/Video");
    }
    host.ProcessEvents(300);
    Result result;
    result.label = label;
    result.items = items;
    for (const auto& item : list) {
        result.visible += item->GetImageRender()->GetRenderPanel()->isVisible() ? 1 : 0;
    }

    PlainSubscribers plain(cameras, log);
    Sender sender(client, stream, log);
    if (cameras > 0) {
        sender.Start(cameras);
    }
    const double warmUp = 3.0;
    const auto start = Clock::now();
    auto next = start;
    bool measuring = false;
    double cpuStart = 0;
    Clock::time_point measureStart;
    std::vector<double> updates;
    std::vector<Upload> uploads;
    uploads.reserve(100000);
    while (true) {
        const auto now = Clock::now();
        if (!measuring && now - start > std::chrono::duration<double>(warmUp)) {
            measuring = true;
            plain.measuring = true;
            uploadSink = &uploads;
            measureStart = now;
            cpuStart = ThreadCpuMs();
        }
        if (measuring && now - measureStart > std::chrono::duration<double>(seconds)) {
            break;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 2);
        if (Clock::now() < next) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            continue;
        }
        next += std::chrono::microseconds(1000000 / kRate);
        const auto t0 = Clock::now();
        display->update(1.0F / kRate, 1.0F / kRate);
        const auto t1 = Clock::now();
        if (!measuring) {
            continue;
        }
        updates.push_back(Ms(t1 - t0));
    }
    const double cpu = ThreadCpuMs() - cpuStart;
    // One item per camera (the first ones) reads its decoder's count.
    for (size_t i = 0; i < list.size() && static_cast<int>(i) < cameras; ++i) {
        rviz::StatusList* statuses = list[i]->GetVisionProperty()->GetImageProperty()->GetStatusList();
        for (int k = 0; statuses != nullptr && k < statuses->numChildren(); ++k) {
            if (statuses->childAt(k)->getName() == "Dropped pictures") {
                result.dropped += statuses->childAt(k)->getValue().toString().section(' ', 0, 0).toLong();
            }
        }
    }
    const double measured = std::chrono::duration<double>(Clock::now() - measureStart).count();
    uploadSink = nullptr;
    plain.measuring = false;
    sender.Stop();
    for (const Upload& upload : uploads) {
        for (size_t i = 0; i < list.size(); ++i) {
            Clock::time_point sent;
            if (list[i]->GetImageRender() == upload.render && log.Get(cameraOf[i], upload.seq, sent)) {
                result.latencies.push_back(Ms(upload.at - sent));
                break;
            }
        }
    }
    result.frames = static_cast<int>(updates.size());
    double sum = 0;
    for (double u : updates) {
        sum += u;
    }
    result.updateMean = updates.empty() ? 0 : sum / static_cast<double>(updates.size());
    result.updateP95 = Percentile(updates, 0.95);
    result.guiCpuPerFrame = updates.empty() ? 0 : cpu / static_cast<double>(updates.size());
    result.uploadsPerSecond = static_cast<double>(uploads.size()) / measured;
    result.plainLatencies = plain.Take();
    result.plainPerSecond = static_cast<double>(result.plainLatencies.size()) / measured;
    result.renumbered = plain.renumbered.load();
    // What is still under way in tarn and roscpp stays out of the next case.
    plain.WaitDrained(30);
    display.reset();
    host.ProcessEvents(500);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 8.0;
    if (std::getenv("TARN_BIN") == nullptr) {
        setenv("TARN_BIN", TARN_DEFAULT_BIN, 1);
    }
    auto& host = tarnview_test::RvizTestHost::Get();
    host.Reset();
    DecoderProperty::globalSettingNum = 0;

    tarnview_test::HevcTestStream stream;
    tarnview_test::HevcTestStreamOptions options;
    options.width = 1920;
    options.height = 1080;
    options.frames = 60;
    options.gopSize = 30;
    std::string error;
    if (!tarnview_test::EncodeHevcTestStream(options, stream, &error)) {
        std::fprintf(stderr, "no HEVC stream: %s\n", error.c_str());
        return 1;
    }
    size_t bytes = 0;
    for (const auto& packet : stream.packets) {
        bytes += packet.data.size();
    }
    ImageRender::SetUploadObserver(&OnUpload);
    tarn_test::TarnProcess tarn;
    const uint16_t port = tarn_test::FreePort();
    if (!tarn.StartServer(port)) {
        std::fprintf(stderr, "tarn did not start: %s\n", tarn.Output().c_str());
        return 1;
    }
    tarn_test::TestClient client;
    if (!client.Connect("127.0.0.1", port)) {
        std::fprintf(stderr, "no connection to tarn\n");
        return 1;
    }
    auto log = std::make_unique<SendLog>();

    // Every camera topic advertised by tarn and connected once before the cases, so that
    // no case pays for the set-up of its topics.
    {
        PlainSubscribers prime(kMaxCameras, *log);
        Sender sender(client, stream, *log);
        sender.Start(kMaxCameras);
        const auto give = Clock::now() + std::chrono::seconds(90);
        while (!prime.AllArrived(kMaxCameras, 30) && Clock::now() < give) {
            host.ProcessEvents(100);
        }
        sender.Stop();
        if (!prime.AllArrived(kMaxCameras, 30)) {
            std::fprintf(stderr, "not every camera topic came through tarn\n");
        }
        prime.WaitDrained(60);
    }

    std::vector<Result> results;
    results.push_back(Run("empty display", 0, 0, false, seconds, client, stream, *log));
    results.push_back(Run("4 cameras, no item", 4, 0, false, seconds, client, stream, *log));
    results.push_back(Run("1 camera", 1, 1, false, seconds, client, stream, *log));
    results.push_back(Run("4 cameras", 4, 4, false, seconds, client, stream, *log));
    results.push_back(Run("30 items, 4 visible", 4, 30, false, seconds, client, stream, *log));
    results.push_back(Run("16 cameras (full screen)", 16, 16, true, seconds, client, stream, *log));

    const double emptyCpu = results.front().guiCpuPerFrame;
    std::printf("\nCamera vision display, 1080p30 HEVC (%zu bytes a picture on average) through tarn, %.0f s per "
                "case, rviz loop at %d Hz\n",
                bytes / stream.packets.size(), seconds, kRate);
    std::printf("%-25s %5s %7s %6s %9s %8s %10s %11s %9s | %-24s | %-32s | %s\n", "case", "items", "visible",
                "frames", "update ms", "upd p95", "GUI CPU/fr", "minus empty", "uploads/s", "send->upload p50/p95 ms",
                "plain roscpp p50/p95 ms, msgs/s", "dropped (status)");
    for (const Result& r : results) {
        std::printf("%-25s %5d %7d %6d %9.2f %8.2f %10.2f %11.2f %9.1f | %10.1f / %10.1f | %7.1f / %7.1f, %6.1f       "
                    "| %ld\n",
                    r.label.c_str(), r.items, r.visible, r.frames, r.updateMean, r.updateP95, r.guiCpuPerFrame,
                    r.guiCpuPerFrame - emptyCpu, r.uploadsPerSecond, Percentile(r.latencies, 0.5),
                    Percentile(r.latencies, 0.95), Percentile(r.plainLatencies, 0.5),
                    Percentile(r.plainLatencies, 0.95), r.plainPerSecond, r.dropped);
    }
    std::printf("A 30 Hz period is 33.3 ms; a third of it 11.1 ms.\n");
    int renumbered = 0;
    for (const Result& r : results) {
        renumbered += r.renumbered;
    }
    std::printf("Pictures are matched to their send by the header's stamp: header.seq arrived other than sent "
                "in %d pictures (roscpp numbers it per publisher).\n",
                renumbered);
    // What tarn said about its queues during the run.
    const std::string output = tarn.Output();
    size_t shown = 0;
    for (size_t at = 0, end = 0; at < output.size() && shown < 10; at = end + 1) {
        end = output.find('\n', at);
        if (end == std::string::npos) {
            end = output.size();
        }
        const std::string line = output.substr(at, end - at);
        if (line.find("[Warn]") != std::string::npos || line.find("[Error]") != std::string::npos) {
            std::printf("tarn: %s\n", line.c_str());
            ++shown;
        }
    }
    return 0;
}
