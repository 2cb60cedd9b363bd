#ifndef TARNVIEW_TEST_SUPPORT_TARN_VIDEO_FEED_H
#define TARNVIEW_TEST_SUPPORT_TARN_VIDEO_FEED_H

// The vehicle side of the end-to-end camera tests: a synthetic HEVC stream, the real `tarn`
// on a free loopback port and a test client connected to it, through which the test sends
// the stream's packets.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "support/hevc_test_stream.h"
#include "support/tarn_process.h"
#include "support/test_client.h"

namespace tarnview_test {

struct TarnVideoFeed {
    HevcTestStream stream;
    tarn_test::TarnProcess tarn;
    tarn_test::TestClient client;

    // Encodes a `width` x `height` stream of `frames` pictures with a key frame every
    // `gopSize`, starts the server and connects the client; the failure says which step failed.
    testing::AssertionResult Start(int width, int height, int frames, int gopSize)
    {
        HevcTestStreamOptions options;
        options.width = width;
        options.height = height;
        options.frames = frames;
        options.gopSize = gopSize;
        std::string error;
        if (!EncodeHevcTestStream(options, stream, &error)) {
            return testing::AssertionFailure() << "the stream was not encoded: " << error;
        }
        const uint16_t port = tarn_test::FreePort();
        if (!tarn.StartServer(port)) {
            return testing::AssertionFailure() << "tarn did not start: " << tarn.Output();
        }
        if (!client.Connect("127.0.0.1", port)) {
            return testing::AssertionFailure() << "the client did not connect to tarn";
        }
        return testing::AssertionSuccess();
    }
};

}  // namespace tarnview_test

#endif
