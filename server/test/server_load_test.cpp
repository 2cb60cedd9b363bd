// The real `tarn` under hostile and heavy load, on real sockets with a real roscore: clients that
// send slowly or stop in the middle of a packet, relay clients that never read, a filter file
// nested too deep for a recursive parser, and map offsets changed while messages are converted.
// None of them may hold up a well-behaved client or bring the server down.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <geometry_msgs/PointStamped.h>
#include <nav_msgs/Path.h>
#include <ros/ros.h>
#include <std_msgs/String.h>

#include "support/body_builder.h"
#include "support/relay.h"
#include "support/ros_wait.h"
#include "support/tarn_process.h"
#include "support/test_client.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using relay_test::Fields;
using relay_test::TraitsOf;
using tarn_test::MakeHeader;
using tarn_test::PointBody;
using tarn_test::TestClient;

constexpr uint32_t POINT = 4;
constexpr uint32_t PATH = 3;
constexpr uint32_t COORDS_OFFSET = 25;
constexpr uint32_t SUBSCRIBER_SHAPE_SHIFT = 11;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Points of one topic with their arrival times, served by the suite's spinner.
class PointSink {
public:
    explicit PointSink(const std::string& topic)
    {
        ros::NodeHandle nh;
        subscriber_ = nh.subscribe(topic, 10000, &PointSink::OnPoint, this);
    }
    void OnPoint(const geometry_msgs::PointStamped::ConstPtr& message)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        xs_.push_back(message->point.x);
        times_.push_back(Clock::now());
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return xs_.size();
    }
    std::vector<double> Xs()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return xs_;
    }
    // The longest time between two arrivals from the first arrival with x >= from on.
    double LongestGapMs(double from)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        double worst = 0;
        bool started = false;
        for (size_t i = 1; i < xs_.size(); ++i) {
            started = started || xs_[i - 1] >= from;
            if (started) {
                worst = std::max(worst, Milliseconds(times_[i] - times_[i - 1]));
            }
        }
        return worst;
    }

private:
    ros::Subscriber subscriber_;
    std::mutex mutex_;
    std::vector<double> xs_;
    std::vector<Clock::time_point> times_;
};

class ServerLoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TarnTest::InitRos("server_load_test");
        spinner_ = new ros::AsyncSpinner(2);
        spinner_->start();
    }
    // Its threads serve the global queue: they end here, before ROS shuts down.
    static void TearDownTestSuite()
    {
        spinner_->stop();
        delete spinner_;
        spinner_ = nullptr;
    }

    void StartTarn()
    {
        port_ = tarn_test::FreePort();
        ASSERT_TRUE(tarn_.StartServer(port_, {}, {{"QBX_TOOL_LOG_LEVEL", "Debug"}})) << tarn_.Output();
    }

    TestClient Connect()
    {
        TestClient client;
        EXPECT_TRUE(client.Connect("127.0.0.1", port_));
        return client;
    }

    bool StillRunning() { return tarn_.Wait(0) == -1000; }

    static ros::AsyncSpinner* spinner_;
    uint16_t port_ = 0;
    tarn_test::TarnProcess tarn_;
};

ros::AsyncSpinner* ServerLoadTest::spinner_ = nullptr;

// A client that sends a packet one byte at a time, and ten that send 10 header bytes and go
// silent, beside a client that streams points: the stream keeps flowing, the silent ones are
// removed half a second after their last byte, and the slow one, never silent for that long,
// gets its packet through.
TEST_F(ServerLoadTest, SlowAndSilentClientsDoNotDelayAStreamingClient)
{
    StartTarn();
    PointSink stream("/load_stream");
    PointSink drip("/load_drip");
    TestClient streamer = Connect();
    for (int i = 0; i < 100 && stream.Count() == 0; ++i) {
        ASSERT_TRUE(streamer.SendPacket(POINT, "/load_stream", PointBody(-1, 0, 0)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_GT(stream.Count(), 0u) << tarn_.Output();

    std::atomic<bool> stop {false};
    std::atomic<int> sent {0};
    std::thread streaming([&] {
        auto next = Clock::now();
        for (int i = 0; !stop; ++i) {
            if (!streamer.SendPacket(POINT, "/load_stream", PointBody(i, 0, 0))) {
                return;
            }
            ++sent;
            next += std::chrono::milliseconds(5);
            std::this_thread::sleep_until(next);
        }
    });

    std::vector<TestClient> silent;
    for (int i = 0; i < 10; ++i) {
        silent.push_back(Connect());
        ASSERT_TRUE(silent.back().SendRaw(MakeHeader(POINT, 100, "/load_silent").data(), 10));
    }
    // The dripping client first has its publisher made, then sends a whole packet byte by byte,
    // 0.3 s apart: slower than the streamer by far, but never silent for the 0.5 s time-out.
    TestClient dripper = Connect();
    for (int i = 0; i < 100 && drip.Count() == 0; ++i) {
        ASSERT_TRUE(dripper.SendPacket(POINT, "/load_drip", PointBody(-1, 0, 0)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_GT(drip.Count(), 0u);
    const std::vector<uint8_t> packet = tarn_test::MakePacket(POINT, "/load_drip", PointBody(42, 0, 0));
    const size_t dripBytes = 12;  // the first bytes one at a time, the rest at once
    for (size_t i = 0; i < dripBytes; ++i) {
        ASSERT_TRUE(dripper.SendRaw(&packet[i], 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(dripper.SendRaw(packet.data() + dripBytes, packet.size() - dripBytes));
    stop = true;
    streaming.join();

    // Every streamed point is published, and never after a pause near the receive time-out.
    EXPECT_TRUE(TarnTest::WaitUntil([&] { return stream.Count() >= static_cast<size_t>(sent) + 1; }, 10.0))
        << stream.Count() << " of " << sent + 1;
    EXPECT_LT(stream.LongestGapMs(0), 300.0);
    const std::vector<double> xs = stream.Xs();
    for (size_t i = 1; i < xs.size(); ++i) {
        ASSERT_LT(xs[i - 1], xs[i]) << "out of order at " << i;
    }
    EXPECT_TRUE(TarnTest::WaitUntil([&] { return drip.Count() == 2; }, 5.0)) << tarn_.Output();
    EXPECT_EQ(drip.Xs().back(), 42.0);
    for (auto& client : silent) {
        EXPECT_TRUE(client.WaitClosed(5000));
    }
    EXPECT_EQ(tarn_.Count("] failed. Check whether jox-lib and Tarn versions are matched."), 10u) << tarn_.Output();
    EXPECT_EQ(tarn_.Count("Receiving PacketHeader from socket ["), 10u);
    EXPECT_TRUE(StillRunning());
}

// Ten relay clients that never read beside one that reads: the reader gets every message in
// order without a stall, and each of the ten is removed once it has taken no byte for 2 s.
TEST_F(ServerLoadTest, RelayClientsThatNeverReadDoNotDelayOneThatReads)
{
    StartTarn();
    ros::NodeHandle nh;
    ros::Publisher publisher = nh.advertise<std_msgs::String>("/load_relay", 1000);
    TestClient reader = Connect();
    std::vector<TestClient> idle;
    for (int i = 0; i < 10; ++i) {
        idle.push_back(Connect());
        ASSERT_TRUE(idle.back().SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/load_relay", TraitsOf<std_msgs::String>()));
    }
    ASSERT_TRUE(reader.SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/load_relay", TraitsOf<std_msgs::String>()));
    ASSERT_TRUE(TarnTest::WaitUntil([&] { return publisher.getNumSubscribers() >= 1; }, 10.0)) << tarn_.Output();
    ASSERT_TRUE(tarn_.WaitForLog("Created new packet processor", 10000, 11));
    // One subscription per relay, all inside tarn: the reader's relay is live once a probe
    // published on the topic reaches it.
    std_msgs::String probe;
    probe.data = "probe";
    const std::vector<uint8_t> probeBody = Fields(probe);
    bool live = false;
    for (int attempt = 0; attempt < 200 && !live; ++attempt) {
        publisher.publish(probe);
        tarn_test::ReceivedPacket packet;
        live = reader.ReadPacket(packet, 50) && packet.body == probeBody;
    }
    ASSERT_TRUE(live) << tarn_.Output();

    constexpr int MESSAGES = 400;
    // The relay's subscription queue holds 10 messages: the sender keeps at most this many
    // ahead of what the reader has, so a loaded machine cannot make ROS drop one and the
    // count stays exact.
    constexpr int AHEAD = 5;
    const std::string filler(50000, 'f');  // the idle clients' socket buffers fill within about a second
    std::atomic<int> received {0};
    std::atomic<bool> inOrder {true};
    double worstGapMs = 0;
    std::thread reading([&] {
        auto last = Clock::now();
        for (int i = 0; i < MESSAGES; ++i) {
            tarn_test::ReceivedPacket packet;
            if (!reader.ReadPacket(packet, 10000)) {
                return;
            }
            if (packet.body == probeBody) {  // probes still on their way when the relay went live
                --i;
                continue;
            }
            const auto now = Clock::now();
            if (i > 0) {
                worstGapMs = std::max(worstGapMs, Milliseconds(now - last));
            }
            last = now;
            std_msgs::String expected;
            expected.data = std::to_string(i) + filler;
            if (packet.topic != "/load_relay" || packet.body != Fields(expected)) {
                inOrder = false;
            }
            ++received;
        }
    });
    auto next = Clock::now();
    for (int i = 0; i < MESSAGES; ++i) {
        if (!TarnTest::WaitUntil([&] { return received >= i - AHEAD; }, 10.0)) {
            break;  // the reader stopped; its count tells
        }
        std_msgs::String message;
        message.data = std::to_string(i) + filler;
        publisher.publish(message);
        next = std::max(next + std::chrono::milliseconds(10), Clock::now());
        std::this_thread::sleep_until(next);
    }
    reading.join();
    EXPECT_EQ(received, MESSAGES) << tarn_.Output();
    EXPECT_TRUE(inOrder);
    EXPECT_LT(worstGapMs, 500.0);
    EXPECT_TRUE(tarn_.WaitForLog("took no data of topic [/load_relay] for 2000 ms. The relay is stopped and the "
                                 "client is removed.",
                                 10000, 10))
        << tarn_.Output();
    for (auto& client : idle) {
        EXPECT_TRUE(client.WaitClosed(5000));
    }
    EXPECT_TRUE(StillRunning());
}

// The filter file lives in "config" of the installation root: these tests run a copy of `tarn`
// from an installation tree of their own.
class FilterFileLoadTest : public ServerLoadTest {
protected:
    void SetUp() override
    {
        static const std::string bin = std::getenv("TARN_BIN") != nullptr ? std::getenv("TARN_BIN") : "";
        ASSERT_FALSE(bin.empty());
        const char* workdir = std::getenv("TARN_TEST_WORKDIR");
        const fs::path root = fs::path(workdir != nullptr ? workdir : fs::current_path().string()) / "load_install";
        fs::create_directories(root / "bin");
        fs::create_directories(root / "config");
        const fs::path copy = root / "bin" / "tarn";
        fs::copy_file(bin, copy, fs::copy_options::overwrite_existing);
        filterFile_ = (root / "config" / "map_offset_filter_setting.json").string();
        ::setenv("TARN_BIN", copy.c_str(), 1);
    }

    void WriteFilter(const std::string& text) const
    {
        std::ofstream file(filterFile_, std::ios::trunc);
        file << text;
    }

    std::string filterFile_;
};

std::vector<uint8_t> OffsetBody(double x, double y)
{
    return TarnTest::BodyBuilder().F64(x).F64(y).Bytes();
}

// A filter file nested 200,000 arrays deep is refused as any unusable file is, and the server
// goes on; a good file afterwards is read.
TEST_F(FilterFileLoadTest, DeeplyNestedFilterFileIsRefused)
{
    WriteFilter(std::string(200000, '[') + std::string(200000, ']'));
    StartTarn();
    TestClient client = Connect();
    ASSERT_TRUE(client.SendPacket(COORDS_OFFSET, "/coords_offset", OffsetBody(1.0, 2.0)));
    EXPECT_TRUE(tarn_.WaitForLog("Failed to parse the JSON file.", 10000)) << tarn_.Output().substr(0, 4000);
    EXPECT_TRUE(StillRunning());

    WriteFilter("{\"topics\": [\"/deep_points\"], \"tf_child_frame_id\": []}");
    ASSERT_TRUE(client.SendPacket(COORDS_OFFSET, "/coords_offset", OffsetBody(1.0, 2.0)));
    ASSERT_TRUE(tarn_.WaitForLog("Offset received:", 10000));
    TarnTest::MessageWaiter<geometry_msgs::PointStamped> points("/deep_points");
    for (int i = 0; i < 100 && points.Messages().empty(); ++i) {
        ASSERT_TRUE(client.SendPacket(POINT, "/deep_points", PointBody(11.0, 12.0, 0)));
        points.WaitForMessages(1, 0.1);
    }
    ASSERT_FALSE(points.Messages().empty());
    EXPECT_EQ(points.Messages()[0].point.x, 10.0);
    EXPECT_EQ(points.Messages()[0].point.y, 10.0);
    EXPECT_TRUE(StillRunning());
}

// Offsets changed by one client while another streams paths of many poses: every message is
// shifted by one (x, y) pair, never the x of one and the y of another.
TEST_F(FilterFileLoadTest, OffsetsChangedUnderLoadAreNeverMixedWithinAMessage)
{
    WriteFilter("{\"topics\": [\"/mixed_path\"], \"tf_child_frame_id\": []}");
    StartTarn();
    TestClient offsets = Connect();
    TestClient paths = Connect();
    ASSERT_TRUE(offsets.SendPacket(COORDS_OFFSET, "/coords_offset", OffsetBody(1.0, 1.0)));
    ASSERT_TRUE(tarn_.WaitForLog("Offset received:", 10000));

    constexpr uint32_t POSES = 2000;
    TarnTest::BodyBuilder body;
    body.Header(1, 2, 3, "map").U32(POSES);
    for (uint32_t i = 0; i < POSES; ++i) {
        body.Header(1, 2, 3, "map").F64(0).F64(0).F64(0).F64(0).F64(0).F64(0).F64(1);
    }
    ros::NodeHandle nh;
    std::mutex mutex;
    int messages = 0;
    int mixed = 0;
    ros::Subscriber subscriber = nh.subscribe<nav_msgs::Path>("/mixed_path", 1000,
        [&](const nav_msgs::Path::ConstPtr& path) {
            std::lock_guard<std::mutex> lock(mutex);
            ++messages;
            const auto& first = path->poses.at(0).pose.position;
            for (const auto& pose : path->poses) {
                // The client sends (k, k) only: both coordinates of every pose come out as -k.
                if (pose.pose.position.x != first.x || pose.pose.position.y != first.x) {
                    ++mixed;
                    return;
                }
            }
        });
    for (int i = 0; i < 100 && messages == 0; ++i) {
        ASSERT_TRUE(paths.SendPacket(PATH, "/mixed_path", body.Bytes()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_GT(messages, 0) << tarn_.Output().substr(0, 4000);

    std::atomic<bool> stop {false};
    std::thread changing([&] {
        for (int k = 2; !stop; ++k) {
            if (!offsets.SendPacket(COORDS_OFFSET, "/coords_offset", OffsetBody(k, k))) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(paths.SendPacket(PATH, "/mixed_path", body.Bytes()));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    changing.join();
    EXPECT_TRUE(TarnTest::WaitUntil([&] { std::lock_guard<std::mutex> l(mutex); return messages >= 200; }, 10.0));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(mixed, 0) << "of " << messages << " messages";
    EXPECT_TRUE(StillRunning());
}

}  // namespace
