// The video decoder of a camera topic against a real roscore and rviz's threaded
// callback queue: pictures to every registered synchronisation node in node order,
// the "_avFrame" republishing, the bounded packet queue that restarts at key frames,
// the dropped-pictures warning, the reset packet, the decoder switch with its statuses
// and the watchdog.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <ros/callback_queue.h>
#include <ros/ros.h>

#include <rviz/visualization_manager.h>

#include "qbx_vision/decode/video_decoder.h"
#include "qbx_vision/pipeline/image_render.h"
#include "qbx_vision/pipeline/ipp_node.h"
#include "support/hevc_test_stream.h"
#include "support/rviz_test_host.h"
#include "support/video_publisher.h"

using namespace tarnview;
using tarnview_test::HevcTestStream;

namespace {

const char* const kResetPayload = "TcpConnectionIsBrokenResetCurrentCameraDecoder";

HevcTestStream MakeStream(int frames, int gopSize, int bFrames = 0)
{
    tarnview_test::HevcTestStreamOptions options;
    options.width = 64;
    options.height = 48;
    options.frames = frames;
    options.gopSize = gopSize;
    options.bFrames = bFrames;
    HevcTestStream stream;
    std::string error;
    EXPECT_TRUE(tarnview_test::EncodeHevcTestStream(options, stream, &error)) << error;
    return stream;
}

// The packet whose decoding brings the first picture out of a fresh software decoder.
int FirstPictureAt(const HevcTestStream& stream)
{
    SoftwareDecoder decoder;
    EXPECT_EQ(decoder.Initialize(), 1);
    for (size_t i = 0; i < stream.packets.size(); ++i) {
        auto message = boost::make_shared<custom::Video>();
        message->data = stream.packets[i].data;
        if (decoder.Decode(message, std::make_shared<YuvTextureData>()) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Stream message i carries its frame index as seq and as a stamp 1/30 s apart; the
// stamp tells the index of a republished picture, whose seq roscpp replaces with
// the publisher's own count when it serialises the message.
boost::shared_ptr<custom::Video> StreamMessage(const HevcTestStream& stream, size_t i)
{
    auto message = boost::make_shared<custom::Video>();
    message->data = stream.packets[i].data;
    message->header.seq = static_cast<uint32_t>(stream.packets[i].pts);
    message->header.stamp = ros::Time(1000.0 + static_cast<double>(stream.packets[i].pts) / 30.0);
    message->header.frame_id = "camera";
    return message;
}

boost::shared_ptr<custom::Video> RawMessage(const std::string& bytes)
{
    auto message = boost::make_shared<custom::Video>();
    message->data.assign(bytes.begin(), bytes.end());
    return message;
}

uint32_t FrameIndex(const std_msgs::Header& header)
{
    return static_cast<uint32_t>(std::lround((header.stamp.toSec() - 1000.0) * 30.0));
}

struct Status {
    rviz::StatusProperty::Level level = rviz::StatusProperty::Ok;
    std::string text;
};

// One SetStatus of an entry, with when the test saw it.
struct StatusReport {
    Status status;
    std::chrono::steady_clock::time_point at;
};

// A synchronisation node as a vision item owns it, with the pictures it is handed
// recorded (the decoding thread emits MessageReceived from inside SaveImageToCache).
struct NodeProbe {
    NodeProbe()
    {
        node = std::make_unique<IppNode>(*parameters, render.get());
        node->Initialize();
    }
    std::unique_ptr<IppParameters> parameters = std::make_unique<IppParameters>();
    std::unique_ptr<ImageRender> render;
    std::unique_ptr<IppNode> node;
};

// One video decoder on the rviz test host, its signals recorded (direct connections:
// they come from rviz's callback thread, the decoding thread or the GUI thread).
class DecoderHarness {
public:
    explicit DecoderHarness(const std::string& topicName, int32_t mode = 0, int queueSizeRecord = 200)
        : host(tarnview_test::RvizTestHost::Get()), topic(topicName)
    {
        decoder = std::make_unique<VideoDecoder>();
        const auto direct = Qt::DirectConnection;
        QObject::connect(
            decoder.get(), &VideoDecoder::SetStatus, decoder.get(),
            [this](rviz::StatusProperty::Level level, QString name, QString text) {
                std::lock_guard<std::mutex> lock(mutex);
                statuses[name.toStdString()] = {level, text.toStdString()};
                if (name == "Dropped pictures") {
                    droppedReports.push_back({{level, text.toStdString()}, std::chrono::steady_clock::now()});
                }
                const std::string suffix = " data frames received";
                if (name == "Topic" && text.endsWith(suffix.c_str())) {
                    accepted = text.left(text.size() - static_cast<int>(suffix.size())).toUInt();
                }
                changed.notify_all();
            },
            direct);
        QObject::connect(
            decoder.get(), &VideoDecoder::DeleteStatus, decoder.get(),
            [this](QString name) {
                std::lock_guard<std::mutex> lock(mutex);
                statuses.erase(name.toStdString());
            },
            direct);
        QObject::connect(
            decoder.get(), &VideoDecoder::ChangeDecoderSelectionByDecoder, decoder.get(),
            [this](int32_t selection) {
                std::lock_guard<std::mutex> lock(mutex);
                selections.push_back(selection);
            },
            direct);
        decoder->Initialize(QString::fromStdString(topic), host.Manager(), mode);
        decoder->AddQueueSizeRecord(queueSizeRecord);
        publisher = publisherHandle.advertise<custom::Video>(topic, 500);
        avFrameSubscriber = listenerHandle().subscribe<custom::AvFrame>(
            topic + "_avFrame", 500, [this](const custom::AvFrameConstPtr& frame) {
                std::lock_guard<std::mutex> lock(mutex);
                republished.push_back(frame);
                republishedCopies.push_back(*frame);
                changed.notify_all();
            });
    }
    ~DecoderHarness()
    {
        // A test that failed with the decoding thread held must not hang in the join.
        OpenGate();
        avFrameSubscriber.shutdown();
        decoder.reset();
    }

    void AddNode(NodeProbe& probe)
    {
        IppNode* node = probe.node.get();
        QObject::connect(
            node, &IppNode::MessageReceived, node,
            [this, node](MessageId id) {
                if (id != IMAGE) {
                    return;
                }
                std::unique_lock<std::mutex> lock(mutex);
                handedTo.push_back(node->GetIppNodeNo());
                changed.notify_all();
                if (gateClosed) {
                    ++blockedCount;
                    changed.notify_all();
                    changed.wait(lock, [this] { return !gateClosed; });
                }
            },
            Qt::DirectConnection);
        decoder->AddIppNode(probe.node);
    }

    void Subscribe()
    {
        decoder->Subscribe();
        ASSERT_TRUE(host.WaitFor([this] { return publisher.getNumSubscribers() > 0; }, 5000));
        ASSERT_TRUE(host.WaitFor([this] { return avFrameSubscriber.getNumPublishers() > 0; }, 5000));
    }

    void Publish(const boost::shared_ptr<custom::Video>& message) { publisher.publish(message); }

    // Waits until the decoder has accepted `count` packets since the subscription.
    bool WaitAccepted(uint32_t count, int milliseconds = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return accepted >= count; });
    }
    uint32_t Accepted()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return accepted;
    }
    bool WaitRepublished(size_t count, int milliseconds = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                [&] { return republished.size() >= count; });
    }
    bool WaitBlocked(int milliseconds = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return blockedCount > 0; });
    }
    void CloseGate()
    {
        std::lock_guard<std::mutex> lock(mutex);
        gateClosed = true;
    }
    void OpenGate()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            gateClosed = false;
        }
        changed.notify_all();
    }
    // Frame indices of the republished pictures, in arrival order.
    std::vector<uint32_t> RepublishedFrames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<uint32_t> frames;
        for (const auto& frame : republished) {
            frames.push_back(FrameIndex(frame->header));
        }
        return frames;
    }
    std::vector<StatusReport> DroppedReports()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return droppedReports;
    }
    Status StatusOf(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = statuses.find(name);
        return found == statuses.end() ? Status {rviz::StatusProperty::Ok, "<none>"} : found->second;
    }

    tarnview_test::RvizTestHost& host;
    std::string topic;
    std::unique_ptr<VideoDecoder> decoder;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Status> statuses;
    std::vector<StatusReport> droppedReports;
    std::vector<int32_t> selections;
    std::vector<uint32_t> handedTo;
    std::vector<custom::AvFrameConstPtr> republished;
    std::vector<custom::AvFrame> republishedCopies;
    uint32_t accepted = 0;
    bool gateClosed = false;
    int blockedCount = 0;

private:
    static ros::NodeHandle& listenerHandle();

    ros::NodeHandle publisherHandle;
    ros::Publisher publisher;
    ros::Subscriber avFrameSubscriber;
};

int ContentIndex(const custom::AvFrame& frame)
{
    if (frame.data.empty() || frame.linesize.empty()) {
        return -1;
    }
    return tarnview_test::MatchSyntheticFrame(frame.data[0].data.data(), frame.linesize[0], frame.width,
                                              frame.height, 50);
}

// Test-side subscriptions run on a queue of their own with their own thread, from the first
// harness until the program's last test: its thread ends there, not on into the exit.
class Listener : public ::testing::Environment {
public:
    static ros::NodeHandle& Handle()
    {
        if (!spinner_) {
            queue_ = std::make_unique<ros::CallbackQueue>();
            handle_ = std::make_unique<ros::NodeHandle>();
            handle_->setCallbackQueue(queue_.get());
            spinner_ = std::make_unique<ros::AsyncSpinner>(1, queue_.get());
            spinner_->start();
        }
        return *handle_;
    }

    void TearDown() override
    {
        if (spinner_) {
            spinner_->stop();
        }
        spinner_.reset();
        handle_.reset();
        queue_.reset();
    }

private:
    static std::unique_ptr<ros::CallbackQueue> queue_;
    static std::unique_ptr<ros::NodeHandle> handle_;
    static std::unique_ptr<ros::AsyncSpinner> spinner_;
};

std::unique_ptr<ros::CallbackQueue> Listener::queue_;
std::unique_ptr<ros::NodeHandle> Listener::handle_;
std::unique_ptr<ros::AsyncSpinner> Listener::spinner_;

const ::testing::Environment* const kListener = ::testing::AddGlobalTestEnvironment(new Listener);

ros::NodeHandle& DecoderHarness::listenerHandle()
{
    return Listener::Handle();
}

class VideoDecoderTest : public ::testing::Test {
protected:
    void SetUp() override { tarnview_test::RvizTestHost::Get(); }
};

} // namespace

// A 30 Hz publisher: both registered nodes are handed every picture, lower node
// number first, and "_avFrame" carries each picture with its source header; a
// message received in this process keeps its content after later pictures.
TEST_F(VideoDecoderTest, HandsEveryPictureToEveryNodeAndRepublishesIt)
{
    const HevcTestStream stream = MakeStream(30, 10);
    const int delay = FirstPictureAt(stream);
    ASSERT_GE(delay, 0);
    NodeProbe first;
    NodeProbe second;
    ASSERT_LT(first.node->GetIppNodeNo(), second.node->GetIppNodeNo());
    DecoderHarness harness("/decoder_test_camera");
    // Registered in reverse: the order of hand-over is the node number's.
    harness.AddNode(second);
    harness.AddNode(first);
    harness.Subscribe();

    ros::Rate rate(30.0);
    for (size_t i = 0; i < stream.packets.size(); ++i) {
        harness.Publish(StreamMessage(stream, i));
        rate.sleep();
    }
    const size_t expected = stream.packets.size() - static_cast<size_t>(delay);
    ASSERT_TRUE(harness.WaitAccepted(static_cast<uint32_t>(stream.packets.size())));
    ASSERT_TRUE(harness.WaitRepublished(expected));
    harness.host.ProcessEvents(100);

    std::lock_guard<std::mutex> lock(harness.mutex);
    ASSERT_EQ(harness.handedTo.size(), 2 * expected);
    for (size_t i = 0; i < harness.handedTo.size(); ++i) {
        EXPECT_EQ(harness.handedTo[i], (i % 2 == 0 ? first : second).node->GetIppNodeNo()) << i;
    }
    ASSERT_EQ(harness.republished.size(), expected);
    for (size_t i = 0; i < expected; ++i) {
        const custom::AvFrame& frame = *harness.republished[i];
        const boost::shared_ptr<custom::Video> source = StreamMessage(stream, i);
        EXPECT_EQ(frame.header.stamp, source->header.stamp);
        EXPECT_EQ(frame.header.frame_id, "camera");
        EXPECT_EQ(frame.width, 64);
        EXPECT_EQ(frame.height, 48);
        EXPECT_EQ(frame.format, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(ContentIndex(frame), static_cast<int>(FrameIndex(frame.header)));
        // What arrived first is still what it was, after every later picture.
        EXPECT_EQ(frame.header.seq, harness.republishedCopies[i].header.seq);
        EXPECT_EQ(frame.header.stamp, harness.republishedCopies[i].header.stamp);
        EXPECT_EQ(frame.data[0].data, harness.republishedCopies[i].data[0].data);
    }
}

// Live pictures are not held back. On streams without B-frames the software decoder
// returns each packet's own picture for that packet, from the first packet on: small,
// and at a size whose rows its threads share. Through the video decoder a node is
// handed a packet's picture before the next packet is sent.
TEST_F(VideoDecoderTest, PictureLeavesTheDecoderWithThePacketThatCarriedIt)
{
    struct Case {
        int width;
        int height;
    };
    for (const Case& c : {Case {64, 48}, Case {1280, 720}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        tarnview_test::HevcTestStreamOptions options;
        options.width = c.width;
        options.height = c.height;
        options.frames = 12;
        options.gopSize = 6;
        HevcTestStream stream;
        std::string error;
        ASSERT_TRUE(tarnview_test::EncodeHevcTestStream(options, stream, &error)) << error;
        SoftwareDecoder decoder;
        ASSERT_EQ(decoder.Initialize(), 1);
        for (size_t i = 0; i < stream.packets.size(); ++i) {
            auto texture = std::make_shared<YuvTextureData>();
            ASSERT_EQ(decoder.Decode(StreamMessage(stream, i), texture), 0) << "packet " << i;
            const AVFrame* picture = texture->GetAvFrame();
            EXPECT_EQ(tarnview_test::MatchSyntheticFrame(picture->data[0], picture->linesize[0], picture->width,
                                                         picture->height, 50),
                      static_cast<int>(i));
        }
    }

    const HevcTestStream stream = MakeStream(20, 10);
    NodeProbe node;
    DecoderHarness harness("/decoder_test_no_hold_back");
    harness.AddNode(node);
    harness.Subscribe();
    for (size_t i = 0; i < stream.packets.size(); ++i) {
        harness.Publish(StreamMessage(stream, i));
        std::unique_lock<std::mutex> lock(harness.mutex);
        ASSERT_TRUE(harness.changed.wait_for(lock, std::chrono::seconds(10),
                                             [&] { return harness.handedTo.size() == i + 1; }))
            << "packet " << i << " brought no picture";
    }
    ASSERT_TRUE(harness.WaitRepublished(stream.packets.size()));
    const std::vector<uint32_t> frames = harness.RepublishedFrames();
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i], i);
    }
}

// B-frames and a garbled packet: every republished picture's content is the frame
// its header's packet carried.
TEST_F(VideoDecoderTest, PicturesKeepTheirOwnHeadersOnAGarbledBFrameStream)
{
    HevcTestStream stream = MakeStream(40, 20, 3);
    std::vector<uint8_t>& garbled = stream.packets[10].data;
    ASSERT_FALSE(stream.packets[10].keyFrame);
    for (size_t i = 6; i < garbled.size(); ++i) {
        garbled[i] = static_cast<uint8_t>(garbled[i] * 37 + 11);
    }
    NodeProbe node;
    DecoderHarness harness("/decoder_test_bframes");
    harness.AddNode(node);
    harness.Subscribe();
    testing::internal::CaptureStdout();
    // 100 Hz: fast, but the packet queue (30) never overflows.
    ros::Rate rate(100.0);
    for (size_t i = 0; i < stream.packets.size(); ++i) {
        harness.Publish(StreamMessage(stream, i));
        rate.sleep();
    }
    ASSERT_TRUE(harness.WaitAccepted(static_cast<uint32_t>(stream.packets.size())));
    harness.WaitRepublished(30, 3000);
    harness.host.ProcessEvents(200);
    testing::internal::GetCapturedStdout();

    std::lock_guard<std::mutex> lock(harness.mutex);
    int clean = 0;
    for (const auto& frame : harness.republished) {
        double difference = 0.0;
        const int content = tarnview_test::MatchSyntheticFrame(frame->data[0].data.data(), frame->linesize[0],
                                                               frame->width, frame->height, 50, &difference);
        if (difference > 8.0) {
            continue;  // drawn from the garbled packet
        }
        EXPECT_EQ(static_cast<uint32_t>(content), FrameIndex(frame->header));
        ++clean;
    }
    EXPECT_GE(clean, 20);
}

// The decoding thread held inside the first hand-over while packets pile up: the
// 31st waiting packet drops the oldest up to a key frame that leaves at most 30, or
// everything when there is none, and then reception waits for a key frame.
TEST_F(VideoDecoderTest, OverflowRestartsTheQueueAtAKeyFrame)
{
    // Key frames at 0, 40 and 80.
    const HevcTestStream stream = MakeStream(100, 40);
    const int delay = FirstPictureAt(stream);
    ASSERT_GE(delay, 0);
    struct Case {
        std::string name;
        size_t burstFirst;  // packets published while the thread is held
        size_t burstLast;
        size_t resumeFirst;  // packets published after the release, paced
        size_t resumeLast;
        uint32_t firstAfterGap;      // first frame after the held ones
    };
    const std::vector<Case> cases = {
        // 40 (key) heads 31 packets and no other key is queued: all go.
        {"key frame then non-key", 40, 70, 71, 95, 80},
        // 30 non-key packets, none a key frame: all go.
        {"none queued", 41, 71, 72, 95, 80},
        // 30..60: the drop stops at key frame 40, which heads 21 packets.
        {"one in the middle", 30, 60, 61, 75, 40},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeProbe node;
        DecoderHarness harness("/decoder_test_overflow_" + std::to_string(index++));
        harness.AddNode(node);
        harness.Subscribe();
        harness.CloseGate();
        for (int i = 0; i <= delay; ++i) {
            harness.Publish(StreamMessage(stream, static_cast<size_t>(i)));
        }
        ASSERT_TRUE(harness.WaitBlocked());
        ASSERT_TRUE(harness.WaitAccepted(static_cast<uint32_t>(delay + 1)));
        for (size_t i = c.burstFirst; i <= c.burstLast; ++i) {
            harness.Publish(StreamMessage(stream, i));
        }
        const uint32_t burstAccepted = static_cast<uint32_t>(delay + 1 + c.burstLast - c.burstFirst + 1);
        ASSERT_TRUE(harness.WaitAccepted(burstAccepted));
        harness.OpenGate();
        ros::Rate rate(200.0);
        for (size_t i = c.resumeFirst; i <= c.resumeLast; ++i) {
            harness.Publish(StreamMessage(stream, i));
            rate.sleep();
        }
        ASSERT_TRUE(harness.WaitRepublished(static_cast<size_t>(delay) + 5));
        harness.host.ProcessEvents(300);
        const std::vector<uint32_t> seqs = harness.RepublishedFrames();
        ASSERT_FALSE(seqs.empty());
        // Frames before the gap are those libavcodec already held.
        std::vector<uint32_t> before;
        std::vector<uint32_t> after;
        for (const uint32_t seq : seqs) {
            (seq <= static_cast<uint32_t>(delay) ? before : after).push_back(seq);
        }
        EXPECT_EQ(before.size(), static_cast<size_t>(delay) + 1);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.front(), c.firstAfterGap);
        for (size_t i = 1; i < after.size(); ++i) {
            EXPECT_EQ(after[i], after[i - 1] + 1) << "no gap after the restart";
        }
        // Every packet between the held ones and the restart is a dropped picture, those
        // refused while reception waited for the key frame included, and the item says so.
        const auto dropped = harness.StatusOf("Dropped pictures");
        EXPECT_EQ(dropped.level, rviz::StatusProperty::Warn);
        EXPECT_EQ(dropped.text, std::to_string(c.firstAfterGap - c.burstFirst) +
                                    " pictures dropped to keep up with the camera");
    }
}

// A 30 Hz camera and a slow spell (the decoding thread held inside a hand-over) raise
// "Dropped pictures" with a count that grows while drops go on. Once nothing has been
// dropped for the keep-up period (5 s unless shortened) the entry goes back to Ok, count
// kept and the other entries untouched; a later spell raises it again, counting on.
TEST_F(VideoDecoderTest, DroppedPicturesWarningEndsOnceTheDecoderKeepsUp)
{
    // Key frames every 10 pictures: a held decoder skips to them (oldest packet over 500 ms).
    const HevcTestStream stream = MakeStream(30, 10);
    struct Case {
        std::string name;
        std::chrono::milliseconds keepUp;
        bool shortened;  // set through SetDroppedWarningKeepUp, else the default holds
        int spells;
    };
    const std::vector<Case> cases = {
        {"default", std::chrono::seconds(5), false, 1},
        {"shortened, two spells", std::chrono::milliseconds(1500), true, 2},
    };
    auto countOf = [](const Status& status) { return std::stoull(status.text); };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeProbe node;
        DecoderHarness harness("/decoder_test_dropped_" + std::to_string(index++));
        if (c.shortened) {
            harness.decoder->SetDroppedWarningKeepUp(c.keepUp);
        }
        harness.AddNode(node);
        harness.Subscribe();
        harness.decoder->UpdateDecoderStatus();
        const tarnview_test::VideoPublisher camera(harness.topic, stream);
        ASSERT_TRUE(harness.WaitRepublished(10, 10000));
        ASSERT_TRUE(harness.DroppedReports().empty()) << harness.DroppedReports().front().status.text;

        unsigned long long shownBefore = 0;
        for (int spell = 0; spell < c.spells; ++spell) {
            SCOPED_TRACE("spell " + std::to_string(spell));
            const size_t first = harness.DroppedReports().size();
            harness.CloseGate();
            // Held until the count has been reported twice: it grows while drops go on.
            ASSERT_TRUE(harness.host.WaitFor([&] { return harness.DroppedReports().size() >= first + 2; }, 15000));
            harness.OpenGate();
            const int bound = static_cast<int>(c.keepUp.count()) + 15000;
            ASSERT_TRUE(harness.host.WaitFor(
                [&] { return harness.DroppedReports().back().status.level == rviz::StatusProperty::Ok; }, bound));

            const std::vector<StatusReport> reports = harness.DroppedReports();
            ASSERT_GE(reports.size(), first + 3);
            unsigned long long previous = shownBefore;
            for (size_t i = first; i + 1 < reports.size(); ++i) {
                EXPECT_EQ(reports[i].status.level, rviz::StatusProperty::Warn) << reports[i].status.text;
                EXPECT_GT(countOf(reports[i].status), previous) << reports[i].status.text;
                EXPECT_EQ(reports[i].status.text,
                          std::to_string(countOf(reports[i].status)) + " pictures dropped to keep up with the camera");
                previous = countOf(reports[i].status);
            }
            const StatusReport& lastWarning = reports[reports.size() - 2];
            const StatusReport& ok = reports.back();
            EXPECT_EQ(ok.status.text, lastWarning.status.text) << "the count stays in the text";
            // The decoder stamps the drop just before it reports it, so the Ok cannot come
            // sooner than the keep-up period after the last warning seen here (slack for
            // the microseconds in between).
            const auto quiet = ok.at - lastWarning.at;
            EXPECT_GE(quiet, c.keepUp - std::chrono::milliseconds(50))
                << std::chrono::duration_cast<std::chrono::milliseconds>(quiet).count() << " ms";
            shownBefore = previous;

            const Status topic = harness.StatusOf("Topic");
            EXPECT_EQ(topic.level, rviz::StatusProperty::Ok);
            EXPECT_NE(topic.text.find(" data frames received"), std::string::npos) << topic.text;
            const Status decoderStatus = harness.StatusOf("Decoder Status");
            EXPECT_EQ(decoderStatus.level, rviz::StatusProperty::Ok);
            EXPECT_EQ(decoderStatus.text, " A software decoder is successfully created.");
        }
    }
}

// Exactly the 46 reset bytes make the decoder wait for the next key frame (queued
// packets still decode); 47 bytes are just a broken packet.
TEST_F(VideoDecoderTest, ResetPacketOfExactly46Bytes)
{
    const HevcTestStream stream = MakeStream(30, 10);
    struct Case {
        std::string payload;
        uint32_t acceptedAtEnd;  // 0..8, the payload when it is no reset, then 9..29 or 10..29
        bool frame9Decoded;
    };
    const std::string reset = kResetPayload;
    ASSERT_EQ(reset.size(), 46u);
    const std::vector<Case> cases = {
        {reset, 9 + 20, false},
        {reset + "X", 9 + 1 + 21, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.size());
        NodeProbe node;
        DecoderHarness harness("/decoder_test_reset_" + std::to_string(index++));
        harness.AddNode(node);
        harness.Subscribe();
        testing::internal::CaptureStdout();
        ros::Rate rate(100.0);
        for (size_t i = 0; i < 9; ++i) {
            harness.Publish(StreamMessage(stream, i));
            rate.sleep();
        }
        harness.Publish(RawMessage(c.payload));
        for (size_t i = 9; i < stream.packets.size(); ++i) {
            rate.sleep();
            harness.Publish(StreamMessage(stream, i));
        }
        EXPECT_TRUE(harness.WaitAccepted(c.acceptedAtEnd));
        EXPECT_TRUE(harness.WaitRepublished(20));
        harness.host.ProcessEvents(300);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(harness.Accepted(), c.acceptedAtEnd);
        const std::vector<uint32_t> seqs = harness.RepublishedFrames();
        auto has = [&](uint32_t seq) { return std::find(seqs.begin(), seqs.end(), seq) != seqs.end(); };
        EXPECT_TRUE(has(8)) << "packets queued before the reset still decode";
        EXPECT_TRUE(has(10));
        EXPECT_EQ(has(9), c.frame9Decoded);
    }
}

// Switching to the hardware kinds fails here: "Decoder Status" shows the failure,
// every packet is dropped and the watchdog reports it; back to software, pictures
// come again from the next key frame.
TEST_F(VideoDecoderTest, SwitchingDecoders)
{
    const HevcTestStream stream = MakeStream(60, 10);
    NodeProbe node;
    DecoderHarness harness("/decoder_test_switch");
    harness.AddNode(node);
    harness.Subscribe();
    for (size_t i = 0; i < 10; ++i) {
        harness.Publish(StreamMessage(stream, i));
    }
    ASSERT_TRUE(harness.WaitAccepted(10));
    // The pictures of those packets are out before the switch: on a loaded machine they can
    // still be on their way, and would be counted against the failed decoder below.
    const int delay = FirstPictureAt(stream);
    ASSERT_GE(delay, 0);
    ASSERT_TRUE(harness.WaitRepublished(10 - static_cast<size_t>(delay)));
    EXPECT_EQ(harness.decoder->GetDecoderType(), custom::DecoderInfo::SOFTWARE_DECODER);

    harness.decoder->OnUpdateCameraDecoder(0);  // the current mode: nothing happens
    EXPECT_EQ(harness.StatusOf("Decoder Status").text, "<none>");

    struct Case {
        int32_t mode;
        int32_t type;
        std::string text;
    };
    const std::vector<Case> cases = {
        {1, custom::DecoderInfo::INTEL_DECODER,
         " Failed to create the Intel hardware decoder. Check whether the Intel CPU meets the requirements for H.265 "
         "video decoding and whether the driver for the Intel hardware decoder is installed successfully."},
        {2, custom::DecoderInfo::NVIDIA_DECODER,
         " Failed to create the NVIDIA hardware decoder. Check whether the NVIDIA video card meets the H.265 video "
         "decoding requirements and whether the NVIDIA video card driver of a proper version are installed."},
    };
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        harness.decoder->OnUpdateCameraDecoder(c.mode);
        const Status status = harness.StatusOf("Decoder Status");
        EXPECT_EQ(status.level, rviz::StatusProperty::Error);
        EXPECT_EQ(status.text, c.text);
        EXPECT_EQ(harness.decoder->GetDecoderType(), c.type);
        {
            std::lock_guard<std::mutex> lock(harness.mutex);
            ASSERT_FALSE(harness.selections.empty());
            EXPECT_EQ(harness.selections.back(), c.mode);
        }
        const uint32_t before = harness.Accepted();
        const size_t picturesBefore = harness.RepublishedFrames().size();
        // A second and a bit of packets: all dropped, and the watchdog notices.
        for (size_t i = 0; i < 70; ++i) {
            harness.Publish(StreamMessage(stream, 10 + i % 40));
            harness.host.ProcessEvents(33);
        }
        EXPECT_EQ(harness.Accepted(), before);
        EXPECT_EQ(harness.RepublishedFrames().size(), picturesBefore);
        const Status watchdog = harness.StatusOf("Data receiving failure");
        EXPECT_EQ(watchdog.level, rviz::StatusProperty::Warn);
        EXPECT_EQ(watchdog.text, "No data was received in the last 1 second.");
    }
    // The hardware attempts' FFmpeg chatter is dropped; a failure above was captured with it.
    const std::string captured = testing::internal::GetCapturedStdout();
    if (HasFailure()) {
        std::cout << captured;
    }

    harness.decoder->OnUpdateCameraDecoder(0);
    const Status status = harness.StatusOf("Decoder Status");
    EXPECT_EQ(status.level, rviz::StatusProperty::Ok);
    EXPECT_EQ(status.text, " A software decoder is successfully created.");
    const size_t picturesBefore = harness.RepublishedFrames().size();
    ros::Rate rate(100.0);
    for (size_t i = 15; i < 45; ++i) {
        harness.Publish(StreamMessage(stream, i));
        rate.sleep();
    }
    ASSERT_TRUE(harness.WaitRepublished(picturesBefore + 10));
    const std::vector<uint32_t> seqs = harness.RepublishedFrames();
    EXPECT_EQ(seqs[picturesBefore], 20u) << "decoding restarts at the next key frame";
    // The watchdog clears its warning once packets arrive again.
    harness.host.WaitFor([&] { return harness.StatusOf("Data receiving failure").text == "<none>"; }, 3000);
    EXPECT_EQ(harness.StatusOf("Data receiving failure").text, "<none>");
}
