#ifndef TARN_TEST_SUPPORT_TARN_FIXTURE_H
#define TARN_TEST_SUPPORT_TARN_FIXTURE_H

// A real `tarn` listening on a free loopback port, with one test client connected to it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/ros_wait.h"
#include "support/tarn_process.h"
#include "support/test_client.h"

namespace tarn_test {

// The first packet of a topic creates its publisher; messages flow once the subscription has
// connected to it. Sends the body until one message arrives.
template <typename M>
bool SendUntilReceived(TestClient& client, TarnTest::MessageWaiter<M>& waiter, uint32_t type,
    const std::string& topic, const std::vector<uint8_t>& body)
{
    for (int i = 0; i < 100; ++i) {
        if (!client.SendPacket(type, topic, body)) {
            return false;
        }
        if (waiter.WaitForMessages(1, 0.1)) {
            return true;
        }
    }
    return false;
}

class TarnServerTest : public ::testing::Test {
protected:
    void SetUp() override { StartServerAndConnect(); }

    void StartServerAndConnect()
    {
        port_ = FreePort();
        ASSERT_TRUE(tarn_.StartServer(port_)) << tarn_.Output();
        ASSERT_TRUE(client_.Connect("127.0.0.1", port_));
    }

    // SendUntilReceived on the fixture's client.
    template <typename M>
    bool SendUntilReceived(TarnTest::MessageWaiter<M>& waiter, uint32_t type, const std::string& topic,
        const std::vector<uint8_t>& body)
    {
        return tarn_test::SendUntilReceived(client_, waiter, type, topic, body);
    }

    uint16_t port_ = 0;
    TarnProcess tarn_;
    TestClient client_;
};

}  // namespace tarn_test

#endif
