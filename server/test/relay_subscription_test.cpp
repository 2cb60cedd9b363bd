// Subscription relay through the real `tarn`: a client asks for a topic with the traits of its
// type and gets every message on it back as a "ShapeShift" packet; refused requests, clients
// that go away and clients that stop reading.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sensor_msgs/PointCloud2.h>
#include <std_msgs/Int32.h>
#include <std_msgs/String.h>

#include "converter/relay_subscription.h"
#include "support/relay.h"
#include "support/ros_wait.h"
#include "support/tarn_process.h"
#include "support/test_client.h"

namespace {

using namespace relay_test;
using Clock = std::chrono::steady_clock;

// Matches the 2000 ms named in the server's drop log, which the flood test waits for; that test's
// tick deadlines are built from this value.
constexpr int SEND_TIMEOUT_MS = 2000;  // the server's time-out for a client that takes no byte

// The exact log line that each unreadable traits body must produce. The refusal test counts its
// occurrences, so every malformed case has to add exactly one.
const char* const TRAITS_TEXT =
    "Failed to deserialize message traits in SubDataConverter. Check whether the jox-lib and Tarn versions match, "
    "and use tarn_devel_kit to develop an application that sends user-defined data.";

// Builds a one-row cloud of four FLOAT32 fields at 16 bytes per point, so its data is 16 × points
// bytes: 500000 points give 8,000,000 bytes. The seed goes into the stamp's nanoseconds and into
// the byte pattern, so the clouds of one run differ.
sensor_msgs::PointCloud2 MakeCloud(uint32_t points, uint32_t seed)
{
    sensor_msgs::PointCloud2 cloud;
    cloud.header.frame_id = "lidar";
    cloud.header.stamp = ros::Time(1700000000, seed);
    cloud.height = 1;
    cloud.width = points;
    cloud.point_step = 16;
    cloud.row_step = cloud.point_step * points;
    cloud.is_dense = true;
    for (const char* name : {"x", "y", "z", "intensity"}) {
        sensor_msgs::PointField field;
        field.name = name;
        // The offset is taken before the push, giving 0, 4, 8 and 12 for x, y, z and intensity.
        field.offset = static_cast<uint32_t>(cloud.fields.size() * 4);
        field.datatype = sensor_msgs::PointField::FLOAT32;
        field.count = 1;
        cloud.fields.push_back(field);
    }
    cloud.data.resize(cloud.row_step);
    for (size_t i = 0; i < cloud.data.size(); ++i) {
        // Each byte is (i × 31 + seed) mod 256; for example i = 2 and seed = 1 give 63. A shifted
        // or truncated body therefore fails the comparison.
        cloud.data[i] = static_cast<uint8_t>((i * 31 + seed) & 0xFF);
    }
    return cloud;
}

class RelaySubscriptionTest : public ::testing::Test {
protected:
    // ROS is initialised once for the suite, and every test's publishers live on the node it
    // creates.
    static void SetUpTestSuite() { TarnTest::InitRos("relay_subscription_test"); }

    // Each test gets a fresh server on a free port and one connected client. An ASSERT failure
    // here skips the test body.
    void SetUp() override
    {
        port_ = tarn_test::FreePort();
        ASSERT_TRUE(tarn_.StartServer(port_)) << tarn_.Output();
        ASSERT_TRUE(client_.Connect("127.0.0.1", port_));
    }

    // Waits 50 ms on the process; only a result of -1000 counts as still running.
    bool StillRunning() { return tarn_.Wait(50) == -1000; }

    // Reads one packet and checks it against the ROS serialization of message: type SHAPE_SHIFT,
    // version 1, the topic, and a length and body equal to Fields(message). The expected message
    // is compared as given, so the caller must set any field the publisher fills in, such as the
    // header's seq.
    template <typename M>
    void ExpectRelayed(tarn_test::TestClient& client, const std::string& topic, const M& message, int timeoutMs = 5000)
    {
        tarn_test::ReceivedPacket packet;
        // An ASSERT here returns only from this helper. The calling test goes on and reports its
        // later failures too.
        ASSERT_TRUE(client.ReadPacket(packet, timeoutMs)) << tarn_.Output();
        const std::vector<uint8_t> fields = Fields(message);
        EXPECT_EQ(packet.type, SHAPE_SHIFT);
        EXPECT_EQ(packet.length, fields.size());
        EXPECT_EQ(packet.version, 1U);
        EXPECT_EQ(packet.topic, topic);
        EXPECT_TRUE(packet.body == fields) << "body of " << packet.body.size() << " bytes differs";
    }

    uint16_t port_ = 0;
    tarn_test::TarnProcess tarn_;
    tarn_test::TestClient client_;
    ros::NodeHandle nodeHandle_;
};

TEST_F(RelaySubscriptionTest, EveryStringMessageComesBackSerialized)
{
    ros::Publisher publisher = nodeHandle_.advertise<std_msgs::String>("/relay_string", 100);
    // The request is sent first, and the test then waits for tarn's subscriber to appear. A
    // message published before ROS connects the two would never reach the server.
    ASSERT_TRUE(client_.SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/relay_string", TraitsOf<std_msgs::String>()));
    ASSERT_TRUE(TarnTest::WaitUntil([&] { return publisher.getNumSubscribers() >= 1; }, 10.0)) << tarn_.Output();

    // Messages are published and read one at a time, so each relay is checked before the next
    // message is sent.
    for (int i = 0; i < 40; ++i) {
        std_msgs::String message;
        // Bodies grow by seven bytes per message: message 39 carries 273 'x' after its text.
        message.data = "relayed message " + std::to_string(i) + std::string(static_cast<size_t>(i) * 7, 'x');
        publisher.publish(message);
        ExpectRelayed(client_, "/relay_string", message);
    }
    // A burst below the subscription's queue size arrives whole and in order.
    std::vector<std_msgs::String> burst(8);
    // All eight are published before any is read.
    for (size_t i = 0; i < burst.size(); ++i) {
        burst[i].data = "burst " + std::to_string(i);
        publisher.publish(burst[i]);
    }
    for (const auto& message : burst) {
        ExpectRelayed(client_, "/relay_string", message);
    }
    // Traits followed by extra bytes, and a has-header byte of 2, are a valid request too; a
    // second topic on the same connection is a relay of its own.
    ros::Publisher other = nodeHandle_.advertise<std_msgs::Int32>("/relay_int", 10);
    // The 2 passed to TraitsOf is the has-header byte, and Concat appends three bytes the server
    // must ignore.
    ASSERT_TRUE(client_.SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/relay_int",
        Concat(TraitsOf<std_msgs::Int32>(2), {1, 2, 3})));
    ASSERT_TRUE(TarnTest::WaitUntil([&] { return other.getNumSubscribers() >= 1; }, 10.0));
    std_msgs::Int32 number;
    number.data = -123456;
    other.publish(number);
    // Packets of both relays arrive on the one connection, and ExpectRelayed tells them apart by
    // topic.
    ExpectRelayed(client_, "/relay_int", number);
    std_msgs::String last;
    last.data = "still relayed";
    publisher.publish(last);
    ExpectRelayed(client_, "/relay_string", last);
}

TEST_F(RelaySubscriptionTest, LargePointCloudsComeBackWhole)
{
    ros::Publisher publisher = nodeHandle_.advertise<sensor_msgs::PointCloud2>("/relay_cloud", 10);
    ASSERT_TRUE(client_.SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/relay_cloud", TraitsOf<sensor_msgs::PointCloud2>()));
    ASSERT_TRUE(TarnTest::WaitUntil([&] { return publisher.getNumSubscribers() >= 1; }, 10.0)) << tarn_.Output();
    // The clouds hold 500000 to 500003 points, and the 15 s read time-out allows for that size.
    for (uint32_t i = 0; i < 4; ++i) {
        sensor_msgs::PointCloud2 cloud = MakeCloud(500000 + i, i);  // about 8 MB each
        publisher.publish(cloud);
        cloud.header.seq = i;  // the publishing node numbers the headers of its messages
        ExpectRelayed(client_, "/relay_cloud", cloud, 15000);
    }
    EXPECT_TRUE(StillRunning());
}

TEST_F(RelaySubscriptionTest, RefusedRequestsSubscribeNothingAndKeepAWorkingRelay)
{
    ros::Publisher publisher = nodeHandle_.advertise<std_msgs::String>("/relay_refused", 10);
    const std::vector<uint8_t> good = TraitsOf<std_msgs::String>();
    std::vector<uint8_t> md5PastEnd = good;
    md5PastEnd[0] = 200;  // L1 beyond the body
    std::vector<uint8_t> definitionPastEnd(good.begin(), good.end() - 2);  // L3 runs past the end
    // Three of the four bodies are cut or altered copies of a valid one, so each carries a single
    // defect.
    const struct {
        const char* name;
        std::vector<uint8_t> body;
    } cases[] = {
        {"shorter than 13 bytes", std::vector<uint8_t>(12, 0)},
        {"md5 length past the end", md5PastEnd},
        {"definition past the end", definitionPastEnd},
        {"no has-header byte", std::vector<uint8_t>(good.begin(), good.end() - 1)},
    };
    // WaitForLog's count rises by one per case, so each refusal must log TRAITS_TEXT once more. A
    // case refused without that line fails here.
    size_t refusals = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(client_.SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/relay_refused", c.body));
        EXPECT_TRUE(tarn_.WaitForLog(TRAITS_TEXT, 5000, ++refusals));
    }
    // Traits that ROS itself refuses (empty MD5 sum) must not end the process.
    ASSERT_TRUE(client_.SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/relay_refused", Traits("", "std_msgs/String", "", 0)));
    EXPECT_TRUE(tarn_.WaitForLog("Failed to subscribe the topic [/relay_refused] in SubDataConverter", 5000));
    // None of the five refused requests left a subscriber on the topic.
    EXPECT_EQ(publisher.getNumSubscribers(), 0U);
    ASSERT_TRUE(StillRunning()) << tarn_.Output();

    // The same converter subscribes on a valid request ...
    ASSERT_TRUE(client_.SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/relay_refused", good));
    ASSERT_TRUE(TarnTest::WaitUntil([&] { return publisher.getNumSubscribers() >= 1; }, 10.0)) << tarn_.Output();
    std_msgs::String message;
    message.data = "first";
    publisher.publish(message);
    ExpectRelayed(client_, "/relay_refused", message);
    // ... and a later refused one (unreadable traits, or another type for the subscribed topic)
    // leaves that relay as it was.
    ASSERT_TRUE(client_.SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/relay_refused", md5PastEnd));
    // The Int32 traits name another type for a topic already subscribed as String. This request
    // and the empty-MD5 one give the two "Failed to subscribe" lines waited for next.
    ASSERT_TRUE(client_.SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/relay_refused", TraitsOf<std_msgs::Int32>()));
    EXPECT_TRUE(tarn_.WaitForLog("Failed to subscribe the topic [/relay_refused] in SubDataConverter", 5000, 2));
    message.data = "second";
    publisher.publish(message);
    // The original String relay still delivers after both refusals.
    ExpectRelayed(client_, "/relay_refused", message);
}

TEST_F(RelaySubscriptionTest, ClosedClientEndsItsSubscriptionWithoutSigpipe)
{
    ros::Publisher publisher = nodeHandle_.advertise<std_msgs::String>("/relay_closed", 10);
    ASSERT_TRUE(client_.SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/relay_closed", TraitsOf<std_msgs::String>()));
    ASSERT_TRUE(TarnTest::WaitUntil([&] { return publisher.getNumSubscribers() >= 1; }, 10.0)) << tarn_.Output();
    // Closing right after the subscription is up leaves the server relaying to a connection that
    // is gone.
    client_.Close();
    std_msgs::String message;
    message.data = std::string(100000, 'z');
    // Messages keep coming while the server finds out that the client is gone.
    const bool unsubscribed = TarnTest::WaitUntil(
        [&] {
            // Publishing inside the predicate keeps a 100000-byte relay going every 20 ms until
            // the server drops the subscription. A write that raised SIGPIPE would end the
            // process, which StillRunning then catches.
            publisher.publish(message);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return publisher.getNumSubscribers() == 0;
        },
        10.0);
    EXPECT_TRUE(unsubscribed);
    ASSERT_TRUE(StillRunning()) << tarn_.Output();

    // A new client on the same topic gets a working relay, so removing the closed client left the
    // topic usable.
    tarn_test::TestClient next;
    ASSERT_TRUE(next.Connect("127.0.0.1", port_));
    ASSERT_TRUE(next.SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/relay_closed", TraitsOf<std_msgs::String>()));
    ASSERT_TRUE(TarnTest::WaitUntil([&] { return publisher.getNumSubscribers() >= 1; }, 10.0));
    message.data = "for the next client";
    publisher.publish(message);
    ExpectRelayed(next, "/relay_closed", message);
}

TEST_F(RelaySubscriptionTest, ClientThatStopsReadingIsDroppedWithoutStallingOtherRelays)
{
    // Twelve clouds of 4,000,000 bytes each, 48 MB in all, go to a client that never reads.
    ros::Publisher flood = nodeHandle_.advertise<sensor_msgs::PointCloud2>("/relay_flood", 20);
    ros::Publisher tick = nodeHandle_.advertise<std_msgs::String>("/relay_tick", 100);
    tarn_test::TestClient reader;
    ASSERT_TRUE(reader.Connect("127.0.0.1", port_));
    // client_ asks for the big messages and never reads; reader asks for the small ones.
    ASSERT_TRUE(client_.SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/relay_flood", TraitsOf<sensor_msgs::PointCloud2>()));
    ASSERT_TRUE(reader.SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/relay_tick", TraitsOf<std_msgs::String>()));
    ASSERT_TRUE(TarnTest::WaitUntil(
        [&] { return flood.getNumSubscribers() >= 1 && tick.getNumSubscribers() >= 1; }, 10.0));

    // More than the socket buffers of the connection can hold.
    for (uint32_t i = 0; i < 12; ++i) {
        flood.publish(MakeCloud(250000, i));  // 4 MB each
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    double worstMs = 0.0;
    for (int i = 0; i < 30; ++i) {
        std_msgs::String message;
        message.data = "tick " + std::to_string(i);
        const auto sent = Clock::now();
        tick.publish(message);
        tarn_test::ReceivedPacket packet;
        // Each tick may take up to SEND_TIMEOUT_MS + 5000 = 7000 ms to arrive; the tighter bound
        // is checked on worstMs below.
        ASSERT_TRUE(reader.ReadPacket(packet, SEND_TIMEOUT_MS + 5000)) << "tick " << i << "\n" << tarn_.Output();
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        EXPECT_EQ(packet.topic, "/relay_tick");
        EXPECT_TRUE(packet.body == Fields(message)) << "tick " << i;
        // Thirty ticks 100 ms apart span more than the 2000 ms time-out, so client_ is dropped
        // while ticks are still flowing.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The worst tick must arrive within 2000 + 1500 = 3500 ms, so the stuck relay may hold the
    // reader up by about one send time-out at most.
    EXPECT_LT(worstMs, SEND_TIMEOUT_MS + 1500.0);

    EXPECT_TRUE(tarn_.WaitForLog("took no data of topic [/relay_flood] for 2000 ms. The relay is stopped and the "
                                 "client is removed.",
        5000))
        << tarn_.Output();
    // Once dropped, client_ has its connection closed by the server and its flood subscription
    // ended.
    EXPECT_TRUE(client_.WaitClosed(5000));
    EXPECT_TRUE(TarnTest::WaitUntil([&] { return flood.getNumSubscribers() == 0; }, 10.0));
    EXPECT_TRUE(StillRunning());
}

// The drop mark belongs to the subscription it was set for: an accepted request that replaces the
// subscription relays again.
TEST(RelaySubscriptionState, ReplaceClearsTheDropOfTheSubscriptionItReplaces)
{
    // This test runs without the fixture, so no server is started; only ROS is initialised.
    TarnTest::InitRos("relay_subscription_test");
    ros::NodeHandle nodeHandle;
    boost::function<void(const std_msgs::String::ConstPtr&)> ignore = [](const std_msgs::String::ConstPtr&) {};
    // Drives RelaySubscription directly, with a string as the value it keeps beside each
    // subscription.
    Tarn::RelaySubscription<std::string> relay;
    relay.Replace(nodeHandle.subscribe<std_msgs::String>("/relay_state_a", 1, ignore), "first");
    EXPECT_FALSE(relay.Dropped());
    relay.Drop();
    ASSERT_TRUE(relay.Dropped());
    // Replace after Drop takes a new subscription and value and clears the drop mark. Current then
    // returns the new value.
    relay.Replace(nodeHandle.subscribe<std_msgs::String>("/relay_state_b", 1, ignore), "second");
    EXPECT_FALSE(relay.Dropped());
    EXPECT_EQ(relay.Current(), "second");
    relay.Drop();
    EXPECT_TRUE(relay.Dropped());
    relay.End();
}

}  // namespace
