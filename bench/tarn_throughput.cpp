// End-to-end throughput and latency of the data server, against plain roscpp publishing.
//
// Runs the real `tarn` (path: first argument, else TARN_BIN, else the built one) against the
// roscore named by ROS_MASTER_URI, e.g.
//   tools/test_env.sh --ros -- <build>/bench/bench_tarn_throughput [tarn path [kind filter]]
// and measures, per message kind (Point, PointCloud2 of 1 MB and 8 MB):
//   - latency: one message at a time, from the client's send (tarn) or the publish call (native)
//     to the subscriber's callback, taken from the message stamp (same machine clock);
//   - throughput: messages and megabytes per second delivered to the subscriber, with at most
//     `window` messages in flight, so that neither tarn's queue nor the ROS queues drop anything.
// The ceiling is a plain roscpp node (a child process) publishing the same messages, in the same run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <geometry_msgs/PointStamped.h>
#include <ros/ros.h>
#include <sensor_msgs/PointCloud2.h>
#include <topic_tools/shape_shifter.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/tarn_process.h"
#include "support/test_client.h"

namespace {

struct Kind {
    std::string name;
    uint32_t type;     // tarn data type
    size_t cloudData;  // point bytes of a cloud; 0 for Point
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
        if (k.cloudData != 0) {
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

class Receiver {
public:
    void Subscribe(ros::NodeHandle& nh, const std::string& topic)
    {
        subscriber_ = nh.subscribe<topic_tools::ShapeShifter>(topic, 100, &Receiver::OnMessage, this);
    }
    size_t Publishers() const { return subscriber_.getNumPublishers(); }

    void OnMessage(const topic_tools::ShapeShifter::ConstPtr& message)
    {
        const double now = NowSeconds();
        // Every message measured here begins with a std_msgs/Header: seq, stamp.sec, stamp.nsec.
        std::vector<uint8_t> bytes(message->size());
        ros::serialization::OStream stream(bytes.data(), bytes.size());
        message->write(stream);
        uint32_t sec = 0;
        uint32_t nsec = 0;
        std::memcpy(&sec, bytes.data() + 4, 4);
        std::memcpy(&nsec, bytes.data() + 8, 4);
        std::lock_guard<std::mutex> lock(mutex_);
        ++received_;
        bytes_ += bytes.size();
        latencies_.push_back(now - (sec + nsec * 1e-9));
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
bool RunTarn(const Kind& kind, tarn_test::TestClient& client, Receiver& receiver, int count, int window,
             double& seconds)
{
    const std::string topic = "/bench_tarn_" + kind.name;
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
        std::memcpy(packet.data() + tarn_test::kHeaderSize, &seq, 4);
        std::memcpy(packet.data() + tarn_test::kHeaderSize + 4, &sec, 4);
        std::memcpy(packet.data() + tarn_test::kHeaderSize + 8, &nsec, 4);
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
    };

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
        NativePublisher(kinds, commandPipe[0], creditPipe[0]);
    }
    ::close(commandPipe[0]);
    ::close(creditPipe[0]);

    int rosArgc = 0;
    ros::init(rosArgc, nullptr, "bench_tarn_throughput", ros::init_options::AnonymousName);
    ros::NodeHandle nh;
    ros::AsyncSpinner spinner(2);
    spinner.start();

    tarn_test::TarnProcess tarn;
    const uint16_t port = tarn_test::FreePort();
    if (!tarn.StartServer(port, {}, {{"QBX_TOOL_LOG_LEVEL", "Info"}})) {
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
        tarnReceivers[k].Subscribe(nh, "/bench_tarn_" + kinds[k].name);
        nativeReceivers[k].Subscribe(nh, "/bench_native_" + kinds[k].name);
    }

    std::printf("%-10s %-7s %12s %10s %14s %12s\n", "message", "path", "msgs/s", "MB/s", "latency p50 us",
                "p99 us");
    const std::string only = argc > 2 ? argv[2] : "";  // optional: measure only kinds whose name holds it
    for (size_t k = 0; k < kinds.size(); ++k) {
        const Kind& kind = kinds[k];
        if (kind.name.find(only) == std::string::npos) {
            continue;
        }
        Result tarnResult;
        Result nativeResult;
        // Tarn: the first packet creates the publisher; wait for the subscription to connect.
        const std::string topic = "/bench_tarn_" + kind.name;
        tarnReceivers[k].Reset(-1, 0);
        bool connected = false;
        for (int i = 0; i < 100 && !connected; ++i) {
            client.SendPacket(kind.type, topic, TarnBody(kind, 0));
            connected = tarnReceivers[k].WaitReceived(1, 100);
        }
        if (!connected) {
            std::printf("%-10s %-7s not measured: tarn published nothing (%s)\n", kind.name.c_str(), "tarn",
                        tarn.Count("Create converter failed for " + topic) ? "no converter for this data type"
                                                                           : "see tarn's output");
        } else {
            double seconds = 0;
            if (RunTarn(kind, client, tarnReceivers[k], kind.latencySamples, 1, seconds)) {
                const std::vector<double> latencies = tarnReceivers[k].Latencies();
                tarnResult.latencyMedianUs = Percentile(latencies, 0.5);
                tarnResult.latencyP99Us = Percentile(latencies, 0.99);
                if (RunTarn(kind, client, tarnReceivers[k], kind.throughputCount, kind.window, seconds)) {
                    Fill(tarnResult, tarnReceivers[k], kind.throughputCount, seconds);
                    tarnResult.ok = true;
                }
            }
        }
        // Native: wait for the child's publisher to connect.
        for (int i = 0; i < 200 && nativeReceivers[k].Publishers() == 0; ++i) {
            ros::WallDuration(0.05).sleep();
        }
        ros::WallDuration(0.3).sleep();
        double seconds = 0;
        if (RunNative(static_cast<int>(k), commandPipe[1], creditPipe[1], nativeReceivers[k], kind.latencySamples, 1,
                      seconds)) {
            const std::vector<double> latencies = nativeReceivers[k].Latencies();
            nativeResult.latencyMedianUs = Percentile(latencies, 0.5);
            nativeResult.latencyP99Us = Percentile(latencies, 0.99);
            if (RunNative(static_cast<int>(k), commandPipe[1], creditPipe[1], nativeReceivers[k],
                          kind.throughputCount, kind.window, seconds)) {
                Fill(nativeResult, nativeReceivers[k], kind.throughputCount, seconds);
                nativeResult.ok = true;
            }
        }
        for (const auto& row : {std::make_pair("tarn", tarnResult), std::make_pair("native", nativeResult)}) {
            if (row.second.ok) {
                std::printf("%-10s %-7s %12.0f %10.1f %14.0f %12.0f\n", kind.name.c_str(), row.first,
                            row.second.messagesPerSecond, row.second.megabytesPerSecond, row.second.latencyMedianUs,
                            row.second.latencyP99Us);
            } else if (std::string(row.first) == "native") {
                std::printf("%-10s %-7s failed\n", kind.name.c_str(), row.first);
            }
        }
        if (tarnResult.ok && nativeResult.ok) {
            std::printf("%-10s ratio tarn/native: throughput %.2f, latency p50 %.2f\n", kind.name.c_str(),
                        tarnResult.messagesPerSecond / nativeResult.messagesPerSecond,
                        tarnResult.latencyMedianUs / nativeResult.latencyMedianUs);
        }
        std::fflush(stdout);
    }
    client.Close();
    tarn.Interrupt(10000);
    ::close(commandPipe[1]);
    ::close(creditPipe[1]);
    ::waitpid(child, nullptr, 0);
    spinner.stop();
    return 0;
}
