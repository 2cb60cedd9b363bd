#ifndef TARNVIEW_TEST_SUPPORT_VIDEO_PUBLISHER_H
#define TARNVIEW_TEST_SUPPORT_VIDEO_PUBLISHER_H

// A camera beside the vision display: a generated HEVC stream published on a custom/Video
// topic by a plain roscpp publisher.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <custom/Video.h>
#include <gtest/gtest.h>
#include <ros/ros.h>

#include "support/hevc_test_stream.h"

namespace tarnview_test {

// Publishes the stream's packets at 30 Hz, again and again, from a thread of its own until
// destroyed; the headers carry a running sequence number, the time of sending and `frameId`.
class VideoPublisher {
public:
    VideoPublisher(const std::string& topic, const HevcTestStream& stream, const std::string& frameId = "camera")
        : stream(stream), frameId(frameId)
    {
        ros::NodeHandle handle;
        publisher = handle.advertise<custom::Video>(topic, 60);
        thread = std::thread([this]() { Run(); });
    }
    ~VideoPublisher()
    {
        running = false;
        thread.join();
    }
    VideoPublisher(const VideoPublisher&) = delete;
    VideoPublisher& operator=(const VideoPublisher&) = delete;

private:
    void Run()
    {
        uint32_t seq = 0;
        while (running) {
            for (const auto& packet : stream.packets) {
                if (!running) {
                    return;
                }
                custom::Video message;
                message.header.seq = seq++;
                message.header.stamp = ros::Time::now();
                message.header.frame_id = frameId;
                message.data = packet.data;
                publisher.publish(message);
                std::this_thread::sleep_for(std::chrono::milliseconds(33));
            }
        }
    }

    const HevcTestStream& stream;
    const std::string frameId;
    ros::Publisher publisher;
    std::atomic<bool> running {true};
    std::thread thread;
};

// A 320 x 180 stream of 30 pictures in GOPs of 15, made once per process.
inline const HevcTestStream& SmallStream()
{
    static HevcTestStream stream;
    if (stream.packets.empty()) {
        HevcTestStreamOptions options;
        options.width = 320;
        options.height = 180;
        options.frames = 30;
        options.gopSize = 15;
        std::string error;
        EXPECT_TRUE(EncodeHevcTestStream(options, stream, &error)) << error;
    }
    return stream;
}

} // namespace tarnview_test

#endif
