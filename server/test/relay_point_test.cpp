// Point relay through the real `tarn`: a client asks for a PointStamped topic with the record
// size it expects and gets each point back as a 176-byte "Point" packet.

#include <gtest/gtest.h>

#include <cstring>

#include <geometry_msgs/PointStamped.h>
#include <std_msgs/String.h>

#include "support/relay.h"
#include "support/ros_wait.h"
#include "support/tarn_process.h"
#include "support/test_client.h"

namespace {

using namespace relay_test;

std::vector<uint8_t> RecordSize(uint32_t size, size_t bytes = 4)
{
    std::vector<uint8_t> body(4);
    std::memcpy(body.data(), &size, 4);
    body.resize(bytes);
    return body;
}

template <typename V>
V At(const std::vector<uint8_t>& body, size_t offset)
{
    V value {};
    std::memcpy(&value, body.data() + offset, sizeof(value));
    return value;
}

class RelayPointTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TarnTest::InitRos("relay_point_test"); }

    void SetUp() override
    {
        port_ = tarn_test::FreePort();
        ASSERT_TRUE(tarn_.StartServer(port_)) << tarn_.Output();
        ASSERT_TRUE(client_.Connect("127.0.0.1", port_));
    }

    bool StillRunning() { return tarn_.Wait(50) == -1000; }

    geometry_msgs::PointStamped Point(double x, const std::string& frameId = "/map")
    {
        geometry_msgs::PointStamped point;
        point.header.stamp = ros::Time(1700000200, 999);
        point.header.frame_id = frameId;
        point.point.x = x;
        point.point.y = 123456.75;  // far beyond any range check: relayed as it is
        point.point.z = -3.0;
        return point;
    }

    // Reads one point packet and checks it against the point.
    void ExpectPoint(const std::string& topic, const geometry_msgs::PointStamped& point, const std::string& frameId)
    {
        tarn_test::ReceivedPacket packet;
        ASSERT_TRUE(client_.ReadPacket(packet, 5000)) << tarn_.Output();
        EXPECT_EQ(packet.type, POINT);
        EXPECT_EQ(packet.length, 100U);
        EXPECT_EQ(packet.version, 1U);
        EXPECT_EQ(packet.topic, topic);
        ASSERT_EQ(packet.body.size(), 100U);
        EXPECT_EQ(At<uint32_t>(packet.body, 4), point.header.stamp.sec);
        EXPECT_EQ(At<uint32_t>(packet.body, 8), point.header.stamp.nsec);
        const char* frame = reinterpret_cast<const char*>(packet.body.data() + 12);
        EXPECT_EQ(std::string(frame, strnlen(frame, 64)), frameId);
        EXPECT_EQ(packet.body[12 + 63], 0);
        EXPECT_EQ(At<double>(packet.body, 76), point.point.x);
        EXPECT_EQ(At<double>(packet.body, 84), point.point.y);
        EXPECT_EQ(At<double>(packet.body, 92), point.point.z);
    }

    uint16_t port_ = 0;
    tarn_test::TarnProcess tarn_;
    tarn_test::TestClient client_;
    ros::NodeHandle nodeHandle_;
};

TEST_F(RelayPointTest, PointsComeBackAsPointRecords)
{
    ros::Publisher publisher = nodeHandle_.advertise<geometry_msgs::PointStamped>("/relay_point", 10);
    ASSERT_TRUE(client_.SendPacket(SUBSCRIBER_POINT_STAMPED, "/relay_point", RecordSize(100)));
    ASSERT_TRUE(TarnTest::WaitUntil([&] { return publisher.getNumSubscribers() >= 1; }, 10.0)) << tarn_.Output();
    for (int i = 0; i < 10; ++i) {
        const auto point = Point(i * 1.25);
        publisher.publish(point);
        ExpectPoint("/relay_point", point, "/map");
    }
    // A frame id too long for the record is cut, never written past its field.
    const std::string longFrame(70, 'f');
    publisher.publish(Point(9.0, longFrame));
    ExpectPoint("/relay_point", Point(9.0, longFrame), longFrame.substr(0, 63));
}

TEST_F(RelayPointTest, RecordSizeDecidesWhatIsSent)
{
    ros::Publisher publisher = nodeHandle_.advertise<geometry_msgs::PointStamped>("/relay_size", 10);
    // 96: subscribed, but every point is logged and not sent.
    ASSERT_TRUE(client_.SendPacket(SUBSCRIBER_POINT_STAMPED, "/relay_size", RecordSize(96)));
    ASSERT_TRUE(TarnTest::WaitUntil([&] { return publisher.getNumSubscribers() >= 1; }, 10.0)) << tarn_.Output();
    publisher.publish(Point(1.0));
    EXPECT_TRUE(tarn_.WaitForLog("[SubPointDataConverter] Size not match, datasize: 100, arrSize: 96", 5000));
    tarn_test::ReceivedPacket packet;
    EXPECT_FALSE(client_.ReadPacket(packet, 300));

    // One byte holding 100 replaces the low byte of the earlier size (96 -> 100).
    ASSERT_TRUE(client_.SendPacket(SUBSCRIBER_POINT_STAMPED, "/relay_size", RecordSize(100, 1)));
    // The new subscription replaces the old one; points flow again once it is connected.
    bool received = false;
    for (int i = 0; i < 50 && !received; ++i) {
        publisher.publish(Point(2.0));
        received = client_.ReadPacket(packet, 200);
    }
    ASSERT_TRUE(received) << tarn_.Output();
    EXPECT_EQ(packet.type, POINT);
    EXPECT_EQ(At<double>(packet.body, 76), 2.0);
    while (client_.ReadPacket(packet, 300)) {
    }

    // A refused request (longer than the record-size field) leaves the working relay as it was.
    ASSERT_TRUE(client_.SendPacket(SUBSCRIBER_POINT_STAMPED, "/relay_size", RecordSize(100, 5)));
    EXPECT_TRUE(tarn_.WaitForLog("[SubPointDataConverter] memcpy_s failed", 5000));
    const auto after = Point(3.0);
    publisher.publish(after);
    ExpectPoint("/relay_size", after, "/map");
    EXPECT_EQ(tarn_.Count("arrSize: 0"), 0U);
}

TEST_F(RelayPointTest, TopicRelayedWithAnotherTypeIsRefusedWithoutHarm)
{
    ros::Publisher publisher = nodeHandle_.advertise<geometry_msgs::PointStamped>("/relay_point_mixed", 10);
    ASSERT_TRUE(client_.SendPacket(SUBSCRIBER_POINT_STAMPED, "/relay_point_mixed", RecordSize(100)));
    ASSERT_TRUE(TarnTest::WaitUntil([&] { return publisher.getNumSubscribers() >= 1; }, 10.0)) << tarn_.Output();
    // Another connection asks for the same topic as another type: ROS refuses, nothing else changes.
    tarn_test::TestClient other;
    ASSERT_TRUE(other.Connect("127.0.0.1", port_));
    ASSERT_TRUE(other.SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/relay_point_mixed", TraitsOf<std_msgs::String>()));
    EXPECT_TRUE(tarn_.WaitForLog("Failed to subscribe the topic [/relay_point_mixed] in SubDataConverter", 5000));
    // And the other way round (from a third connection: one connection keeps one type per topic).
    ros::Publisher strings = nodeHandle_.advertise<std_msgs::String>("/relay_string_mixed", 10);
    ASSERT_TRUE(other.SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/relay_string_mixed", TraitsOf<std_msgs::String>()));
    ASSERT_TRUE(TarnTest::WaitUntil([&] { return strings.getNumSubscribers() >= 1; }, 10.0)) << tarn_.Output();
    tarn_test::TestClient third;
    ASSERT_TRUE(third.Connect("127.0.0.1", port_));
    ASSERT_TRUE(third.SendPacket(SUBSCRIBER_POINT_STAMPED, "/relay_string_mixed", RecordSize(100)));
    EXPECT_TRUE(tarn_.WaitForLog("[SubPointDataConverter] Failed to subscribe the topic [/relay_string_mixed]", 5000)) << tarn_.Output();
    ASSERT_TRUE(StillRunning()) << tarn_.Output();
    const auto point = Point(4.0);
    publisher.publish(point);
    ExpectPoint("/relay_point_mixed", point, "/map");
}

TEST_F(RelayPointTest, ClosedClientEndsThePointRelay)
{
    ros::Publisher publisher = nodeHandle_.advertise<geometry_msgs::PointStamped>("/relay_point_closed", 10);
    ASSERT_TRUE(client_.SendPacket(SUBSCRIBER_POINT_STAMPED, "/relay_point_closed", RecordSize(100)));
    ASSERT_TRUE(TarnTest::WaitUntil([&] { return publisher.getNumSubscribers() >= 1; }, 10.0)) << tarn_.Output();
    client_.Close();
    EXPECT_TRUE(TarnTest::WaitUntil(
        [&] {
            publisher.publish(Point(5.0));
            return publisher.getNumSubscribers() == 0;
        },
        10.0));
    EXPECT_TRUE(StillRunning()) << tarn_.Output();
}

}  // namespace
