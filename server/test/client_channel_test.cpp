// The seam between the relays and the transport: the client channel a relay answers through and
// the relay subscription it replaces on every request.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <ros/ros.h>
#include <std_msgs/String.h>

#include "converter/relay_subscription.h"
#include "server/client_channel.h"
#include "server/client_sockets.h"
#include "server/packet.h"
#include "support/ros_wait.h"

namespace {

using Tarn::ClientChannel;
using Tarn::ClientSockets;
using Tarn::PacketHeader;
using Tarn::WireType;

// A connected socket pair: the server's end is entered in the client table, the test reads the other.
class ChannelTest : public ::testing::Test {
protected:
    // Each test gets a fresh socket pair, and the server's end is registered with the process-wide
    // client table that the channels below are built on.
    void SetUp() override
    {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        ClientSockets::GetInstance().Add(fds_[0]);
    }
    void TearDown() override
    {
        // The peer's end belongs to the test alone, so it is closed directly rather than through
        // the table.
        ClientSockets::GetInstance().Close(fds_[0]);  // closes the server's end
        ::close(fds_[1]);
    }

    // Reads exactly n bytes from the peer's end.
    std::vector<uint8_t> ReadPeer(size_t n)
    {
        std::vector<uint8_t> bytes(n);
        size_t got = 0;
        while (got < n) {
            // A read may return fewer bytes than asked for, so the loop keeps reading until n
            // bytes have arrived. A return of zero (peer closed) or -1 ends it early.
            const ssize_t r = ::read(fds_[1], bytes.data() + got, n - got);
            if (r <= 0) {
                ADD_FAILURE() << "peer read ended after " << got << " of " << n << " bytes";
                // Returning the short vector makes the caller's size assertion fail, so the test
                // never goes on to inspect bytes that were not read.
                bytes.resize(got);
                return bytes;
            }
            got += static_cast<size_t>(r);
        }
        return bytes;
    }

    int fds_[2] = {-1, -1};
};

TEST_F(ChannelTest, SendsOneWholePacketWithTypeVersionTopicAndBody)
{
    // The channel is built on the table and on the server's descriptor. Socket() reports which
    // client the channel speaks to.
    const ClientChannel channel(ClientSockets::GetInstance(), fds_[0]);
    EXPECT_EQ(channel.Socket(), fds_[0]);
    const uint8_t body[] = {1, 2, 3, 4, 5};
    // SendPacket returns the number of bytes it wrote: the fixed header plus the 5-byte body. The
    // topic therefore travels inside the header and adds nothing to the total.
    ASSERT_EQ(channel.SendPacket(WireType::ShapeShift, "/relay/topic", body, sizeof(body)),
              static_cast<ssize_t>(sizeof(PacketHeader) + sizeof(body)));

    const std::vector<uint8_t> bytes = ReadPeer(sizeof(PacketHeader) + sizeof(body));
    ASSERT_EQ(bytes.size(), sizeof(PacketHeader) + sizeof(body));
    PacketHeader header;
    std::memcpy(&header, bytes.data(), sizeof(header));
    // ShapeShift goes on the wire as type 9. The length counts only the body (5), never the
    // header, and the version is 1.
    EXPECT_EQ(header.type, 9u);
    EXPECT_EQ(header.length, sizeof(body));
    EXPECT_EQ(header.version, 1u);
    // TopicOf reads the topic back out of the header bytes, mirroring what SendPacket wrote.
    EXPECT_EQ(Tarn::TopicOf(header), "/relay/topic");
    // The body follows the header directly, byte for byte.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + sizeof(PacketHeader), bytes.end()),
              std::vector<uint8_t>(body, body + sizeof(body)));
}

TEST_F(ChannelTest, AsksTheListeningThreadToRemoveItsClientOnly)
{
    (void)ClientSockets::GetInstance().TakeRemovalRequests();
    // The table is a singleton shared by every test, so requests left by earlier tests are drained
    // first. RequestRemoval then queues only this client's descriptor.
    ClientChannel(ClientSockets::GetInstance(), fds_[0]).RequestRemoval();
    // TakeRemovalRequests hands over the queue and empties it, which is why the next check can
    // expect it empty.
    EXPECT_EQ(ClientSockets::GetInstance().TakeRemovalRequests(), std::vector<int>{fds_[0]});
    // A channel to no client asks for nothing and sends nothing.
    ClientChannel().RequestRemoval();
    EXPECT_TRUE(ClientSockets::GetInstance().TakeRemovalRequests().empty());
    // errno is cleared first so that the EBADF check proves SendPacket set it.
    errno = 0;
    EXPECT_EQ(ClientChannel().SendPacket(WireType::Point, "/t", nullptr, 0), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(ChannelTest, AClientThatIsGoneIsRefusedWithEbadf)
{
    const ClientChannel channel(ClientSockets::GetInstance(), fds_[1] + 1000);  // never a client
    const uint8_t body[] = {7};
    errno = 0;
    // A descriptor the client table does not hold is refused with -1 and errno EBADF, the same as
    // a default channel.
    EXPECT_EQ(channel.SendPacket(WireType::Point, "/t", body, sizeof(body)), -1);
    EXPECT_EQ(errno, EBADF);
}

// Counts the messages a subscription's callback saw.
struct Counter {
    // The callback runs on the spinner's threads while the test body reads the count, so count is
    // only touched under this mutex.
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    void Add()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        // Wakes WaitFor so it sees the new count without polling.
        changed.notify_all();
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
    bool WaitFor(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns false if n messages have not arrived within 10 seconds, so a lost message fails
        // the test instead of hanging it.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return count >= n; });
    }
};

class RelaySubscriptionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TarnTest::InitRos("client_channel_test");
        // Two spinner threads serve callbacks in the background, so the test body can block in
        // WaitFor without spinning ROS itself.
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

    static ros::Subscriber Subscribe(const std::string& topic, Counter& counter)
    {
        ros::NodeHandle node;
        return node.subscribe<std_msgs::String>(topic, 10,
            boost::function<void(const std_msgs::String::ConstPtr&)>([&counter](const std_msgs::String::ConstPtr&) {
                counter.Add();
            }));
    }

    static ros::AsyncSpinner* spinner_;
};
ros::AsyncSpinner* RelaySubscriptionTest::spinner_ = nullptr;

// The request the relay carries alongside its subscription; recordSize and text exist only to be
// compared after each Replace.
struct Request {
    uint32_t recordSize = 0;
    std::string text;
};

TEST_F(RelaySubscriptionTest, AReplacementEndsTheOldSubscriptionAndCarriesItsRequest)
{
    Tarn::RelaySubscription<Request> relay;
    // Before any Replace, Current gives a default-constructed request.
    EXPECT_EQ(relay.Current().recordSize, 0u);
    EXPECT_FALSE(relay.Dropped());

    Counter first;
    Counter second;
    relay.Replace(Subscribe("/relay_seam", first), Request {100, "first"});
    EXPECT_EQ(relay.Current().recordSize, 100u);
    EXPECT_EQ(relay.Current().text, "first");
    // Replacing on the same topic ends the first subscription and puts the new request in place of
    // the old one.
    relay.Replace(Subscribe("/relay_seam", second), Request {4, "second"});
    EXPECT_EQ(relay.Current().recordSize, 4u);
    EXPECT_EQ(relay.Current().text, "second");

    ros::NodeHandle node;
    ros::Publisher publisher = node.advertise<std_msgs::String>("/relay_seam", 10);
    std_msgs::String message;
    message.data = "x";
    // Only the live subscription connects: the replaced one was ended.
    for (int i = 0; i < 1000 && publisher.getNumSubscribers() == 0; ++i) {
        ros::Duration(0.01).sleep();
    }
    ASSERT_EQ(publisher.getNumSubscribers(), 1u);
    publisher.publish(message);
    EXPECT_TRUE(second.WaitFor(1));
    // Checked only after the second counter saw the message, so a first subscription that was
    // still live would have had its chance to count it.
    EXPECT_EQ(first.Count(), 0);

    // Drop only marks the relay; End is what unsubscribes, as the subscriber count of zero
    // afterwards shows.
    relay.Drop();
    EXPECT_TRUE(relay.Dropped());
    relay.End();
    EXPECT_EQ(publisher.getNumSubscribers(), 0u);
    const int seen = second.Count();
    publisher.publish(message);
    // Waits 0.2 s for a message that must not come; after End the count stays where it was.
    ros::Duration(0.2).sleep();
    EXPECT_EQ(second.Count(), seen);
}

}  // namespace
