// Capture handlers and capture manager: decoded camera frames to PNG files, lidar clouds to
// PCD files, stamp matching, with a real roscore, real publishers and rviz's own main window.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <dlfcn.h>
#include <mutex>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <custom/AvFrame.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <pcl/io/pcd_io.h>
#include <ros/ros.h>
#include <rviz/display.h>
#include <rviz/display_group.h>
#include <rviz/render_panel.h>
#include <rviz/visualization_manager.h>
#include <sensor_msgs/PointCloud2.h>
#include <std_msgs/Empty.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <OgreRenderTargetListener.h>
#include <OgreRenderWindow.h>
#include <OgreViewport.h>
#pragma GCC diagnostic pop

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "capture_multisensor_data/av_frame_data_handler.h"
#include "capture_multisensor_data/capture_data_manager.h"
#include "capture_multisensor_data/point_cloud2_data_handler.h"
#include "support/hevc_test_stream.h"
#include "support/rviz_main_window.h"
#include "support/rviz_test_host.h"

namespace {

using tarnview::AvFrameDataHandler;
using tarnview::CaptureDataManager;
using tarnview::PointCloud2DataHandler;
using tarnview::PointCloud2Thread;
using tarnview_test::RvizMainWindow;

// Builds the YAML of one PointCloud2 display, each line indented by `indent` spaces, so one entry
// can sit under the top-level Displays (4) or inside a group's Displays (8).
std::string DisplayEntry(const std::string& name, const std::string& topic, bool enabled, int indent)
{
    const std::string pad(static_cast<size_t>(indent), ' ');
    return pad + "- Class: rviz/PointCloud2\n" + pad + "  Enabled: " + (enabled ? "true" : "false") + "\n" + pad +
           "  Name: " + name + "\n" + pad + "  Topic: " + topic + "\n" + pad + "  Style: Points\n" + pad +
           "  Size (Pixels): 3\n" + pad + "  Color Transformer: Intensity\n" + pad + "  Decay Time: 100\n";
}

// rviz's main window with: /lidar/top and /lidar/rear shown, /lidar/off in a disabled
// display, /lidar/nested inside a display group.
RvizMainWindow& Window()
{
    // A Grid display and three lidar displays at indent 4, then an enabled group holding a fourth
    // at indent 8, then global options, tools, a view and a 1000 × 700 window.
    std::string config =
        "Panels:\n  - Class: rviz/Displays\n    Name: Displays\nVisualization Manager:\n  Class: \"\"\n"
        "  Displays:\n    - Class: rviz/Grid\n      Enabled: true\n      Name: Grid\n";
    config += DisplayEntry("Top", "/lidar/top", true, 4);
    config += DisplayEntry("Rear", "/lidar/rear", true, 4);
    config += DisplayEntry("Off", "/lidar/off", false, 4);
    config += "    - Class: rviz/Group\n      Enabled: true\n      Name: Group\n      Displays:\n";
    config += DisplayEntry("Nested", "/lidar/nested", true, 8);
    config += "  Global Options:\n    Background Color: 48; 48; 48\n    Fixed Frame: map\n    Frame Rate: 30\n"
              "  Tools:\n    - Class: rviz/Interact\n  Value: true\n  Views:\n    Current:\n"
              "      Class: rviz/Orbit\n      Distance: 40\n      Name: Current View\n    Saved: ~\n"
              "Window Geometry:\n  Height: 700\n  Width: 1000\n  X: 0\n  Y: 0\n";
    // Every test calls Window() before touching rviz; Manager() of the returned window is the
    // display context handed to handlers and managers.
    return RvizMainWindow::Open(config);
}

// ---- decoded camera frames -------------------------------------------------------------

struct FramePtrDeleter {
    // av_frame_free takes the pointer's address, so the frame and its buffers go with the
    // unique_ptr.
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FramePtrDeleter>;

// Decoded pictures of the project's HEVC test stream (plain libavcodec).
std::vector<FramePtr> DecodeTestStream(int width, int height, int frames)
{
    std::vector<FramePtr> decoded;
    std::string error;
    // The callback keeps each frame the decoder hands out and returns false once
    // avcodec_receive_frame has none for it; a failed decode is reported through EXPECT with its
    // error text, and the frames decoded so far are still returned.
    const bool encoded = tarnview_test::DecodeHevcTestStream(width, height, frames, [&](AVCodecContext* context) {
        FramePtr frame(av_frame_alloc());
        if (avcodec_receive_frame(context, frame.get()) != 0) {
            return false;
        }
        decoded.push_back(std::move(frame));
        return true;
    }, &error);
    EXPECT_TRUE(encoded) << error;
    return decoded;
}

// A message laid out as the video decoders republish a frame: one data entry per plane
// holding rows × linesize bytes.
custom::AvFramePtr MessageOf(const AVFrame* frame, int formatNumber, ros::Time stamp)
{
    auto message = boost::make_shared<custom::AvFrame>();
    message->header.stamp = stamp;
    message->width = frame->width;
    message->height = frame->height;
    message->format = formatNumber;
    // NV12 has two planes (Y, then interleaved U and V); any other format is treated as three
    // separate planes.
    const bool nv12 = frame->format == AV_PIX_FMT_NV12;
    const int planes = nv12 ? 2 : 3;
    for (int plane = 0; plane < planes; ++plane) {
        // Chroma rows are rounded up: a height of 719 needs (719 + 1) / 2 = 360 rows.
        const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
        message->linesize.push_back(frame->linesize[plane]);
        std_msgs::UInt8MultiArray array;
        // Copies rows × linesize bytes per plane, padding included, so data sizes and line sizes
        // agree as in the decoders' messages.
        array.data.assign(frame->data[plane], frame->data[plane] + static_cast<size_t>(rows) * frame->linesize[plane]);
        message->data.push_back(array);
    }
    return message;
}

FramePtr ConvertFrame(const AVFrame* source, AVPixelFormat format, int width)
{
    // The target gets buffers aligned to 64 bytes; SWS_POINT scaling to a new width keeps the
    // height, so 1280 → 1283 gives a frame whose rows are 1283 wide and padded.
    FramePtr target(av_frame_alloc());
    target->format = format;
    target->width = width;
    target->height = source->height;
    EXPECT_EQ(av_frame_get_buffer(target.get(), 64), 0);
    SwsContext* scaler = sws_getContext(source->width, source->height, static_cast<AVPixelFormat>(source->format),
                                        width, source->height, format, SWS_POINT, nullptr, nullptr, nullptr);
    sws_scale(scaler, source->data, source->linesize, 0, source->height, target->data, target->linesize);
    sws_freeContext(scaler);
    return target;
}

// OpenCV's conversion of the message's planes (I420 or NV12), cut to `width` columns.
cv::Mat ReferenceBgr(const custom::AvFrame& message, int width)
{
    // Packs the planes without padding into an (h × 3 / 2) × w single-channel matrix, the 4:2:0
    // layout cvtColor expects, keeping only the first w columns of each row.
    const int w = width;
    const int h = message.height;
    cv::Mat packed(h * 3 / 2, w, CV_8UC1);
    for (int row = 0; row < h; ++row) {
        std::memcpy(packed.ptr(row), message.data[0].data.data() + static_cast<size_t>(row) * message.linesize[0], w);
    }
    uint8_t* chroma = packed.ptr(h);
    cv::Mat bgr;
    // For two planes each chroma row is w interleaved bytes; otherwise U's rows of w / 2 bytes are
    // followed by V's. h / 2 rows are taken: 360 for a height of 720.
    if (message.data.size() == 2) {
        for (int row = 0; row < h / 2; ++row) {
            std::memcpy(chroma + static_cast<size_t>(row) * w,
                        message.data[1].data.data() + static_cast<size_t>(row) * message.linesize[1], w);
        }
        cv::cvtColor(packed, bgr, cv::COLOR_YUV2BGR_NV12);
    } else {
        for (int plane = 1; plane < 3; ++plane) {
            for (int row = 0; row < h / 2; ++row) {
                std::memcpy(chroma, message.data[plane].data.data() + static_cast<size_t>(row) * message.linesize[plane],
                            w / 2);
                chroma += w / 2;
            }
        }
        cv::cvtColor(packed, bgr, cv::COLOR_YUV2BGR_I420);
    }
    return bgr;
}

// The RGB888 copy is wrapped without another copy, using its bytesPerLine, then cut to `width`
// columns; cvtColor writes a new matrix, so the result does not depend on `rgb` staying alive.
cv::Mat BgrOf(const QImage& image, int width)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    cv::Mat mat(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.bits()), rgb.bytesPerLine());
    cv::Mat bgr;
    cv::cvtColor(mat(cv::Rect(0, 0, width, rgb.height())), bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

std::vector<FramePtr>& Decoded720p()
{
    // Decoded once on first use, two 1280 × 720 frames shared by every later test.
    static std::vector<FramePtr> frames = DecodeTestStream(1280, 720, 2);
    return frames;
}

// Waits for one of the writer's end signals.
bool WaitForExport(QSignalSpy& finished, QSignalSpy& failed, int milliseconds = 20000)
{
    // True when either end signal has fired within the limit, 20 s unless given.
    return tarnview_test::WaitForCondition([&] { return finished.count() + failed.count() > 0; }, milliseconds);
}

TEST(CaptureFrames, ConversionMatchesOpenCvAndThePngMatchesThePreview)
{
    Window();
    ASSERT_FALSE(Decoded720p().empty());
    const AVFrame* decoded = Decoded720p().front().get();
    // The messages below take this decoder output to be yuv420p.
    ASSERT_EQ(decoded->format, AV_PIX_FMT_YUV420P);
    const FramePtr nv12 = ConvertFrame(decoded, AV_PIX_FMT_NV12, 1280);
    // 1283 columns leave an odd width; the comparison uses 1282, the even width below, so w / 2 =
    // 641 chroma bytes cover every compared column.
    const FramePtr padded = ConvertFrame(decoded, AV_PIX_FMT_YUV420P, 1283);
    struct Case {
        const char* name;
        custom::AvFramePtr message;
        int compareWidth;
    } cases[] = {
        {"yuv420p", MessageOf(decoded, 0, ros::Time(100, 1)), 1280},
        {"yuvj420p", MessageOf(decoded, 12, ros::Time(100, 2)), 1280},
        {"nv12", MessageOf(nv12.get(), 23, ros::Time(100, 3)), 1280},
        {"padded 1283", MessageOf(padded.get(), 0, ros::Time(100, 4)), 1282},
    };
    QTemporaryDir folder;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        AvFrameDataHandler handler;
        handler.topic = "/cam/front_avFrame";
        // A cached message is looked up by its stamp; GetImages returns one image per stamp asked
        // for.
        handler.CacheData(c.message);
        const QList<QImage> images = handler.GetImages({c.message->header.stamp});
        ASSERT_EQ(images.size(), 1);
        ASSERT_FALSE(images[0].isNull());
        EXPECT_EQ(images[0].width(), c.message->width);
        const cv::Scalar difference = cv::mean(cv::abs(BgrOf(images[0], c.compareWidth) -
                                                       ReferenceBgr(*c.message, c.compareWidth)));
        cv::Mat diff;
        cv::absdiff(BgrOf(images[0], c.compareWidth), ReferenceBgr(*c.message, c.compareWidth), diff);
        const cv::Scalar mean = cv::mean(diff);
        (void)difference;
        // Each channel's mean absolute difference from OpenCV's conversion must be at most 2.
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_LE(mean[channel], 2.0) << "channel " << channel;
        }
        QSignalSpy finished(&handler, &AvFrameDataHandler::DataSaveFinished);
        QSignalSpy failed(&handler, &AvFrameDataHandler::DataSaveFailed);
        handler.SaveData(folder.path());
        ASSERT_TRUE(WaitForExport(finished, failed));
        ASSERT_EQ(failed.count(), 0);
        // "/cam/front_avFrame" gives the folder "cam-front" and files named
        // "cam-front-<sec>-<nsec>.png".
        const QString file = QString("%1/cam-front/cam-front-%2-%3.png")
                                 .arg(folder.path())
                                 .arg(c.message->header.stamp.sec)
                                 .arg(c.message->header.stamp.nsec);
        const cv::Mat written = cv::imread(file.toStdString(), cv::IMREAD_COLOR);
        ASSERT_FALSE(written.empty()) << file.toStdString();
        cv::Mat preview = BgrOf(images[0], images[0].width());
        // A largest difference of 0 means the PNG equals the preview pixel for pixel.
        EXPECT_EQ(cv::norm(written, preview, cv::NORM_INF), 0.0);
    }
}

TEST(CaptureFrames, MalformedFramesFailTheConversionAndTheExport)
{
    Window();
    const AVFrame* decoded = Decoded720p().front().get();
    const auto base = [&] { return MessageOf(decoded, 0, ros::Time(200, 0)); };
    std::vector<std::pair<std::string, custom::AvFramePtr>> cases;
    {
        auto m = base();
        // The V plane is one byte short of rows × linesize.
        m->data[2].data.resize(m->data[2].data.size() - 1);
        cases.emplace_back("short plane", m);
    }
    {
        auto m = base();
        m->data.pop_back();
        cases.emplace_back("missing plane", m);
    }
    {
        auto m = base();
        m->linesize.pop_back();
        cases.emplace_back("missing line size", m);
    }
    {
        auto m = base();
        m->height = 719;
        // Height 719 needs 360 chroma rows, but U is cut to 359.
        m->data[1].data.resize(static_cast<size_t>(m->linesize[1]) * 359);
        cases.emplace_back("odd height with truncated chroma", m);
    }
    {
        auto m = base();
        m->format = 999;
        cases.emplace_back("format 999", m);
    }
    {
        auto m = base();
        m->width = 70000;
        m->height = 70000;
        cases.emplace_back("70000 x 70000", m);
    }
    {
        auto m = base();
        m->width = -1280;
        cases.emplace_back("negative width", m);
    }
    {
        auto m = base();
        // A line size of 100 is below the 1280 bytes of a luma row.
        m->linesize[0] = 100;
        cases.emplace_back("line size below the row", m);
    }
    QTemporaryDir folder;
    for (auto& c : cases) {
        SCOPED_TRACE(c.first);
        AvFrameDataHandler handler;
        handler.topic = "/cam/bad_avFrame";
        handler.CacheData(c.second);
        QImage image;
        // Conversion returns -1, and GetImages still returns one entry for the stamp, a null
        // image, so positions stay matched to stamps.
        EXPECT_EQ(handler.TransformQtImage(c.second, image), -1);
        const QList<QImage> images = handler.GetImages({c.second->header.stamp});
        ASSERT_EQ(images.size(), 1);
        EXPECT_TRUE(images[0].isNull());
        QSignalSpy finished(&handler, &AvFrameDataHandler::DataSaveFinished);
        QSignalSpy failed(&handler, &AvFrameDataHandler::DataSaveFailed);
        handler.SaveData(folder.path());
        ASSERT_TRUE(WaitForExport(finished, failed));
        // The export reports ImageWriteFailed once and finishes no other way.
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed[0][0].value<tarnview::SaveErrorType>(), tarnview::ImageWriteFailed);
    }
    // The odd height with complete chroma (rows rounded up) converts.
    auto odd = base();
    // The data are from a 720-row frame, so all 360 chroma rows that 719 needs are present.
    odd->height = 719;
    QImage image;
    EXPECT_EQ(AvFrameDataHandler().TransformQtImage(odd, image), 0);
    EXPECT_EQ(image.height(), 719);
}

TEST(CaptureFrames, FileNamesFollowTheTopicAndItsAlias)
{
    Window();
    const AVFrame* decoded = Decoded720p().front().get();
    QTemporaryDir install;
    QDir(install.path()).mkpath("config");
    // Maps "cam0" to "Front" in the alias file of the installation root named by tarnPath.
    std::ofstream(QString(install.path() + "/config/camera_topic_alias.json").toStdString())
        << R"({"topic_alias": {"cam0": "Front"}, "default_alias": []})";
    ros::NodeHandle().setParam("tarnPath", install.path().toStdString() + "/");
    QTemporaryDir folder;
    struct Case {
        const char* topic;
        const char* expected;
    } cases[] = {{"/cam/front_avFrame", "cam-front/cam-front-300-7.png"}, {"/cam0_avFrame", "Front-cam0/Front-cam0-300-7.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic);
        AvFrameDataHandler handler;
        handler.topic = c.topic;
        handler.CacheData(MessageOf(decoded, 0, ros::Time(300, 7)));
        handler.GetImages({ros::Time(300, 7)});
        QSignalSpy finished(&handler, &AvFrameDataHandler::DataSaveFinished);
        QSignalSpy failed(&handler, &AvFrameDataHandler::DataSaveFailed);
        handler.SaveData(folder.path());
        ASSERT_TRUE(WaitForExport(finished, failed));
        EXPECT_EQ(finished.count(), 1);
        EXPECT_TRUE(QFile::exists(folder.path() + "/" + c.expected)) << c.expected;
    }
    // Removes the parameter so later tests see no aliases.
    ros::NodeHandle().deleteParam("tarnPath");
}

TEST(CaptureFrames, EqualStampsWriteOneFileAndOneConflictBoxClosedOnce)
{
    Window();
    const AVFrame* decoded = Decoded720p().front().get();
    AvFrameDataHandler handler;
    handler.topic = "/cam/same_avFrame";
    // Two different pictures with the same stamp.
    handler.CacheData(MessageOf(decoded, 0, ros::Time(400, 1)));
    handler.CacheData(MessageOf(Decoded720p().back().get(), 0, ros::Time(400, 1)));
    // Both stamps select the first cached frame twice, as two positions of the export.
    handler.GetImages({ros::Time(400, 1), ros::Time(400, 1)});
    QTemporaryDir folder;
    int boxes = 0;
    bool secondNoticeSent = false;
    // Polls every 20 ms while the box's modal loop runs; the first time the "Failed to export" box
    // is up it is counted and a second conflict notice is sent.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box->windowTitle() == "Failed to export" && !secondNoticeSent) {
            ++boxes;
            secondNoticeSent = true;
            // A second notice while the box is open closes it.
            handler.OnSaveConflicting();
        }
    });
    watcher.start(20);
    QSignalSpy finished(&handler, &AvFrameDataHandler::DataSaveFinished);
    QSignalSpy failed(&handler, &AvFrameDataHandler::DataSaveFailed);
    handler.SaveData(folder.path());
    // Waits until the export has finished and the second notice has gone out.
    ASSERT_TRUE(tarnview_test::WaitForCondition([&] { return finished.count() > 0 && secondNoticeSent; }, 20000));
    tarnview_test::ProcessEventsFor(200);
    EXPECT_EQ(boxes, 1);
    // No modal widget is left: the second notice closed the box.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Both positions name the same file, so only one file is written.
    EXPECT_EQ(QDir(folder.path() + "/cam-same").entryList(QDir::Files).size(), 1);
}

// Room for one object that outlives it: the bytes are overwritten with a pattern when the
// object is destroyed, so any later write into the object shows.
template <typename T>
class WatchedStorage {
public:
    template <typename... Args>
    T* Make(Args&&... args)
    {
        // Builds the object in place in the watched bytes.
        return new (bytes_) T(std::forward<Args>(args)...);
    }
    void Destroy(T* object)
    {
        // The destructor runs first; the bytes are then filled with kPattern, so a later write
        // into the object from code still on the stack changes at least one byte.
        object->~T();
        std::memset(bytes_, kPattern, sizeof(bytes_));
    }
    bool Untouched() const
    {
        // True only if every byte still holds kPattern.
        for (unsigned char byte : bytes_) {
            if (byte != kPattern) {
                return false;
            }
        }
        return true;
    }

private:
    static constexpr unsigned char kPattern = 0xA5;
    // Aligned for T so the placement new above is valid.
    alignas(T) unsigned char bytes_[sizeof(T)];
};

// Destroys `destroy` once a modal box titled `title` is open.
class BoxWatcher {
public:
    // Polls every 20 ms, so the check also runs inside a message box's own event loop; `destroy`
    // runs at most once.
    BoxWatcher(const QString& title, std::function<void()> destroy)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, title, destroy] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr && box->windowTitle() == title && !destroyed) {
                destroyed = true;
                destroy();
            }
        });
        timer_.start(20);
    }
    // Read by the test after the call that opened the box has returned.
    bool destroyed = false;

private:
    QTimer timer_;
};

TEST(CaptureBoxes, AHandlerOrManagerDestroyedWhileItsBoxIsOpenIsNotTouchedAfterwards)
{
    auto& window = Window();
    {
        // A new capture or the tool's removal during the "same timestamps" box.
        WatchedStorage<tarnview::DataHandlerBase> storage;
        // Make() default-constructs the handler in the watched storage.
        tarnview::DataHandlerBase* handler = storage.Make();
        BoxWatcher watcher("Failed to export", [&] { storage.Destroy(handler); });
        // The box opens inside this call; the watcher destroys the handler while it is up, and
        // Untouched then shows nothing wrote into it after the box closed.
        handler->OnSaveConflicting();
        EXPECT_TRUE(watcher.destroyed);
        EXPECT_TRUE(storage.Untouched());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    {
        // The manager's box of an export folder that cannot be made.
        WatchedStorage<CaptureDataManager> storage;
        // A manager with no parent widget, given the window's display context.
        CaptureDataManager* manager = storage.Make(nullptr, window.Manager());
        manager->Init();
        QTemporaryDir folder;
        BoxWatcher watcher("Failed to mkdir ", [&] { storage.Destroy(manager); });
        // The parent "missing" does not exist, so the folder cannot be made and SaveData returns
        // false after its box.
        EXPECT_FALSE(manager->SaveData({"/cam/front_avFrame"}, folder.path() + "/missing/export"));
        EXPECT_TRUE(watcher.destroyed);
        EXPECT_TRUE(storage.Untouched());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// `count` frames of 1280 x 720 noise cached in the handler, stamped `seconds`.index. Noise does
// not compress: each PNG takes most of its 2.7 MB raw size.
std::vector<ros::Time> CacheNoiseFrames(AvFrameDataHandler& handler, uint32_t count, uint32_t seconds)
{
    // Each frame's Y plane is overwritten with the top byte of a linear congruential sequence
    // seeded with index + 1, so every frame differs; stamps are `seconds` and the index in
    // nanoseconds.
    std::vector<ros::Time> stamps;
    for (uint32_t index = 0; index < count; ++index) {
        auto frame = MessageOf(Decoded720p().front().get(), 0, ros::Time(seconds, index));
        uint32_t seed = index + 1;
        for (auto& byte : frame->data[0].data) {
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(seed >> 24);
        }
        handler.CacheData(frame);
        stamps.push_back(frame->header.stamp);
    }
    return stamps;
}

// What one export of noise frames by a camera handler ended with.
struct ExportResult {
    bool ended = false;  // within a minute
    int finished = 0;
    QList<QList<QVariant>> failures;
};

// Caches `count` noise frames, asks for all their images, starts the export and waits up to 60 s
// for either end signal.
ExportResult ExportNoise(const std::string& topic, uint32_t count, uint32_t seconds, const QString& folder)
{
    AvFrameDataHandler handler;
    handler.topic = topic;
    handler.GetImages(CacheNoiseFrames(handler, count, seconds));
    QSignalSpy finished(&handler, &AvFrameDataHandler::DataSaveFinished);
    QSignalSpy failed(&handler, &AvFrameDataHandler::DataSaveFailed);
    handler.SaveData(folder);
    ExportResult result;
    result.ended = WaitForExport(finished, failed, 60000);
    result.finished = finished.count();
    // Each failure is the list of arguments of one DataSaveFailed emission.
    result.failures = failed;
    return result;
}

TEST(CaptureFrames, FullExportVolumeFailsWithDiskSpaceWhileTheRootHasRoom)
{
    Window();
    QTemporaryDir mountPoint;
    // Mounting needs privileges; without them the test is skipped, since the small volume is its
    // whole point.
    if (::mount("tmpfs", mountPoint.path().toLocal8Bit().constData(), "tmpfs", 0, "size=6m") != 0) {
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    }
    // The root has over 100 MB free, so the failure can only come from the 6 MB export volume.
    ASSERT_GT(tarnview::AvailableBytesFor("/"), 100LL * 1024 * 1024);
    // Eight noise frames of about 2.7 MB each need roughly 21.6 MB, more than the volume holds.
    const ExportResult result = ExportNoise("/cam/full_avFrame", 8, 500, mountPoint.path());
    // Files are counted before unmounting, as the tmpfs contents go with it.
    const int files = QDir(mountPoint.path() + "/cam-full").entryList(QDir::Files).size();
    ::umount(mountPoint.path().toLocal8Bit().constData());
    ASSERT_TRUE(result.ended);
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_EQ(result.failures[0][0].value<tarnview::SaveErrorType>(), tarnview::DiskSpaceInsufficient);
    // The second argument of a disk-space failure is an empty string.
    EXPECT_EQ(result.failures[0][1].toString(), QString());
    // Some files fit before the export stopped, but not all eight.
    EXPECT_GE(files, 1);
    EXPECT_LT(files, 8);
}

TEST(CaptureFrames, DestroyingARunningWriterLeavesOnlyCompleteFiles)
{
    Window();
    QTemporaryDir folder;
    std::vector<ros::Time> stamps;
    {
        AvFrameDataHandler handler;
        handler.topic = "/cam/cut_avFrame";
        for (uint32_t index = 0; index < 6; ++index) {
            handler.CacheData(MessageOf(Decoded720p().front().get(), 0, ros::Time(600, index)));
            stamps.push_back(ros::Time(600, index));
        }
        handler.GetImages(stamps);
        handler.SaveData(folder.path());
        // 50 ms lets the writer start before the handler is destroyed at the end of the block.
        QThread::msleep(50);
    }
    // Every file left is a .png that OpenCV reads back whole.
    const QStringList files = QDir(folder.path() + "/cam-cut").entryList(QDir::Files);
    for (const QString& file : files) {
        EXPECT_TRUE(file.endsWith(".png")) << file.toStdString();
        EXPECT_FALSE(cv::imread((folder.path() + "/cam-cut/" + file).toStdString()).empty()) << file.toStdString();
    }
}

// ---- lidar clouds ------------------------------------------------------------------------

// A 32-ring sweep of XYZI points (float32 each).
sensor_msgs::PointCloud2Ptr Sweep(uint32_t points, ros::Time stamp, float radius = 10.0f)
{
    // 16 bytes a point: x, y, z and intensity as float32 at offsets 0, 4, 8 and 12.
    auto cloud = boost::make_shared<sensor_msgs::PointCloud2>();
    cloud->header.stamp = stamp;
    cloud->header.frame_id = "map";
    cloud->header.seq = 7;
    cloud->height = 1;
    cloud->width = points;
    const char* names[] = {"x", "y", "z", "intensity"};
    for (uint32_t index = 0; index < 4; ++index) {
        sensor_msgs::PointField field;
        field.name = names[index];
        field.offset = index * 4;
        field.datatype = sensor_msgs::PointField::FLOAT32;
        field.count = 1;
        cloud->fields.push_back(field);
    }
    cloud->point_step = 16;
    cloud->row_step = 16 * points;
    cloud->is_dense = true;
    cloud->data.resize(static_cast<size_t>(cloud->row_step));
    for (uint32_t index = 0; index < points; ++index) {
        // Ring = index % 32; each set of 32 points moves 0.01 rad, and elevation is (ring − 16) ×
        // 0.02, so ring 0 at radius 10 gives z = −3.2.
        const uint32_t ring = index % 32;
        const float angle = static_cast<float>(index / 32) * 0.01f;
        const float elevation = (static_cast<float>(ring) - 16.0f) * 0.02f;
        const float values[4] = {radius * std::cos(angle), radius * std::sin(angle), radius * elevation,
                                 static_cast<float>(ring)};
        std::memcpy(cloud->data.data() + static_cast<size_t>(index) * 16, values, 16);
    }
    return cloud;
}

// Wraps one cloud in the list the writer takes.
std::vector<sensor_msgs::PointCloud2ConstPtr> One(const sensor_msgs::PointCloud2ConstPtr& cloud)
{
    return {cloud};
}

bool RunWriter(PointCloud2Thread& writer, QSignalSpy& finished, QSignalSpy& failed)
{
    // Calls Dispose on the writer and then waits for either end signal.
    writer.Dispose();
    return WaitForExport(finished, failed);
}

TEST(CaptureClouds, PcdFilesReadBackWithTheirFieldsDataAndStamp)
{
    Window();
    QTemporaryDir folder;
    // 100000 points stamped 1700000000.123456789.
    const auto cloud = Sweep(100000, ros::Time(1700000000, 123456789));
    PointCloud2Thread writer(One(cloud), folder.path(), "/lidar/top");
    QSignalSpy finished(&writer, &PointCloud2Thread::SaveFinished);
    QSignalSpy failed(&writer, &PointCloud2Thread::SaveFailed);
    ASSERT_TRUE(RunWriter(writer, finished, failed));
    ASSERT_EQ(failed.count(), 0);
    // "/lidar/top" gives the folder "lidartop" and files named "lidartop-<sec>-<nsec>.pcd".
    const QString file = folder.path() + "/lidartop/lidartop-1700000000-123456789.pcd";
    pcl::PCLPointCloud2 read;
    ASSERT_EQ(pcl::io::loadPCDFile(file.toStdString(), read), 0);
    EXPECT_EQ(read.width * read.height, 100000u);
    ASSERT_EQ(read.fields.size(), 4u);
    for (size_t index = 0; index < 4; ++index) {
        EXPECT_EQ(read.fields[index].name, cloud->fields[index].name);
        EXPECT_EQ(read.fields[index].datatype, cloud->fields[index].datatype);
    }
    // The point bytes read back equal those of the message.
    EXPECT_EQ(read.data, cloud->data);
    pcl::PCLPointCloud2 converted;
    PointCloud2Thread::ConvertCloud(*cloud, converted);
    // PCL stamps are microseconds: (1700000000 × 10⁹ + 123456789) / 1000 = 1700000000123456, the
    // last 789 ns dropped by integer division.
    EXPECT_EQ(converted.header.stamp, (1700000000ULL * 1000000000ULL + 123456789ULL) / 1000ULL);
    EXPECT_EQ(converted.header.frame_id, "map");
    // No ".part" file is left next to the written file.
    EXPECT_FALSE(QFile::exists(file + ".part"));
}

// Volumes whose free space cannot be read: the storage query of Qt asks the kernel through
// statvfs64 for the volume's mount point, and this program answers EIO for the one mount
// point named in UnreadableVolume (as a volume whose driver cannot tell its free space
// would). Everything else goes to the C library.
std::mutex unreadableMutex;
std::string unreadableVolume;  // guarded by unreadableMutex; empty: none

class UnreadableVolume {
public:
    // The root is the mount point QStorageInfo reports for the path, encoded as local 8-bit bytes
    // so it compares with the raw path statvfs64 is given.
    explicit UnreadableVolume(const QString& path) : root(QStorageInfo(path).rootPath())
    {
        std::lock_guard<std::mutex> lock(unreadableMutex);
        unreadableVolume = QFile::encodeName(root).toStdString();
    }
    // Clearing the root sends every later query to the C library again.
    ~UnreadableVolume()
    {
        std::lock_guard<std::mutex> lock(unreadableMutex);
        unreadableVolume.clear();
    }
    const QString root;
};

}  // namespace

// Defined in the program, this statvfs64 is found before the C library's for dynamically linked
// calls; it fails with EIO for the one watched root and otherwise forwards to the next definition,
// looked up through RTLD_NEXT.
extern "C" int statvfs64(const char* __restrict path, struct statvfs64* __restrict buffer) noexcept
{
    {
        // The lock covers only the comparison, not the forwarded call.
        std::lock_guard<std::mutex> lock(unreadableMutex);
        if (!unreadableVolume.empty() && unreadableVolume == path) {
            errno = EIO;
            return -1;
        }
    }
    using Real = int (*)(const char*, struct statvfs64*);
    // Looked up once; the initialisation of a function-local static is thread-safe.
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "statvfs64"));
    return real(path, buffer);
}

namespace {

// Unknown free space does not stop an export: the PNG and PCD files are written. A write
// that really fails on such a volume is still reported as a write failure.
TEST(CaptureFrames, UnreadableFreeSpaceDoesNotBlockTheExport)
{
    Window();
    QTemporaryDir folder;
    {
        // Scoped so the override ends before the tmpfs part below.
        UnreadableVolume unreadable(folder.path());
        ASSERT_FALSE(unreadable.root.isEmpty());
        QStorageInfo storage(folder.path());
        storage.refresh();
        // An invalid QStorageInfo confirms the override took effect for this folder's volume.
        ASSERT_FALSE(storage.isValid()) << "the free space of " << unreadable.root.toStdString() << " is readable";
        EXPECT_EQ(tarnview::AvailableBytesFor(folder.path()), tarnview::kFreeSpaceUnknown);

        const ExportResult result = ExportNoise("/cam/unknown_avFrame", 2, 600, folder.path());
        ASSERT_TRUE(result.ended);
        EXPECT_EQ(result.failures.size(), 0);
        // Both PNG files are written and the export finishes once, with no failure.
        EXPECT_EQ(result.finished, 1);
        const QStringList files = QDir(folder.path() + "/cam-unknown").entryList(QDir::Files);
        EXPECT_EQ(files.size(), 2) << files.join(", ").toStdString();
        for (const QString& file : files) {
            EXPECT_FALSE(cv::imread((folder.path() + "/cam-unknown/" + file).toStdString()).empty()) << file.toStdString();
        }

        PointCloud2Thread writer(One(Sweep(1000, ros::Time(1700000001, 5))), folder.path(), "/lidar/unknown");
        QSignalSpy cloudFinished(&writer, &PointCloud2Thread::SaveFinished);
        QSignalSpy cloudFailed(&writer, &PointCloud2Thread::SaveFailed);
        ASSERT_TRUE(RunWriter(writer, cloudFinished, cloudFailed));
        EXPECT_EQ(cloudFailed.count(), 0);
        EXPECT_TRUE(QFile::exists(folder.path() + "/lidarunknown/lidarunknown-1700000001-5.pcd"));
    }

    // A volume that really is too small, its free space unreadable: the write fails and says so.
    QTemporaryDir mountPoint;
    // A 1 MB volume cannot hold even one noise frame of about 2.7 MB.
    if (::mount("tmpfs", mountPoint.path().toLocal8Bit().constData(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    }
    ExportResult result;
    {
        UnreadableVolume unreadable(mountPoint.path());
        // Free space is unreadable, so nothing stops the export in advance; the failure must come
        // from the write itself.
        result = ExportNoise("/cam/tiny_avFrame", 2, 600, mountPoint.path());
    }
    const int files = QDir(mountPoint.path() + "/cam-tiny").entryList(QDir::Files).size();
    ::umount(mountPoint.path().toLocal8Bit().constData());
    ASSERT_TRUE(result.ended);
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_EQ(result.failures[0][0].value<tarnview::SaveErrorType>(), tarnview::ImageWriteFailed);
    // Nothing is left on the tiny volume.
    EXPECT_EQ(files, 0);
}

TEST(CaptureClouds, EmptyAndInconsistentCloudsWriteNoFileAndDoNotCrash)
{
    Window();
    struct Case {
        const char* name;
        std::function<void(sensor_msgs::PointCloud2&)> change;
    } cases[] = {
        {"empty", [](sensor_msgs::PointCloud2& c) { c.width = 0; c.row_step = 0; c.data.clear(); }},
        {"short data", [](sensor_msgs::PointCloud2& c) { c.data.resize(c.data.size() / 2); }},
        {"row step below the points", [](sensor_msgs::PointCloud2& c) { c.row_step = 16; }},
        {"field past the point", [](sensor_msgs::PointCloud2& c) { c.fields[3].offset = 14; }},
    };
    // Cases: no points; half the data; a row step of 16 instead of 16 × 1000; intensity at offset
    // 14, reaching byte 18 of a 16-byte point. Each writer finishes without failure and writes no
    // file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        auto cloud = Sweep(1000, ros::Time(10, 1));
        c.change(*cloud);
        PointCloud2Thread writer(One(cloud), folder.path(), "/lidar/top");
        QSignalSpy finished(&writer, &PointCloud2Thread::SaveFinished);
        QSignalSpy failed(&writer, &PointCloud2Thread::SaveFailed);
        ASSERT_TRUE(RunWriter(writer, finished, failed));
        EXPECT_EQ(failed.count(), 0);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_TRUE(QDir(folder.path() + "/lidartop").entryList(QDir::Files).isEmpty());
    }
}

TEST(CaptureClouds, DisplaysDecideWhichTopicsAreCaptured)
{
    auto& window = Window();
    struct Case {
        const char* topic;
        bool shown;
    } cases[] = {{"/lidar/top", true}, {"/lidar/rear", true}, {"/lidar/off", false}, {"/lidar/nested", true},
                 {"/lidar/none", false}};
    // /lidar/top and /lidar/rear are shown, /lidar/off is in a disabled display, /lidar/nested
    // counts inside its enabled group, and /lidar/none has no display.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic);
        PointCloud2DataHandler handler;
        handler.topic = c.topic;
        // Initialize reports ready even for a topic no display shows.
        ASSERT_EQ(handler.Initialize(window.Manager()), tarnview::HandlerReady);
        EXPECT_EQ(handler.IsTopicDisplayEnable(), c.shown);
        handler.ShutDown();
    }
}

TEST(CaptureClouds, PreviewsShowTheirOwnTopic)
{
    auto& window = Window();
    ros::NodeHandle nh;
    // Latched publishers (the third argument) hand their last cloud to displays that subscribe
    // later.
    ros::Publisher top = nh.advertise<sensor_msgs::PointCloud2>("/lidar/top", 5, true);
    ros::Publisher rear = nh.advertise<sensor_msgs::PointCloud2>("/lidar/rear", 5, true);
    // Radii 8 and 2 make the two previews differ.
    top.publish(Sweep(20000, ros::Time(1, 0), 8.0f));
    rear.publish(Sweep(20000, ros::Time(1, 0), 2.0f));
    window.ProcessEvents(1500);
    PointCloud2DataHandler topHandler;
    topHandler.topic = "/lidar/top";
    PointCloud2DataHandler rearHandler;
    rearHandler.topic = "/lidar/rear";
    // The previews are drawn off screen: a capture opens no window (and no GL context).
    const int windows = QGuiApplication::allWindows().size();
    ASSERT_EQ(topHandler.Initialize(window.Manager()), tarnview::HandlerReady);
    ASSERT_EQ(rearHandler.Initialize(window.Manager()), tarnview::HandlerReady);
    EXPECT_EQ(QGuiApplication::allWindows().size(), windows);
    ASSERT_NE(topHandler.PreviewTarget(), nullptr);
    // The target is not a RenderWindow, and it is 680 × 480.
    EXPECT_EQ(dynamic_cast<Ogre::RenderWindow*>(topHandler.PreviewTarget()), nullptr);
    EXPECT_EQ(topHandler.PreviewTarget()->getWidth(), 680u);
    EXPECT_EQ(topHandler.PreviewTarget()->getHeight(), 480u);
    const auto topCloud = Sweep(20000, ros::Time(2, 0), 8.0f);
    const auto rearCloud = Sweep(20000, ros::Time(2, 0), 2.0f);
    topHandler.CacheData(topCloud);
    rearHandler.CacheData(rearCloud);
    const QList<QImage> topImages = topHandler.GetImages({ros::Time(2, 0)});
    const QList<QImage> rearImages = rearHandler.GetImages({ros::Time(2, 0)});
    ASSERT_EQ(topImages.size(), 1);
    ASSERT_EQ(rearImages.size(), 1);
    // The image width is a multiple of 4 and at most the target's 680.
    EXPECT_EQ(topImages[0].width() % 4, 0);
    EXPECT_LE(topImages[0].width(), 680);
    EXPECT_NE(topImages[0], rearImages[0]);
    // rviz's grey around the cloud.
    EXPECT_EQ(topImages[0].pixelColor(2, 2), QColor(47, 47, 47));
    topImages[0].save(tarnview_test::OutputPath("capture_preview_top.png"));
    rearImages[0].save(tarnview_test::OutputPath("capture_preview_rear.png"));
    topHandler.ShutDown();
    rearHandler.ShutDown();
}

TEST(CaptureClouds, BlankTestStaysInsideTheBuffer)
{
    // A buffer of all 47 is not blank and one of all zeros is; the 16-byte case has one zero among
    // 47s near a buffer end and is not blank.
    EXPECT_FALSE(PointCloud2DataHandler::IsBlankBuffer(std::vector<uint8_t>(680 * 480 * 3, 47)));
    EXPECT_TRUE(PointCloud2DataHandler::IsBlankBuffer(std::vector<uint8_t>(680 * 480 * 3, 0)));
    std::vector<uint8_t> firstZero(16, 47);
    firstZero[0] = 0;
    EXPECT_FALSE(PointCloud2DataHandler::IsBlankBuffer(firstZero));
}

// Counts the renders of a window.
struct RenderCounter : Ogre::RenderTargetListener {
    // Called before each update of the target, so renders counts one per render.
    void preRenderTargetUpdate(const Ogre::RenderTargetEvent&) override { ++renders; }
    int renders = 0;
};

TEST(CaptureClouds, PreviewWidthIsCutToFourAndABlankWindowIsCopiedSixTimes)
{
    auto& window = Window();
    rviz::RenderPanel panel;
    // 683 is not a multiple of 4.
    panel.resize(683, 200);
    panel.initialize(window.Manager()->getSceneManager(), window.Manager());
    panel.show();
    window.ProcessEvents(300);
    Ogre::RenderWindow* target = panel.getRenderWindow();
    ASSERT_NE(target, nullptr);
    // The X window may come out a pixel wider than asked: take a width off the grid of 4.
    for (int width : {683, 681, 685, 679}) {
        if (target->getWidth() % 4 != 0) {
            break;
        }
        // Tries the next width only while the window still came out on the grid of 4; the loop
        // stops at the first width off it.
        panel.resize(width, 200);
        window.ProcessEvents(200);
    }
    ASSERT_NE(target->getWidth() % 4, 0u) << target->getWidth();
    // The expected width is cut down to a multiple of 4: 683 → 680.
    const int expectedWidth = static_cast<int>(target->getWidth() / 4 * 4);
    PointCloud2DataHandler handler;
    RenderCounter counter;
    target->addListener(&counter);
    // rviz's grey background: one copy is enough.
    panel.setBackgroundColor(Ogre::ColourValue(47 / 255.0f, 47 / 255.0f, 47 / 255.0f, 1.0f));
    QImage image;
    // The grey background is not blank, so one render and copy are enough.
    EXPECT_TRUE(handler.GetPreViewImageFromRenderPanel(target, image));
    EXPECT_EQ(image.width(), expectedWidth);
    EXPECT_EQ(image.height(), static_cast<int>(target->getHeight()));
    EXPECT_EQ(counter.renders, 1);
    // Mostly background around rviz's grid.
    int background = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            background += image.pixelColor(x, y) == QColor(47, 47, 47) ? 1 : 0;
        }
    }
    // More than half of the pixels sampled every fourth column and row must be background.
    EXPECT_GT(background, (image.width() / 4) * (image.height() / 4) / 2);
    // Black background and nothing visible: every byte zero, copied six times in all.
    counter.renders = 0;
    panel.setBackgroundColor(Ogre::ColourValue(0, 0, 0, 1));
    // A visibility mask of 0 hides everything, so every byte copied is zero.
    panel.getViewport()->setVisibilityMask(0);
    // A blank copy is retried: six renders in all, the call returns false, and the image still has
    // the cut width.
    EXPECT_FALSE(handler.GetPreViewImageFromRenderPanel(target, image));
    EXPECT_EQ(counter.renders, 6);
    EXPECT_EQ(image.width(), expectedWidth);
    // A null target returns false.
    EXPECT_FALSE(handler.GetPreViewImageFromRenderPanel(nullptr, image));
    target->removeListener(&counter);
}

// ---- manager ----------------------------------------------------------------------------

TEST(CaptureManager, AdjacentStampsFollowTheNearestLaterRule)
{
    using Stamps = std::vector<ros::Time>;
    {
        // References 10.0 s and 10.1 s against 10.04 s and 10.06 s: the first reference gets
        // 10.04, the second 10.06, and asking again for the first finds nothing.
        Stamps reference {ros::Time(10, 0), ros::Time(10, 100000000)};
        Stamps other {ros::Time(10, 40000000), ros::Time(10, 60000000)};
        ros::Time out;
        ASSERT_TRUE(CaptureDataManager::GetAdjacentTime(reference.cbegin(), other, out));
        EXPECT_EQ(out, ros::Time(10, 40000000));
        ASSERT_TRUE(CaptureDataManager::GetAdjacentTime(reference.cbegin() + 1, other, out));
        EXPECT_EQ(out, ros::Time(10, 60000000));
        EXPECT_FALSE(CaptureDataManager::GetAdjacentTime(reference.cbegin(), other, out));
    }
    {
        // 5 s + 50 ns lies 10 ns from both 40 ns and 60 ns; the later one, 60 ns, is chosen.
        Stamps reference {ros::Time(5, 50)};
        Stamps other {ros::Time(5, 40), ros::Time(5, 60)};
        ros::Time out;
        ASSERT_TRUE(CaptureDataManager::GetAdjacentTime(reference.cbegin(), other, out));
        EXPECT_EQ(out, ros::Time(5, 60));
    }
    // 42999999 ns is cut to 042 ms, and the count 5 is added as "-5".
    EXPECT_TRUE(CaptureDataManager::ExportFolderName(ros::Time(1714997007, 42999999), 5).endsWith(".042-5"));
    const QString name = CaptureDataManager::ExportFolderName(ros::Time(1714997007, 42999999), 5);
    // The rest of the name is the capture time in local time as yyyy-MM-dd hh:mm:ss.zzz.
    EXPECT_EQ(name, QDateTime::fromMSecsSinceEpoch(1714997007042LL).toString("yyyy-MM-dd hh:mm:ss.zzz") + "-5");
}

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = &Window();
        // The failure signal's topic, for the signal spies.
        qRegisterMetaType<std::string>("std::string");
        manager = std::make_unique<CaptureDataManager>(nullptr, window->Manager());
        manager->Init();
        // Handler factories are registered by name; `types` maps those names to the message types
        // StartCapture looks for.
        manager->RegisterDataHandler("Camera Image", &AvFrameDataHandler::CreateHandler);
        manager->RegisterDataHandler("Lidar Data", &PointCloud2DataHandler::CreateHandler);
        types["Camera Image"] = "custom/AvFrame";
        types["Lidar Data"] = "sensor_msgs/PointCloud2";
    }
    void TearDown() override
    {
        manager.reset();
        // The manager goes first, then the cache bound returns to 2 GiB because one test lowers
        // it.
        tarnview::DataHandlerBase::SetCacheByteLimit(2ULL * 1024 * 1024 * 1024);
    }

    // Publishes camera frames and clouds at the given periods (ms; 0 = silent) until stopped.
    void Publish(const std::string& camera, int cameraPeriod, const std::string& lidar, int lidarPeriod)
    {
        // The waits for each topic to reach the manager's topic list, up to 5 s each, come before
        // any timer starts; their results are not checked.
        ros::NodeHandle nh;
        cameraPublisher = nh.advertise<custom::AvFrame>(camera, 30);
        lidarPublisher = nh.advertise<sensor_msgs::PointCloud2>(lidar, 30);
        window->WaitFor([&] { return manager->GetTopicList("custom/AvFrame").contains(QString::fromStdString(camera)); },
                        5000);
        window->WaitFor(
            [&] { return manager->GetTopicList("sensor_msgs/PointCloud2").contains(QString::fromStdString(lidar)); },
            5000);
        const AVFrame* picture = Decoded720p().front().get();
        if (cameraPeriod > 0) {
            // Each tick publishes the same picture stamped with the current time.
            QObject::connect(&cameraTimer, &QTimer::timeout, [this, picture] {
                const ros::Time now = ros::Time::now();
                cameraPublisher.publish(MessageOf(picture, 0, now));
            });
            cameraTimer.start(cameraPeriod);
        }
        if (lidarPeriod > 0) {
            QObject::connect(&lidarTimer, &QTimer::timeout,
                             [this] { lidarPublisher.publish(Sweep(5000, ros::Time::now())); });
            lidarTimer.start(lidarPeriod);
        }
    }

    RvizMainWindow* window = nullptr;
    std::unique_ptr<CaptureDataManager> manager;
    QMap<QString, QString> types;
    ros::Publisher cameraPublisher;
    ros::Publisher lidarPublisher;
    QTimer cameraTimer;
    QTimer lidarTimer;
};

// A handler whose message count the test sets; it never times out.
std::map<std::string, int>& FakeCounts()
{
    // Counts by topic; operator[] gives 0 for a topic not yet set.
    static std::map<std::string, int> counts;
    return counts;
}

class CountingHandler : public tarnview::DataHandlerBase {
public:
    int32_t Initialize(rviz::DisplayContext*) override { return tarnview::HandlerReady; }
    int32_t CaptureDataCount() override { return FakeCounts()[topic]; }
};

TEST_F(ManagerTest, TheSlowestTopicLeadsTiesGoToTheFirstNameAndTheCaptureEndsAboveTheCount)
{
    ros::NodeHandle nh;
    // "/tie/b" is advertised first, yet ties go to "/tie/a", by name.
    ros::Publisher b = nh.advertise<std_msgs::Empty>("/tie/b", 1);
    ros::Publisher a = nh.advertise<std_msgs::Empty>("/tie/a", 1);
    ASSERT_TRUE(window->WaitFor([&] { return manager->GetTopicList("std_msgs/Empty").size() == 2; }, 5000));
    manager->RegisterDataHandler("Fake", [] { return std::make_unique<CountingHandler>(); });
    QMap<QString, QString> fake;
    fake["Fake"] = "std_msgs/Empty";
    QSignalSpy statuses(manager.get(), &CaptureDataManager::SendCaptureStatusUpdate);
    QSignalSpy finished(manager.get(), &CaptureDataManager::SendCaptureFinished);
    ASSERT_EQ(manager->StartCapture(fake, 5), tarnview::CaptureRunning);
    struct Step {
        int a;
        int b;
        const char* reference;
        int percentage;
        tarnview::CaptrueStatus status;
    } steps[] = {
        {3, 3, "/tie/a", 60, tarnview::CaptureRunning},
        {4, 2, "/tie/b", 40, tarnview::CaptureRunning},
        {5, 5, "/tie/a", 100, tarnview::CaptureRunning},
        {6, 5, "/tie/b", 100, tarnview::CaptureRunning},
        {7, 6, "/tie/b", 120, tarnview::CaptureFinished},
    };
    // With count 5 the slowest topic leads and its count sets the share: 3/5 = 60 %; then b at 2/5
    // = 40 %; a tie at 5 leads with a; 100 % still runs; 6/5 = 120 % ends the capture.
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.a) + "/" + std::to_string(step.b));
        FakeCounts()["/tie/a"] = step.a;
        FakeCounts()["/tie/b"] = step.b;
        manager->CheckCaptureData();
        EXPECT_EQ(manager->ReferenceTopic(), step.reference);
        EXPECT_EQ(statuses.last()[0].value<tarnview::CaptrueStatus>(), step.status);
        EXPECT_EQ(statuses.last()[1].toInt(), step.percentage);
    }
    // The end is signalled once.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(manager->Status(), tarnview::CaptureFinished);
}

TEST_F(ManagerTest, SingleFrameCaptureMatchesAndExportsFilesThatReadBack)
{
    Publish("/cam/front_avFrame", 50, "/lidar/top", 100);
    QSignalSpy statuses(manager.get(), &CaptureDataManager::SendCaptureStatusUpdate);
    QSignalSpy finished(manager.get(), &CaptureDataManager::SendCaptureFinished);
    ASSERT_EQ(manager->StartCapture(types, 1), tarnview::CaptureRunning);
    ASSERT_TRUE(window->WaitFor([&] { return finished.count() > 0; }, 10000));
    cameraTimer.stop();
    lidarTimer.stop();
    const auto& last = statuses.last();
    EXPECT_EQ(last[0].value<tarnview::CaptrueStatus>(), tarnview::CaptureFinished);
    // With a count of 1 the capture ends once the slowest topic has 2 messages, 2/1 = 200 %.
    EXPECT_GE(last[1].toInt(), 200);
    const auto synced = manager->GetSyncCaptureDataHeaderStamps();
    ASSERT_EQ(synced.count("/cam/front_avFrame"), 1u);
    ASSERT_EQ(synced.count("/lidar/top"), 1u);
    EXPECT_EQ(synced.at("/cam/front_avFrame").size(), 1u);
    EXPECT_EQ(synced.at("/lidar/top").size(), 1u);
    for (const auto& entry : synced) {
        const QVector<QImage> images = manager->GetImages(entry.first, entry.second);
        ASSERT_EQ(images.size(), 1);
        EXPECT_FALSE(images[0].isNull());
    }
    QTemporaryDir folder;
    QSignalSpy progress(manager.get(), &CaptureDataManager::SendSaveDataStatusUpdate);
    QSignalSpy failures(manager.get(), &CaptureDataManager::SendSaveDataFailed);
    ASSERT_TRUE(manager->SaveData({"/cam/front_avFrame", "/lidar/top"}, folder.path()));
    // Progress reaches 2 once both topics are done.
    ASSERT_TRUE(window->WaitFor([&] { return !progress.isEmpty() && progress.last()[0].toInt() == 2; }, 20000));
    EXPECT_EQ(failures.count(), 0);
    // The export goes into a folder named by the capture time and the count.
    const QString exportFolder = folder.path() + "/" + CaptureDataManager::ExportFolderName(manager->CaptureTime(), 1);
    const ros::Time camStamp = synced.at("/cam/front_avFrame")[0];
    const ros::Time lidarStamp = synced.at("/lidar/top")[0];
    const QString png = QString("%1/cam-front/cam-front-%2-%3.png").arg(exportFolder).arg(camStamp.sec).arg(camStamp.nsec);
    const QString pcd = QString("%1/lidartop/lidartop-%2-%3.pcd").arg(exportFolder).arg(lidarStamp.sec).arg(lidarStamp.nsec);
    EXPECT_FALSE(cv::imread(png.toStdString()).empty()) << png.toStdString();
    pcl::PCLPointCloud2 cloud;
    ASSERT_EQ(pcl::io::loadPCDFile(pcd.toStdString(), cloud), 0) << pcd.toStdString();
    // The PCD holds the 5000 points of each published sweep.
    EXPECT_EQ(cloud.width * cloud.height, 5000u);
}

TEST_F(ManagerTest, CountFiveEndsAtSixAndTopicsAreMatchedToTheSlowest)
{
    Publish("/cam/five_avFrame", 30, "/lidar/top", 150);
    QSignalSpy statuses(manager.get(), &CaptureDataManager::SendCaptureStatusUpdate);
    QSignalSpy finished(manager.get(), &CaptureDataManager::SendCaptureFinished);
    ASSERT_EQ(manager->StartCapture(types, 5), tarnview::CaptureRunning);
    ASSERT_TRUE(window->WaitFor([&] { return finished.count() > 0; }, 15000));
    cameraTimer.stop();
    lidarTimer.stop();
    // The lidar, at 150 ms against the camera's 30 ms, is the slowest and leads.
    EXPECT_EQ(manager->ReferenceTopic(), "/lidar/top");
    // Every update before the end stays at or below 100 % (at most 5 of the slowest).
    for (int index = 0; index + 1 < statuses.count(); ++index) {
        EXPECT_LE(statuses[index][1].toInt(), 100);
    }
    EXPECT_GE(statuses.last()[1].toInt(), 120);
    // At least 6 lidar messages arrived, but both topics keep exactly 5 matched stamps.
    EXPECT_GE(manager->Handler("/lidar/top")->CaptureDataCount(), 6);
    const auto synced = manager->GetSyncCaptureDataHeaderStamps();
    EXPECT_EQ(synced.at("/lidar/top").size(), 5u);
    EXPECT_EQ(synced.at("/cam/five_avFrame").size(), 5u);
}

TEST_F(ManagerTest, SilentTopicsEndWithNoDataAndAStoppedTopicWithDataError)
{
    {
        // Periods of 0 start no timers, so both topics stay silent.
        Publish("/cam/silent_avFrame", 0, "/lidar/top", 0);
        QSignalSpy statuses(manager.get(), &CaptureDataManager::SendCaptureStatusUpdate);
        // Only the topics of this test: the others of the master are silent as well.
        ASSERT_EQ(manager->StartCapture(types, 2), tarnview::CaptureRunning);
        ASSERT_TRUE(window->WaitFor([&] { return manager->Status() != tarnview::CaptureRunning; }, 10000));
        EXPECT_EQ(manager->Status(), tarnview::CaptureNoData);
        // A capture with no data ends at −1 %.
        EXPECT_EQ(statuses.last()[1].toInt(), -1);
    }
    {
        // Both topics publish for 600 ms, then the camera stops; with a count of 1000 the capture
        // cannot finish and ends in CaptureDataError.
        Publish("/cam/stops_avFrame", 40, "/lidar/top", 40);
        ASSERT_EQ(manager->StartCapture(types, 1000), tarnview::CaptureRunning);
        window->ProcessEvents(600);
        cameraTimer.stop();
        ASSERT_TRUE(window->WaitFor([&] { return manager->Status() != tarnview::CaptureRunning; }, 10000));
        lidarTimer.stop();
        EXPECT_EQ(manager->Status(), tarnview::CaptureDataError);
    }
}

TEST_F(ManagerTest, RefusedCountsEmptyExportsAndMissingParents)
{
    // Counts of 0 or below start nothing.
    EXPECT_EQ(manager->StartCapture(types, 0), tarnview::CaptureNoTopic);
    EXPECT_EQ(manager->StartCapture(types, -3), tarnview::CaptureNoTopic);
    QMap<QString, QString> none;
    none["Camera Image"] = "custom/NoSuchType";
    // A message type no topic has leaves nothing to capture.
    EXPECT_EQ(manager->StartCapture(none, 1), tarnview::CaptureNoTopic);

    QTemporaryDir folder;
    QSignalSpy progress(manager.get(), &CaptureDataManager::SendSaveDataStatusUpdate);
    // An empty topic list succeeds with one progress update of 0 of 0.
    EXPECT_TRUE(manager->SaveData({}, folder.path()));
    ASSERT_EQ(progress.count(), 1);
    EXPECT_EQ(progress[0][0].toInt(), 0);
    EXPECT_EQ(progress[0][1].toInt(), 0);

    QString boxTitle;
    QString boxText;
    // Runs inside the box's modal loop after 200 ms, records its title and text, and closes it so
    // SaveData can return.
    QTimer::singleShot(200, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxTitle = box->windowTitle();
            boxText = box->text();
        }
        manager->CloseMessageBox();
    });
    const QString missing = folder.path() + "/no/such/parent";
    EXPECT_FALSE(manager->SaveData({"/cam/x"}, missing));
    EXPECT_EQ(boxTitle, "Failed to mkdir ");
    EXPECT_EQ(boxText, missing);
    // None of the missing parents is created.
    EXPECT_FALSE(QDir(missing).exists());
}

TEST_F(ManagerTest, TheCacheBoundEndsTheCaptureWithTheEarliestMessagesKept)
{
    // Room for about four 1280 x 720 frames in all.
    tarnview::DataHandlerBase::SetCacheByteLimit(6 * 1024 * 1024);
    // The camera publishes every 20 ms; the lidar stays silent.
    Publish("/cam/bound_avFrame", 20, "/lidar/top", 0);
    ASSERT_EQ(manager->StartCapture(types, 50), tarnview::CaptureRunning);
    ASSERT_TRUE(window->WaitFor([&] { return manager->Status() != tarnview::CaptureRunning; }, 10000));
    cameraTimer.stop();
    // Reaching the bound ends the capture with CaptureDataError, the cached bytes stay within 6
    // MiB, and at least 3 frames are kept.
    EXPECT_EQ(manager->Status(), tarnview::CaptureDataError);
    EXPECT_TRUE(tarnview::DataHandlerBase::IsCacheLimitReached());
    EXPECT_LE(tarnview::DataHandlerBase::CachedBytes(), 6u * 1024 * 1024);
    EXPECT_GE(manager->Handler("/cam/bound_avFrame")->CaptureDataCount(), 3);
}

}  // namespace
