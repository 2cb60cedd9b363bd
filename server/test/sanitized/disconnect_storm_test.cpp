// A connect / ask / disconnect storm of relay clients on busy topics, against `tarn` built with
// AddressSanitizer (TARN_BIN names that build). Each client asks for a point relay or a relay of
// serialized messages on a topic published at 1 kHz and goes away after a few milliseconds,
// often while a relay callback is sending to it: a converter freed under its running callback, or
// a write to a closed descriptor, ends the sanitized server with a report.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <geometry_msgs/PointStamped.h>
#include <ros/ros.h>
#include <std_msgs/String.h>

#include "support/relay.h"
#include "support/ros_wait.h"
#include "support/tarn_process.h"
#include "support/test_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using relay_test::TraitsOf;

constexpr uint32_t SUBSCRIBER_SHAPE_SHIFT = 11;
constexpr uint32_t SUBSCRIBER_POINT_STAMPED = 12;
constexpr int CYCLES = 3000;                     // connections in all
constexpr auto LONGEST = std::chrono::seconds(20);  // the storm stops earlier on a slow machine
constexpr int STORM_THREADS = 8;

std::vector<uint8_t> RecordSize(uint32_t size)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&size);
    return std::vector<uint8_t>(p, p + sizeof(size));
}

TEST(DisconnectStormTest, RelayClientsComingAndGoingOnBusyTopics)
{
    TarnTest::InitRos("disconnect_storm_test");
    ros::NodeHandle nh;
    ros::Publisher points = nh.advertise<geometry_msgs::PointStamped>("/storm_points", 100);
    ros::Publisher texts = nh.advertise<std_msgs::String>("/storm_texts", 100);

    tarn_test::TarnProcess tarn;
    const uint16_t port = tarn_test::FreePort();
    // The sanitizer's report ends the server; ROS keeps memory to the end, which is no leak here.
    ASSERT_TRUE(tarn.StartServer(port, {}, {{"ASAN_OPTIONS", "detect_leaks=0:halt_on_error=1"}}, 60000))
        << tarn.Output();

    std::atomic<bool> stop {false};
    std::thread publishing([&] {
        geometry_msgs::PointStamped point;
        point.header.frame_id = "map";
        std_msgs::String text;
        text.data = std::string(2000, 's');
        auto next = Clock::now();
        for (uint32_t i = 0; !stop; ++i) {
            point.header.seq = i;
            point.point.x = i;
            points.publish(point);
            texts.publish(text);
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    });

    // One steady reader per topic keeps the server's subscriptions connected to the publishers, so
    // that every storm client's relay is served from its first moment on.
    std::atomic<int> steadyPackets {0};
    std::vector<tarn_test::TestClient> steady(2);
    ASSERT_TRUE(steady[0].Connect("127.0.0.1", port));
    ASSERT_TRUE(steady[1].Connect("127.0.0.1", port));
    ASSERT_TRUE(steady[0].SendPacket(SUBSCRIBER_POINT_STAMPED, "/storm_points", RecordSize(100)));
    ASSERT_TRUE(steady[1].SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/storm_texts", TraitsOf<std_msgs::String>()));
    std::vector<std::thread> readers;
    for (auto& client : steady) {
        readers.emplace_back([&] {
            tarn_test::ReceivedPacket packet;
            while (!stop && client.ReadPacket(packet, 10000)) {
                ++steadyPackets;
            }
        });
    }
    ASSERT_TRUE(TarnTest::WaitUntil([&] { return steadyPackets > 100; }, 30.0)) << tarn.Output();

    std::atomic<int> cycles {0};
    std::atomic<int> relayed {0};
    const auto deadline = Clock::now() + LONGEST;
    std::vector<std::thread> storm;
    for (int t = 0; t < STORM_THREADS; ++t) {
        storm.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t) * 7919u + 1u);
            std::uniform_int_distribution<int> hold(0, 60);
            while (cycles.fetch_add(1) < CYCLES && Clock::now() < deadline) {
                tarn_test::TestClient client;
                if (!client.Connect("127.0.0.1", port, 2000)) {
                    continue;
                }
                const bool point = (random() & 1u) != 0;
                const bool sent = point
                    ? client.SendPacket(SUBSCRIBER_POINT_STAMPED, "/storm_points", RecordSize(100))
                    : client.SendPacket(SUBSCRIBER_SHAPE_SHIFT, "/storm_texts", TraitsOf<std_msgs::String>());
                if (!sent) {
                    continue;
                }
                // Sometimes read what comes back, sometimes leave it unread; then go.
                const int ms = hold(random);
                if ((random() & 3u) == 0) {
                    tarn_test::ReceivedPacket packet;
                    if (client.ReadPacket(packet, ms)) {
                        ++relayed;
                    }
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                }
                client.Close();
            }
        });
    }
    for (auto& thread : storm) {
        thread.join();
    }
    const int done = std::min(cycles.load(), CYCLES);
    ASSERT_EQ(tarn.Wait(0), -1000) << "tarn ended during the storm:\n" << tarn.Output();
    EXPECT_GE(done, 500) << "too few cycles to mean anything";

    // The server still serves: once the storm's clients are gone, the steady relays go on.
    EXPECT_TRUE(tarn.WaitForLog("The number of connected visual application nodes is [2].", 20000));
    const int before = steadyPackets;
    EXPECT_TRUE(TarnTest::WaitUntil([&] { return steadyPackets > before + 100; }, 10.0)) << tarn.Output();
    stop = true;
    for (auto& client : steady) {
        client.Close();
    }
    for (auto& reader : readers) {
        reader.join();
    }
    publishing.join();

    EXPECT_EQ(tarn.Interrupt(20000), 0);
    EXPECT_EQ(tarn.Count("AddressSanitizer"), 0u) << tarn.Output();
    // How often a relay's write failed because its client was going: the race this test is about.
    std::printf("storm: %d connections, %d relayed packets read by them, %d by the steady clients, %zu failed "
                "point relay writes\n",
                done, relayed.load(), steadyPackets.load(), tarn.Count("send tcp message head fail!"));
}

}  // namespace
