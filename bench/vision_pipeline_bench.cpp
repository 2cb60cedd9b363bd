// Frames per second, latency and CPU of one vision item's pipeline: decoded frames
// handed to the synchronisation node, matched with perception messages, drawn into
// the overlay, handed to the renderer and uploaded into its textures in an rviz
// render panel. Next to it, in the same run, the plain way of doing the same work on
// one thread (swscale to BGR at panel size, OpenCV drawing on a BGRA buffer, the
// same Ogre upload), which has no queues, matching or hand-over between threads.
//
// Needs a display and a roscore, e.g.
//   tools/test_env.sh --ros --display -- <build>/bench/bench_vision_pipeline
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <OGRE/OgreDataStream.h>
#include <OGRE/OgreImage.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreTextureManager.h>
#include <QApplication>
#include <boost/make_shared.hpp>
#include <opencv2/imgproc.hpp>
#include <rviz/visualization_manager.h>

#include "qbx_vision/pipeline/image_render.h"
#include "qbx_vision/pipeline/ipp_node.h"
#include "support/rviz_test_host.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

using namespace tarnview;
using Clock = std::chrono::steady_clock;

namespace {

double ThreadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double CpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// One decoded-looking yuv420p picture: a gradient with some structure.
AVFrame* MakeSource(int width, int height)
{
    AVFrame* frame = av_frame_alloc();
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(frame, 32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>((x + y) / 8);
        }
    }
    for (int p = 1; p < 3; ++p) {
        for (int y = 0; y < height / 2; ++y) {
            std::fill_n(frame->data[p] + y * frame->linesize[p], width / 2, static_cast<uint8_t>(100 + 40 * p));
        }
    }
    return frame;
}

// A payload sharing the source's buffers (reference counted), as a decoder's frame.
std::shared_ptr<YuvTextureData> Payload(const AVFrame* source, uint32_t seq, const ros::Time& stamp)
{
    auto payload = std::make_shared<YuvTextureData>();
    av_frame_ref(payload->GetAvFrame(), source);
    std_msgs::Header header;
    header.seq = seq;
    header.stamp = stamp;
    header.frame_id = "camera";
    payload->SetFrameHeader(header);
    return payload;
}

// A busy scene scaled to the picture: 20 labelled objects, 5 traffic lights, 4 road lines.
struct Perception {
    custom::ObjectArrayPtr objects = boost::make_shared<custom::ObjectArray>();
    custom::ImageRectangleArrayPtr lights = boost::make_shared<custom::ImageRectangleArray>();
    custom::ImageLineArrayPtr lines = boost::make_shared<custom::ImageLineArray>();
};

Perception MakePerception(int width, int height, const ros::Time& stamp)
{
    const double s = width / 1920.0;
    Perception p;
    p.objects->header.stamp = stamp;
    p.objects->header.frame_id = "camera";
    for (int i = 0; i < 20; ++i) {
        custom::Object o;
        o.objectId = i;
        o.trackId = 100 + i;
        o.classification = static_cast<uint8_t>(1 + i % 3);
        o.classificationConfidence = 0.9;
        o.boxImage.x = (60 + (i % 5) * 360) * s;
        o.boxImage.y = (300 + (i / 5) * 160) * s;
        o.boxImage.width = 220 * s;
        o.boxImage.height = 140 * s;
        p.objects->objectList.push_back(o);
    }
    p.lights->header = p.objects->header;
    for (int i = 0; i < 5; ++i) {
        custom::ImageRectangle r;
        r.classification = 1;
        r.classificationConfidence = 0.8;
        r.rectImage.x = (700 + i * 100) * s;
        r.rectImage.y = 60 * s;
        r.rectImage.width = 40 * s;
        r.rectImage.height = 100 * s;
        p.lights->imageRectangleList.push_back(r);
    }
    p.lines->header = p.objects->header;
    for (int i = 0; i < 4; ++i) {
        custom::ImageLine l;
        l.classification = 1;
        l.classificationConfidence = 0.7;
        l.d = (400 + i * 380) * s;
        l.c = (i - 1.5) * 0.4;
        l.startPoint.y = height * 0.55;
        l.endPoint.y = height - 1;
        p.lines->imageLines.push_back(l);
    }
    return p;
}

void Configure(IppConfig& config)
{
    for (MessageId id : {IMAGE, OBJECT_ARRAY, IMAGE_RECTANGLE_ARRAY, IMAGE_LINE_ARRAY}) {
        config.messages[id].enabled = true;
    }
    config.objectClassifications[1] = {1, "car", {0, 255, 0, 200}};
    config.objectClassifications[2] = {2, "truck", {0, 128, 255, 200}};
    config.objectClassifications[3] = {3, "pedestrian", {255, 255, 0, 200}};
    config.rectangleClassifications[1] = {1, "red", {255, 0, 0, 200}};
    config.lineClassifications[1] = {1, true, 2, {255, 255, 255, 200}};
}

struct Result {
    double seconds = 0;
    int offered = 0;
    int handedOn = 0;
    int shown = 0;
    double cpu = 0;
    double guiCpu = 0;               // GUI thread's CPU seconds
    std::vector<double> latencies;  // milliseconds, hand-over to upload
    double nodeMs = 0;               // node: overlay, drawing, republishing, hand-off
    int nodeFrames = 0;
    double displayMs = 0;            // GUI: every display update (conversion, upload, render)
    int displayCalls = 0;
    double newFrameMs = 0;           // GUI: display updates that uploaded a new frame
    int newFrameCalls = 0;
    double idleMs = 0;               // GUI: display updates with nothing new (after the run)
    double renderMs = 0;             // GUI: the panel's render-window update alone
    double drawMs = 0;               // plain: overlay drawing per frame
    double convertUploadMs = 0;      // plain: conversion and upload per frame
    // Per uploaded frame, milliseconds: offer to the node's start on it (waiting in the
    // node's queue for the frame's messages and for the thread), the node's work
    // (overlay, drawing, republishing, hand-off), and hand-off to upload (waiting for
    // the GUI thread, then conversion and upload).
    std::vector<double> nodeWaits;
    std::vector<double> nodeWorks;
    std::vector<double> guiWaits;
};

double Percentile(std::vector<double> values, double q)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(q * (values.size() - 1))];
}

// Frame uploads seen by the renderer's measuring hook (GUI thread only), wherever the
// GUI thread made them: in the 30 Hz display update or on the frame's own arrival.
struct Upload {
    uint32_t seq;
    Clock::time_point at;
};
std::vector<Upload>* uploadSink = nullptr;

void OnUpload(const ImageRender& /*render*/, const std_msgs::Header& header)
{
    if (uploadSink != nullptr) {
        uploadSink->push_back({header.seq, Clock::now()});
    }
}

// Offers frames (and their messages) at `rate` Hz (0: as fast as the node takes
// them) for `seconds`, while the GUI thread runs rviz's 30 Hz display update and
// delivers events in between.
Result RunPipeline(int width, int height, double rate, double seconds)
{
    auto& host = tarnview_test::RvizTestHost::Get();
    rviz::VisualizationManager* manager = host.Manager();
    auto parameters = std::make_unique<IppParameters>();
    Configure(parameters->config);
    auto panel = std::make_unique<NonInteractiveRenderPanel>();
    panel->resize(960, 540);
    panel->show();
    auto render = std::make_unique<ImageRender>();
    render->Initialize(manager, panel.get(), nullptr, manager->getSceneManager(),
                       manager->visibilityBits()->allocBit());
    render->SetRenderWindowState(true);
    host.ProcessEvents(200);
    auto node = std::make_unique<IppNode>(*parameters, render.get());
    node->Initialize();
    std::atomic<int> handedOn {0};
    // When each frame was handed to the renderer and how long the node worked on it,
    // on the node's thread (the frame is read back from the renderer's slot, which
    // only this thread fills).
    std::mutex nodeTimeMutex;
    std::map<uint32_t, Clock::time_point> handedAt;
    std::map<uint32_t, double> workOf;
    uint32_t lastHanded = 0;
    QObject::connect(
        node.get(), &IppNode::DetectedDataSend, node.get(),
        [&] {
            ++handedOn;
            const ImageTexture::Offer offer = render->GetFrameRectangle()->TakeDisplayedImage();
            const auto* frame = dynamic_cast<const YuvTextureData*>(offer.payload.get());
            if (frame != nullptr) {
                std::lock_guard<std::mutex> lock(nodeTimeMutex);
                lastHanded = frame->GetFrameHeader().seq;
                handedAt[lastHanded] = Clock::now();
            }
        },
        Qt::DirectConnection);
    double nodeMs = 0;
    int nodeFrames = 0;
    QObject::connect(
        node.get(), &IppNode::DetectedSingleFrameProcessingTime, node.get(),
        [&](float ms) {
            std::lock_guard<std::mutex> lock(nodeTimeMutex);
            nodeMs += ms;
            ++nodeFrames;
            workOf[lastHanded] = ms;
        },
        Qt::DirectConnection);

    AVFrame* source = MakeSource(width, height);
    std::mutex timesMutex;
    std::map<uint32_t, Clock::time_point> offeredAt;
    std::atomic<bool> running {true};
    std::atomic<int> offered {0};
    // Perception messages reach the node on the GUI thread; the producer queues
    // them there and the frame on its own thread, as handlers and decoder do.
    std::thread producer([&] {
        const ros::Time base = ros::Time::now();
        auto next = Clock::now();
        uint32_t seq = 0;
        while (running) {
            if (rate > 0) {
                std::this_thread::sleep_until(next);
                next += std::chrono::microseconds(static_cast<int64_t>(1e6 / rate));
            } else if (seq > static_cast<uint32_t>(handedOn.load()) + 2) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            const ros::Time stamp = base + ros::Duration(seq / 30.0);
            Perception p = MakePerception(width, height, stamp);
            QMetaObject::invokeMethod(node.get(), [n = node.get(), p] {
                n->OnSendMessage(p.objects);
                n->OnSendMessage(p.lights);
                n->OnSendMessage(p.lines);
            });
            {
                std::lock_guard<std::mutex> lock(timesMutex);
                offeredAt[seq] = Clock::now();
            }
            node->SaveImageToCache(Payload(source, seq, stamp));
            ++seq;
            ++offered;
        }
    });

    Result result;
    std::vector<Upload> uploads;
    uploads.reserve(20000);
    uploadSink = &uploads;
    const double cpuStart = CpuSeconds();
    const double guiCpuStart = ThreadCpuSeconds();
    const auto start = Clock::now();
    // rviz updates its displays at 30 Hz; between updates the GUI thread delivers the
    // perception messages.
    auto nextDisplay = Clock::now();
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
        QApplication::processEvents();
        if (Clock::now() < nextDisplay) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            continue;
        }
        nextDisplay += std::chrono::microseconds(33333);
        // As the vision item's update: a panel drawn for a frame that arrived since the
        // last update is not drawn again.
        if (render->TakeShownSinceTick()) {
            continue;
        }
        const auto t0 = Clock::now();
        render->UpdateImageDisplay();
        const double spent = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        result.displayMs += spent;
        ++result.displayCalls;
        if (render->IsNewFrameShown()) {
            result.newFrameMs += spent;
            ++result.newFrameCalls;
        }
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.cpu = CpuSeconds() - cpuStart;
    result.guiCpu = ThreadCpuSeconds() - guiCpuStart;
    uploadSink = nullptr;
    running = false;
    producer.join();
    {
        std::lock_guard<std::mutex> lock(timesMutex);
        std::lock_guard<std::mutex> nodeLock(nodeTimeMutex);
        for (const Upload& upload : uploads) {
            auto found = offeredAt.find(upload.seq);
            if (found == offeredAt.end()) {
                continue;
            }
            result.latencies.push_back(std::chrono::duration<double, std::milli>(upload.at - found->second).count());
            auto handed = handedAt.find(upload.seq);
            auto work = workOf.find(upload.seq);
            if (handed != handedAt.end() && work != workOf.end()) {
                const double total = std::chrono::duration<double, std::milli>(handed->second - found->second).count();
                result.nodeWaits.push_back(total - work->second);
                result.nodeWorks.push_back(work->second);
                result.guiWaits.push_back(
                    std::chrono::duration<double, std::milli>(upload.at - handed->second).count());
            }
        }
        result.shown = static_cast<int>(uploads.size());
    }
    result.offered = offered;
    result.handedOn = handedOn;
    result.nodeMs = nodeMs;
    result.nodeFrames = nodeFrames;
    QApplication::processEvents();
    // Display updates with nothing new, and the panel's render alone, on the GUI thread.
    const int idleCalls = 30;
    auto t0 = Clock::now();
    for (int i = 0; i < idleCalls; ++i) {
        render->UpdateImageDisplay();
    }
    result.idleMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / idleCalls;
    t0 = Clock::now();
    for (int i = 0; i < idleCalls; ++i) {
        panel->getRenderWindow()->update(true);
    }
    result.renderMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / idleCalls;
    node.reset();
    render.reset();
    panel.reset();
    av_frame_free(&source);
    return result;
}

// The same per-frame work on one thread with plain swscale, OpenCV and Ogre.
Result RunPlain(int width, int height, double seconds)
{
    tarnview_test::RvizTestHost::Get();
    AVFrame* source = MakeSource(width, height);
    const int outW = 960;
    const int outH = 540;
    SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_YUV420P, outW, outH, AV_PIX_FMT_BGR24, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().createManual(
        "bench_plain_texture", Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, Ogre::TEX_TYPE_2D, outW,
        outH, 0, Ogre::PF_R8G8B8);
    Ogre::TexturePtr overlayTexture = Ogre::TextureManager::getSingleton().createManual(
        "bench_plain_overlay_texture", Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, Ogre::TEX_TYPE_2D,
        outW, outH, 0, Ogre::PF_A8R8G8B8);
    std::vector<uint8_t> bgr(static_cast<size_t>(outW) * outH * 3);
    Perception p = MakePerception(width, height, ros::Time(1));
    Result result;
    const double cpuStart = CpuSeconds();
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
        const auto t0 = Clock::now();
        cv::Mat overlay(height, width, CV_8UC4, cv::Scalar(0, 0, 0, 0));
        for (const auto& o : p.objects->objectList) {
            const cv::Rect box(static_cast<int>(o.boxImage.x), static_cast<int>(o.boxImage.y),
                               static_cast<int>(o.boxImage.width), static_cast<int>(o.boxImage.height));
            cv::rectangle(overlay, box, cv::Scalar(0, 255, 0, 200), 2, cv::LINE_AA);
            cv::putText(overlay, "car 0.9 id 1", box.tl(), cv::FONT_HERSHEY_SIMPLEX, 0.7, cv::Scalar(0, 255, 0, 200));
        }
        for (const auto& r : p.lights->imageRectangleList) {
            cv::rectangle(overlay,
                          cv::Rect(static_cast<int>(r.rectImage.x), static_cast<int>(r.rectImage.y),
                                   static_cast<int>(r.rectImage.width), static_cast<int>(r.rectImage.height)),
                          cv::Scalar(0, 0, 255, 200), 2, cv::LINE_AA);
        }
        const auto t1 = Clock::now();
        result.drawMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        uint8_t* dst[4] = {bgr.data(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {outW * 3, 0, 0, 0};
        sws_scale(sws, source->data, source->linesize, 0, height, dst, dstStride);
        cv::Mat small;
        cv::resize(overlay, small, cv::Size(outW, outH));
        Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(bgr.data(), bgr.size(), false, false));
        Ogre::Image image;
        image.loadRawData(stream, outW, outH, 1, Ogre::PF_R8G8B8, 1, 0);
        texture->unload();
        texture->loadImage(image);
        // The overlay goes up as a texture of its own, as the renderer's does.
        Ogre::DataStreamPtr overlayStream(new Ogre::MemoryDataStream(small.data, small.total() * 4, false, false));
        Ogre::Image overlayImage;
        overlayImage.loadRawData(overlayStream, outW, outH, 1, Ogre::PF_A8R8G8B8, 1, 0);
        overlayTexture->unload();
        overlayTexture->loadImage(overlayImage);
        const auto t2 = Clock::now();
        result.convertUploadMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        result.latencies.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
        ++result.shown;
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.cpu = CpuSeconds() - cpuStart;
    result.offered = result.handedOn = result.shown;
    sws_freeContext(sws);
    Ogre::TextureManager::getSingleton().remove(texture->getHandle());
    Ogre::TextureManager::getSingleton().remove(overlayTexture->getHandle());
    av_frame_free(&source);
    return result;
}

void Print(const char* what, const Result& r)
{
    if (r.displayCalls == 0) {
        // The plain way: per frame, drawing, then conversion and upload, on one thread.
        std::printf("%-32s frames %5.1f/s CPU %5.1f %% | per frame: total p50 %6.2f ms, drawing %6.2f ms, "
                    "conversion + upload %6.2f ms\n",
                    what, r.shown / r.seconds, 100.0 * r.cpu / r.seconds, Percentile(r.latencies, 0.5),
                    r.shown > 0 ? r.drawMs / r.shown : 0.0, r.shown > 0 ? r.convertUploadMs / r.shown : 0.0);
        return;
    }
    std::printf("%-32s offered %5.1f/s handed on %5.1f/s uploaded %5.1f/s CPU %5.1f %% "
                "latency p50 %7.2f ms p95 %7.2f ms | node %5.2f ms/frame | GUI per update %5.2f ms, "
                "per new frame %5.2f ms, idle update %5.2f ms, render alone %5.2f ms\n",
                what, r.offered / r.seconds, r.handedOn / r.seconds, r.shown / r.seconds, 100.0 * r.cpu / r.seconds,
                Percentile(r.latencies, 0.5), Percentile(r.latencies, 0.95),
                r.nodeFrames > 0 ? r.nodeMs / r.nodeFrames : 0.0,
                r.displayCalls > 0 ? r.displayMs / r.displayCalls : 0.0,
                r.newFrameCalls > 0 ? r.newFrameMs / r.newFrameCalls : 0.0, r.idleMs, r.renderMs);
    std::printf("%-32s per uploaded frame p50/p95 ms: offer -> node start %6.2f / %6.2f, node work %6.2f / %6.2f, "
                "hand-off -> upload %6.2f / %6.2f; GUI thread CPU %5.1f %%\n",
                "", Percentile(r.nodeWaits, 0.5), Percentile(r.nodeWaits, 0.95), Percentile(r.nodeWorks, 0.5),
                Percentile(r.nodeWorks, 0.95), Percentile(r.guiWaits, 0.5), Percentile(r.guiWaits, 0.95),
                100.0 * r.guiCpu / r.seconds);
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    tarnview_test::RvizTestHost::Get().Manager()->stopUpdate();
    ImageRender::SetUploadObserver(&OnUpload);
    struct Size {
        const char* name;
        int width;
        int height;
    };
    for (const Size& size : {Size {"1080p", 1920, 1080}, Size {"4K", 3840, 2160}}) {
        const std::string name(size.name);
        Print((name + " node, 30 Hz camera").c_str(), RunPipeline(size.width, size.height, 30.0, seconds));
        Print((name + " node, as fast as possible").c_str(), RunPipeline(size.width, size.height, 0.0, seconds));
        Print((name + " plain one thread").c_str(), RunPlain(size.width, size.height, seconds));
    }
    return 0;
}
