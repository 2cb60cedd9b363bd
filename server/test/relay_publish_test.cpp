// Publishing already-serialized messages through the real `tarn`: typed subscribers (and
// `rostopic echo`) see them; bytes that would make ROS read or write beyond the message when it
// renumbers a header are refused; a relay inside the server receives them as well.

#include <gtest/gtest.h>

#include <cstdio>
#include <future>

#include <geometry_msgs/PointStamped.h>
#include <std_msgs/Int32.h>
#include <std_msgs/String.h>

#include "support/relay.h"
#include "support/ros_wait.h"
#include "support/tarn_process.h"
#include "support/test_client.h"

namespace {

using namespace relay_test;
using TarnTest::MessageWaiter;

// Prefix of the log line for refused header bytes. Tests pass WaitForLog a growing count, so each
// new refusal must add one more occurrence.
const char* const NOT_HEADER_TEXT = "The data received by ShapeShiftConverter is not a message with a header: ";

// seq is set to 777 so that renumbering can be detected. The default frame id "map" has no slash,
// unlike the "/map" passed by some tests.
geometry_msgs::PointStamped MakePoint(double x, const std::string& frameId = "map")
{
    geometry_msgs::PointStamped point;
    point.header.seq = 777;
    point.header.stamp = ros::Time(1700000123, 456);
    point.header.frame_id = frameId;
    point.point.x = x;
    point.point.y = -2.5;
    point.point.z = 0.125;
    return point;
}

// Returns everything the command writes to its stdout, or an empty string when popen fails. It
// reads 512-byte chunks until fread returns 0.
std::string RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char chunk[512];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
        output.append(chunk, n);
    }
    ::pclose(pipe);
    return output;
}

// Each test starts its own server on a free port and connects client_ to it. ROS is initialised
// once for the whole suite.
class RelayPublishTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TarnTest::InitRos("relay_publish_test"); }

    void SetUp() override
    {
        port_ = tarn_test::FreePort();
        ASSERT_TRUE(tarn_.StartServer(port_)) << tarn_.Output();
        ASSERT_TRUE(client_.Connect("127.0.0.1", port_));
    }

    // A 50 ms Wait that returns -1000 is taken to mean the server process has not exited.
    bool StillRunning() { return tarn_.Wait(50) == -1000; }

    // The first packet advertises the topic; the subscription connects a moment later.
    template <typename M>
    bool SendUntilReceived(MessageWaiter<M>& waiter, const std::string& topic, const std::vector<uint8_t>& body)
    {
        // Resends up to 100 times with a 0.1 s wait after each, about 10 s in all, and gives up at
        // once if a send fails. Several copies may arrive, so callers read back() or Clear the
        // waiter.
        for (int i = 0; i < 100; ++i) {
            if (!client_.SendPacket(SHAPE_SHIFT, topic, body)) {
                return false;
            }
            if (waiter.WaitForMessages(1, 0.1)) {
                return true;
            }
        }
        return false;
    }

    uint16_t port_ = 0;
    tarn_test::TarnProcess tarn_;
    tarn_test::TestClient client_;
};

TEST_F(RelayPublishTest, SerializedMessagesReachTypedSubscribersAndRostopicEcho)
{
    // The waiter subscribes before any packet is sent, so it connects as soon as the server
    // advertises the topic.
    MessageWaiter<std_msgs::String> waiter("/shift_string");
    std_msgs::String first;
    first.data = "first";
    ASSERT_TRUE(SendUntilReceived(waiter, "/shift_string", Concat(TraitsOf<std_msgs::String>(), Wire(first))))
        << tarn_.Output();
    // back() is used because the retry loop may have delivered more than one copy.
    EXPECT_EQ(waiter.Messages().back().data, "first");
    // Cleared so that the indices below match the 30 messages sent next.
    waiter.Clear();
    // All 30 are sent back to back without waiting, and must all arrive in the order sent.
    for (int i = 0; i < 30; ++i) {
        std_msgs::String message;
        message.data = "message " + std::to_string(i);
        ASSERT_TRUE(client_.SendPacket(SHAPE_SHIFT, "/shift_string",
            Concat(TraitsOf<std_msgs::String>(), Wire(message))));
    }
    ASSERT_TRUE(waiter.WaitForMessages(30)) << tarn_.Output();
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(waiter.Messages()[i].data, "message " + std::to_string(i));
    }

    // The command-line tool knows the type only from the traits the client sent.
    auto echo = std::async(std::launch::async, [] { return RunCommand("rostopic echo -n 1 /shift_string 2>&1"); });
    // rostopic runs on another thread. The message is resent every 100 ms, up to 300 times (about
    // 30 s), because rostopic prints only messages that arrive after it has connected.
    std_msgs::String shown;
    shown.data = "shown by rostopic";
    for (int i = 0; i < 300 && echo.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++i) {
        ASSERT_TRUE(client_.SendPacket(SHAPE_SHIFT, "/shift_string", Concat(TraitsOf<std_msgs::String>(), Wire(shown))));
    }
    // Fails if rostopic is still running after the loop, before get() would block.
    ASSERT_EQ(echo.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_NE(echo.get().find("data: \"shown by rostopic\""), std::string::npos);
}

TEST_F(RelayPublishTest, HeaderMessagesAreRenumberedByRos)
{
    MessageWaiter<geometry_msgs::PointStamped> waiter("/shift_point");
    const geometry_msgs::PointStamped point = MakePoint(1.5, "/map");
    ASSERT_TRUE(SendUntilReceived(waiter, "/shift_point",
        Concat(TraitsOf<geometry_msgs::PointStamped>(), Wire(point)))) << tarn_.Output();
    const geometry_msgs::PointStamped& received = waiter.Messages().back();
    // The seq of 777 that was sent does not come back unchanged.
    EXPECT_NE(received.header.seq, 777U);  // the server's publication numbers the messages
    EXPECT_EQ(received.header.stamp, point.header.stamp);
    EXPECT_EQ(received.header.frame_id, "/map");  // forwarded unchanged
    EXPECT_EQ(received.point.x, 1.5);
    EXPECT_EQ(received.point.y, -2.5);
    EXPECT_EQ(received.point.z, 0.125);
}

TEST_F(RelayPublishTest, HeaderBytesThatRosCannotRenumberAreRefused)
{
    MessageWaiter<geometry_msgs::PointStamped> waiter("/shift_header");
    const std::vector<uint8_t> traits = TraitsOf<geometry_msgs::PointStamped>();
    // The first good message advertises the topic with a type that has a header. The malformed
    // cases below go to this same publication.
    ASSERT_TRUE(SendUntilReceived(waiter, "/shift_header", Concat(traits, Wire(MakePoint(1.0))))) << tarn_.Output();
    waiter.Clear();

    // The changes below assume this layout: a 4-byte count, then seq, stamp seconds and stamp
    // nanoseconds at offsets 4, 8 and 12, then the frame-id length at 16 and its bytes from 20.
    const std::vector<uint8_t> good = Wire(MakePoint(2.0, "base_link"));
    std::vector<uint8_t> badCount = good;
    // The count becomes one larger than the bytes that actually follow it.
    badCount[0] += 1;
    std::vector<uint8_t> frameIdPastEnd = good;
    const uint32_t tooLong = 1000;
    // A frame-id length of 1000, while "base_link" has only 9 bytes, so reading the frame id would
    // run past the end.
    std::memcpy(frameIdPastEnd.data() + 16, &tooLong, sizeof(tooLong));
    std::vector<uint8_t> frameIdHuge = good;
    std::memset(frameIdHuge.data() + 16, 0xFF, 4);
    // The 24 bytes keep 4 of the 9 frame-id bytes. The count is rewritten to 20 (24 minus the
    // 4-byte count), so only the frame id is inconsistent.
    std::vector<uint8_t> shortFrame(good.begin(), good.begin() + 24);  // header cut inside the frame id
    const uint32_t shortCount = 20;
    std::memcpy(shortFrame.data(), &shortCount, sizeof(shortCount));
    // "ten bytes" has a consistent count of 6 but no room for a header. "nineteen bytes" ends one
    // byte short of the 20 that reach the end of the frame-id length.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"two bytes, less than a byte count", {0x01, 0x02}},
        {"byte count only", {0, 0, 0, 0}},
        {"ten bytes", {6, 0, 0, 0, 1, 2, 3, 4, 5, 6}},
        {"nineteen bytes", std::vector<uint8_t>(good.begin(), good.begin() + 19)},
        {"byte count disagrees", badCount},
        {"frame id runs past the end", frameIdPastEnd},
        {"frame id length 0xFFFFFFFF", frameIdHuge},
        {"frame id cut off", shortFrame},
    };
    size_t refusals = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(client_.SendPacket(SHAPE_SHIFT, "/shift_header", Concat(traits, c.bytes)));
        EXPECT_TRUE(tarn_.WaitForLog(NOT_HEADER_TEXT, 5000, ++refusals)) << tarn_.Output();
    }
    // None of the refusals ended the server process.
    ASSERT_TRUE(StillRunning()) << tarn_.Output();
    // Nothing of the refused bytes reached the subscriber; the next good message does.
    ASSERT_TRUE(client_.SendPacket(SHAPE_SHIFT, "/shift_header", Concat(traits, good)));
    ASSERT_TRUE(waiter.WaitForMessages(1));
    // Only the good message is delivered; nothing from the refused bytes follows it.
    EXPECT_TRUE(waiter.ExpectNoMoreMessages());
    ASSERT_EQ(waiter.Messages().size(), 1U);
    EXPECT_EQ(waiter.Messages()[0].header.frame_id, "base_link");
    EXPECT_EQ(waiter.Messages()[0].point.x, 2.0);

    // Later packets are checked against the advertised type's flag, not their own.
    ASSERT_TRUE(client_.SendPacket(SHAPE_SHIFT, "/shift_header",
        Concat(TraitsOf<geometry_msgs::PointStamped>(0), {1, 2})));
    // These traits pass 0 as the flag, yet the two bytes are still refused as not being a header
    // message.
    EXPECT_TRUE(tarn_.WaitForLog(NOT_HEADER_TEXT, 5000, ++refusals));
    EXPECT_TRUE(StillRunning());
}

TEST_F(RelayPublishTest, PacketsThatCannotBePublishedAreRefused)
{
    MessageWaiter<std_msgs::String> waiter("/shift_refused");
    std_msgs::String message;
    message.data = "advertised";
    // Traits only, or unreadable traits: nothing advertised.
    ASSERT_TRUE(client_.SendPacket(SHAPE_SHIFT, "/shift_refused", TraitsOf<std_msgs::String>()));
    // Traits with no message bytes after them.
    EXPECT_TRUE(tarn_.WaitForLog("The data received by ShapeShiftConverter contains only message traits, without ROS "
                                 "data that can be forwarded.",
        5000));
    // A length of 5 followed by a single byte, so the traits cannot be read.
    ASSERT_TRUE(client_.SendPacket(SHAPE_SHIFT, "/shift_refused", {5, 0, 0, 0, 'a'}));
    EXPECT_TRUE(tarn_.WaitForLog("Failed to deserialize message traits in ShapeShiftConverter.", 5000));
    // Traits ROS refuses to advertise: nothing published, the process goes on.
    ASSERT_TRUE(client_.SendPacket(SHAPE_SHIFT, "/shift_refused",
        Concat(Traits("*", "std_msgs/String", "string data", 0), Wire(message))));
    // ROS refuses to advertise with these hand-built traits, and the test checks that the process
    // keeps running.
    EXPECT_TRUE(tarn_.WaitForLog("Failed to advertise the topic [/shift_refused] in ShapeShiftConverter", 5000));
    ASSERT_TRUE(StillRunning()) << tarn_.Output();

    // Only now does a valid packet advertise the topic. SendUntilReceived confirms that it was
    // delivered.
    ASSERT_TRUE(SendUntilReceived(waiter, "/shift_refused", Concat(TraitsOf<std_msgs::String>(), Wire(message))));
    // Another type on the advertised topic is refused.
    std_msgs::Int32 number;
    number.data = 5;
    // Int32 traits on a topic that this connection already publishes as String are refused with
    // the type-difference message.
    ASSERT_TRUE(client_.SendPacket(SHAPE_SHIFT, "/shift_refused", Concat(TraitsOf<std_msgs::Int32>(), Wire(number))));
    EXPECT_TRUE(tarn_.WaitForLog("The type of the newly received message is different from the type of the published "
                                 "message, no data is forwarded. Restart the Tarn or change the topic name.",
        5000));

    // A second connection cannot advertise the topic with another type: refused, not dereferenced.
    tarn_test::TestClient other;
    ASSERT_TRUE(other.Connect("127.0.0.1", port_));
    ASSERT_TRUE(other.SendPacket(SHAPE_SHIFT, "/shift_refused", Concat(TraitsOf<std_msgs::Int32>(), Wire(number))));
    // Two attempts from the second connection. Together with the earlier refusal, the advertise
    // failure must appear 3 times.
    ASSERT_TRUE(other.SendPacket(SHAPE_SHIFT, "/shift_refused", Concat(TraitsOf<std_msgs::Int32>(), Wire(number))));
    EXPECT_TRUE(tarn_.WaitForLog("Failed to advertise the topic [/shift_refused] in ShapeShiftConverter", 5000, 3))
        << tarn_.Output();
    ASSERT_TRUE(StillRunning()) << tarn_.Output();
    waiter.Clear();
    // The first connection's String publication still works after the other connection's refusals.
    message.data = "still published";
    ASSERT_TRUE(client_.SendPacket(SHAPE_SHIFT, "/shift_refused", Concat(TraitsOf<std_msgs::String>(), Wire(message))));
    ASSERT_TRUE(waiter.WaitForMessages(1));
    EXPECT_EQ(waiter.Messages().back().data, "still published");
}

TEST_F(RelayPublishTest, ARelayInsideTheServerReceivesPublishedBytes)
{
    // One client relays the topic that another client publishes through the same server: ROS
    // hands the bytes over inside the process.
    tarn_test::TestClient relay;
    ASSERT_TRUE(relay.Connect("127.0.0.1", port_));
    // The relay subscribes to /shift_loop as PointStamped before anything is published there.
    ASSERT_TRUE(relay.SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/shift_loop", TraitsOf<geometry_msgs::PointStamped>()));
    const std::vector<uint8_t> traits = TraitsOf<geometry_msgs::PointStamped>();
    tarn_test::ReceivedPacket packet;
    bool received = false;
    // Publishes again until the relay connection reads a packet, up to 50 tries of 200 ms each.
    for (int i = 0; i < 50 && !received; ++i) {
        ASSERT_TRUE(client_.SendPacket(SHAPE_SHIFT, "/shift_loop", Concat(traits, Wire(MakePoint(3.0)))));
        received = relay.ReadPacket(packet, 200);
    }
    ASSERT_TRUE(received) << tarn_.Output();
    EXPECT_EQ(packet.type, SHAPE_SHIFT);
    EXPECT_EQ(packet.topic, "/shift_loop");
    // The relayed body is as long as Fields of the same point and decodes back to it, including
    // the default frame id "map".
    ASSERT_EQ(packet.body.size(), Fields(MakePoint(3.0)).size());
    const auto point = Decode<geometry_msgs::PointStamped>(packet.body);
    EXPECT_EQ(point.header.frame_id, "map");
    EXPECT_EQ(point.point.x, 3.0);
    // Bytes shorter than a byte count never reach the relay as a message of absurd size.
    ASSERT_TRUE(client_.SendPacket(SHAPE_SHIFT, "/shift_loop", Concat(TraitsOf<std_msgs::String>(), {1, 2})));
    // The server must still be running after those two bytes.
    EXPECT_TRUE(StillRunning()) << tarn_.Output();
}

TEST_F(RelayPublishTest, BytesWithoutHeaderShorterThanAByteCountDoNotHarmARelayInside)
{
    tarn_test::TestClient relay;
    ASSERT_TRUE(relay.Connect("127.0.0.1", port_));
    ASSERT_TRUE(relay.SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/shift_short", TraitsOf<std_msgs::String>()));
    std_msgs::String message;
    message.data = "x";
    tarn_test::ReceivedPacket packet;
    bool received = false;
    for (int i = 0; i < 50 && !received; ++i) {
        ASSERT_TRUE(client_.SendPacket(SHAPE_SHIFT, "/shift_short", Concat(TraitsOf<std_msgs::String>(), Wire(message))));
        received = relay.ReadPacket(packet, 200);
    }
    ASSERT_TRUE(received) << tarn_.Output();
    // Two bytes: a relay inside the process gets nothing it could send (logged), and goes on.
    ASSERT_TRUE(client_.SendPacket(SHAPE_SHIFT, "/shift_short", Concat(TraitsOf<std_msgs::String>(), {7, 7})));
    // The relay side logs a num_bytes of 0 together with the accepted range of 1 to 83886080,
    // because two bytes are shorter than a 4-byte count.
    EXPECT_TRUE(tarn_.WaitForLog("the value of msg->num_bytes is 0, value should be in the range of 1 to 83886080",
        5000)) << tarn_.Output();
    message.data = "after";
    ASSERT_TRUE(client_.SendPacket(SHAPE_SHIFT, "/shift_short", Concat(TraitsOf<std_msgs::String>(), Wire(message))));
    // Drain what the first loop left, then find the last message.
    bool sawAfter = false;
    // Reads with a 3 s timeout until "after" arrives, skipping the copies of "x" left by the retry
    // loop. The loop stops at the first read that times out.
    while (!sawAfter && relay.ReadPacket(packet, 3000)) {
        sawAfter = Decode<std_msgs::String>(packet.body).data == "after";
    }
    EXPECT_TRUE(sawAfter);
    EXPECT_TRUE(StillRunning());
}

}  // namespace
