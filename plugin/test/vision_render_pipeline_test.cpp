// The whole road of camera frames through a vision item: a real HEVC stream decoded
// on a decoding thread and handed to the synchronisation node, perception messages
// published on real ROS topics and delivered on the GUI thread, the overlay drawn,
// the renderer drawing both in its own render panel under rviz, and the monitors
// reporting while data flows.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <boost/make_shared.hpp>
#include <QTimer>
#include <gtest/gtest.h>
#include <ros/ros.h>
#include <rviz/visualization_manager.h>

#include "qbx_vision/pipeline/frequency_tool.h"
#include "qbx_vision/pipeline/image_render.h"
#include "qbx_vision/pipeline/ipp_node.h"
#include "qbx_vision/pipeline/running_status_tool.h"
#include "support/hevc_test_stream.h"
#include "support/rviz_test_host.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace tarnview;

namespace {

// Under ThreadSanitizer (a separate build of these tests) everything runs several times
// slower: the camera plays at a third of its rate there, the waits are longer, and the
// monitors' timing verdicts (drawing within 33 ms, rates) are not asked for; the frames,
// overlays, queues and pixels are checked as in the ordinary build.
#if defined(__SANITIZE_THREAD__)
constexpr int kCameraHz = 10;
// Multiplies the time limits of the waits that do not depend on the monitors: 5 under
// ThreadSanitizer, 1 otherwise, so the 3000 ms wait for a handed-on frame becomes 15000 ms there.
constexpr int kWaitScale = 5;
// When false, the test does not wait for the running-status reports or check the reported rates;
// it only waits for frames to be handed on, and the queue bound is loosened to the full capacity.
constexpr bool kTimingChecks = false;
#else
// Playback rate; each frame period is 1000000 / kCameraHz microseconds, so 33333 µs here and
// 100000 µs under ThreadSanitizer.
constexpr int kCameraHz = 30;
constexpr int kWaitScale = 1;
constexpr bool kTimingChecks = true;
#endif

// Both topics are advertised by CameraPlayer and subscribed to in the first test, which waits
// until each subscriber sees a publisher before playback starts.
const char* const kObjectTopic = "/vision_pipeline_test/objects";
const char* const kRectangleTopic = "/vision_pipeline_test/traffic_lights";

// Plays the stream again and again at 30 Hz, decoding each packet with libavcodec
// into a fresh payload, as the camera topic's decoding thread does; before each
// frame it publishes the perception messages of the same moment.
class CameraPlayer {
public:
    // Publishers are advertised here, on the test thread, with a queue of 10, so the subscriptions
    // can connect before Start launches the decoding thread.
    CameraPlayer(const tarnview_test::HevcTestStream& stream, IppNode& node) : stream(stream), node(node)
    {
        ros::NodeHandle handle;
        objects = handle.advertise<custom::ObjectArray>(kObjectTopic, 10);
        rectangles = handle.advertise<custom::ImageRectangleArray>(kRectangleTopic, 10);
    }
    // Joining in the destructor keeps the thread from touching the publishers, the stream or the
    // node after the player is gone.
    ~CameraPlayer() { Stop(); }

    void Start()
    {
        // Set before the thread exists, so Run's outer loop is entered on its first check.
        running = true;
        thread = std::thread([this] { Run(); });
    }
    void Stop()
    {
        // Every loop in Run checks running, so the thread leaves after the frame it is working on;
        // join then waits for that.
        running = false;
        if (thread.joinable()) {
            thread.join();
        }
    }
    // Number of frames handed to the node so far; atomic because Run increments it on the decoding
    // thread.
    int Frames() const { return frames.load(); }

private:
    // Publishes one object array and one rectangle array carrying the frame's stamp and the frame
    // id "camera", so the node can pair them with the frame of the same moment.
    void Publish(const ros::Time& stamp)
    {
        // A car box moving across the picture and one traffic light.
        custom::ObjectArray objectArray;
        objectArray.header.stamp = stamp;
        objectArray.header.frame_id = "camera";
        custom::Object car;
        car.objectId = 3;
        car.trackId = 12;
        car.classification = 1;
        car.classificationConfidence = 0.93;
        // The box slides 2 pixels per frame and wraps every 60 frames: frame 0 puts it at x = 120,
        // frame 59 at x = 238, and frame 60 back at 120.
        car.boxImage.x = 120 + (frames % 60) * 2;
        car.boxImage.y = 150;
        car.boxImage.width = 180;
        car.boxImage.height = 120;
        objectArray.objectList.push_back(car);
        objects.publish(objectArray);

        custom::ImageRectangleArray rectangleArray;
        // Copying the whole header gives the light the same stamp and frame id as the car, so both
        // overlays match the same frame.
        rectangleArray.header = objectArray.header;
        custom::ImageRectangle light;
        light.classification = 1;
        light.classificationConfidence = 0.8;
        light.rectImage.x = 500;
        light.rectImage.y = 40;
        light.rectImage.width = 40;
        light.rectImage.height = 90;
        rectangleArray.imageRectangleList.push_back(light);
        rectangles.publish(rectangleArray);
    }

    void Run()
    {
        // One packet is reused for every copy; each av_new_packet is paired with av_packet_unref
        // before the next one.
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
        AVPacket* packet = av_packet_alloc();
        const ros::Time base = ros::Time::now();
        auto next = std::chrono::steady_clock::now();
        while (running) {
            // Each pass over the stream gets a new decoder context, because the end-of-stream
            // flush sent at the end of the pass leaves the old context unable to take more
            // packets.
            AVCodecContext* context = avcodec_alloc_context3(codec);
            avcodec_open2(context, codec, nullptr);
            // The loop runs one step past the last packet; that extra step sends a null packet,
            // which drains the frames the decoder still holds so the tail of each pass is shown
            // too.
            for (size_t i = 0; i <= stream.packets.size() && running; ++i) {
                if (i < stream.packets.size()) {
                    const auto& data = stream.packets[i].data;
                    // The packet is allocated at the packet's size and the encoded bytes are
                    // copied into it; the decoder only sees the copy.
                    av_new_packet(packet, static_cast<int>(data.size()));
                    std::copy(data.begin(), data.end(), packet->data);
                    avcodec_send_packet(context, packet);
                    av_packet_unref(packet);
                } else {
                    avcodec_send_packet(context, nullptr);
                }
                // Takes every frame the decoder can give for the packet just sent; any non-zero
                // result (more input needed or end of stream) leaves the inner loop for the next
                // packet.
                while (running) {
                    // Each frame gets its own payload, because the shared pointer is handed to the
                    // node and must not be overwritten by the next decode.
                    auto payload = std::make_shared<YuvTextureData>();
                    if (avcodec_receive_frame(context, payload->GetAvFrame()) != 0) {
                        break;
                    }
                    // Sleeps to an absolute schedule on the steady clock, so time spent decoding
                    // is not added to the period and the rate does not drift.
                    std::this_thread::sleep_until(next);
                    next += std::chrono::microseconds(1000000 / kCameraHz);
                    std_msgs::Header header;
                    header.seq = static_cast<uint32_t>(frames.load());
                    // The stamp is derived from the frame count, not the wall clock: with
                    // kCameraHz = 30, frame 45 is stamped base + 1.5 s, and its sequence number is
                    // 45.
                    header.stamp = base + ros::Duration(frames.load() / static_cast<double>(kCameraHz));
                    header.frame_id = "camera";
                    payload->SetFrameHeader(header);
                    Publish(header.stamp);
                    // Give the messages a head start, as a perception node that
                    // publishes its result shortly after the camera frame would not.
                    node.SaveImageToCache(payload);
                    // Incremented only after the hand-off, so the sequence number, the stamp and
                    // the box position of one frame all come from the same count.
                    ++frames;
                }
            }
            avcodec_free_context(&context);
        }
        // The packet is freed only after the outer loop ends, once Stop has cleared running.
        av_packet_free(&packet);
    }

    const tarnview_test::HevcTestStream& stream;
    IppNode& node;
    ros::Publisher objects;
    ros::Publisher rectangles;
    std::atomic<bool> running {false};
    std::atomic<int> frames {0};
    std::thread thread;
};

// Scans every pixel of the image and counts those the predicate accepts; a plain function pointer
// is used, so only captureless lambdas can be passed.
int CountPixels(const QImage& image, bool (*test)(QRgb))
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += test(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

} // namespace

TEST(VisionPipeline, DecodedFramesWithMatchedOverlaysAreShownAndTheItemRunsNormally)
{
    auto& host = tarnview_test::RvizTestHost::Get();
    // Only this first test resets the shared rviz host; the tests below reuse its manager as this
    // one leaves it.
    host.Reset();
    rviz::VisualizationManager* manager = host.Manager();

    tarnview_test::HevcTestStreamOptions options;
    options.width = 640;
    options.height = 360;
    // At 30 Hz one pass of 30 frames lasts one second, after which CameraPlayer starts the stream
    // again.
    options.frames = 30;
    tarnview_test::HevcTestStream stream;
    std::string error;
    // A failed encode stops the test here and prints the encoder's message.
    ASSERT_TRUE(tarnview_test::EncodeHevcTestStream(options, stream, &error)) << error;

    // The vision item: settings, panel, renderer, node and monitors, wired as the item does.
    auto parameters = std::make_unique<IppParameters>();
    parameters->config.messages[IMAGE].enabled = true;
    parameters->config.messages[OBJECT_ARRAY].enabled = true;
    parameters->config.messages[IMAGE_RECTANGLE_ARRAY].enabled = true;
    // Classification 1 is what CameraPlayer gives the car and the light, so the car is drawn in
    // green and the light in red, which is what the pixel counts below look for.
    parameters->config.objectClassifications[1] = {1, "car", {0, 255, 0, 255}};
    parameters->config.rectangleClassifications[1] = {1, "red light", {255, 0, 0, 255}};
    parameters->config.objectEffects.textScale = 0.6F;

    auto panel = std::make_unique<NonInteractiveRenderPanel>();
    panel->resize(960, 540);
    panel->setWindowTitle("vision item");
    panel->show();
    auto render = std::make_unique<ImageRender>();
    render->Initialize(manager, panel.get(), nullptr, manager->getSceneManager(),
                       manager->visibilityBits()->allocBit());
    // Marks the render window as open before the node is built; the pixel checks below rely on it
    // being drawn.
    render->SetRenderWindowState(true);

    auto node = std::make_unique<IppNode>(*parameters, render.get());
    node->Initialize();
    // Every signal of the node that concerns a monitor is connected before the monitors start, so
    // no event of the run is missed.
    FrequencyTool frequency(parameters->messageIds);
    RunningStatusTool runningStatus;
    QObject::connect(node.get(), &IppNode::MessageReceived, &frequency, &FrequencyTool::OnMessageReceived);
    QObject::connect(node.get(), &IppNode::DetectedSingleFrameProcessingTime, &frequency,
                     &FrequencyTool::OnDetectedSingleFrameProcessingTime);
    QObject::connect(node.get(), &IppNode::DetectedQueueFull, &runningStatus, &RunningStatusTool::OnDetectedQueueFull);
    QObject::connect(node.get(), &IppNode::DetectedQueueEmpty, &runningStatus,
                     &RunningStatusTool::OnDetectedQueueEmpty);
    QObject::connect(node.get(), &IppNode::DetectedDiscardPerceptionData, &runningStatus,
                     &RunningStatusTool::OnDetectedDiscardPerceptionData);
    QObject::connect(node.get(), &IppNode::DetectedDiscardImageData, &runningStatus,
                     &RunningStatusTool::OnDetectedDiscardImageData);
    QObject::connect(node.get(), &IppNode::DetectedDataSend, &runningStatus, &RunningStatusTool::OnDetectedDataSend);
    QObject::connect(&frequency, &FrequencyTool::DetectedPerformanceProblem, &runningStatus,
                     &RunningStatusTool::OnDetectedPerformanceProblem);
    QString lastStatus;
    // Starts at Error, so the later check for Ok only passes if a status report actually arrived.
    rviz::StatusProperty::Level lastLevel = rviz::StatusProperty::Error;
    int normalReports = 0;
    QObject::connect(&runningStatus, &RunningStatusTool::RunningStatusChanged,
                     [&](rviz::StatusProperty::Level level, const QString&, const QString& text) {
                         lastStatus = text;
                         lastLevel = level;
                         // Counts only the reports whose text is exactly the normal status; the
                         // wait below needs three of them.
                         normalReports += text == "Running, Everything is normal." ? 1 : 0;
                     });
    unsigned int imageHz = 0;
    unsigned int objectHz = 0;
    // Keeps the last rate reported for the image and the object messages; other message ids are
    // ignored.
    QObject::connect(&frequency, &FrequencyTool::FrequencyChanged, [&](MessageId id, unsigned int hz) {
        if (id == IMAGE) {
            imageHz = hz;
        } else if (id == OBJECT_ARRAY) {
            objectHz = hz;
        }
    });
    QString frameResolution;
    QObject::connect(render.get(), &ImageRender::SendRenderStatus,
                     [&](rviz::StatusProperty::Level, const QString& name, const QString& text) {
                         if (name == "Frame resolution") {
                             frameResolution = text;
                         }
                     });
    std::atomic<int> handedOn {0};
    // A direct connection runs the lambda on whichever thread emits the signal, hence the atomic
    // counter.
    QObject::connect(node.get(), &IppNode::DetectedDataSend, node.get(), [&] { ++handedOn; }, Qt::DirectConnection);
    frequency.Start();
    runningStatus.Start();

    // The message handlers: subscribers on rviz's GUI-thread queue.
    ros::NodeHandle handle;
    // All three subscriptions share this handle, so their callbacks run from rviz's update queue
    // rather than from a ROS spinner thread.
    handle.setCallbackQueue(manager->getUpdateQueue());
    // The lambdas capture the raw pointer; the subscribers must not call it after node.reset
    // below.
    IppNode* nodePtr = node.get();
    ros::Subscriber objectSubscriber = handle.subscribe<custom::ObjectArray>(
        kObjectTopic, 10, [nodePtr](const custom::ObjectArrayConstPtr& m) { nodePtr->OnSendMessage(m); });
    ros::Subscriber rectangleSubscriber = handle.subscribe<custom::ImageRectangleArray>(
        kRectangleTopic, 10,
        [nodePtr](const custom::ImageRectangleArrayConstPtr& m) { nodePtr->OnSendMessage(m); });

    // The display's update: convert, upload and render at rviz's rate.
    QTimer display;
    QObject::connect(&display, &QTimer::timeout, [&] { render->UpdateImageDisplay(); });
    // Roughly 30 updates per second, matching the camera's rate in the ordinary build.
    display.start(33);

    CameraPlayer player(stream, *node);
    // Without this wait the first messages could be published before the subscribers are connected
    // and be lost.
    ASSERT_TRUE(host.WaitFor([&] { return objectSubscriber.getNumPublishers() > 0 &&
                                          rectangleSubscriber.getNumPublishers() > 0; },
                             5000));
    player.Start();
    if (kTimingChecks) {
        // Three normal reports in a row while frames flow; on timeout the last status text is
        // printed.
        ASSERT_TRUE(host.WaitFor([&] { return normalReports >= 3; }, 8000)) << lastStatus.toStdString();
        EXPECT_EQ(lastLevel, rviz::StatusProperty::Ok);
        EXPECT_EQ(lastStatus.toStdString(), "Running, Everything is normal.");
        // A margin below the 30 Hz that is published, to allow for jitter in the measured rates.
        EXPECT_GE(imageHz, 25U);
        EXPECT_GE(objectHz, 25U);
    } else {
        // Under ThreadSanitizer the test only waits for three seconds of frames, 3 × 10 = 30, to
        // be handed on.
        ASSERT_TRUE(host.WaitFor([&] { return handedOn.load() >= 3 * kCameraHz; }, 8000 * kWaitScale));
    }
    EXPECT_EQ(frameResolution.toStdString(), "640 x 360");
    // While data flows the node keeps up: its queues, read together under its lock
    // while its thread pops them, stay far below the capacity of 30 (within it, where
    // timing is not judged).
    const uint32_t bound = kTimingChecks ? 10U : 31U;
    const std::map<MessageId, uint32_t> sizes = node->GetQueueSizes();
    // The node reports one queue size per message id, seven in all, not only the three enabled
    // here.
    ASSERT_EQ(sizes.size(), 7U);
    EXPECT_LT(sizes.at(IMAGE), bound);
    EXPECT_LT(sizes.at(OBJECT_ARRAY), bound);

    // Grabbed while the player is still running, so the latest frame and its overlays are on
    // screen.
    const QImage image = tarnview_test::GrabWidget(panel.get());
    EXPECT_TRUE(tarnview_test::GrabWidgetToPng(panel.get(), tarnview_test::OutputPath("vision_pipeline.png")));
    player.Stop();
    // The synthetic picture is grey; the car box is green and the light red.
    const int green = CountPixels(image, [](QRgb c) { return qGreen(c) > 180 && qRed(c) < 100 && qBlue(c) < 100; });
    const int red = CountPixels(image, [](QRgb c) { return qRed(c) > 180 && qGreen(c) < 100 && qBlue(c) < 100; });
    // The car box is 180 × 120 and the light 40 × 90, so the minimums allow for partly drawn
    // outlines.
    EXPECT_GT(green, 500);
    EXPECT_GT(red, 100);

    // The timer is stopped first so no update reaches the renderer after it is freed; the node is
    // freed before the renderer it was given.
    display.stop();
    node.reset();
    render.reset();
    panel.reset();
}

TEST(VisionPipeline, MessagesOfAnotherFrameAreNotDrawnAndOthersAre)
{
    auto& host = tarnview_test::RvizTestHost::Get();
    rviz::VisualizationManager* manager = host.Manager();
    auto parameters = std::make_unique<IppParameters>();
    for (MessageId id : {IMAGE, OBJECT_ARRAY, IMAGE_RECTANGLE_ARRAY}) {
        parameters->config.messages[id].enabled = true;
    }
    parameters->config.objectClassifications[1] = {1, "car", {0, 255, 0, 255}};
    parameters->config.rectangleClassifications[1] = {1, "red light", {255, 0, 0, 255}};
    auto panel = std::make_unique<NonInteractiveRenderPanel>();
    panel->resize(640, 360);
    panel->show();
    auto render = std::make_unique<ImageRender>();
    render->Initialize(manager, panel.get(), nullptr, manager->getSceneManager(),
                       manager->visibilityBits()->allocBit());
    render->SetRenderWindowState(true);
    auto node = std::make_unique<IppNode>(*parameters, render.get());
    node->Initialize();
    QString objectStatus;
    QObject::connect(node->GetOverlayUtils<ObjectOverlay>(), &ImageUtils::ImageObjectUtils::AddObjectArrayStatus,
                     [&](rviz::StatusProperty::Level, const QString&, const QString& text) { objectStatus = text; });
    std::atomic<int> sent {0};
    QObject::connect(node.get(), &IppNode::DetectedDataSend, node.get(), [&] { ++sent; }, Qt::DirectConnection);

    // The objects, the lights and the frame all carry the same stamp, so only the frame id tells
    // them apart.
    const ros::Time stamp(42.0);
    auto objects = boost::make_shared<custom::ObjectArray>();
    objects->header.stamp = stamp;
    objects->header.frame_id = "lidar";  // not the camera's
    custom::Object car;
    car.classification = 1;
    car.boxImage.x = 100;
    car.boxImage.y = 100;
    car.boxImage.width = 200;
    car.boxImage.height = 120;
    objects->objectList.push_back(car);
    auto lights = boost::make_shared<custom::ImageRectangleArray>();
    lights->header.stamp = stamp;  // no frame id: accepted for any frame
    custom::ImageRectangle light;
    light.classification = 1;
    light.rectImage.x = 400;
    light.rectImage.y = 50;
    light.rectImage.width = 60;
    light.rectImage.height = 120;
    lights->imageRectangleList.push_back(light);
    // Called directly on the test thread, before the frame exists, so both messages are waiting
    // when the frame arrives.
    node->OnSendMessage(objects);
    node->OnSendMessage(lights);

    auto frame = std::make_shared<YuvTextureData>();
    AVFrame* picture = frame->GetAvFrame();
    picture->width = 640;
    picture->height = 360;
    picture->format = AV_PIX_FMT_YUV420P;
    // Allocates the planes with a 32-byte alignment; linesize can exceed the width, so each fill
    // covers whole rows including padding.
    ASSERT_EQ(av_frame_get_buffer(picture, 32), 0);
    // Luma 128 with neutral chroma 128 gives a mid-grey picture; the two chroma planes have half
    // the rows, 180.
    std::fill_n(picture->data[0], picture->linesize[0] * 360, 128);
    std::fill_n(picture->data[1], picture->linesize[1] * 180, 128);
    std::fill_n(picture->data[2], picture->linesize[2] * 180, 128);
    std_msgs::Header header;
    header.stamp = stamp;
    header.frame_id = "camera";
    frame->SetFrameHeader(header);
    // The frame is handed over from a separate thread, as the camera's decoding thread would do.
    std::thread decoder([&] { node->SaveImageToCache(frame); });
    decoder.join();
    // Exactly one hand-on is expected: one frame and the messages that go with it.
    ASSERT_TRUE(host.WaitFor([&] { return sent.load() == 1; }, 3000 * kWaitScale));
    // Two updates with 100 ms of event processing between them, so the panel shows the frame and
    // its overlays before the grab.
    render->UpdateImageDisplay();
    host.ProcessEvents(100);
    render->UpdateImageDisplay();

    const QImage image = tarnview_test::GrabWidget(panel.get());
    const int green = CountPixels(image, [](QRgb c) { return qGreen(c) > 180 && qRed(c) < 100 && qBlue(c) < 100; });
    const int red = CountPixels(image, [](QRgb c) { return qRed(c) > 180 && qGreen(c) < 100 && qBlue(c) < 100; });
    // No green, because the car's frame id differs from the image's; more than 100 red pixels,
    // because the light without a frame id is still drawn.
    EXPECT_EQ(green, 0);
    EXPECT_GT(red, 100);
    // The object overlay reports the frame-id mismatch through its status signal, captured above.
    EXPECT_EQ(objectStatus.toStdString(), "The frame_id of the Object does not match that of the Image. Check whether "
                                          "the Object frame_id is correctly set.");
    node.reset();
    render.reset();
    panel.reset();
}

namespace {

// A yuv420p frame of one grey level, stamped with `seconds`.
std::shared_ptr<YuvTextureData> GreyFrame(int width, int height, uint8_t luma, double seconds)
{
    // The chroma planes are set to 128, so the luma value alone decides the grey level.
    auto frame = std::make_shared<YuvTextureData>();
    AVFrame* picture = frame->GetAvFrame();
    picture->width = width;
    picture->height = height;
    picture->format = AV_PIX_FMT_YUV420P;
    EXPECT_EQ(av_frame_get_buffer(picture, 32), 0);
    std::fill_n(picture->data[0], picture->linesize[0] * height, luma);
    // yuv420p chroma planes have half the rows, height / 2.
    std::fill_n(picture->data[1], picture->linesize[1] * (height / 2), 128);
    std::fill_n(picture->data[2], picture->linesize[2] * (height / 2), 128);
    std_msgs::Header header;
    header.stamp = ros::Time(seconds);
    header.frame_id = "camera";
    frame->SetFrameHeader(header);
    return frame;
}

} // namespace

TEST(VisionPipeline, SynchronisationThreadKeepsHandingOnWhileTheGuiThreadIsInsideAnUpdate)
{
    auto& host = tarnview_test::RvizTestHost::Get();
    rviz::VisualizationManager* manager = host.Manager();
    IppParameters parameters;
    parameters.config.messages[IMAGE].enabled = true;
    auto panel = std::make_unique<NonInteractiveRenderPanel>();
    panel->resize(320, 180);
    panel->show();
    auto render = std::make_unique<ImageRender>();
    render->Initialize(manager, panel.get(), nullptr, manager->getSceneManager(),
                       manager->visibilityBits()->allocBit());
    render->SetRenderWindowState(true);
    // Lets the panel be shown and laid out before the first update.
    host.ProcessEvents(100);

    std::mutex mutex;
    std::condition_variable changed;
    // Shared by the decoding thread, the node's signal and the GUI thread's listener; always read
    // and written under mutex.
    int handedOn = 0;
    bool guiInside = false;
    IppNode node(parameters, render.get());
    node.Initialize();
    QObject::connect(
        &node, &IppNode::DetectedDataSend, &node,
        [&] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Counted under the lock and then notified, so both waits below see each hand-on.
                ++handedOn;
            }
            changed.notify_all();
        },
        Qt::DirectConnection);

    // Frames 0..(kFrames - 1), dark grey, the last one white; sent only once the GUI
    // thread is inside the render-window update of UpdateImageDisplay.
    const int kFrames = 12;
    // Sends nothing unless the GUI thread reaches the listener within 10 s; on that timeout
    // handedOnWhileHeld stays short of kFrames.
    std::thread decoder([&] {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return guiInside; })) {
                return;
            }
        }
        for (int i = 0; i < kFrames; ++i) {
            // Stamps run 100 s plus i/30 s; only the last frame, i = 11, has luma 235, the others
            // 60.
            node.SaveImageToCache(GreyFrame(320, 180, i + 1 == kFrames ? 235 : 60, 100.0 + i / 30.0));
        }
    });

    // The GUI thread is held inside its update (in the render-target listener, as a
    // slow render would hold it) until the node has handed every frame on, or for at
    // most 10 s. A node that waited for the GUI thread would hand on nothing meanwhile.
    bool armed = true;
    // Stays at -1 if the listener never runs, which fails the check below.
    int handedOnWhileHeld = -1;
    // The listener is built on the render object, which lives on the same thread that calls
    // UpdateImageDisplay, so it runs directly inside the update.
    QObject::connect(render.get(), &ImageRender::UpdateVisibilityProperty, render.get(), [&] {
        if (!armed) {
            return;
        }
        // Disarmed at once, so later updates below are not held.
        armed = false;
        std::unique_lock<std::mutex> lock(mutex);
        guiInside = true;
        changed.notify_all();
        // wait_for releases the mutex while waiting, which lets the decoding thread and the node's
        // signal take it and count hand-ons.
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return handedOn >= kFrames; });
        handedOnWhileHeld = handedOn;
    });
    render->UpdateImageDisplay();
    decoder.join();
    // All 12 hand-ons happened while the GUI thread was still blocked inside its update.
    EXPECT_EQ(handedOnWhileHeld, kFrames);

    // The next update shows the newest frame handed on.
    render->UpdateImageDisplay();
    host.ProcessEvents(50);
    render->UpdateImageDisplay();
    const QImage image = tarnview_test::GrabWidget(panel.get());
    // The centre of the 320 × 180 panel.
    const QRgb centre = image.pixel(160, 90);
    // Green above 200 means the white frame is shown; a grey-60 frame would fail.
    EXPECT_GT(qGreen(centre), 200) << qRed(centre) << "," << qGreen(centre) << "," << qBlue(centre);
    // The texture carries the last frame's stamp, 100 + 11/30 s.
    EXPECT_EQ(render->GetFrameRectangle()->GetTextureHeader().stamp, ros::Time(100.0 + (kFrames - 1) / 30.0));
}
