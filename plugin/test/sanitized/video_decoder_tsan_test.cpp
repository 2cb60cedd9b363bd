// The video decoder's switching sequence under ThreadSanitizer: a stream published
// flat out on a real roscore, received on a threaded callback queue (as rviz's),
// decoded and handed to a synchronisation node while the GUI thread switches the
// decoder to the failing hardware kinds and back to software, then destroys it.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <ros/callback_queue.h>
#include <ros/ros.h>
#include <rviz/display_context.h>

#include "qbx_vision/decode/video_decoder.h"
#include "qbx_vision/pipeline/image_render.h"
#include "qbx_vision/pipeline/ipp_node.h"
#include "support/hevc_test_stream.h"
#include "support/rviz_test_host.h"

using namespace tarnview;

namespace {

// Only the threaded callback queue of a display context is used by the video decoder.
class ThreadedQueueContext : public rviz::DisplayContext {
public:
    // One spinner thread serves the private queue, so callbacks on the threaded queue run off the
    // GUI thread, as in rviz. The spinner is declared after the queue, so it is destroyed first
    // and stops before the queue goes.
    ThreadedQueueContext() : spinner(1, &queue) { spinner.start(); }
    ~ThreadedQueueContext() override { spinner.stop(); }

    // The decoder reads only the two queues; every other accessor returns null, zero or does
    // nothing.
    Ogre::SceneManager* getSceneManager() const override { return nullptr; }
    rviz::WindowManagerInterface* getWindowManager() const override { return nullptr; }
    rviz::SelectionManager* getSelectionManager() const override { return nullptr; }
    rviz::FrameManager* getFrameManager() const override { return nullptr; }
    QString getFixedFrame() const override { return QString(); }
    uint64_t getFrameCount() const override { return 0; }
    rviz::DisplayFactory* getDisplayFactory() const override { return nullptr; }
    ros::CallbackQueueInterface* getUpdateQueue() override { return ros::getGlobalCallbackQueue(); }
    ros::CallbackQueueInterface* getThreadedQueue() override { return &queue; }
    void handleChar(QKeyEvent*, rviz::RenderPanel*) override {}
    void handleMouseEvent(const rviz::ViewportMouseEvent&) override {}
    rviz::ToolManager* getToolManager() const override { return nullptr; }
    rviz::ViewManager* getViewManager() const override { return nullptr; }
    rviz::DisplayGroup* getRootDisplayGroup() const override { return nullptr; }
    uint32_t getDefaultVisibilityBit() const override { return 0; }
    rviz::BitAllocator* visibilityBits() override { return nullptr; }
    void setStatus(const QString&) override {}
    void queueRender() override {}

private:
    ros::CallbackQueue queue;
    ros::AsyncSpinner spinner;
};

// Pumps Qt events in slices of at most 10 ms with 5 ms sleeps, so queued cross-thread signals
// reach the GUI thread.
void RunEvents(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

TEST(VideoDecoderUnderThreadSanitizer, SwitchingWhilePacketsFlow)
{
    tarnview_test::EnsureRosAndQt();
    tarnview_test::HevcTestStreamOptions options;
    options.frames = 40;
    options.gopSize = 10;
    tarnview_test::HevcTestStream stream;
    std::string error;
    ASSERT_TRUE(tarnview_test::EncodeHevcTestStream(options, stream, &error)) << error;

    ThreadedQueueContext context;
    std::unique_ptr<IppParameters> parameters = std::make_unique<IppParameters>();
    std::unique_ptr<ImageRender> render;
    // The node gets a null renderer: render is never set.
    std::unique_ptr<IppNode> node = std::make_unique<IppNode>(*parameters, render.get());
    node->Initialize();
    std::atomic<int> handed {0};
    // A direct connection runs the counter on whichever thread emits, hence the atomic.
    QObject::connect(node.get(), &IppNode::MessageReceived, node.get(), [&](MessageId) { ++handed; },
                     Qt::DirectConnection);

    auto decoder = std::make_unique<VideoDecoder>();
    decoder->Initialize("/tsan_camera", &context, 0);
    decoder->AddQueueSizeRecord(50);
    decoder->AddIppNode(node);
    decoder->Subscribe();
    decoder->UpdateDecoderStatus();

    ros::NodeHandle handle;
    ros::Publisher publisher = handle.advertise<custom::Video>("/tsan_camera", 100);
    std::atomic<bool> publishing {true};
    // Publishes every 4 ms, cycling through the encoded packets with a rising seq. It runs until
    // after the decoder is destroyed, so packets keep arriving during every switch and during
    // teardown.
    std::thread feeder([&] {
        size_t i = 0;
        while (publishing.load()) {
            auto message = boost::make_shared<custom::Video>();
            message->data = stream.packets[i % stream.packets.size()].data;
            message->header.seq = static_cast<uint32_t>(i);
            publisher.publish(message);
            ++i;
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    });

    // Captures whatever the switching prints to stdout; it is discarded at the end.
    testing::internal::CaptureStdout();
    // Mode 0 is software decoding and gets 400 ms to produce frames again. The other modes get 150
    // ms and are not checked for output.
    for (const int32_t mode : {1, 0, 2, 0, 1, 2, 0}) {
        const int before = handed.load();
        decoder->OnUpdateCameraDecoder(mode);
        RunEvents(mode == 0 ? 400 : 150);
        if (mode == 0) {
            EXPECT_GT(handed.load(), before) << "software decoding resumes";
        }
    }
    // An unsubscribe and resubscribe with packets still flowing, before teardown.
    decoder->Unsubscribe();
    decoder->Subscribe();
    RunEvents(200);
    // Destroyed while the feeder is still publishing and the spinner thread may be running its
    // callbacks.
    decoder.reset();
    publishing = false;
    feeder.join();
    testing::internal::GetCapturedStdout();
}
