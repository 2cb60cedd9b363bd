// The synchronisation node of a vision item: intake with its queue reports, matching
// by time stamp within 10 ms, the node's thread (sleeping while an input is silent,
// surviving faults) and its stopping.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "qbx_vision/pipeline/image_render.h"
#include "qbx_vision/pipeline/ipp_node.h"
#include "support/rviz_test_host.h"

extern "C" {
#include <libavutil/frame.h>
}

using namespace tarnview;

namespace {

ros::Time Stamp(double seconds)
{
    return ros::Time(seconds);
}

std::shared_ptr<YuvTextureData> Frame(double seconds, const std::string& frameId = "camera")
{
    auto payload = std::make_shared<YuvTextureData>();
    AVFrame* frame = payload->GetAvFrame();
    frame->width = 64;
    frame->height = 48;
    frame->format = AV_PIX_FMT_YUV420P;
    EXPECT_EQ(av_frame_get_buffer(frame, 32), 0);
    std_msgs::Header header;
    header.stamp = Stamp(seconds);
    header.frame_id = frameId;
    payload->SetFrameHeader(header);
    return payload;
}

custom::ObjectArrayConstPtr Objects(double seconds)
{
    auto message = boost::make_shared<custom::ObjectArray>();
    message->header.stamp = Stamp(seconds);
    message->header.frame_id = "camera";
    return message;
}

double ProcessCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// A node with no renderer, its signals recorded through direct connections (they
// come from the calling thread or from the node's own thread).
struct NodeUnderTest {
    explicit NodeUnderTest(std::vector<MessageId> enabled, uint32_t queueSize = 30)
    {
        tarnview_test::EnsureRosAndQt();
        for (const MessageId id : enabled) {
            parameters->config.messages[id].enabled = true;
        }
        parameters->config.syncQueueSize = queueSize;
    }

    // The node goes first: its thread reports through the members below.
    ~NodeUnderTest() { node.reset(); }

    void Start()
    {
        node = std::make_unique<IppNode>(*parameters, render.get());
        const auto direct = Qt::DirectConnection;
        QObject::connect(node.get(), &IppNode::MessageReceived, node.get(), [this](MessageId) { Bump(received); }, direct);
        QObject::connect(node.get(), &IppNode::DetectedDataSend, node.get(), [this] { Bump(sent); }, direct);
        QObject::connect(node.get(), &IppNode::DetectedDiscardImageData, node.get(), [this] { Bump(discardedFrames); }, direct);
        QObject::connect(node.get(), &IppNode::DetectedDiscardPerceptionData, node.get(), [this] { Bump(discardedMessages); },
                         direct);
        QObject::connect(node.get(), &IppNode::DetectedQueueFull, node.get(), [this] { Bump(queueFull); }, direct);
        QObject::connect(node.get(), &IppNode::DetectedQueueEmpty, node.get(), [this] { Bump(queueEmpty); }, direct);
        QObject::connect(node.get(), &IppNode::DetectedSingleFrameProcessingTime, node.get(), [this](float) { Bump(timed); },
                         direct);
        QObject::connect(
            node.get(), &IppNode::QueueStatusChanged, node.get(),
            [this](MessageId id, rviz::StatusProperty::Level level, const QString& name, const QString& text) {
                if (id != IMAGE) {
                    return;
                }
                std::lock_guard<std::mutex> lock(mutex);
                imageReports.push_back({level, name.toStdString(), text.toStdString()});
            },
            direct);
        node->Initialize();
    }

    void Bump(int& counter)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++counter;
        }
        changed.notify_all();
    }
    int Read(const int& counter)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return counter;
    }
    bool WaitFor(const int& counter, int atLeast, int milliseconds = 2000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return counter >= atLeast; });
    }

    struct Report {
        rviz::StatusProperty::Level level;
        std::string name;
        std::string text;
    };

    std::unique_ptr<IppParameters> parameters = std::make_unique<IppParameters>();
    std::unique_ptr<ImageRender> render;
    std::unique_ptr<IppNode> node;
    std::mutex mutex;
    std::condition_variable changed;
    int received = 0, sent = 0, discardedFrames = 0, discardedMessages = 0, queueFull = 0, queueEmpty = 0,
        timed = 0;
    std::vector<Report> imageReports;
};

} // namespace

TEST(IppNodeMatching, StampsWithinTenMillisecondsMatchAndOlderFramesAreDropped)
{
    NodeUnderTest t({IMAGE, OBJECT_ARRAY});
    t.Start();
    // 10.000 s and 10.010 s: one moment.
    t.node->OnSendMessage(Objects(10.010));
    t.node->SaveImageToCache(Frame(10.000));
    ASSERT_TRUE(t.WaitFor(t.sent, 1));
    EXPECT_TRUE(t.WaitFor(t.timed, 1));
    EXPECT_EQ(t.Read(t.discardedFrames), 0);

    // 20.000 s and 20.0101 s: the frame is older and dropped; the objects wait.
    t.node->OnSendMessage(Objects(20.0101));
    t.node->SaveImageToCache(Frame(20.000));
    ASSERT_TRUE(t.WaitFor(t.discardedFrames, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(t.Read(t.sent), 1);
    EXPECT_EQ(t.Read(t.discardedMessages), 0);

    // The next frame of that moment takes the waiting objects.
    t.node->SaveImageToCache(Frame(20.0101));
    ASSERT_TRUE(t.WaitFor(t.sent, 2));
    EXPECT_EQ(t.node->GetQueueSizes().at(OBJECT_ARRAY), 0U);
}

TEST(IppNodeMatching, OnlyTheFrameInputEnabledSendsEveryFrameAlone)
{
    NodeUnderTest t({IMAGE});
    t.Start();
    t.node->OnSendMessage(Objects(1.0));  // queued, but not waited for
    for (int i = 0; i < 6; ++i) {
        t.node->SaveImageToCache(Frame(5.0 + i));
    }
    EXPECT_TRUE(t.WaitFor(t.sent, 6));
    EXPECT_EQ(t.Read(t.discardedFrames), 0);
}

TEST(IppNodeMatching, DisabledInputLosesMessagesOlderThanTheNewestFront)
{
    NodeUnderTest t({IMAGE, OBJECT_ARRAY});
    t.Start();
    auto light = [](double seconds) {
        auto message = boost::make_shared<custom::ImageRectangleArray>();
        message->header.stamp = Stamp(seconds);
        return message;
    };
    t.node->OnSendMessage(light(1.0));  // the rectangle input is disabled
    t.node->OnSendMessage(light(2.0));
    t.node->OnSendMessage(light(6.0));
    t.node->SaveImageToCache(Frame(3.0));
    t.node->OnSendMessage(Objects(5.0));
    t.node->SaveImageToCache(Frame(5.0));
    ASSERT_TRUE(t.WaitFor(t.sent, 1));
    EXPECT_EQ(t.Read(t.discardedFrames), 1);
    EXPECT_EQ(t.Read(t.discardedMessages), 2);
    EXPECT_EQ(t.node->GetQueueSizes().at(IMAGE_RECTANGLE_ARRAY), 1U);
}

TEST(IppNodeIntake, QueueReportsFullAtCapacityAndTheThreadSleepsWhileAnInputIsSilent)
{
    NodeUnderTest t({IMAGE, SEMANTIC_SEGMENTATION});
    t.Start();
    for (int i = 0; i < 30; ++i) {
        t.node->SaveImageToCache(Frame(100.0 + i * 0.033));
    }
    ASSERT_EQ(t.imageReports.size(), 30U);
    EXPECT_EQ(t.imageReports[28].level, rviz::StatusProperty::Ok);
    EXPECT_EQ(t.imageReports[28].name, "Queue Status");
    EXPECT_EQ(t.imageReports[28].text, "Queue is normal.");
    EXPECT_EQ(t.imageReports[29].level, rviz::StatusProperty::Warn);
    EXPECT_EQ(t.imageReports[29].name, "Queue Status");
    EXPECT_EQ(t.imageReports[29].text, "Queue full.");
    EXPECT_EQ(t.Read(t.queueFull), 1);
    EXPECT_EQ(t.Read(t.queueEmpty), 1);  // the segmentation input is enabled and empty
    EXPECT_EQ(t.Read(t.received), 30);
    EXPECT_EQ(t.node->GetQueueSizes().at(IMAGE), 30U);

    // Frames wait for the silent segmentation input: the node's thread must sleep,
    // not poll. A polling thread burns about one CPU second per second here.
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double used = ProcessCpuSeconds() - before;
    EXPECT_LT(used, 0.3) << "CPU seconds used by the waiting node: " << used;

    // And it still wakes for the message that completes a moment.
    auto segmentation = boost::make_shared<tarn_msgs::SemanticSegmentation>();
    segmentation->header.stamp = Stamp(100.0 + 29 * 0.033);
    t.node->OnSendMessage(segmentation);
    ASSERT_TRUE(t.WaitFor(t.sent, 1));
    EXPECT_EQ(t.Read(t.discardedFrames), 29);
}

TEST(IppNodeIntake, DisplayDisabledEmptyMarkerArraysAndEarlyMessagesAreDropped)
{
    NodeUnderTest t({IMAGE, OBJECT_ARRAY});
    // Before Initialize a perception message is ignored.
    t.node = nullptr;
    IppNode early(*t.parameters, t.render.get());
    early.OnSendMessage(Objects(1.0));

    t.Start();
    t.node->OnSendMessage(boost::make_shared<visualization_msgs::MarkerArray>());
    EXPECT_EQ(t.Read(t.received), 0);
    EXPECT_EQ(t.node->GetQueueSizes().at(MARKER_ARRAY), 0U);

    t.node->SaveImageToCache(Frame(1.0));
    t.node->SaveImageToCache(Frame(1.1));
    EXPECT_EQ(t.node->GetQueueSizes().at(IMAGE), 2U);
    t.node->DisableDisplay();
    t.node->SaveImageToCache(Frame(1.2));
    EXPECT_EQ(t.node->GetQueueSizes().at(IMAGE), 0U);
    EXPECT_EQ(t.Read(t.received), 2);
    t.node->EnableDisplay();
    t.node->SaveImageToCache(Frame(1.3));
    EXPECT_EQ(t.node->GetQueueSizes().at(IMAGE), 1U);

    // An earlier frame than the newest queued one restarts the queue.
    t.node->SaveImageToCache(Frame(1.4));
    t.node->SaveImageToCache(Frame(0.5));
    EXPECT_EQ(t.node->GetQueueSizes().at(IMAGE), 1U);
}

TEST(IppNodeLifecycle, NumbersAreNeverReusedAndDestructionJoinsPromptly)
{
    NodeUnderTest t({IMAGE, OBJECT_ARRAY});
    auto first = std::make_unique<IppNode>(*t.parameters, t.render.get());
    first->Initialize();
    auto second = std::make_unique<IppNode>(*t.parameters, t.render.get());
    second->Initialize();
    EXPECT_EQ(second->GetIppNodeNo(), first->GetIppNodeNo() + 1);
    const uint32_t last = second->GetIppNodeNo();
    first.reset();
    second.reset();

    t.Start();
    EXPECT_EQ(t.node->GetIppNodeNo(), last + 1);
    // A thread waiting for frames, and one waiting for a silent input with frames queued.
    t.node->SaveImageToCache(Frame(3.0));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    t.node.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 1000);
    const int sentBefore = t.Read(t.sent);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(t.Read(t.sent), sentBefore);
}

TEST(IppNodeLifecycle, NodesBuiltBeforeEitherInitialisesTakeDifferentNumbers)
{
    NodeUnderTest t({IMAGE});
    IppNode first(*t.parameters, nullptr);
    IppNode second(*t.parameters, nullptr);
    EXPECT_EQ(second.GetIppNodeNo(), first.GetIppNodeNo() + 1);
    second.Initialize();
    first.Initialize();
    EXPECT_EQ(second.GetIppNodeNo(), first.GetIppNodeNo() + 1);

    // Nodes built on several threads at once still take one number each.
    std::vector<std::unique_ptr<IppNode>> nodes(8);
    std::vector<std::thread> builders;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        builders.emplace_back([&, i] { nodes[i] = std::make_unique<IppNode>(*t.parameters, nullptr); });
    }
    for (std::thread& builder : builders) {
        builder.join();
    }
    std::vector<uint32_t> numbers;
    for (const auto& node : nodes) {
        numbers.push_back(node->GetIppNodeNo());
        EXPECT_GT(node->GetIppNodeNo(), second.GetIppNodeNo());
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(std::unique(numbers.begin(), numbers.end()), numbers.end());
    EXPECT_TRUE(nodes.front()->GetQueueSizes().empty());  // no queues before Initialize
}

TEST(IppNodeThread, AFaultWhileDrawingIsLoggedAndTheNodeGoesOn)
{
    NodeUnderTest t({IMAGE, OBJECT_ARRAY});
    t.Start();
    // Frames that claim an impossible size: the overlay for them cannot be
    // allocated and std::bad_alloc reaches the node's loop.
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) {
        auto bogus = Frame(50.0 + i);
        bogus->GetAvFrame()->width = 2000000;
        bogus->GetAvFrame()->height = 2000000;
        t.node->OnSendMessage(Objects(50.0 + i));
        t.node->SaveImageToCache(bogus);
    }
    // All three frames are taken off the queue (a thread that ended would leave them).
    for (int i = 0; i < 200 && t.node->GetQueueSizes().at(IMAGE) != 0U; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(t.Read(t.sent), 0);
    const std::string expected = "An unexpected exception occurs during service processing. Check whether the data "
                                 "is correct. The exception information is as follows: ";
    size_t count = 0;
    for (size_t at = log.find(expected); at != std::string::npos; at = log.find(expected, at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 3U) << log;

    // The same node goes on with the next good frame.
    t.node->OnSendMessage(Objects(60.0));
    t.node->SaveImageToCache(Frame(60.0));
    EXPECT_TRUE(t.WaitFor(t.sent, 1));
}

TEST(IppNodeThread, SettingsRefreshedFromTheGuiThreadWhileFramesAreDrawn)
{
    // A vision item's load refreshes the node's settings on the GUI thread while the node
    // draws on its own; the drawing works from a copy taken under the node's lock (under
    // ThreadSanitizer a drawing that read the refreshed settings directly is reported).
    NodeUnderTest t({IMAGE, OBJECT_ARRAY});
    t.Start();
    std::atomic<bool> editing {true};
    std::atomic<uint32_t> lastSize {0};
    std::thread gui([&] {
        uint32_t round = 0;
        while (editing) {
            {
                std::lock_guard<std::mutex> lock(t.parameters->mutex);
                IppConfig& config = t.parameters->config;
                config.syncQueueSize = 10 + round % 20;
                config.objectEffects.textScale = 0.5F + static_cast<float>(round % 5) * 0.1F;
                config.objectEffects.showObjectId = (round % 2) == 0;
                BoxAndTextClassification& record = config.objectClassifications[5];
                record.value = 5;
                record.text = round % 2 == 0 ? "cyclist" : "bicycle rider on the road";
                record.color = {243, 142, 0, static_cast<uint8_t>(128 + round % 100)};
                lastSize = config.syncQueueSize;
            }
            t.parameters->changed = true;
            t.node->RefreshConfig();
            ++round;
        }
    });
    for (int i = 0; i < 40; ++i) {
        auto objects = boost::make_shared<custom::ObjectArray>();
        objects->header.stamp = Stamp(100.0 + i);
        objects->header.frame_id = "camera";
        custom::Object object;
        object.classification = 5;
        object.objectId = i;
        object.boxImage.x = 4;
        object.boxImage.y = 4;
        object.boxImage.width = 40;
        object.boxImage.height = 30;
        objects->objectList.push_back(object);
        t.node->OnSendMessage(objects);
        t.node->SaveImageToCache(Frame(100.0 + i));
        t.WaitFor(t.sent, i + 1, 2000);
    }
    editing = false;
    gui.join();
    EXPECT_EQ(t.Read(t.sent), 40);
    // The node holds the last settings as soon as the refresh returns.
    EXPECT_EQ(t.node->GetConfig().syncQueueSize, lastSize.load());
    EXPECT_EQ(t.node->GetConfig().objectClassifications.at(5).value, 5U);
}
