// End-to-end throughput and latency of the data server, against plain roscpp publishing.
//
// Runs the real `tarn` (path: first argument, else TARN_BIN, else the built one) against the
// roscore named by ROS_MASTER_URI, e.g.
//   tools/test_env.sh --ros -- <build>/bench/bench_tarn_throughput [tarn path [kind filter]]
// and measures, per message kind (Point, PointCloud2 of 1 MB and 8 MB, custom/Video of 3 MB):
//   - latency: one message at a time, from the client's send (tarn) or the publish call (native)
//     to the subscriber's callback, taken from the message stamp (same machine clock);
//   - throughput: messages and megabytes per second delivered to the subscriber, with at most
//     `window` messages in flight, so that neither tarn's queue nor the ROS queues drop anything.
// The ceiling is a plain roscpp node (a child process) publishing the same messages, in the same run.
// Throughput is the median of three runs. Every kind is measured twice: with glibc's allocator as
// it comes (large blocks are mapped and unmapped per message, so every path pays page faults) and
// told to keep freed memory (M_MMAP_THRESHOLD/M_TRIM_THRESHOLD, in tarn through the MALLOC_*
// environment, in the publisher and the subscriber through mallopt), where each path's own copies
// decide. Then a soak: 100 clients x 4 topics for TARN_BENCH_SOAK_SECONDS (default 60) seconds,
// with tarn's resident memory sampled every 5 s.
// The subscriber reads the stamp straight from roscpp's receive buffer, copying nothing, so that
// its own work does not hide the publishing side.
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <custom/Video.h>
#include <geometry_msgs/PointStamped.h>
#include <ros/ros.h>
#include <ros/subscription_callback_helper.h>
#include <sensor_msgs/PointCloud2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/tarn_process.h"
#include "support/test_client.h"

namespace {

constexpr uint32_t kVideoType = 2;  // "Image": published as custom/Video

struct Kind {
    std::string name;
    uint32_t type;     // tarn data type
    size_t cloudData;  // point bytes of a cloud, frame bytes of a video; 0 for Point
    int latencySamples;
    int throughputCount;
    int window;
};

double NowSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

void Stamp(uint32_t& sec, uint32_t& nsec)
{
    timespec t {};
    clock_gettime(CLOCK_REALTIME, &t);
    sec = static_cast<uint32_t>(t.tv_sec);
    nsec = static_cast<uint32_t>(t.tv_nsec);
}

// ---- message bodies -----------------------------------------------------------------------

std::vector<uint8_t> TarnBody(const Kind& kind, uint32_t seq)
{
    uint32_t sec = 0;
    uint32_t nsec = 0;
    Stamp(sec, nsec);
    tarn_test::BodyWriter w;
    w.RecordHeader(seq, sec, nsec, "map");
    if (kind.cloudData == 0) {
        w.F64(1.0).F64(2.0).F64(3.0);
        return w.Get();
    }
    if (kind.type == kVideoType) {
        w.U32(static_cast<uint32_t>(kind.cloudData));
        std::vector<uint8_t> body = w.Get();
        body.resize(body.size() + kind.cloudData, 0x5a);
        return body;
    }
    const uint32_t pointStep = 16;
    const uint32_t width = static_cast<uint32_t>(kind.cloudData / pointStep);
    w.U32(1).U32(width).U8(0).U32(pointStep).U32(width * pointStep).U8(1).U32(4).U32(width * pointStep);
    const char* names[] = {"x", "y", "z", "intensity"};
    for (uint32_t j = 0; j < 4; ++j) {
        w.U32(4 * j).U8(7).U32(1).Text(names[j], 64);
    }
    std::vector<uint8_t> body = w.Get();
    body.resize(body.size() + width * pointStep, 0x5a);
    return body;
}

sensor_msgs::PointCloud2 NativeCloud(size_t bytes)
{
    sensor_msgs::PointCloud2 cloud;
    cloud.header.frame_id = "map";
    cloud.height = 1;
    cloud.width = static_cast<uint32_t>(bytes / 16);
    cloud.point_step = 16;
    cloud.row_step = cloud.width * 16;
    cloud.is_dense = 1;
    const char* names[] = {"x", "y", "z", "intensity"};
    for (uint32_t j = 0; j < 4; ++j) {
        sensor_msgs::PointField f;
        f.name = names[j];
        f.offset = 4 * j;
        f.datatype = 7;
        f.count = 1;
        cloud.fields.push_back(f);
    }
    cloud.data.assign(cloud.row_step, 0x5a);
    return cloud;
}

// ---- the native publisher: a child process, a plain roscpp node ----------------------------
// Commands on its stdin pipe: {kind index, count}; credits (uint64: messages allowed in total)
// on a second pipe.

struct Command {
    int32_t kind;
    int32_t count;
    uint32_t phase;  // credits carry it in their top bits: stale credits of an earlier phase are ignored
};

constexpr int kPhaseShift = 40;

[[noreturn]] void NativePublisher(const std::vector<Kind>& kinds, int commandFd, int creditFd)
{
    int argc = 0;
    ros::init(argc, nullptr, "bench_native_publisher", ros::init_options::AnonymousName);
    ros::NodeHandle nh;
    std::vector<ros::Publisher> publishers;
    for (const auto& k : kinds) {
        if (k.cloudData == 0) {
            publishers.push_back(nh.advertise<geometry_msgs::PointStamped>("/bench_native_" + k.name, 100));
        } else if (k.type == kVideoType) {
            publishers.push_back(nh.advertise<custom::Video>("/bench_native_" + k.name, 100));
        } else {
            publishers.push_back(nh.advertise<sensor_msgs::PointCloud2>("/bench_native_" + k.name, 10));
        }
    }
    uint64_t allowed = 0;
    Command command {};
    while (::read(commandFd, &command, sizeof(command)) == sizeof(command)) {
        const Kind& k = kinds[command.kind];
        geometry_msgs::PointStamped point;
        point.header.frame_id = "map";
        point.point.x = 1.0;
        sensor_msgs::PointCloud2 cloud;
        custom::Video video;
        if (k.type == kVideoType) {
            video.header.frame_id = "map";
            video.data.assign(k.cloudData, 0x5a);
        } else if (k.cloudData != 0) {
            cloud = NativeCloud(k.cloudData);
        }
        allowed = 0;
        for (int32_t i = 0; i < command.count; ++i) {
            while (allowed <= static_cast<uint64_t>(i)) {
                uint64_t credits[256];
                const ssize_t n = ::read(creditFd, credits, sizeof(credits));
                if (n < static_cast<ssize_t>(sizeof(uint64_t))) {
                    ::_exit(1);
                }
                for (ssize_t c = 0; c < n / static_cast<ssize_t>(sizeof(uint64_t)); ++c) {
                    if ((credits[c] >> kPhaseShift) == command.phase) {
                        allowed = std::max(allowed, credits[c] & ((uint64_t(1) << kPhaseShift) - 1));
                    }
                }
            }
            uint32_t sec = 0;
            uint32_t nsec = 0;
            Stamp(sec, nsec);
            if (k.cloudData == 0) {
                point.header.seq = i;
                point.header.stamp.sec = sec;
                point.header.stamp.nsec = nsec;
                publishers[command.kind].publish(point);
            } else if (k.type == kVideoType) {
                video.header.seq = i;
                video.header.stamp.sec = sec;
                video.header.stamp.nsec = nsec;
                publishers[command.kind].publish(video);
            } else {
                cloud.header.seq = i;
                cloud.header.stamp.sec = sec;
                cloud.header.stamp.nsec = nsec;
                publishers[command.kind].publish(cloud);
            }
        }
    }
    ::_exit(0);
}

// ---- the subscriber side ---------------------------------------------------------------

// What the subscriber keeps of a message: its size and the stamp of its std_msgs/Header.
struct Arrival {
    uint32_t bytes = 0;
    double stamp = 0;
};

// Hands roscpp's raw bytes to the receiver without copying them: the stamp is read in place.
class ArrivalHelper : public ros::SubscriptionCallbackHelper {
public:
    using Callback = std::function<void(const Arrival&)>;
    explicit ArrivalHelper(Callback callback) : callback_(std::move(callback)) {}

    ros::VoidConstPtr deserialize(const ros::SubscriptionCallbackHelperDeserializeParams& params) override
    {
        auto arrival = boost::make_shared<Arrival>();
        arrival->bytes = params.length;
        if (params.length >= 12) {
            uint32_t sec = 0;
            uint32_t nsec = 0;
            std::memcpy(&sec, params.buffer + 4, 4);
            std::memcpy(&nsec, params.buffer + 8, 4);
            arrival->stamp = sec + nsec * 1e-9;
        }
        return arrival;
    }
    void call(ros::SubscriptionCallbackHelperCallParams& params) override
    {
        const auto arrival = boost::static_pointer_cast<const Arrival>(params.event.getMessage());
        if (arrival) {
            callback_(*arrival);
        }
    }
    const std::type_info& getTypeInfo() override { return typeid(Arrival); }
    bool isConst() override { return true; }
    bool hasHeader() override { return false; }

private:
    Callback callback_;
};

class Receiver {
public:
    void Subscribe(ros::NodeHandle& nh, const std::string& topic)
    {
        ros::SubscribeOptions options;
        options.topic = topic;
        options.queue_size = 100;
        options.md5sum = "*";
        options.datatype = "*";
        options.helper = boost::make_shared<ArrivalHelper>([this](const Arrival& a) { OnMessage(a); });
        subscriber_ = nh.subscribe(options);
    }
    size_t Publishers() const { return subscriber_.getNumPublishers(); }

    void OnMessage(const Arrival& arrival)
    {
        const double now = NowSeconds();
        std::lock_guard<std::mutex> lock(mutex_);
        ++received_;
        bytes_ += arrival.bytes;
        latencies_.push_back(now - arrival.stamp);
        if (creditFd_ >= 0) {
            const uint64_t allowed = (uint64_t(phase_) << kPhaseShift) | (received_ + window_);
            (void)!::write(creditFd_, &allowed, sizeof(allowed));
        }
        condition_.notify_all();
    }

    void Reset(int creditFd, uint64_t window, uint32_t phase = 0)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        phase_ = phase;
        received_ = 0;
        bytes_ = 0;
        latencies_.clear();
        creditFd_ = creditFd;
        window_ = window;
    }

    bool WaitReceived(uint64_t count, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return condition_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return received_ >= count; });
    }

    uint64_t Received()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    uint64_t Bytes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }
    std::vector<double> Latencies()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return latencies_;
    }

private:
    ros::Subscriber subscriber_;
    std::mutex mutex_;
    std::condition_variable condition_;
    uint64_t received_ = 0;
    uint64_t bytes_ = 0;
    std::vector<double> latencies_;
    int creditFd_ = -1;
    uint64_t window_ = 0;
    uint32_t phase_ = 0;
};

struct Result {
    bool ok = false;
    double messagesPerSecond = 0;
    double megabytesPerSecond = 0;
    double latencyMedianUs = 0;
    double latencyP99Us = 0;
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))] * 1e6;
}

// Sends through tarn with at most `window` messages in flight; latency phase uses window 1.
bool RunTarn(const Kind& kind, const std::string& topic, tarn_test::TestClient& client, Receiver& receiver,
             int count, int window, double& seconds)
{
    // Built once, like the native side's message; only sequence number and stamp change, right
    // before each send.
    std::vector<uint8_t> packet = tarn_test::MakePacket(kind.type, topic, TarnBody(kind, 0));
    receiver.Reset(-1, 0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        if (i >= window && !receiver.WaitReceived(static_cast<uint64_t>(i - window + 1), 10000)) {
            return false;
        }
        const uint32_t seq = static_cast<uint32_t>(i);
        uint32_t sec = 0;
        uint32_t nsec = 0;
        Stamp(sec, nsec);
        std::memcpy(packet.data() + tarn_test::HEADER_SIZE, &seq, 4);
        std::memcpy(packet.data() + tarn_test::HEADER_SIZE + 4, &sec, 4);
        std::memcpy(packet.data() + tarn_test::HEADER_SIZE + 8, &nsec, 4);
        if (!client.SendRaw(packet)) {
            return false;
        }
    }
    const bool ok = receiver.WaitReceived(static_cast<uint64_t>(count), 20000);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok;
}

bool RunNative(int kindIndex, int commandFd, int creditFd, Receiver& receiver, int count, int window, double& seconds)
{
    static uint32_t phase = 0;
    ++phase;
    receiver.Reset(creditFd, static_cast<uint64_t>(window), phase);
    const auto start = std::chrono::steady_clock::now();
    const Command command {kindIndex, count, phase};
    if (::write(commandFd, &command, sizeof(command)) != sizeof(command)) {
        return false;
    }
    const uint64_t initial = (uint64_t(phase) << kPhaseShift) | static_cast<uint64_t>(window);
    (void)!::write(creditFd, &initial, sizeof(initial));
    const bool ok = receiver.WaitReceived(static_cast<uint64_t>(count), 60000);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok;
}

void Fill(Result& r, Receiver& receiver, int count, double seconds)
{
    r.messagesPerSecond = count / seconds;
    r.megabytesPerSecond = receiver.Bytes() / seconds / 1e6;
}

constexpr int kRepeats = 3;

// Runs the throughput phase kRepeats times and keeps the run of the median message rate.
template <typename Run>
bool MedianThroughput(Run run, Receiver& receiver, int count, Result& result)
{
    std::vector<Result> runs;
    for (int r = 0; r < kRepeats; ++r) {
        double seconds = 0;
        if (!run(seconds)) {
            return false;
        }
        Result one;
        Fill(one, receiver, count, seconds);
        runs.push_back(one);
    }
    std::sort(runs.begin(), runs.end(),
              [](const Result& a, const Result& b) { return a.messagesPerSecond < b.messagesPerSecond; });
    result.messagesPerSecond = runs[kRepeats / 2].messagesPerSecond;
    result.megabytesPerSecond = runs[kRepeats / 2].megabytesPerSecond;
    result.ok = true;
    return true;
}

// glibc told to keep what is freed: no block is mapped per allocation, the heap is not trimmed.
constexpr size_t kKeepMmapThreshold = size_t(32) << 20;  // glibc's largest allowed value
constexpr size_t kKeepTrimThreshold = size_t(1) << 30;

void KeepFreedMemory()
{
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kKeepMmapThreshold));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeepTrimThreshold));
}

struct Setting {
    std::string name;
    bool keep;
    int commandFd = -1;
    int creditFd = -1;
    pid_t child = -1;
};

long ResidentKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

// 100 clients, each sending 4 topics (two Point topics, a 64 kB PointCloud2, a 32 kB video frame)
// every 100 ms; tarn's resident memory is printed every 5 s.
void Soak(ros::NodeHandle& nh, int seconds)
{
    tarn_test::TarnProcess tarn;
    const uint16_t port = tarn_test::FreePort();
    if (!tarn.StartServer(port, {}, {{"QBX_TOOL_LOG_LEVEL", "Info"}})) {
        std::printf("soak: tarn did not start\n");
        return;
    }
    constexpr int kClients = 100;
    std::vector<tarn_test::TestClient> clients(kClients);
    for (auto& c : clients) {
        if (!c.Connect("127.0.0.1", port)) {
            std::printf("soak: connect failed\n");
            return;
        }
    }
    // A few subscribers, so that tarn also serializes and sends what it publishes.
    std::vector<Receiver> receivers(10);
    for (size_t i = 0; i < receivers.size(); ++i) {
        receivers[i].Subscribe(nh, "/soak_" + std::to_string(i) + "_cloud");
    }
    const Kind cloud {"cloud", 5, 64 << 10, 0, 0, 0};
    const Kind video {"video", kVideoType, 32 << 10, 0, 0, 0};
    const Kind point {"point", 4, 0, 0, 0, 0};
    std::atomic<bool> stop {false};
    std::atomic<uint64_t> sent {0};
    std::vector<std::thread> senders;
    constexpr int kThreads = 4;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            std::vector<std::vector<uint8_t>> packets;
            for (int i = t; i < kClients; i += kThreads) {
                const std::string prefix = "/soak_" + std::to_string(i) + "_";
                packets.push_back(tarn_test::MakePacket(4, prefix + "point", TarnBody(point, 0)));
                packets.push_back(tarn_test::MakePacket(4, prefix + "point2", TarnBody(point, 0)));
                packets.push_back(tarn_test::MakePacket(5, prefix + "cloud", TarnBody(cloud, 0)));
                packets.push_back(tarn_test::MakePacket(kVideoType, prefix + "video", TarnBody(video, 0)));
            }
            auto next = std::chrono::steady_clock::now();
            while (!stop) {
                size_t p = 0;
                for (int i = t; i < kClients; i += kThreads) {
                    for (int k = 0; k < 4; ++k, ++p) {
                        if (clients[i].SendRaw(packets[p])) {
                            ++sent;
                        }
                    }
                }
                next += std::chrono::milliseconds(100);
                std::this_thread::sleep_until(next);
            }
        });
    }
    std::printf("soak: %d clients x 4 topics, %d s; tarn resident memory:\n", kClients, seconds);
    long first = -1;
    long last = -1;
    long peak = 0;
    for (int s = 0; s <= seconds; s += 5) {
        if (s > 0) {
            std::this_thread::sleep_for(std::chrono::seconds(5));
        }
        last = ResidentKilobytes(tarn.Pid());
        peak = std::max(peak, last);
        if (s == 10) {
            first = last;  // after the warm-up: every processor and publisher exists
        }
        std::printf("  t=%3d s  RSS %8ld kB  packets sent %llu\n", s, last, static_cast<unsigned long long>(sent.load()));
        std::fflush(stdout);
    }
    stop = true;
    for (auto& t : senders) {
        t.join();
    }
    std::printf("soak: RSS from t=10 s to the end: %ld -> %ld kB (%+.1f%%), peak %ld kB; %zu \"too fast\" warnings\n",
                first, last, first > 0 ? 100.0 * (last - first) / first : 0.0, peak,
                tarn.Count("The data sending frequency is too fast"));
    for (auto& c : clients) {
        c.Close();
    }
    tarn.Interrupt(10000);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string bin = argc > 1 ? argv[1] : (std::getenv("TARN_BIN") ? std::getenv("TARN_BIN") : "");
#ifdef TARN_DEFAULT_BIN
    if (bin.empty()) {
        bin = TARN_DEFAULT_BIN;
    }
#endif
    setenv("TARN_BIN", bin.c_str(), 1);
    const std::vector<Kind> kinds = {
        {"point", 4, 0, 500, 20000, 64},
        {"cloud_1mb", 5, 1 << 20, 60, 300, 4},
        {"cloud_8mb", 5, 8 << 20, 20, 60, 2},
        {"video_3mb", kVideoType, 3 << 20, 40, 150, 4},
    };
    const std::string only = argc > 2 ? argv[2] : "";  // optional: measure only kinds whose name holds it
    const char* soakText = std::getenv("TARN_BENCH_SOAK_SECONDS");
    const int soakSeconds = soakText != nullptr ? std::atoi(soakText) : 60;

    // The publisher children are forked before this process becomes a ROS node.
    std::vector<Setting> settings = {{"glibc", false}, {"kept", true}};
    for (auto& setting : settings) {
        int commandPipe[2];
        int creditPipe[2];
        // Close-on-exec: tarn, started later, must not hold the pipes open.
        if (::pipe2(commandPipe, O_CLOEXEC) != 0 || ::pipe2(creditPipe, O_CLOEXEC) != 0) {
            return 1;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(commandPipe[1]);
            ::close(creditPipe[1]);
            if (setting.keep) {
                KeepFreedMemory();
            }
            std::vector<Kind> named = kinds;
            for (auto& k : named) {
                k.name = setting.name + "_" + k.name;
            }
            NativePublisher(named, commandPipe[0], creditPipe[0]);
        }
        ::close(commandPipe[0]);
        ::close(creditPipe[0]);
        setting.commandFd = commandPipe[1];
        setting.creditFd = creditPipe[1];
        setting.child = child;
    }

    int rosArgc = 0;
    ros::init(rosArgc, nullptr, "bench_tarn_throughput", ros::init_options::AnonymousName);
    ros::NodeHandle nh;
    ros::AsyncSpinner spinner(2);
    spinner.start();

    std::printf("%-16s %-7s %12s %10s %14s %12s\n", "message", "path", "msgs/s", "MB/s", "latency p50 us",
                "p99 us");
    for (auto& setting : settings) {
        if (setting.keep) {
            KeepFreedMemory();  // this process subscribes: the same rule on both sides
        }
        std::map<std::string, std::string> env {{"QBX_TOOL_LOG_LEVEL", "Info"}};
        if (setting.keep) {
            env["MALLOC_MMAP_THRESHOLD_"] = std::to_string(kKeepMmapThreshold);
            env["MALLOC_TRIM_THRESHOLD_"] = std::to_string(kKeepTrimThreshold);
        }
        tarn_test::TarnProcess tarn;
        const uint16_t port = tarn_test::FreePort();
        if (!tarn.StartServer(port, {}, env)) {
            std::fprintf(stderr, "tarn did not start (%s):\n%s\n", bin.c_str(), tarn.Output().c_str());
            return 1;
        }
        tarn_test::TestClient client;
        if (!client.Connect("127.0.0.1", port)) {
            return 1;
        }
        std::vector<Receiver> tarnReceivers(kinds.size());
        std::vector<Receiver> nativeReceivers(kinds.size());
        for (size_t k = 0; k < kinds.size(); ++k) {
            tarnReceivers[k].Subscribe(nh, "/bench_tarn_" + setting.name + "_" + kinds[k].name);
            nativeReceivers[k].Subscribe(nh, "/bench_native_" + setting.name + "_" + kinds[k].name);
        }
        std::printf("allocator: %s\n", setting.keep ? "freed memory kept (M_MMAP_THRESHOLD 32 MiB, M_TRIM_THRESHOLD 1 GiB)"
                                                     : "glibc default");
        for (size_t k = 0; k < kinds.size(); ++k) {
            const Kind& kind = kinds[k];
            if (kind.name.find(only) == std::string::npos) {
                continue;
            }
            Result tarnResult;
            Result nativeResult;
            // Tarn: the first packet creates the publisher; wait for the subscription to connect.
            const std::string topic = "/bench_tarn_" + setting.name + "_" + kind.name;
            tarnReceivers[k].Reset(-1, 0);
            bool connected = false;
            for (int i = 0; i < 100 && !connected; ++i) {
                client.SendPacket(kind.type, topic, TarnBody(kind, 0));
                connected = tarnReceivers[k].WaitReceived(1, 100);
            }
            if (!connected) {
                std::printf("%-16s %-7s not measured: tarn published nothing (%s)\n", kind.name.c_str(), "tarn",
                            tarn.Count("Create converter failed for " + topic) ? "no converter for this data type"
                                                                               : "see tarn's output");
            } else {
                double seconds = 0;
                if (RunTarn(kind, topic, client, tarnReceivers[k], kind.latencySamples, 1, seconds)) {
                    const std::vector<double> latencies = tarnReceivers[k].Latencies();
                    tarnResult.latencyMedianUs = Percentile(latencies, 0.5);
                    tarnResult.latencyP99Us = Percentile(latencies, 0.99);
                    (void)MedianThroughput(
                        [&](double& s) {
                            return RunTarn(kind, topic, client, tarnReceivers[k], kind.throughputCount, kind.window,
                                           s);
                        },
                        tarnReceivers[k], kind.throughputCount, tarnResult);
                }
            }
            // Native: wait for the child's publisher to connect.
            for (int i = 0; i < 200 && nativeReceivers[k].Publishers() == 0; ++i) {
                ros::WallDuration(0.05).sleep();
            }
            ros::WallDuration(0.3).sleep();
            double seconds = 0;
            if (RunNative(static_cast<int>(k), setting.commandFd, setting.creditFd, nativeReceivers[k],
                          kind.latencySamples, 1, seconds)) {
                const std::vector<double> latencies = nativeReceivers[k].Latencies();
                nativeResult.latencyMedianUs = Percentile(latencies, 0.5);
                nativeResult.latencyP99Us = Percentile(latencies, 0.99);
                (void)MedianThroughput(
                    [&](double& s) {
                        return RunNative(static_cast<int>(k), setting.commandFd, setting.creditFd, nativeReceivers[k],
                                         kind.throughputCount, kind.window, s);
                    },
                    nativeReceivers[k], kind.throughputCount, nativeResult);
            }
            for (const auto& row : {std::make_pair("tarn", tarnResult), std::make_pair("native", nativeResult)}) {
                if (row.second.ok) {
                    std::printf("%-16s %-7s %12.0f %10.1f %14.0f %12.0f\n", kind.name.c_str(), row.first,
                                row.second.messagesPerSecond, row.second.megabytesPerSecond,
                                row.second.latencyMedianUs, row.second.latencyP99Us);
                } else {
                    std::printf("%-16s %-7s failed\n", kind.name.c_str(), row.first);
                }
            }
            if (tarnResult.ok && nativeResult.ok) {
                std::printf("%-16s ratio tarn/native: throughput %.2f, latency p50 %.2f\n", kind.name.c_str(),
                            tarnResult.messagesPerSecond / nativeResult.messagesPerSecond,
                            tarnResult.latencyMedianUs / nativeResult.latencyMedianUs);
            }
            std::fflush(stdout);
        }
        client.Close();
        tarn.Interrupt(10000);
    }
    // Each child also holds the other's pipe ends (inherited at fork): end them rather than wait
    // for an end of input that never comes.
    for (auto& setting : settings) {
        ::close(setting.commandFd);
        ::close(setting.creditFd);
        ::kill(setting.child, SIGTERM);
        ::waitpid(setting.child, nullptr, 0);
    }
    if (soakSeconds > 0) {
        Soak(nh, soakSeconds);
    }
    spinner.stop();
    return 0;
}
