// The real `tarn` executable against real TCP clients and a real ROS subscriber: packet reading and
// checks, limits, the connection table's rules, and start and stop of the process.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <geometry_msgs/PointStamped.h>
#include <ros/ros.h>
#include <sensor_msgs/PointCloud2.h>
#include <std_msgs/String.h>
#include <xmlrpcpp/XmlRpcValue.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "converter/wire_types.h"
#include "support/relay.h"
#include "support/ros_wait.h"
#include "support/tarn_process.h"
#include "support/test_client.h"

namespace {

using tarn_test::MakeHeader;
using tarn_test::MakePacket;
using tarn_test::PointBody;
using tarn_test::TarnProcess;
using tarn_test::TestClient;

// Wire type ids used by the tests; the table checked in
// EveryDataTypeMakesItsPublicationOrSubscription maps 4 to geometry_msgs/PointStamped and 7 to
// geometry_msgs/PoseStamped.
constexpr uint32_t POINT = 4;
constexpr uint32_t POSE = 7;
// Environment given to every server start so that Debug-level lines, such as "Socket [n] recv
// failed.", reach the output that the tests wait for and count.
const std::map<std::string, std::string> DEBUG_LOG {{"QBX_TOOL_LOG_LEVEL", "Debug"}};

// Pauses here are measured against the server's 0.5 s receive time-out: 150 ms stays under it, 600
// ms goes over it.
void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Collects the points published on one topic.
class PointSink {
public:
    // The large queue keeps a burst of points and repeated primes from being dropped; callbacks
    // run on the suite's AsyncSpinner threads, not on the test thread, so all access to messages_
    // goes through mutex_.
    explicit PointSink(const std::string& topic)
    {
        ros::NodeHandle nh;
        subscriber_ = nh.subscribe(topic, 10000, &PointSink::OnPoint, this);
    }

    // Runs on a spinner thread; it keeps a copy of every message and wakes every waiter so each
    // one re-scans the list.
    void OnPoint(const geometry_msgs::PointStamped::ConstPtr& message)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(*message);
        condition_.notify_all();
    }

    // Waits until a message with this x has arrived.
    bool WaitForX(double x, int timeoutMs)
    {
        // The predicate scans the whole list, so a message that arrived before the call also
        // counts; the result is false when the time-out passes first. Exact comparison is used
        // because the tests send whole numbers that a double holds exactly.
        std::unique_lock<std::mutex> lock(mutex_);
        return condition_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const auto& m : messages_) {
                if (m.point.x == x) {
                    return true;
                }
            }
            return false;
        });
    }

    std::vector<geometry_msgs::PointStamped> Messages()
    {
        // Returns a copy taken under the lock, so the caller can iterate while callbacks keep
        // appending.
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

    // Sends points with x = marker until one arrives: the publisher is created by the first packet
    // and messages flow only once the subscription is connected to it.
    bool Prime(TestClient& client, const std::string& topic, double marker = -1.0)
    {
        // At most 100 rounds of a 100 ms wait, about 10 s in all; each round sends one more
        // marker, so the sink may hold several markers, which tests skip by keeping only x >= 0
        // when the marker is -1.
        for (int i = 0; i < 100; ++i) {
            // A failed send means the connection is gone, so waiting longer cannot help.
            if (!client.SendPacket(POINT, topic, PointBody(marker, 0, 0))) {
                return false;
            }
            if (WaitForX(marker, 100)) {
                return true;
            }
        }
        return false;
    }

private:
    // Held for the sink's lifetime; messages stop when the sink is destroyed.
    ros::Subscriber subscriber_;
    std::mutex mutex_;
    std::condition_variable condition_;
    // Guarded by mutex_; grows without bound during a test.
    std::vector<geometry_msgs::PointStamped> messages_;
};

// Each test starts its own server process on a free port through StartTarn, while ROS
// initialisation and the callback spinner are shared by the whole suite.
class TcpServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TarnTest::InitRos("tcp_server_test");
        // Two threads serve the global callback queue, so subscriber callbacks run while the test
        // thread blocks in a wait; without them no message would ever be delivered and every
        // WaitForX would time out.
        spinner_ = new ros::AsyncSpinner(2);
        spinner_->start();
    }
    // Its threads serve the global queue: they end here, before ROS shuts down.
    static void TearDownTestSuite()
    {
        // Stopped before delete so no callback runs on a spinner thread while it is being
        // destroyed.
        spinner_->stop();
        delete spinner_;
        spinner_ = nullptr;
    }

    // An ASSERT inside this helper returns only from the helper; the failure is still recorded and
    // the server's output is printed with it.
    void StartTarn(const std::vector<std::string>& extra = {})
    {
        port_ = tarn_test::FreePort();
        // The extra arguments go on the server's command line, for example "-d" in the
        // disable-switch test.
        ASSERT_TRUE(tarn_.StartServer(port_, extra, DEBUG_LOG)) << tarn_.Output();
    }

    // Uses EXPECT rather than ASSERT because ASSERT can only appear in functions returning void; a
    // failed connect still yields a client and the test carries on.
    TestClient Connect()
    {
        TestClient client;
        EXPECT_TRUE(client.Connect("127.0.0.1", port_));
        return client;
    }

    // The server's socket number of a client, from the server's accept line.
    int ServerSocketOf(const TestClient& client) { return tarn_test::ServerSocketOf(tarn_, client); }

    // Exact text logged when the server removes a connection; tests count it instead of searching
    // for it because socket numbers are reused by later clients.
    static std::string Exits(int socket)
    {
        return "The visual application node socket [" + std::to_string(socket) + "] exits.";
    }

    // Shared by all tests of the suite; set in SetUpTestSuite and cleared in TearDownTestSuite.
    static ros::AsyncSpinner* spinner_;
    // Zero until StartTarn picks a free port; Connect uses whatever value is set.
    uint16_t port_ = 0;
    TarnProcess tarn_;
};

ros::AsyncSpinner* TcpServerTest::spinner_ = nullptr;

TEST_F(TcpServerTest, PublishesPointsInArrivalOrder)
{
    StartTarn();
    PointSink sink("/e2e_points");
    TestClient client = Connect();
    // Priming first makes sure the subscription is linked before the counted points are sent;
    // primes carry x = -1 and are left out by the x >= 0 filter below.
    ASSERT_TRUE(sink.Prime(client, "/e2e_points"));
    for (int i = 0; i < 50; ++i) {
        // Frame "/base" is expected back as "base", so the leading slash is removed on the way to
        // ROS.
        ASSERT_TRUE(client.SendPacket(POINT, "/e2e_points", PointBody(i, 2.5, -3.0, "/base", 7)));
    }
    // Waiting only for the last point is enough because the count and order checks below catch any
    // loss or reordering of the earlier ones.
    ASSERT_TRUE(sink.WaitForX(49, 5000));
    std::vector<double> xs;
    for (const auto& m : sink.Messages()) {
        if (m.point.x >= 0) {
            xs.push_back(m.point.x);
            EXPECT_EQ(m.point.y, 2.5);
            EXPECT_EQ(m.point.z, -3.0);
            EXPECT_EQ(m.header.frame_id, "base");
        }
    }
    // Exactly 50 values in the order 0..49 rules out lost, duplicated and reordered points
    // together.
    ASSERT_EQ(xs.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(xs[i], i);
    }
}

// Version, topic and type are checked in this order after the whole packet was read: a failing
// packet is dropped with its line and the stream stays in step on the same connection.
TEST_F(TcpServerTest, HeaderChecksDropPacketAndKeepConnection)
{
    StartTarn();
    PointSink sink("/checked");
    TestClient client = Connect();
    // Taken before any bad packet so the end of the test can check that this connection never
    // logged its exit.
    const int socket = ServerSocketOf(client);
    struct Case {
        uint32_t type;
        std::string topic;
        uint32_t version;
        std::string line;
    };
    // Shared tail of every invalid-topic line; each case prepends "Invalid topic name[" and the
    // topic itself.
    const std::string topicRule =
        "]. A valid topic name must start with an English letter(a-z/A-Z) or / and consist of uppercase and "
        "lowercase letters,digits,slashes(/),or underscores(_)";
    // The order of checks shows in the last rows: type 77 with topic "9bad" reports only the
    // topic, and type 77 with version 3 reports only the version. 4294967295 is logged as -1, so
    // the type is printed as a signed 32-bit value. 10 and 31 are absent from the wire type table.
    const std::vector<Case> cases = {
        {POINT, "/checked", 0, "Unsupported version 0. Currently, only version 1 is supported."},
        {POINT, "/checked", 2, "Unsupported version 2. Currently, only version 1 is supported."},
        {POINT, "1a", 1, "Invalid topic name[1a" + topicRule},
        {POINT, "_a", 1, "Invalid topic name[_a" + topicRule},
        {POINT, "/", 1, "Invalid topic name[/" + topicRule},
        {POINT, "", 1, "Invalid topic name[" + topicRule},
        {POINT, "a-b", 1, "Invalid topic name[a-b" + topicRule},
        {POINT, "a b", 1, "Invalid topic name[a b" + topicRule},
        {10, "/checked", 1, "Unknown type 10. Check whether jox-lib and Tarn versions are matched."},
        {31, "/checked", 1, "Unknown type 31. Check whether jox-lib and Tarn versions are matched."},
        {4294967295u, "/checked", 1, "Unknown type -1. Check whether jox-lib and Tarn versions are matched."},
        {77, "9bad", 1, "Invalid topic name[9bad" + topicRule},
        {77, "/checked", 3, "Unsupported version 3. Currently, only version 1 is supported."},
    };
    for (const auto& c : cases) {
        // The body is a valid point body, so only the header field under test can cause the
        // rejection.
        ASSERT_TRUE(client.SendPacket(c.type, c.topic, PointBody(1, 1, 1), c.version));
        // The streamed message names the failing case, since all cases share one loop.
        EXPECT_TRUE(tarn_.WaitForLog(c.line, 5000)) << c.line;
        EXPECT_NE(tarn_.Output().find("[Error][Comm]"), std::string::npos);
    }
    // The later checks were not run for a packet that failed an earlier one.
    EXPECT_EQ(tarn_.Count("Unknown type 77"), 0u);
    // Nothing was created for the rejected packets, and the connection still carries data.
    EXPECT_EQ(tarn_.Count("Created new packet processor"), 0u);
    // A data packet still getting through on the same connection shows that every rejected
    // packet's length was honoured; reading one byte too few or too many would have broken the
    // framing of every later packet.
    ASSERT_TRUE(sink.Prime(client, "/checked"));
    EXPECT_EQ(tarn_.Count(Exits(socket)), 0u);
}

TEST_F(TcpServerTest, TopicFieldEndsAtItsFirstZeroByte)
{
    StartTarn();
    // 63 characters; with its ending zero byte it takes up all 64 bytes that the loop below treats
    // as the topic field.
    const std::string longTopic = "/" + std::string(62, 'l');
    PointSink tail("/tail");
    PointSink full(longTopic);
    TestClient client = Connect();
    std::vector<uint8_t> packet = MakePacket(POINT, "/tail", PointBody(5, 0, 0));
    // The topic field starts at offset 12; "/tail" takes bytes 12 to 16 and its zero byte is at
    // 17, so 18 up to 75 are filled with 'x', and the server must stop reading the topic at byte
    // 17.
    for (size_t i = 12 + 6; i < 12 + 64; ++i) {
        packet[i] = 'x';  // after the zero byte that ends "/tail"
    }
    bool arrived = false;
    // The same resend loop as Prime, built by hand because the packet is raw rather than produced
    // by SendPacket.
    for (int i = 0; i < 100 && !arrived; ++i) {
        ASSERT_TRUE(client.SendRaw(packet));
        arrived = tail.WaitForX(5, 100);
    }
    EXPECT_TRUE(arrived);
    // The longest topic that still ends with a zero byte inside the field must arrive whole, and
    // the log line must show it untruncated.
    ASSERT_TRUE(full.Prime(client, longTopic));
    EXPECT_NE(tarn_.Output().find("The topic is [" + longTopic + "], The type is [Point]."), std::string::npos);
}

TEST_F(TcpServerTest, BadLengthEndsTheConnection)
{
    StartTarn();
    // Zero has a message of its own; 83886081 is one past the top of the range the log states, and
    // 4294967295 is the largest value a uint32_t can hold.
    for (const uint32_t length : {0u, 83886081u, 4294967295u}) {
        TestClient client = Connect();
        const int socket = ServerSocketOf(client);
        // Only a header is sent, so the server must reject on the length alone without waiting for
        // a body.
        ASSERT_TRUE(client.SendRaw(MakeHeader(POINT, length, "/len")));
        const std::string s = std::to_string(socket);
        // The range message is matched up to its newline, while the zero-length message ends at
        // its full stop.
        const std::string line =
            length == 0 ? "Invalid length [0] in PacketHeader from socket [" + s +
                              "]. Check whether jox-lib and Tarn versions are matched."
                        : "Invalid length [" + std::to_string(length) + "] in PacketHeader from socket [" + s +
                              "], value should be in the range of 1 to 83886080\n";
        EXPECT_TRUE(tarn_.WaitForLog(line, 5000)) << line << tarn_.Output();
        // Every bad length must also close the socket, so each length gets its own client.
        EXPECT_TRUE(client.WaitClosed(5000));
        EXPECT_TRUE(tarn_.WaitForLog(Exits(socket), 5000));
    }
}

TEST_F(TcpServerTest, LargestLengthIsRead)
{
    StartTarn();
    PointSink sink("/after_big");
    TestClient client = Connect();
    const int socket = ServerSocketOf(client);
    // Built whole before sending: a pause of 0.5 s between header and body would end the connection.
    std::vector<uint8_t> packet = MakeHeader(POINT, 83886080u, "/big");
    packet.resize(packet.size() + 83886080u, 0);
    // More than 83 million bytes in a single write; the failure message includes the server output
    // to show where reading stopped.
    ASSERT_TRUE(client.SendRaw(packet)) << tarn_.Output();
    // The Point converter refuses the body's length; the connection is not affected.
    EXPECT_TRUE(tarn_.WaitForLog("The expected length is 100", 10000)) << tarn_.Output();
    // The next packet is read at the right offset only if every byte of the large body was
    // consumed.
    ASSERT_TRUE(sink.Prime(client, "/after_big"));
    EXPECT_EQ(tarn_.Count(Exits(socket)), 0u);
    // Also proves the top of the range is accepted rather than reported as invalid.
    EXPECT_EQ(tarn_.Count("Invalid length"), 0u);
}

TEST_F(TcpServerTest, PacketsSplitOrJoinedAcrossSegmentsAreReassembled)
{
    StartTarn();
    PointSink sink("/split");
    TestClient client = Connect();
    // Primed first so the later waits measure only the reassembly, not the creation of the
    // publisher.
    ASSERT_TRUE(sink.Prime(client, "/split"));
    // One packet in five pieces, with pauses shorter than the receive time-out.
    const std::vector<uint8_t> packet = MakePacket(POINT, "/split", PointBody(11, 0, 0));
    // Pieces of 3, 3, 34 and 50 bytes and then the rest, so the header itself is split across
    // several reads.
    const std::vector<size_t> cuts = {0, 3, 6, 40, 90, packet.size()};
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        ASSERT_TRUE(client.SendRaw(packet.data() + cuts[i], cuts[i + 1] - cuts[i]));
        // 150 ms between pieces, kept under the 0.5 s time-out that ends the connection in
        // StalledOrVanishingSenderIsRemoved.
        Sleep(150);
    }
    EXPECT_TRUE(sink.WaitForX(11, 5000));
    // Two packets in one write.
    std::vector<uint8_t> two = MakePacket(POINT, "/split", PointBody(12, 0, 0));
    const std::vector<uint8_t> second = MakePacket(POINT, "/split", PointBody(13, 0, 0));
    two.insert(two.end(), second.begin(), second.end());
    // Both packets arrive in one read, so the server must keep the bytes left after the first
    // packet instead of dropping them.
    ASSERT_TRUE(client.SendRaw(two));
    EXPECT_TRUE(sink.WaitForX(13, 5000));
    // Point 12 was sent before 13, so once 13 is there a short wait is enough.
    EXPECT_TRUE(sink.WaitForX(12, 100));
}

// A pause longer than 0.5 s inside a packet, or a close in the middle, removes the client.
TEST_F(TcpServerTest, StalledOrVanishingSenderIsRemoved)
{
    StartTarn();
    {
        TestClient client = Connect();
        const std::string s = std::to_string(ServerSocketOf(client));
        // The header announces a body of 100 bytes; only 10 of them follow before a pause longer
        // than 0.5 s.
        ASSERT_TRUE(client.SendRaw(MakeHeader(POINT, 100, "/stall")));
        ASSERT_TRUE(client.SendRaw(std::vector<uint8_t>(10, 0)));
        Sleep(600);
        // The result is ignored because the server may already have closed the socket.
        client.SendRaw(std::vector<uint8_t>(90, 0));
        EXPECT_TRUE(client.WaitClosed(5000));
        // A stall inside the body gives a Debug recv line, an Error line about binary data and
        // then the exit line.
        EXPECT_TRUE(tarn_.WaitForLog("[Debug][Comm] Socket [" + s + "] recv failed.", 5000)) << tarn_.Output();
        EXPECT_TRUE(tarn_.WaitForLog("[Error][Comm] Receiving binary data from socket [" + s +
                                         "] failed. Check whether jox-lib and Tarn versions are matched.",
                                     5000));
        EXPECT_TRUE(tarn_.WaitForLog(Exits(std::stoi(s)), 5000));
    }
    {
        TestClient client = Connect();
        const int socket = ServerSocketOf(client);
        const std::string s = std::to_string(socket);
        // Counted beforehand because a reused socket number may already have an exit line;
        // WaitForLog waits for one more occurrence.
        const size_t exits = tarn_.Count(Exits(socket));
        // Only 30 bytes of the header, so the failure is reported while reading the header, not
        // the body.
        ASSERT_TRUE(client.SendRaw(MakeHeader(POINT, 100, "/stall").data(), 30));
        Sleep(600);
        EXPECT_TRUE(client.WaitClosed(5000));
        EXPECT_TRUE(tarn_.WaitForLog("Receiving PacketHeader from socket [" + s +
                                         "] failed. Check whether jox-lib and Tarn versions are matched.",
                                     5000));
        EXPECT_TRUE(tarn_.WaitForLog(Exits(socket), 5000, exits + 1));
    }
    {
        TestClient client = Connect();
        const int socket = ServerSocketOf(client);
        const std::string s = std::to_string(socket);
        // Socket numbers are reused: count what the earlier clients left.
        const size_t bodyErrors = tarn_.Count("Receiving binary data from socket [" + s + "]");
        const size_t exits = tarn_.Count(Exits(socket));
        // A whole header followed by a close: the server logs a disconnect instead of a body
        // receive error.
        ASSERT_TRUE(client.SendRaw(MakeHeader(POINT, 100, "/gone")));
        client.Close();
        EXPECT_TRUE(tarn_.WaitForLog("[Debug][Comm] Socket [" + s + "] disconnected.", 5000));
        EXPECT_TRUE(tarn_.WaitForLog(Exits(socket), 5000, exits + 1));
        // An unchanged count shows that a peer that closes is not reported as a failed body read.
        EXPECT_EQ(tarn_.Count("Receiving binary data from socket [" + s + "]"), bodyErrors);
    }
}

TEST_F(TcpServerTest, HundredClientsAreServedAndTheNextIsClosed)
{
    StartTarn();
    // One hundred connections fill the connection table.
    std::vector<TestClient> clients(100);
    for (auto& c : clients) {
        ASSERT_TRUE(c.Connect("127.0.0.1", port_));
    }
    // Waiting for the count line makes sure all hundred were added before the extra client
    // connects.
    ASSERT_TRUE(tarn_.WaitForLog("The number of connected visual application nodes is [100].", 10000));
    TestClient extra = Connect();
    // The 101st connection is closed by the server instead of being queued.
    EXPECT_TRUE(extra.WaitClosed(5000));
    EXPECT_TRUE(tarn_.WaitForLog("[Info][Comm] The number of connected visual application nodes reaches the "
                                 "maximum value 100. Disconnect idle nodes and restart the visual application node.",
                                 5000));
    // The first hundred are still connected and served.
    for (auto& c : clients) {
        // Zero-timeout poll returning 0 means no readable data and no end of stream, so none of
        // the first hundred was closed.
        pollfd p {c.Fd(), POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 0), 0);
    }
    PointSink first("/first_client");
    PointSink last("/last_client");
    // The first and the last connection both still carry data after the extra one was turned away.
    EXPECT_TRUE(first.Prime(clients.front(), "/first_client"));
    EXPECT_TRUE(last.Prime(clients.back(), "/last_client"));
    // A place freed by a leaving client is taken by the next one.
    clients.front().Close();
    // Occurrence 2: the first "[99]" line was logged while the count climbed to 100, the second
    // one follows the close.
    ASSERT_TRUE(tarn_.WaitForLog("The number of connected visual application nodes is [99].", 5000, 2));
    TestClient again = Connect();
    // Likewise the second "[100]" line shows that the freed place was taken by the new client.
    ASSERT_TRUE(tarn_.WaitForLog("The number of connected visual application nodes is [100].", 5000, 2));
    pollfd p {again.Fd(), POLLIN, 0};
    // No readable event within 300 ms means the new client was kept, not closed.
    EXPECT_EQ(poll(&p, 1, 300), 0);
}

TEST_F(TcpServerTest, FourHundredProcessorsAtMost)
{
    StartTarn();
    // Four clients with 100 topics each create exactly 400 processors, the limit.
    std::vector<TestClient> clients(4);
    for (size_t c = 0; c < clients.size(); ++c) {
        ASSERT_TRUE(clients[c].Connect("127.0.0.1", port_));
        for (int t = 0; t < 100; ++t) {
            ASSERT_TRUE(clients[c].SendPacket(POINT, "/lim_" + std::to_string(c) + "_" + std::to_string(t),
                                              PointBody(0, 0, 0)));
        }
    }
    // Creating 400 processors can be slow, hence the 60 s wait.
    ASSERT_TRUE(tarn_.WaitForLog("Created new packet processor", 60000, 400)) << tarn_.Count("Created new");
    const std::string limit = "[Error][Comm] The number of converter in Tarn has reached the upper limit of 400. New "
                              "data cannot be processed. Reduce the number of topics.";
    // A new topic is refused on two different connections, so the limit counts processors across
    // all connections, not per connection.
    ASSERT_TRUE(clients[0].SendPacket(POINT, "/lim_new", PointBody(0, 0, 0)));
    EXPECT_TRUE(tarn_.WaitForLog(limit, 5000));
    ASSERT_TRUE(clients[1].SendPacket(POINT, "/lim_new", PointBody(0, 0, 0)));
    EXPECT_TRUE(tarn_.WaitForLog(limit, 5000, 2));
    // Existing topics keep flowing.
    PointSink sink("/lim_3_99");
    EXPECT_TRUE(sink.Prime(clients[3], "/lim_3_99"));
    EXPECT_EQ(tarn_.Count("Created new packet processor"), 400u);
    // A leaving client frees its processors for new topics.
    clients[0].Close();
    // Closing client 0 removes its 100 processors; the test waits for all 100 removal lines.
    ASSERT_TRUE(tarn_.WaitForLog("Removed packet processor from socket", 20000, 100));
    // After the removals the same topic that was refused twice is accepted, and the limit line
    // stays at two occurrences.
    ASSERT_TRUE(clients[1].SendPacket(POINT, "/lim_new", PointBody(0, 0, 0)));
    EXPECT_TRUE(tarn_.WaitForLog("The topic is [/lim_new], The type is [Point].", 5000));
    EXPECT_EQ(tarn_.Count(limit), 2u);
}

// On one connection a topic keeps the data type of its first packet; another connection has a
// processor of its own for the same topic.
TEST_F(TcpServerTest, TopicKeepsItsFirstDataTypePerConnection)
{
    StartTarn();
    PointSink sink("/a");
    TestClient first = Connect();
    const int firstSocket = ServerSocketOf(first);
    ASSERT_TRUE(sink.Prime(first, "/a"));
    // A Pose packet for a topic that already has a Point processor on this connection gives a
    // warning only; the 132-byte body is all zeros.
    ASSERT_TRUE(first.SendPacket(POSE, "/a", std::vector<uint8_t>(132, 0)));
    EXPECT_TRUE(tarn_.WaitForLog("[Warn][Comm] For topic /a, the data type expected is Point, but the data type "
                                 "received is Pose. When using the same topic to send different data types, modify "
                                 "the topic or restart Tarn\n",
                                 5000))
        << tarn_.Output();
    // Still a Point topic on this connection.
    ASSERT_TRUE(first.SendPacket(POINT, "/a", PointBody(21, 0, 0)));
    EXPECT_TRUE(sink.WaitForX(21, 5000));
    // The Point packet after the warning does not produce a second warning.
    EXPECT_EQ(tarn_.Count("For topic /a"), 1u);

    TestClient second = Connect();
    const int secondSocket = ServerSocketOf(second);
    // The same topic as Pose on a second connection gets a new processor and no type warning.
    ASSERT_TRUE(second.SendPacket(POSE, "/a", std::vector<uint8_t>(132, 0)));
    EXPECT_TRUE(tarn_.WaitForLog("Created new packet processor for socket [" + std::to_string(secondSocket) +
                                     "]. The topic is [/a], The type is [Pose].",
                                 5000));
    // "a" and "/a" are different topics of the table.
    ASSERT_TRUE(first.SendPacket(POSE, "a", std::vector<uint8_t>(132, 0)));
    EXPECT_TRUE(tarn_.WaitForLog("Created new packet processor for socket [" + std::to_string(firstSocket) +
                                     "]. The topic is [a], The type is [Pose].",
                                 5000));
    // Neither the second connection nor the topic "a" added a warning for "/a".
    EXPECT_EQ(tarn_.Count("For topic /a"), 1u);
}

TEST_F(TcpServerTest, DisableSwitchChangesWhatIsPublished)
{
    // Each pass runs its own server process instead of the fixture's, once without and once with
    // "-d".
    for (const bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "with -d" : "without -d");
        TarnProcess tarn;
        const uint16_t port = tarn_test::FreePort();
        ASSERT_TRUE(tarn.StartServer(port, disabled ? std::vector<std::string> {"-d"} : std::vector<std::string> {},
                                     DEBUG_LOG));
        // A different topic per pass keeps points from the first pass out of the second sink.
        const std::string topic = disabled ? "/range_off" : "/range_on";
        PointSink sink(topic);
        TestClient client;
        ASSERT_TRUE(client.Connect("127.0.0.1", port));
        ASSERT_TRUE(sink.Prime(client, topic));
        // With "-d" this point is published; without it the log gains a DataValidation error and
        // the point is not published.
        ASSERT_TRUE(client.SendPacket(POINT, topic, PointBody(60000.0, 0, 0)));
        ASSERT_TRUE(client.SendPacket(POINT, topic, PointBody(7, 0, 0)));
        // Point 7 was sent after 60000, so by the time 7 has arrived, 60000 would already be there
        // if it was published; a short 200 ms check is enough.
        ASSERT_TRUE(sink.WaitForX(7, 5000));
        EXPECT_EQ(sink.WaitForX(60000.0, 200), disabled);
        EXPECT_EQ(tarn.Count("[Error][DataValidation]") > 0, !disabled) << tarn.Output();
        // The process is stopped inside each pass so the next pass starts with a fresh server.
        EXPECT_EQ(tarn.Interrupt(10000), 0);
    }
}

TEST_F(TcpServerTest, InterruptStopsCleanly)
{
    StartTarn();
    PointSink sink("/busy");
    // An idle connection and a busy one show that both kinds are removed on shutdown.
    TestClient idle = Connect();
    const int idleSocket = ServerSocketOf(idle);
    TestClient busy = Connect();
    const int busySocket = ServerSocketOf(busy);
    ASSERT_TRUE(sink.Prime(busy, "/busy"));
    // A client that keeps sending while the server stops.
    std::atomic<bool> sending {true};
    // Stops when told to or when a send fails because the server has closed the socket.
    std::thread sender([&] {
        int i = 0;
        while (sending && busy.SendPacket(POINT, "/busy", PointBody(i++, 0, 0))) {
            Sleep(1);
        }
    });
    // Gives the sender 300 ms of traffic, so the stop falls in the middle of a stream.
    Sleep(300);
    EXPECT_EQ(tarn_.Interrupt(15000), 0);
    sending = false;
    // Joined before the clients go out of scope, because the thread uses busy by reference.
    sender.join();
    const std::string out = tarn_.Output();
    EXPECT_NE(out.find("TCP listening quit."), std::string::npos) << out;
    EXPECT_NE(out.find("[Info][Comm] The listening thread is stopped."), std::string::npos);
    // The accept loop reports that it quit before the listening thread reports that it stopped.
    EXPECT_LT(out.find("TCP listening quit."), out.find("The listening thread is stopped."));
    EXPECT_NE(out.find(Exits(idleSocket)), std::string::npos);
    EXPECT_NE(out.find(Exits(busySocket)), std::string::npos);
    EXPECT_NE(out.find("The number of connected visual application nodes is [0]."), std::string::npos);
    EXPECT_EQ(out.find("Invalid length"), std::string::npos);
    // Shutdown with a client still sending must produce no Error line.
    EXPECT_EQ(out.find("[Error]"), std::string::npos) << out;
    // The idle client sees its socket closed by the server.
    EXPECT_TRUE(idle.WaitClosed(1000));
}

TEST_F(TcpServerTest, PeersAreLoggedWhenAcceptedAndRemoved)
{
    StartTarn();
    TestClient client = Connect();
    const int socket = ServerSocketOf(client);
    ASSERT_GE(socket, 0);
    // Checked without waiting because ServerSocketOf already read the accept line.
    EXPECT_NE(tarn_.Output().find("[Info][Comm] Accepted a visual application node from 127.0.0.1:"),
              std::string::npos);
    // The table logs the new client after the accept line: wait for it rather than race it.
    EXPECT_TRUE(tarn_.WaitForLog("[Info][Comm] Add a visual application node socket [" + std::to_string(socket) +
                                     "]. The number of connected visual application nodes is [1].",
                                 5000));
    // After the close the exit line and the count of 0 appear together in one Info line.
    client.Close();
    EXPECT_TRUE(tarn_.WaitForLog("[Info][Comm] " + Exits(socket) +
                                     " The number of connected visual application nodes is [0].",
                                 5000));
}

// What the master knows of the node "/tarn_server": the topics it publishes and subscribes, and
// the message type the master records for each topic.
struct TarnGraph {
    // Topics with "/tarn_server" among their publishers.
    std::set<std::string> publishes;
    std::set<std::string> subscribes;
    // Type of every topic known to the master, not only those of the server.
    std::map<std::string, std::string> types;
};

// Returns an empty graph when getSystemState fails, so a polling caller simply tries again.
TarnGraph TarnGraphFromMaster()
{
    TarnGraph graph;
    XmlRpc::XmlRpcValue args;
    XmlRpc::XmlRpcValue result;
    XmlRpc::XmlRpcValue state;
    // The caller id for the master calls is the test node's own name.
    args[0] = ros::this_node::getName();
    if (!ros::master::execute("getSystemState", args, result, state, true)) {
        return graph;
    }
    // [publishers, subscribers, services], each a list of [topic, [node, ...]].
    for (const auto& [index, topics] : {std::pair<int, std::set<std::string>*> {0, &graph.publishes},
                                        std::pair<int, std::set<std::string>*> {1, &graph.subscribes}}) {
        // Index 0 holds the publishers and index 1 the subscribers; services are not read.
        XmlRpc::XmlRpcValue& entries = state[index];
        for (int i = 0; i < entries.size(); ++i) {
            XmlRpc::XmlRpcValue& nodes = entries[i][1];
            for (int j = 0; j < nodes.size(); ++j) {
                // A topic is kept only when "/tarn_server" is one of its nodes.
                if (static_cast<std::string>(nodes[j]) == "/tarn_server") {
                    topics->insert(static_cast<std::string>(entries[i][0]));
                }
            }
        }
    }
    XmlRpc::XmlRpcValue types;
    // A failure here leaves types empty, so every expected entry counts as missing on this poll.
    if (ros::master::execute("getTopicTypes", args, result, types, true)) {
        for (int i = 0; i < types.size(); ++i) {
            graph.types[static_cast<std::string>(types[i][0])] = static_cast<std::string>(types[i][1]);
        }
    }
    return graph;
}

// Every data type of the server's table gets its converter when its first packet arrives, and
// the converter shows in the ROS graph: a publishing converter advertises the packet's topic
// (transforms "/tf") with its message type, whatever the body; the publishing relay advertises
// the type its request names; the subscribing relays subscribe the packet's topic; the offset
// converter subscribes "TopicRefreshMap". A row of the table that loses its converter fails here.
TEST_F(TcpServerTest, EveryDataTypeMakesItsPublicationOrSubscription)
{
    using relay_test::Concat;
    using relay_test::TraitsOf;
    using relay_test::Wire;
    enum Role { PUBLISHES, SUBSCRIBES };
    struct Expected {
        Role role;
        std::string topic;  // empty: the packet's topic
        std::string rosType;
        std::vector<uint8_t> body;
    };
    // A one-byte body, which a publishing converter does not need to be valid for it to advertise
    // its topic.
    const std::vector<uint8_t> anyBody(1, 0);
    std_msgs::String text;
    text.data = "relayed";
    uint32_t recordSize = 100;
    // The raw bytes of recordSize in host byte order, used as the request body of data type 12.
    const std::vector<uint8_t> pointRequest(reinterpret_cast<const uint8_t*>(&recordSize),
                                            reinterpret_cast<const uint8_t*>(&recordSize) + sizeof(recordSize));
    // Ids 0 to 30 except 10, which matches the "Unknown type 10" case of
    // HeaderChecksDropPacketAndKeepConnection.
    const std::map<uint32_t, Expected> expected = {
        {0, {PUBLISHES, "", "visualization_msgs/Marker", anyBody}},
        {1, {PUBLISHES, "", "visualization_msgs/MarkerArray", anyBody}},
        {2, {PUBLISHES, "", "custom/Video", anyBody}},
        {3, {PUBLISHES, "", "nav_msgs/Path", anyBody}},
        {4, {PUBLISHES, "", "geometry_msgs/PointStamped", anyBody}},
        {5, {PUBLISHES, "", "sensor_msgs/PointCloud2", anyBody}},
        {6, {PUBLISHES, "", "geometry_msgs/PolygonStamped", anyBody}},
        {7, {PUBLISHES, "", "geometry_msgs/PoseStamped", anyBody}},
        {8, {PUBLISHES, "/tf", "tf2_msgs/TFMessage", anyBody}},
        {9, {PUBLISHES, "", "std_msgs/String", Concat(TraitsOf<std_msgs::String>(), Wire(text))}},
        {11, {SUBSCRIBES, "", "std_msgs/String", TraitsOf<std_msgs::String>()}},
        {12, {SUBSCRIBES, "", "geometry_msgs/PointStamped", pointRequest}},
        {13, {PUBLISHES, "", "nav_msgs/OccupancyGrid", anyBody}},
        {14, {PUBLISHES, "", "nav_msgs/GridCells", anyBody}},
        {15, {PUBLISHES, "", "sensor_msgs/Range", anyBody}},
        {16, {PUBLISHES, "", "custom/NavigationStatus", anyBody}},
        {17, {PUBLISHES, "", "custom/TrafficInfo", anyBody}},
        {18, {PUBLISHES, "", "custom/VehicleStatus", anyBody}},
        {19, {PUBLISHES, "", "custom/ObjectArray", anyBody}},
        {20, {PUBLISHES, "", "custom/ImageLineArray", anyBody}},
        {21, {PUBLISHES, "", "custom/ImageRectangleArray", anyBody}},
        {22, {PUBLISHES, "", "custom/KeyObject", anyBody}},
        {23, {PUBLISHES, "", "custom/LocationStatus", anyBody}},
        {24, {PUBLISHES, "", "custom/RoadInfo", anyBody}},
        {25, {SUBSCRIBES, "/TopicRefreshMap", "geometry_msgs/PointStamped", anyBody}},
        {26, {PUBLISHES, "", "custom/PlotData", anyBody}},
        {27, {PUBLISHES, "", "custom/StSpace", anyBody}},
        {28, {PUBLISHES, "", "custom/SltSpace", anyBody}},
        {29, {PUBLISHES, "", "custom/RadarDetectArray", anyBody}},
        {30, {PUBLISHES, "", "custom/RadarTrackArray", anyBody}},
    };
    std::set<uint32_t> tableIds;
    for (const Tarn::WireTypeRow& row : Tarn::WIRE_TYPES) {
        tableIds.insert(Tarn::WireId(row.type));
    }
    std::set<uint32_t> expectedIds;
    for (const auto& entry : expected) {
        expectedIds.insert(entry.first);
    }
    // A table row with no expected entry, or an entry with no row, fails here before the server is
    // even started.
    ASSERT_EQ(tableIds, expectedIds);

    StartTarn();
    TestClient client = Connect();
    // The graph entry each data type must make: role, topic, type.
    std::map<uint32_t, Expected> wanted;
    for (const auto& [id, entry] : expected) {
        // For example id 3 sends on "/every_3"; id 8 still expects "/tf" and id 25
        // "/TopicRefreshMap", because their topics are fixed.
        const std::string topic = "/every_" + std::to_string(id);
        ASSERT_TRUE(client.SendPacket(id, topic, entry.body));
        wanted[id] = entry;
        // An empty topic means the expected graph entry uses the packet's own topic.
        if (wanted[id].topic.empty()) {
            wanted[id].topic = topic;
        }
    }
    // An id is missing when its topic is absent from the set for its role, has no type on the
    // master, or has a different type.
    const auto missing = [&wanted](const TarnGraph& graph) {
        std::vector<uint32_t> ids;
        for (const auto& [id, entry] : wanted) {
            const std::set<std::string>& topics = entry.role == PUBLISHES ? graph.publishes : graph.subscribes;
            const auto type = graph.types.find(entry.topic);
            if (topics.count(entry.topic) == 0 || type == graph.types.end() || type->second != entry.rosType) {
                ids.push_back(id);
            }
        }
        return ids;
    };
    TarnGraph graph;
    // Polls the master until nothing is missing or the 60 limit passes; graph keeps the last
    // snapshot for the report below.
    TarnTest::WaitUntil(
        [&] {
            graph = TarnGraphFromMaster();
            return missing(graph).empty();
        },
        60.0);
    // Each id still missing is reported with the type the master has, if any, and the server
    // output.
    for (const uint32_t id : missing(graph)) {
        const Expected& entry = wanted[id];
        ADD_FAILURE() << "data type " << id << ": no " << (entry.role == PUBLISHES ? "publication" : "subscription")
                      << " of " << entry.topic << " as " << entry.rosType << " (master type: "
                      << (graph.types.count(entry.topic) ? graph.types[entry.topic] : "none") << ")\n"
                      << tarn_.Output();
    }
}

TEST_F(TcpServerTest, PublishesPointClouds)
{
    StartTarn();
    TestClient client = Connect();
    const uint32_t width = 1000;
    tarn_test::BodyWriter w;
    w.RecordHeader(3, 10, 20, "/lidar").U32(1).U32(width).U8(0).U32(16).U32(16 * width).U8(1).U32(1).U32(16 * width);
    w.U32(0).U8(7).U32(1).Text("x", 64);
    // The data bytes are appended after the fields written above; the check at the end compares
    // the last 16 * width bytes.
    std::vector<uint8_t> body = w.Get();
    for (uint32_t i = 0; i < 16 * width; ++i) {
        // i * 13 kept to 8 bits gives a pattern that keeps changing, for example i = 20 gives 4,
        // so a shifted or partial copy would not compare equal.
        body.push_back(static_cast<uint8_t>(i * 13));
    }
    std::mutex mutex;
    std::condition_variable condition;
    std::vector<sensor_msgs::PointCloud2> clouds;
    ros::NodeHandle nh;
    boost::function<void(const sensor_msgs::PointCloud2::ConstPtr&)> callback =
        [&](const sensor_msgs::PointCloud2::ConstPtr& m) {
            std::lock_guard<std::mutex> lock(mutex);
            clouds.push_back(*m);
            condition.notify_all();
        };
    // Subscribed after the client connected; the resend loop below covers the time until the link
    // is made.
    ros::Subscriber subscriber = nh.subscribe<sensor_msgs::PointCloud2>("/cloud", 10, callback);
    bool arrived = false;
    for (int i = 0; i < 100 && !arrived; ++i) {
        ASSERT_TRUE(client.SendPacket(5, "/cloud", body));
        // The lock is taken per round and released at the end of each pass, so the callback can
        // append between waits.
        std::unique_lock<std::mutex> lock(mutex);
        arrived = condition.wait_for(lock, std::chrono::milliseconds(100), [&] { return !clouds.empty(); });
    }
    ASSERT_TRUE(arrived) << tarn_.Output();
    // Held while reading, because resent packets may still add clouds from a spinner thread.
    std::lock_guard<std::mutex> lock(mutex);
    const sensor_msgs::PointCloud2& cloud = clouds.front();
    // "/lidar" in the body comes back as "lidar", the same slash removal as for points.
    EXPECT_EQ(cloud.header.frame_id, "lidar");
    EXPECT_EQ(cloud.width, width);
    EXPECT_EQ(cloud.point_step, 16u);
    ASSERT_EQ(cloud.fields.size(), 1u);
    EXPECT_EQ(cloud.fields[0].name, "x");
    EXPECT_EQ(std::vector<uint8_t>(cloud.data.begin(), cloud.data.end()),
              std::vector<uint8_t>(body.end() - 16 * width, body.end()));
}

}  // namespace
