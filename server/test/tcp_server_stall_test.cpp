// The real `tarn` when it is itself the slow party: stopped by the system, held up inside a pass by a
// master that does not answer, or out of descriptors. A client is removed for its own silence only,
// and a process without descriptors neither spins nor floods its log while it goes on serving.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <custom/Video.h>
#include <geometry_msgs/PointStamped.h>
#include <ros/network.h>
#include <ros/ros.h>
#include <xmlrpcpp/XmlRpcClient.h>
#include <xmlrpcpp/XmlRpcValue.h>

#include "support/perception_bodies.h"
#include "support/ros_wait.h"
#include "support/tarn_fixture.h"
#include "support/tarn_process.h"
#include "support/test_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using tarn_test::MakeHeader;
using tarn_test::PointBody;
using tarn_test::SendUntilReceived;
using tarn_test::TestClient;
using TarnTest::MessageWaiter;

constexpr uint32_t IMAGE = 2;
constexpr uint32_t POINT = 4;
constexpr size_t PIECE = 64 * 1024;
const std::map<std::string, std::string> DEBUG_LOG {{"QBX_TOOL_LOG_LEVEL", "Debug"}};

std::string Exits(int socket)
{
    return "The visual application node socket [" + std::to_string(socket) + "] exits.";
}

std::string AcceptFailure(int error)
{
    return "[Error][Comm] Failed to accept the connection request from a visual application node. Socket error code:" +
           std::to_string(error) + ". Restart the visual application node.";
}

// Stops a process for a while and lets it go on; a test that fails in between never leaves it stopped.
class Pause {
public:
    explicit Pause(pid_t pid) : pid_(pid) { stopped_ = ::kill(pid_, SIGSTOP) == 0; }
    ~Pause() { Resume(); }
    bool Stopped() const { return stopped_; }
    void Resume()
    {
        if (stopped_) {
            ::kill(pid_, SIGCONT);
            stopped_ = false;
        }
    }
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

private:
    pid_t pid_;
    bool stopped_ = false;
};

// CPU time of a process (all its threads), user and system, in seconds.
double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold blanks: the fields are counted from its closing parenthesis.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            user = std::stoull(field);
        } else if (i == 15) {
            system = std::stoull(field);
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

size_t OpenDescriptors(pid_t pid)
{
    size_t count = 0;
    DIR* dir = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (dir == nullptr) {
        return 0;
    }
    while (const dirent* entry = ::readdir(dir)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    ::closedir(dir);
    return count;
}

// The XML-RPC address of a ROS node, from the master; empty when the master does not know the node.
std::string NodeUri(const std::string& node)
{
    XmlRpc::XmlRpcValue args;
    XmlRpc::XmlRpcValue result;
    XmlRpc::XmlRpcValue payload;
    args[0] = ros::this_node::getName();
    args[1] = node;
    if (!ros::master::execute("lookupNode", args, result, payload, false) ||
        payload.getType() != XmlRpc::XmlRpcValue::TypeString) {
        return {};
    }
    return static_cast<std::string>(payload);
}

// Whether the node at this address reports an outgoing link on the topic, from its own bus information.
bool PublishesOverLink(const std::string& uri, const std::string& topic)
{
    std::string host;
    uint32_t port = 0;
    if (!ros::network::splitURI(uri, host, port)) {
        return false;
    }
    XmlRpc::XmlRpcClient client(host.c_str(), static_cast<int>(port), "/");
    XmlRpc::XmlRpcValue args;
    XmlRpc::XmlRpcValue result;
    args[0] = ros::this_node::getName();
    const bool answered = client.execute("getBusInfo", args, result);
    client.close();
    if (!answered || result.getType() != XmlRpc::XmlRpcValue::TypeArray || result.size() < 3 ||
        result[2].getType() != XmlRpc::XmlRpcValue::TypeArray) {
        return false;
    }
    for (int i = 0; i < result[2].size(); ++i) {
        XmlRpc::XmlRpcValue& link = result[2][i];
        if (link.getType() == XmlRpc::XmlRpcValue::TypeArray && link.size() >= 5 &&
            link[2].getType() == XmlRpc::XmlRpcValue::TypeString &&
            link[4].getType() == XmlRpc::XmlRpcValue::TypeString &&
            static_cast<std::string>(link[2]) == "o" && static_cast<std::string>(link[4]) == topic) {
            return true;
        }
    }
    return false;
}

// The connections a process holds whose local end is this TCP port (on IPv4).
size_t ConnectionsOnPort(pid_t pid, uint32_t port)
{
    const std::string dir = "/proc/" + std::to_string(pid);
    std::set<std::string> inodes;
    if (DIR* fds = ::opendir((dir + "/fd").c_str())) {
        while (const dirent* entry = ::readdir(fds)) {
            char target[64] = {};
            const std::string path = dir + "/fd/" + entry->d_name;
            const ssize_t length = ::readlink(path.c_str(), target, sizeof(target) - 1);
            const std::string text(target, length > 0 ? static_cast<size_t>(length) : 0);
            if (text.rfind("socket:[", 0) == 0 && text.size() > 9) {
                inodes.insert(text.substr(8, text.size() - 9));
            }
        }
        ::closedir(fds);
    }
    std::ifstream table(dir + "/net/tcp");
    std::string line;
    std::getline(table, line);  // the column titles
    size_t count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        const size_t colon = local.find(':');
        if (state == "01" && colon != std::string::npos && inodes.count(inode) != 0 &&
            std::stoul(local.substr(colon + 1), nullptr, 16) == port) {
            ++count;
        }
    }
    return count;
}

// Waits until tarn's ROS side is at rest: the rosout node (when there is one) has its link on the log
// topic, and no XML-RPC call into tarn is still open. A ROS peer that connects while tarn is out of
// descriptors makes roscpp's own poll thread spin (it logs and retries an accept that cannot succeed),
// and a call that closes frees a descriptor that the server then takes for one more client.
bool WaitForRosAtRest(pid_t tarn)
{
    const std::string uri = NodeUri("/tarn_server");
    std::string host;
    uint32_t port = 0;
    if (!ros::network::splitURI(uri, host, port)) {
        return false;
    }
    if (!NodeUri("/rosout").empty() &&
        !TarnTest::WaitUntil([&] { return PublishesOverLink(uri, "/rosout"); }, 30.0)) {
        return false;
    }
    return TarnTest::WaitUntil([&] { return ConnectionsOnPort(tarn, port) == 0; }, 10.0);
}

// Sends one packet in pieces of PIECE bytes, one piece every 100 ms, on a thread of its own.
class SlowUpload {
public:
    SlowUpload(TestClient& client, std::vector<uint8_t> packet) : client_(client), packet_(std::move(packet))
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~SlowUpload() { Join(); }
    void Join()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    size_t Pieces() const { return pieces_; }
    bool Failed() const { return failed_; }

private:
    void Run()
    {
        auto next = Clock::now();
        for (size_t at = 0; at < packet_.size(); at += PIECE) {
            if (!client_.SendRaw(packet_.data() + at, std::min(PIECE, packet_.size() - at))) {
                failed_ = true;
                return;
            }
            ++pieces_;
            next += std::chrono::milliseconds(100);
            std::this_thread::sleep_until(next);
        }
    }

    TestClient& client_;
    std::vector<uint8_t> packet_;
    std::atomic<size_t> pieces_ {0};
    std::atomic<bool> failed_ {false};
    std::thread thread_;
};

// Waits for a frame of this size: frames sent before (to make the publisher) may still come first.
bool WaitForFrameOfSize(MessageWaiter<custom::Video>& frames, size_t size, const custom::Video*& found)
{
    return TarnTest::WaitUntil(
        [&] {
            frames.WaitForMessages(frames.Messages().size() + 1, 0.05);
            for (const auto& message : frames.Messages()) {
                if (message.data.size() == size) {
                    found = &message;
                    return true;
                }
            }
            return false;
        },
        30.0);
}

// The points with x from 0 on (those sent before, with x -1, to make the publisher, left out).
std::vector<double> StreamedXs(const MessageWaiter<geometry_msgs::PointStamped>& points)
{
    std::vector<double> xs;
    for (const auto& message : points.Messages()) {
        if (message.point.x >= 0) {
            xs.push_back(message.point.x);
        }
    }
    return xs;
}

class TcpServerStallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TarnTest::InitRos("tcp_server_stall_test"); }

    void StartTarn(const std::map<std::string, std::string>& env = DEBUG_LOG)
    {
        port_ = tarn_test::FreePort();
        ASSERT_TRUE(tarn_.StartServer(port_, {}, env)) << tarn_.Output();
    }

    TestClient Connect()
    {
        TestClient client;
        EXPECT_TRUE(client.Connect("127.0.0.1", port_));
        return client;
    }

    // Connects the uploader and has its frames' publisher made and connected with a small frame;
    // the server's socket number of the uploader, or -1.
    int ConnectUploader(TestClient& uploader, MessageWaiter<custom::Video>& frames, const std::string& topic)
    {
        uploader = Connect();
        const int socket = tarn_test::ServerSocketOf(tarn_, uploader);
        if (socket < 0 || !SendUntilReceived(uploader, frames, IMAGE, topic,
                              PerceptionTest::VideoBody("camera", PerceptionTest::StreamBytes(1000)))) {
            return -1;
        }
        return socket;
    }

    // The upload went out whole, its frame was published unchanged, and its client was never removed.
    void ExpectDelivered(SlowUpload& upload, MessageWaiter<custom::Video>& frames, const std::vector<uint8_t>& frame,
        int uploaderSocket)
    {
        upload.Join();
        ASSERT_FALSE(upload.Failed()) << tarn_.Output();
        const custom::Video* received = nullptr;
        ASSERT_TRUE(WaitForFrameOfSize(frames, frame.size(), received)) << tarn_.Output();
        EXPECT_TRUE(received->data == frame);
        EXPECT_EQ(tarn_.Count(Exits(uploaderSocket)), 0u) << tarn_.Output();
    }

    uint16_t port_ = 0;
    tarn_test::TarnProcess tarn_;
};

// A 20 MB camera frame uploaded in 64 KiB pieces every 100 ms, while the server process is stopped
// for 1.5 s: the uploader never paused, so it stays and its frame is published whole. A client that
// really stops in the middle of a packet is still removed half a second after its last byte.
TEST_F(TcpServerStallTest, StoppedServerDoesNotRemoveAClientThatKeptSending)
{
    StartTarn();
    MessageWaiter<custom::Video> frames("/stall/camera", 10);
    TestClient uploader;
    const int uploaderSocket = ConnectUploader(uploader, frames, "/stall/camera");
    ASSERT_GE(uploaderSocket, 0) << tarn_.Output();
    frames.Clear();

    const std::vector<uint8_t> frame = PerceptionTest::StreamBytes(20000000);
    SlowUpload upload(uploader, tarn_test::MakePacket(IMAGE, "/stall/camera",
        PerceptionTest::VideoBody("camera", frame, 1, 1700000500, 0)));

    // The silent client: a header and a part of the body, then nothing.
    TestClient silent = Connect();
    const int silentSocket = tarn_test::ServerSocketOf(tarn_, silent);
    ASSERT_GE(silentSocket, 0);
    ASSERT_TRUE(silent.SendRaw(MakeHeader(POINT, 100, "/stall/silent")));
    ASSERT_TRUE(silent.SendRaw(std::vector<uint8_t>(10, 0)));
    const Clock::time_point lastByte = Clock::now();
    ASSERT_TRUE(silent.WaitClosed(5000)) << tarn_.Output();
    EXPECT_GE(Clock::now() - lastByte, std::chrono::milliseconds(500));
    const std::string s = std::to_string(silentSocket);
    EXPECT_TRUE(tarn_.WaitForLog("[Debug][Comm] Socket [" + s + "] recv failed.", 5000)) << tarn_.Output();
    EXPECT_TRUE(tarn_.WaitForLog("[Error][Comm] Receiving binary data from socket [" + s +
                                     "] failed. Check whether jox-lib and Tarn versions are matched.",
                                 5000));
    EXPECT_TRUE(tarn_.WaitForLog(Exits(silentSocket), 5000));

    // Stop the server well inside the upload, while pieces keep coming.
    ASSERT_TRUE(TarnTest::WaitUntil([&] { return upload.Pieces() >= 30 || upload.Failed(); }, 30.0));
    ASSERT_FALSE(upload.Failed()) << tarn_.Output();
    {
        Pause pause(tarn_.Pid());
        ASSERT_TRUE(pause.Stopped());
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    ExpectDelivered(upload, frames, frame, uploaderSocket);
    EXPECT_EQ(tarn_.Count("Socket [" + std::to_string(uploaderSocket) + "] recv failed."), 0u);
}

// The pass itself is slow: the first packet of a new topic makes its publisher, and the master,
// stopped for 1.5 s, does not answer the registration meanwhile. A client in the middle of an upload
// whose bytes wait in the kernel all that time is not removed for the server's stall.
TEST_F(TcpServerStallTest, SlowPassDoesNotRemoveAClientThatKeptSending)
{
    StartTarn();
    XmlRpc::XmlRpcValue args;
    XmlRpc::XmlRpcValue result;
    XmlRpc::XmlRpcValue payload;
    args[0] = ros::this_node::getName();
    ASSERT_TRUE(ros::master::execute("getPid", args, result, payload, true));
    const pid_t master = static_cast<int>(payload);
    ASSERT_GT(master, 0);

    MessageWaiter<custom::Video> frames("/stall/front", 10);
    TestClient uploader;
    const int uploaderSocket = ConnectUploader(uploader, frames, "/stall/front");
    ASSERT_GE(uploaderSocket, 0) << tarn_.Output();
    frames.Clear();
    TestClient other = Connect();
    ASSERT_GE(tarn_test::ServerSocketOf(tarn_, other), 0);

    const std::vector<uint8_t> frame = PerceptionTest::StreamBytes(3000000);
    SlowUpload upload(uploader, tarn_test::MakePacket(IMAGE, "/stall/front",
        PerceptionTest::VideoBody("camera", frame, 2, 1700000600, 0)));
    ASSERT_TRUE(TarnTest::WaitUntil([&] { return upload.Pieces() >= 10 || upload.Failed(); }, 30.0));
    {
        Pause pause(master);
        ASSERT_TRUE(pause.Stopped());
        ASSERT_TRUE(other.SendPacket(POINT, "/stall/new_topic", PointBody(1, 2, 3)));
        // The listening thread is now inside the registration; it waits there until the master goes on.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    EXPECT_TRUE(tarn_.WaitForLog("The topic is [/stall/new_topic]", 10000)) << tarn_.Output();
    ExpectDelivered(upload, frames, frame, uploaderSocket);
}

// Out of descriptors: with more clients than its limit allows, the server does not spin on the
// connection it cannot take, logs the failure once for the whole shortage, keeps publishing what its
// connected client sends, and accepts again once the other clients have gone.
TEST_F(TcpServerStallTest, ServerOutOfDescriptorsKeepsServingAndAcceptsAgainLater)
{
    StartTarn({});  // Info: the log file, opened for every line, is out of reach meanwhile too
    MessageWaiter<geometry_msgs::PointStamped> points("/stall/points", 10000);
    TestClient streamer = Connect();
    ASSERT_TRUE(SendUntilReceived(streamer, points, POINT, "/stall/points", PointBody(-1, 0, 0))) << tarn_.Output();
    ASSERT_TRUE(WaitForRosAtRest(tarn_.Pid())) << tarn_.Output();

    // Room for 20 more descriptors, then 40 clients: about half of them wait in the listen queue.
    const size_t open = OpenDescriptors(tarn_.Pid());
    ASSERT_GT(open, 0u);
    rlimit limit {};
    limit.rlim_cur = open + 20;
    limit.rlim_max = open + 20;
    ASSERT_EQ(::prlimit(tarn_.Pid(), RLIMIT_NOFILE, &limit, nullptr), 0) << errno;
    std::vector<TestClient> crowd(40);
    for (auto& client : crowd) {
        ASSERT_TRUE(client.Connect("127.0.0.1", port_));
    }
    ASSERT_TRUE(tarn_.WaitForLog(AcceptFailure(EMFILE), 10000)) << tarn_.Output();

    // Five seconds of shortage while the connected client streams points.
    const double cpuBefore = CpuSeconds(tarn_.Pid());
    const Clock::time_point start = Clock::now();
    auto next = start;
    int sent = 0;
    while (Clock::now() - start < std::chrono::seconds(5)) {
        ASSERT_TRUE(streamer.SendPacket(POINT, "/stall/points", PointBody(sent, 0, 0)));
        ++sent;
        next += std::chrono::milliseconds(50);
        const double left = std::chrono::duration<double>(next - Clock::now()).count();
        points.ExpectNoMoreMessages(std::max(left, 0.0));  // serves the subscription until the next point
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds(tarn_.Pid()) - cpuBefore;
    EXPECT_TRUE(TarnTest::WaitUntil(
        [&] {
            points.WaitForMessages(points.Messages().size() + 1, 0.05);
            return StreamedXs(points).size() >= static_cast<size_t>(sent);
        },
        10.0))
        << StreamedXs(points).size() << " of " << sent;
    const std::vector<double> xs = StreamedXs(points);
    for (size_t i = 0; i < xs.size(); ++i) {
        ASSERT_EQ(xs[i], static_cast<double>(i));
    }
    std::cout << "tarn out of descriptors: " << cpu << " s of CPU in " << seconds << " s" << std::endl;
    EXPECT_LT(cpu, 0.2 * seconds);
    EXPECT_EQ(tarn_.Count(AcceptFailure(EMFILE)), 1u) << tarn_.Output();

    // The crowd leaves; the next client is accepted and served.
    crowd.clear();
    TestClient late;
    ASSERT_TRUE(late.Connect("127.0.0.1", port_));
    ASSERT_GE(tarn_test::ServerSocketOf(tarn_, late, 15000), 0) << tarn_.Output();
    points.Clear();
    ASSERT_TRUE(SendUntilReceived(late, points, POINT, "/stall/points", PointBody(1000, 0, 0))) << tarn_.Output();
    EXPECT_EQ(points.Messages().back().point.x, 1000);
    EXPECT_TRUE(tarn_.Wait(0) == -1000);
}

}  // namespace
