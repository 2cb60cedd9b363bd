// The frame-array publisher: message contents, topic names, and publication only
// while a subscriber inside this process takes the topic (a subscriber in another
// process, forked before ROS starts here, alone gets nothing).
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <ros/master.h>
#include <ros/ros.h>
#include <ros/topic_manager.h>
#include <XmlRpcValue.h>

#include "qbx_vision/pipeline/custom_frame_array_data.h"
#include "support/hevc_test_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

using namespace tarnview;

namespace {

// The name that registering "/camera_front" without a suffix number yields, as the TopicNames test
// shows; the other process subscribes it before this process has any node, so both sides must
// agree on it.
const char* const kTopic = "/camera_front_frameArray";

int g_control[2] = {-1, -1};  // parent -> child: closed when the child should report
int g_result[2] = {-1, -1};   // child -> parent: the sequence numbers it received
// Set by fork in the environment's SetUp: -1 before it runs, 0 inside the other process, which
// never returns from RunOtherProcess, and the child's pid in this process, where TearDown waits
// for it only when it is positive.
pid_t g_child = -1;

// The other process: subscribes the topic and records what reaches it.
[[noreturn]] void RunOtherProcess()
{
    // The write end of the control pipe must be closed here, or poll below would never see
    // end-of-file when the parent closes its copy; the read end of the result pipe belongs to the
    // parent alone.
    close(g_control[1]);
    close(g_result[0]);
    int argc = 0;
    // The fork happens before the parent calls ros::init, so this process starts its own node from
    // fresh ROS state; its name is the one WaitForSubscriber looks for at the master.
    ros::init(argc, nullptr, "frame_array_other_process", ros::init_options::NoSigintHandler);
    ros::NodeHandle handle;
    std::mutex mutex;
    std::vector<uint32_t> seqs;
    ros::Subscriber subscriber =
        handle.subscribe<custom::AvFrameArray>(kTopic, 100, [&](const custom::AvFrameArray::ConstPtr& message) {
            std::lock_guard<std::mutex> lock(mutex);
            // Records the sequence number of the camera frame part, which the test's publish
            // lambda rewrites for each message, so the parent can tell which of its publications
            // reached this process.
            seqs.push_back(message->AvFrameArray.at(0).header.seq);
        });
    // A spinner thread runs the callback while the main thread below blocks in poll.
    ros::AsyncSpinner spinner(1);
    spinner.start();
    pollfd control {g_control[0], POLLIN, 0};
    // Each poll waits up to 100 ms; it returns nonzero once the parent closes its write end
    // (end-of-file makes the read end readable), or on error, and either ends the wait.
    while (poll(&control, 1, 100) == 0) {
    }
    // A short grace so that messages still in flight when the parent signals are recorded before
    // the report.
    ros::Duration(0.3).sleep();
    {
        // The spinner may still deliver callbacks, so the vector is read under the same mutex the
        // callback takes.
        std::lock_guard<std::mutex> lock(mutex);
        for (uint32_t seq : seqs) {
            (void)!write(g_result[1], &seq, sizeof(seq));
        }
    }
    // Closing the only remaining write end gives the parent end-of-file, which ends its read loop.
    close(g_result[1]);
    // _exit leaves without running the static destructors and exit handlers inherited from the
    // parent's test runner and ROS state.
    _exit(0);
}

// Runs once around the whole test program: it starts the other process and then this process's ROS
// node, and at the end signals, reaps and shuts down in that order.
class RosEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // An assertion failure here returns from SetUp early, so no fork and no ROS start happen.
        ASSERT_EQ(pipe(g_control), 0);
        ASSERT_EQ(pipe(g_result), 0);
        // The fork comes before ros::init so that no ROS threads or connections exist at fork time
        // and the child does not share this process's node.
        g_child = fork();
        ASSERT_GE(g_child, 0);
        if (g_child == 0) {
            RunOtherProcess();
        }
        // The parent keeps only the control write end and the result read end; closing its copy of
        // the result write end lets its reads see end-of-file once the child closes its own.
        close(g_control[0]);
        close(g_result[1]);
        int argc = 0;
        ros::init(argc, nullptr, "frame_array_test", ros::init_options::NoSigintHandler);
        // Starts the node explicitly so master queries and publishers work before any NodeHandle
        // is made.
        ros::start();
    }
    void TearDown() override
    {
        // The publishing test closes the control end itself and stores -1; otherwise it is closed
        // here. This must come before waitpid, since the child polls until end-of-file and would
        // keep waitpid blocked.
        if (g_control[1] >= 0) {
            close(g_control[1]);
        }
        if (g_child > 0) {
            waitpid(g_child, nullptr, 0);
        }
        ros::shutdown();
    }
};

// Registration at static initialisation, so the environment exists before any test runs; gtest
// takes ownership of the new object.
const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new RosEnvironment);

// Decodes a generated HEVC stream and collects each frame with a fixed header: sequence 40, 41 and
// so on in decode order, stamp 12 s plus 34 ns, frame id "front". On failure the error is reported
// through EXPECT and whatever frames were decoded are still returned.
std::vector<std::shared_ptr<YuvTextureData>> DecodeFrames(int width, int height, int frames)
{
    std::vector<std::shared_ptr<YuvTextureData>> decoded;
    std::string error;
    const bool encoded = tarnview_test::DecodeHevcTestStream(width, height, frames, [&](AVCodecContext* context) {
        auto payload = std::make_shared<YuvTextureData>();
        // When no frame can be received, nothing is recorded and false goes back to the stream
        // helper.
        if (avcodec_receive_frame(context, payload->GetAvFrame()) != 0) {
            return false;
        }
        std_msgs::Header header;
        // The first decoded frame gets 40 + 0 = 40, the value the message test checks.
        header.seq = 40 + static_cast<uint32_t>(decoded.size());
        header.stamp = ros::Time(12, 34);
        header.frame_id = "front";
        payload->SetFrameHeader(header);
        decoded.push_back(payload);
        return true;
    }, &error);
    EXPECT_TRUE(encoded) << error;
    return decoded;
}

// Builds a frame in a pixel format the decoder does not give (NV12, RGB24) by letting FFmpeg
// allocate buffers with 32-byte alignment. Each buffer is filled with i * 7 + plane so planes
// differ and a copy can be compared byte for byte; the loop stops at the first unallocated buffer,
// at most four.
std::shared_ptr<YuvTextureData> HandmadeFrame(int width, int height, AVPixelFormat format)
{
    auto payload = std::make_shared<YuvTextureData>();
    AVFrame* frame = payload->GetAvFrame();
    frame->width = width;
    frame->height = height;
    frame->format = format;
    EXPECT_EQ(av_frame_get_buffer(frame, 32), 0);
    for (int plane = 0; plane < 4 && frame->buf[plane] != nullptr; ++plane) {
        for (std::size_t i = 0; i < frame->buf[plane]->size; ++i) {
            frame->buf[plane]->data[i] = static_cast<uint8_t>(i * 7 + plane);
        }
    }
    return payload;
}

// A bgra8 overlay whose row step may exceed width × 4; its data holds step × height bytes counting
// up modulo 256. For example Overlay(5, 3, 32) gives 96 bytes with 12 padding bytes per row.
std::shared_ptr<RgbaTextureData> Overlay(uint32_t width, uint32_t height, uint32_t step)
{
    auto image = boost::make_shared<sensor_msgs::Image>();
    image->width = width;
    image->height = height;
    image->step = step;
    image->encoding = "bgra8";
    image->header.frame_id = "front";
    image->data.resize(static_cast<std::size_t>(step) * height);
    for (std::size_t i = 0; i < image->data.size(); ++i) {
        image->data[i] = static_cast<uint8_t>(i);
    }
    return std::make_shared<RgbaTextureData>(image);
}

// Checks that a part of the array holds no frame: zero size and format, no planes and a default
// header.
void ExpectEmpty(const custom::AvFrame& part)
{
    EXPECT_EQ(part.height, 0);
    EXPECT_EQ(part.width, 0);
    EXPECT_EQ(part.format, 0);
    EXPECT_TRUE(part.linesize.empty());
    EXPECT_TRUE(part.data.empty());
    EXPECT_EQ(part.header.seq, 0U);
    EXPECT_TRUE(part.header.frame_id.empty());
}

// Waits until the master lists a subscriber of `topic` from the node `node`.
bool WaitForSubscriber(const std::string& topic, const std::string& node)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        XmlRpc::XmlRpcValue request;
        XmlRpc::XmlRpcValue response;
        XmlRpc::XmlRpcValue payload;
        request[0] = ros::this_node::getName();
        if (ros::master::execute("getSystemState", request, response, payload, false)) {
            XmlRpc::XmlRpcValue& subscribers = payload[1];
            for (int i = 0; i < subscribers.size(); ++i) {
                if (std::string(subscribers[i][0]) != topic) {
                    continue;
                }
                for (int j = 0; j < subscribers[i][1].size(); ++j) {
                    if (std::string(subscribers[i][1][j]) == node) {
                        return true;
                    }
                }
            }
        }
        ros::WallDuration(0.1).sleep();
    }
    return false;
}

} // namespace

TEST(FrameArrayPublisher, TopicNames)
{
    // Before any registration the topic name is empty.
    CustomFrameArrayData data;
    data.Initialize();
    EXPECT_EQ(data.GetTopicName(), "");
    // Suffix -1 adds no number; 0 and 3 below add "_0" and "_3".
    data.RegisterPublishNode("camera_front", -1);
    EXPECT_EQ(data.GetTopicName(), "/camera_front_frameArray");
    data.RegisterPublishNode("camera_front", 3);
    EXPECT_EQ(data.GetTopicName(), "/camera_front_frameArray_3");
    data.RegisterPublishNode("cam/.../x", 4);
    // The slash-and-dots name is refused, so the earlier registration's name stays.
    EXPECT_EQ(data.GetTopicName(), "/camera_front_frameArray_3");
    // A camera topic with its own leading slash: the name is kept as ROS resolves
    // it, so that it can match the subscribed names ROS reports.
    data.RegisterPublishNode("/camera_front", -1);
    EXPECT_EQ(data.GetTopicName(), "/camera_front_frameArray");
    data.RegisterPublishNode("/ns/camera_rear", 0);
    EXPECT_EQ(data.GetTopicName(), "/ns/camera_rear_frameArray_0");
    // A name ROS refuses is logged; the earlier registration stays.
    data.RegisterPublishNode("bad name!", -1);
    EXPECT_EQ(data.GetTopicName(), "/ns/camera_rear_frameArray_0");
}

TEST(FrameArrayPublisher, MessageHoldsFrameThenOverlay)
{
    CustomFrameArrayData data;
    data.Initialize();
    const auto frames = DecodeFrames(64, 48, 1);
    ASSERT_EQ(frames.size(), 1U);
    const AVFrame* f = frames[0]->GetAvFrame();
    ASSERT_EQ(f->format, AV_PIX_FMT_YUV420P);

    // The step of 5 × 4 + 12 = 32 leaves 12 padding bytes per row; the message below reports a
    // line size of 20 yet keeps all 32 × 3 = 96 bytes.
    data.SetFrameArray(frames[0], Overlay(5, 3, 5 * 4 + 12));
    const auto message = data.GetMessage();
    ASSERT_EQ(message->AvFrameArray.size(), 2U);
    const custom::AvFrame& frame = message->AvFrameArray[0];
    EXPECT_EQ(frame.header.seq, 40U);
    EXPECT_EQ(frame.header.stamp, ros::Time(12, 34));
    EXPECT_EQ(frame.header.frame_id, "front");
    EXPECT_EQ(frame.width, 64);
    EXPECT_EQ(frame.height, 48);
    EXPECT_EQ(frame.format, AV_PIX_FMT_YUV420P);
    ASSERT_EQ(frame.linesize, (std::vector<int32_t> {f->linesize[0], f->linesize[1], f->linesize[2]}));
    ASSERT_EQ(frame.data.size(), 3U);
    for (int plane = 0; plane < 3; ++plane) {
        // Luma covers 48 rows; each 4:2:0 chroma plane covers 48 / 2 = 24 rows, so plane 1 holds
        // 24 × linesize[1] bytes.
        const std::size_t bytes = static_cast<std::size_t>(48 * f->linesize[plane] / (plane == 0 ? 1 : 2));
        ASSERT_EQ(frame.data[plane].data.size(), bytes) << plane;
        EXPECT_TRUE(std::equal(frame.data[plane].data.begin(), frame.data[plane].data.end(), f->data[plane]));
        EXPECT_TRUE(frame.data[plane].layout.dim.empty());
    }
    const custom::AvFrame& overlay = message->AvFrameArray[1];
    EXPECT_EQ(overlay.format, 28);
    EXPECT_EQ(overlay.width, 5);
    EXPECT_EQ(overlay.height, 3);
    EXPECT_EQ(overlay.linesize, std::vector<int32_t> {20});  // width x 4, whatever the step
    ASSERT_EQ(overlay.data.size(), 1U);
    EXPECT_EQ(overlay.data[0].data.size(), 32U * 3U);
    EXPECT_EQ(overlay.header.seq, 0U);
    EXPECT_TRUE(overlay.header.frame_id.empty());
    // The array's own header stays empty; only the frame part carries the decoded frame's header.
    EXPECT_TRUE(message->header.frame_id.empty());

    // NV12: full-height luma and half-height interleaved chroma.
    const auto nv12 = HandmadeFrame(64, 48, AV_PIX_FMT_NV12);
    // The message taken at the start is read again after each later call, so SetFrameArray
    // rewrites that same message object; a null overlay leaves the second part empty.
    data.SetFrameArray(nv12, nullptr);
    const custom::AvFrame& semi = message->AvFrameArray[0];
    const AVFrame* n = nv12->GetAvFrame();
    EXPECT_EQ(semi.linesize, (std::vector<int32_t> {n->linesize[0], n->linesize[1]}));
    ASSERT_EQ(semi.data.size(), 2U);
    EXPECT_EQ(semi.data[0].data.size(), static_cast<std::size_t>(48 * n->linesize[0]));
    // NV12 chroma is one interleaved plane of 48 / 2 = 24 rows.
    EXPECT_EQ(semi.data[1].data.size(), static_cast<std::size_t>(24 * n->linesize[1]));
    EXPECT_TRUE(std::equal(semi.data[1].data.begin(), semi.data[1].data.end(), n->data[1]));
    ExpectEmpty(message->AvFrameArray[1]);

    // A format outside the plane table: header, size and format, no planes.
    const auto rgb = HandmadeFrame(8, 4, AV_PIX_FMT_RGB24);
    data.SetFrameArray(rgb, nullptr);
    EXPECT_EQ(message->AvFrameArray[0].format, AV_PIX_FMT_RGB24);
    EXPECT_EQ(message->AvFrameArray[0].width, 8);
    EXPECT_TRUE(message->AvFrameArray[0].linesize.empty());
    EXPECT_TRUE(message->AvFrameArray[0].data.empty());

    // Overlay without frame; and a payload whose frame could not be allocated.
    data.SetFrameArray(nullptr, Overlay(2, 2, 8));
    ExpectEmpty(message->AvFrameArray[0]);
    EXPECT_EQ(message->AvFrameArray[1].width, 2);
    // av_max_alloc(1) makes any FFmpeg allocation above 1 byte fail, so this payload is left
    // without an AVFrame; the limit goes back to INT_MAX at once so later allocations work.
    av_max_alloc(1);
    auto frameless = std::make_shared<YuvTextureData>();
    av_max_alloc(INT_MAX);
    ASSERT_EQ(frameless->GetAvFrame(), nullptr);
    // A payload without a frame and no overlay leaves both parts empty.
    data.SetFrameArray(frameless, nullptr);
    ExpectEmpty(message->AvFrameArray[0]);
    ExpectEmpty(message->AvFrameArray[1]);
}

TEST(FrameArrayPublisher, PublishesOnlyWhileThisProcessSubscribes)
{
    CustomFrameArrayData data;
    data.Initialize();
    // The camera topic as the vision item names it, with its leading slash.
    data.RegisterPublishNode("/camera_front", -1);
    ASSERT_EQ(data.GetTopicName(), kTopic);
    // The other process's subscription must be known to the master before links are counted.
    ASSERT_TRUE(WaitForSubscriber(kTopic, "/frame_array_other_process"));
    // A second handle on the same topic shares the publication and counts its links.
    ros::NodeHandle handle;
    // This publisher only counts links: getNumSubscribers on it reports the connected subscriber
    // processes of the shared topic.
    ros::Publisher probe = handle.advertise<custom::AvFrameArray>(kTopic, 1);
    // Waits up to 200 × 50 ms = 10 s for at least `count` links.
    const auto waitForLinks = [&probe](uint32_t count) {
        for (int i = 0; i < 200 && probe.getNumSubscribers() < count; ++i) {
            ros::WallDuration(0.05).sleep();
        }
        return probe.getNumSubscribers() >= count;
    };
    ASSERT_TRUE(waitForLinks(1));  // the other process is connected

    const auto frames = DecodeFrames(64, 48, 1);
    ASSERT_EQ(frames.size(), 1U);
    std::shared_ptr<YuvTextureData> frame = frames[0];
    // Rewrites the sequence number in the shared frame's header so each publication can be told
    // apart, then publishes it with a fresh 4 × 4 overlay; the 20 ms pause spaces the messages.
    const auto publish = [&](uint32_t seq) {
        std_msgs::Header header = frame->GetFrameHeader();
        header.seq = seq;
        frame->SetFrameHeader(header);
        data.PublishMsgByFrameArray(frame, Overlay(4, 4, 16));
        ros::WallDuration(0.02).sleep();
    };

    // Only the other process subscribes: nothing is built or sent.
    for (uint32_t seq = 1; seq <= 10; ++seq) {
        publish(seq);
    }
    // A width of 0 shows the message was not filled at all, not only left unsent.
    EXPECT_EQ(data.GetMessage()->AvFrameArray[0].width, 0);  // never filled

    // A subscriber in this process: every frame goes out, to both.
    std::mutex mutex;
    // Filled on the spinner thread, so every read below takes the mutex.
    std::vector<custom::AvFrameArray::ConstPtr> received;
    ros::Subscriber subscriber =
        handle.subscribe<custom::AvFrameArray>(kTopic, 100, [&](const custom::AvFrameArray::ConstPtr& message) {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(message);
        });
    ros::AsyncSpinner spinner(1);
    spinner.start();
    // Two links: the other process and this process's new subscriber.
    ASSERT_TRUE(waitForLinks(2));
    for (uint32_t seq = 101; seq <= 110; ++seq) {
        publish(seq);
    }
    // Waits up to 50 × 0.1 s for the ten messages.
    for (int i = 0; i < 50; ++i) {
        std::lock_guard<std::mutex> lock(mutex);
        if (received.size() >= 10) {
            break;
        }
        ros::WallDuration(0.1).sleep();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Exactly ten: seq 1 to 10 went out before this subscriber existed and did not reach it.
        ASSERT_EQ(received.size(), 10U);
        EXPECT_EQ(received.front()->AvFrameArray.size(), 2U);
        EXPECT_EQ(received.front()->AvFrameArray[0].header.seq, 101U);
        EXPECT_EQ(received.front()->AvFrameArray[0].width, 64);
        EXPECT_EQ(received.front()->AvFrameArray[1].format, 28);
    }

    // The other process's record: none of the first ten, all of the second ten.
    close(g_control[1]);
    g_control[1] = -1;
    std::set<uint32_t> other;
    uint32_t seq = 0;
    // Reads four-byte records until the child closes its end and a read returns end-of-file.
    while (read(g_result[0], &seq, sizeof(seq)) == static_cast<ssize_t>(sizeof(seq))) {
        other.insert(seq);
    }
    for (uint32_t s = 1; s <= 10; ++s) {
        EXPECT_EQ(other.count(s), 0U) << s;
    }
    // Only presence and range are checked for the second ten: a non-empty set within 101 to 110.
    EXPECT_FALSE(other.empty());
    for (uint32_t s : other) {
        EXPECT_GE(s, 101U);
        EXPECT_LE(s, 110U);
    }
}
