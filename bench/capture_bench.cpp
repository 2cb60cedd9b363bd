// The capture tool's work after a capture of 4 cameras (1920 x 1080 decoded frames) and
// 2 lidars (130,000 points), 5 frames each: synchronisation with the preview conversion
// of the matched frames, then the export (SaveData to the last topic's end). Next to it,
// in the same run and on one thread, the plain way on the same messages: cv::cvtColor and
// cv::imwrite PNG at the zlib level of the tool's PNG writer (and at OpenCV's default),
// pcl::io::savePCDFileBinaryCompressed (the tool's format) and savePCDFileBinary.
// Finally the peak resident size of a 4K camera capture held open by a slow lidar.
//
// Needs a display and a roscore, e.g.
//   tools/test_env.sh --ros --display -- <build>/bench/bench_capture [rounds]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <custom/AvFrame.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <pcl/PCLPointCloud2.h>
#include <pcl/io/pcd_io.h>
#include <ros/ros.h>
#include <rviz/visualization_manager.h>
#include <sensor_msgs/PointCloud2.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "capture_multisensor_data/av_frame_data_handler.h"
#include "capture_multisensor_data/capture_data_manager.h"
#include "capture_multisensor_data/point_cloud2_data_handler.h"
#include "support/hevc_test_stream.h"
#include "support/rviz_main_window.h"
#include "support/rviz_test_host.h"

namespace {

using Clock = std::chrono::steady_clock;
using tarnview::CaptureDataManager;

constexpr int kCameras = 4;
constexpr int kLidars = 2;
constexpr int kFrames = 5;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr uint32_t kPoints = 130000;
// Publishing period: the previews of two 130,000-point clouds are rendered on the GUI thread
// (software OpenGL here), which must keep up with the cameras.
constexpr int kPeriod = 300;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Reads one field of /proc/self/status in kB: "VmRSS:   51234 kB" gives 51234, since std::stol
// skips the spaces after the colon and stops at " kB". The colon in the prefix keeps a key from
// matching a longer name that starts with it. Returns -1 when no line has the key.
long StatusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return std::stol(line.substr(prefix.size()));
        }
    }
    return -1;
}

// Camera topics end in "_avFrame"; main relies on that suffix to tell camera entries from lidar
// entries when it probes the PNG level.
std::string CameraTopic(int index)
{
    return "/bench/cam" + std::to_string(index) + "_avFrame";
}

std::string LidarTopic(int index)
{
    return "/bench/lidar" + std::to_string(index);
}

// Builds an rviz configuration in YAML: a grid, plus one PointCloud2 display per lidar topic in
// fixed frame "map", the frame Sweep stamps. The window therefore renders both clouds while a
// capture runs.
std::string Config()
{
    std::string config =
        "Panels:\n  - Class: rviz/Displays\n    Name: Displays\nVisualization Manager:\n  Class: \"\"\n"
        "  Displays:\n    - Class: rviz/Grid\n      Enabled: true\n      Name: Grid\n";
    for (int index = 0; index < kLidars; ++index) {
        config += "    - Class: rviz/PointCloud2\n      Enabled: true\n      Name: Lidar" + std::to_string(index) +
                  "\n      Topic: " + LidarTopic(index) +
                  "\n      Style: Points\n      Size (Pixels): 2\n      Color Transformer: Intensity\n";
    }
    config += "  Global Options:\n    Background Color: 48; 48; 48\n    Fixed Frame: map\n    Frame Rate: 30\n"
              "  Tools:\n    - Class: rviz/Interact\n  Value: true\n  Views:\n    Current:\n"
              "      Class: rviz/Orbit\n      Distance: 60\n      Name: Current View\n    Saved: ~\n"
              "Window Geometry:\n  Height: 700\n  Width: 1000\n  X: 0\n  Y: 0\n";
    return config;
}

// Decoded 1080p pictures of the project's HEVC test stream as the decoders republish them.
std::vector<custom::AvFramePtr> DecodedFrames(int count)
{
    // Each received picture is deep-copied into a message plane by plane, row padding included.
    // The message keeps linesize as its stride and no longer depends on the AVFrame once that is
    // unreferenced.
    std::vector<custom::AvFramePtr> messages;
    AVFrame* frame = av_frame_alloc();
    std::string error;
    const bool decoded = tarnview_test::DecodeHevcTestStream(
        kWidth, kHeight, count,
        [&](AVCodecContext* context) {
            // When libavcodec has no picture ready, the callback returns false without building a
            // message.
            if (avcodec_receive_frame(context, frame) != 0) {
                return false;
            }
            auto message = boost::make_shared<custom::AvFrame>();
            message->width = frame->width;
            message->height = frame->height;
            message->format = frame->format;
            for (int plane = 0; plane < 3; ++plane) {
                // Chroma planes have half the rows, rounded up: 1080 rows give 540, and 1081 would
                // give 541. Only three planes are copied, so the picture is taken to be planar
                // 4:2:0.
                const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
                message->linesize.push_back(frame->linesize[plane]);
                std_msgs::UInt8MultiArray array;
                array.data.assign(frame->data[plane],
                                  frame->data[plane] + static_cast<size_t>(rows) * frame->linesize[plane]);
                message->data.push_back(std::move(array));
            }
            messages.push_back(message);
            // Releases the picture's buffers so the same AVFrame can receive the next one; the
            // message already holds its own copy.
            av_frame_unref(frame);
            return true;
        },
        &error);
    av_frame_free(&frame);
    // A decoding failure is only printed here; the caller sees it as a short or empty vector, and
    // main exits on an empty one.
    if (!decoded) {
        std::fprintf(stderr, "HEVC test stream: %s\n", error.c_str());
    }
    return messages;
}

// A 32-ring XYZI sweep.
sensor_msgs::PointCloud2Ptr Sweep(uint32_t points, float radius)
{
    // Each point packs four float32 fields at offsets 0, 4, 8 and 12, so point_step is 16. One row
    // holds all points (height 1): 130,000 points take 2,080,000 bytes.
    auto cloud = boost::make_shared<sensor_msgs::PointCloud2>();
    cloud->header.frame_id = "map";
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
        // Consecutive points cycle through the 32 rings, and index / 32 is the column. points / 32
        // columns make one full turn, so 130,000 points give 4,062.5 columns and an angle step of
        // about 0.00155 rad.
        const uint32_t ring = index % 32;
        const float angle = static_cast<float>(index / 32) * (6.2831853f / (static_cast<float>(points) / 32.0f));
        // Ring 0 sits at -0.32 and ring 31 at 0.30, scaled by the distance into z. The distance
        // swings ±2 around the radius with seven lobes per turn, and intensity is the ring number
        // plus a ±0.25 ripple.
        const float elevation = (static_cast<float>(ring) - 16.0f) * 0.02f;
        const float distance = radius + std::sin(angle * 7.0f) * 2.0f;
        const float values[4] = {distance * std::cos(angle), distance * std::sin(angle), distance * elevation,
                                 static_cast<float>(ring) + 0.25f * std::cos(angle * 13.0f)};
        std::memcpy(cloud->data.data() + static_cast<size_t>(index) * 16, values, 16);
    }
    return cloud;
}

// The zlib level class Qt's PNG writer uses for a save with the default quality, read from
// the FLEVEL bits of the first IDAT stream: 0 fastest, 1 fast, 2 default (6), 3 maximum.
int QtPngLevel(const QImage& image)
{
    // Saves the image as PNG in memory with Qt's default settings and reads the level from the
    // compressed data itself.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // "IDAT" is followed by the zlib header, where byte +4 is CMF and byte +5 is FLG with FLEVEL
    // in its top two bits. The size check makes sure byte +5 exists.
    const int idat = bytes.indexOf("IDAT");
    if (idat < 0 || idat + 6 > bytes.size()) {
        return -1;
    }
    // Example: FLG 0x9C shifted right by 6 is 2, which maps to level 6. FLEVEL gives only a class,
    // so each class maps to one representative level for cv::imwrite.
    const int flevel = (static_cast<uint8_t>(bytes[idat + 5]) >> 6) & 3;
    static const int levels[] = {1, 5, 6, 9};
    return levels[flevel];
}

// Packs the three planes into one contiguous (h*3/2) x w matrix without row padding, the layout
// cv::COLOR_YUV2BGR_I420 expects. Y rows come first, then all U rows, then all V rows, each chroma
// row of w/2 bytes filling half a matrix row. For 1920 x 1080 that is 1620 rows, with U in rows
// 1080–1349 and V in rows 1350–1619. Width and height are taken to be even.
cv::Mat I420Of(const custom::AvFrame& message)
{
    const int w = message.width;
    const int h = message.height;
    cv::Mat packed(h * 3 / 2, w, CV_8UC1);
    for (int row = 0; row < h; ++row) {
        std::memcpy(packed.ptr(row), message.data[0].data.data() + static_cast<size_t>(row) * message.linesize[0], w);
    }
    uint8_t* chroma = packed.ptr(h);
    for (int plane = 1; plane < 3; ++plane) {
        for (int row = 0; row < h / 2; ++row) {
            std::memcpy(chroma, message.data[plane].data.data() + static_cast<size_t>(row) * message.linesize[plane],
                        w / 2);
            chroma += w / 2;
        }
    }
    return packed;
}

// Goes through the tool's own PointCloud2-to-PCL conversion, so both paths convert alike and only
// the PCD writer differs.
void ToPcl(const sensor_msgs::PointCloud2& cloud, pcl::PCLPointCloud2& out)
{
    tarnview::PointCloud2Thread::ConvertCloud(cloud, out);
}

// All times are in milliseconds. The two combined fields are sums of separately timed passes, not
// runs of their own.
struct Baseline {
    double sameFormat = 0;       // cvtColor + PNG at the tool's level + binary-compressed PCD
    double openCvDefault = 0;    // cvtColor + PNG at OpenCV's default + binary-compressed PCD
    double pcdBinary = 0;        // binary PCD alone
    double pcdCompressed = 0;    // binary-compressed PCD alone
    double pngToolLevel = 0;     // cvtColor + PNG at the tool's level alone
};

Baseline RunBaseline(const std::vector<custom::AvFrameConstPtr>& frames,
                     const std::vector<sensor_msgs::PointCloud2ConstPtr>& clouds, int pngLevel, const QString& folder)
{
    Baseline result;
    // Converts and writes every frame with the given imwrite parameters; an empty list leaves PNG
    // compression at OpenCV's default. The name keeps each pass's files apart in the folder.
    const auto writeFrames = [&](const std::vector<int>& params, const char* name) {
        const auto start = Clock::now();
        int index = 0;
        for (const auto& frame : frames) {
            cv::Mat bgr;
            cv::cvtColor(I420Of(*frame), bgr, cv::COLOR_YUV2BGR_I420);
            cv::imwrite(QString("%1/%2-%3.png").arg(folder).arg(name).arg(index++).toStdString(), bgr, params);
        }
        return MillisecondsSince(start);
    };
    // The compressed flag goes into the file name, so the two passes do not overwrite each other.
    // Conversion time is counted in each pass.
    const auto writeClouds = [&](bool compressed) {
        const auto start = Clock::now();
        int index = 0;
        for (const auto& cloud : clouds) {
            pcl::PCLPointCloud2 converted;
            ToPcl(*cloud, converted);
            const std::string path = QString("%1/cloud-%2-%3.pcd").arg(folder).arg(compressed).arg(index++).toStdString();
            // PCL's savePCDFileBinaryCompressed / savePCDFileBinary for this cloud type.
            pcl::PCDWriter writer;
            if (compressed) {
                // A zero origin and an identity orientation fill the PCD viewpoint fields.
                writer.writeBinaryCompressed(path, converted, Eigen::Vector4f::Zero(), Eigen::Quaternionf::Identity());
            } else {
                writer.writeBinary(path, converted, Eigen::Vector4f::Zero(), Eigen::Quaternionf::Identity());
            }
        }
        return MillisecondsSince(start);
    };
    result.pngToolLevel = writeFrames({cv::IMWRITE_PNG_COMPRESSION, pngLevel}, "tool-level");
    const double pngDefault = writeFrames({}, "opencv-default");
    result.pcdCompressed = writeClouds(true);
    result.pcdBinary = writeClouds(false);
    // Example: PNG 900 ms plus compressed PCD 150 ms gives sameFormat 1,050 ms.
    result.sameFormat = result.pngToolLevel + result.pcdCompressed;
    result.openCvDefault = pngDefault + result.pcdCompressed;
    return result;
}

// Publishes every topic at `period` ms with one stamp per tick until stopped.
class Publishers {
public:
    // Keeps references to frames and clouds, so both vectors must outlive the object. It
    // advertises one topic per camera and lidar, each with a queue of 30. Ticks come from a
    // QTimer, so they run only while this thread's Qt event loop is processed.
    Publishers(const std::vector<custom::AvFramePtr>& frames, const std::vector<sensor_msgs::PointCloud2Ptr>& clouds)
        : frames_(frames), clouds_(clouds)
    {
        ros::NodeHandle nh;
        for (int index = 0; index < kCameras; ++index) {
            cameras_.push_back(nh.advertise<custom::AvFrame>(CameraTopic(index), 30));
        }
        for (int index = 0; index < kLidars; ++index) {
            lidars_.push_back(nh.advertise<sensor_msgs::PointCloud2>(LidarTopic(index), 30));
        }
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }
    void Start(int period) { timer_.start(period); }
    void Stop() { timer_.stop(); }

private:
    void Tick()
    {
        // One stamp per tick for all six topics, so the messages of one tick carry identical
        // header stamps.
        const ros::Time stamp = ros::Time::now();
        for (size_t index = 0; index < cameras_.size(); ++index) {
            // Every camera gets the same picture in a tick, cycling through the frames: with six
            // frames, tick 7 uses frames_[1]. The picture is copied so restamping leaves the
            // stored frame untouched.
            auto message = boost::make_shared<custom::AvFrame>(*frames_[tick_ % frames_.size()]);
            message->header.stamp = stamp;
            cameras_[index].publish(message);
        }
        for (size_t index = 0; index < lidars_.size(); ++index) {
            // Each lidar always republishes its own cloud, copied for the same reason.
            auto cloud = boost::make_shared<sensor_msgs::PointCloud2>(*clouds_[index]);
            cloud->header.stamp = stamp;
            lidars_[index].publish(cloud);
        }
        ++tick_;
    }

    const std::vector<custom::AvFramePtr>& frames_;
    const std::vector<sensor_msgs::PointCloud2Ptr>& clouds_;
    std::vector<ros::Publisher> cameras_;
    std::vector<ros::Publisher> lidars_;
    QTimer timer_;
    size_t tick_ = 0;
};

// Creates a manager on the window's visualisation manager and registers both handler factories.
// The registration names must match the keys of AllTypes.
std::unique_ptr<CaptureDataManager> MakeManager(tarnview_test::RvizMainWindow& window)
{
    auto manager = std::make_unique<CaptureDataManager>(nullptr, window.Manager());
    manager->Init();
    manager->RegisterDataHandler("Camera Image", &tarnview::AvFrameDataHandler::CreateHandler);
    manager->RegisterDataHandler("Lidar Data", &tarnview::PointCloud2DataHandler::CreateHandler);
    return manager;
}

// Maps each handler name to the ROS message type whose topics it captures.
QMap<QString, QString> AllTypes()
{
    QMap<QString, QString> types;
    types["Camera Image"] = "custom/AvFrame";
    types["Lidar Data"] = "sensor_msgs/PointCloud2";
    return types;
}

// Peak resident size while one 4K camera at 30 Hz waits for a 1 Hz lidar at count 10.
void RunFourKHold(tarnview_test::RvizMainWindow& window)
{
    auto manager = MakeManager(window);
    auto frame = boost::make_shared<custom::AvFrame>();
    frame->width = 3840;
    frame->height = 2160;
    frame->format = 0;
    // Three 4:2:0 planes at 4K: luma 3840 x 2160 = 8,294,400 bytes and each chroma plane 1920 x
    // 1080 = 2,073,600. That is about 11.9 MiB per picture, or about 356 MiB/s at 30 Hz. The
    // planes are filled with constant grey luma and neutral chroma.
    for (int plane = 0; plane < 3; ++plane) {
        const int line = plane == 0 ? 3840 : 1920;
        const int rows = plane == 0 ? 2160 : 1080;
        frame->linesize.push_back(line);
        std_msgs::UInt8MultiArray array;
        array.data.assign(static_cast<size_t>(line) * rows, static_cast<uint8_t>(plane == 0 ? 90 : 128));
        frame->data.push_back(std::move(array));
    }
    ros::NodeHandle nh;
    ros::Publisher camera = nh.advertise<custom::AvFrame>("/bench/cam4k_avFrame", 30);
    ros::Publisher lidar = nh.advertise<sensor_msgs::PointCloud2>(LidarTopic(0), 30);
    const auto cloud = Sweep(kPoints, 12.0f);
    // Waits up to 5 s until the manager lists the 4K topic among its AvFrame topics.
    window.WaitFor([&] { return manager->GetTopicList("custom/AvFrame").contains("/bench/cam4k_avFrame"); }, 5000);
    // The camera publishes from a thread of its own at 30 Hz, as a camera node would,
    // whatever the GUI thread is busy with.
    std::atomic<bool> cameraRunning {false};
    std::thread cameraThread;
    QTimer lidarTimer;
    // The lidar publishes from the GUI thread at 1 Hz through this timer. With count 10, the lidar
    // needs about ten seconds to supply ten clouds.
    QObject::connect(&lidarTimer, &QTimer::timeout, [&] {
        auto message = boost::make_shared<sensor_msgs::PointCloud2>(*cloud);
        message->header.stamp = ros::Time::now();
        lidar.publish(message);
    });
    // Only the 4K camera and the slow lidar take part.
    QMap<QString, QString> types = AllTypes();
    // Resident size is sampled before the capture starts. VmHWM is the process's peak since it
    // started, so it also covers the earlier rounds.
    const long before = StatusKb("VmRSS");
    const auto start = Clock::now();
    lidarTimer.start(1000);
    const auto status = manager->StartCapture(types, 10);
    cameraRunning = true;
    // The thread captures by reference, so it must be joined before frame, camera and
    // cameraRunning leave scope; the join below does that.
    cameraThread = std::thread([&] {
        ros::Rate rate(30);
        while (cameraRunning) {
            auto message = boost::make_shared<custom::AvFrame>(*frame);
            message->header.stamp = ros::Time::now();
            camera.publish(message);
            rate.sleep();
        }
    });
    // Waits up to 40 s for the capture to leave the running state, for whatever reason.
    window.WaitFor([&] { return manager->Status() != tarnview::CaptureRunning; }, 40000);
    // Stops and joins the camera thread first, then stops the lidar timer, so no publish runs
    // after the function returns.
    cameraRunning = false;
    cameraThread.join();
    lidarTimer.stop();
    const double seconds = MillisecondsSince(start) / 1000.0;
    std::printf("\n4K hold: camera 3840 x 2160 at 30 Hz, lidar at 1 Hz, count 10, cache bound %.0f MiB\n",
                static_cast<double>(tarnview::DataHandlerBase::CacheByteLimit()) / 1048576.0);
    // The handler is null when the topic was not captured, and -1 is printed then.
    std::printf("  start %d, ended with status %d after %.1f s; cached %.0f MiB (%d frames); bound reached: %s\n",
                static_cast<int>(status), static_cast<int>(manager->Status()), seconds,
                static_cast<double>(tarnview::DataHandlerBase::CachedBytes()) / 1048576.0,
                manager->Handler("/bench/cam4k_avFrame") ? manager->Handler("/bench/cam4k_avFrame")->CaptureDataCount()
                                                         : -1,
                tarnview::DataHandlerBase::IsCacheLimitReached() ? "yes" : "no");
    std::printf("  resident before %.0f MiB, peak of the process (VmHWM) %.0f MiB\n", before / 1024.0,
                StatusKb("VmHWM") / 1024.0);
}

}  // namespace

int main(int argc, char** argv)
{
    // Rounds come from the first argument, at least 1: "0" or a non-number gives 1 because atoi
    // returns 0. With no argument, 3 rounds run.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    auto& window = tarnview_test::RvizMainWindow::Open(Config());
    // The failure signal's topic, for the signal spy.
    qRegisterMetaType<std::string>("std::string");
    std::printf("capture bench: %d cameras %d x %d, %d lidars of %u points, %d frames each; %u cores, %d rounds\n",
                kCameras, kWidth, kHeight, kLidars, kPoints, kFrames, std::thread::hardware_concurrency(), rounds);
    {
        std::ifstream load("/proc/loadavg");
        std::string text;
        std::getline(load, text);
        std::printf("load average at start: %s\n", text.c_str());
    }
    // Decodes kFrames + 1 pictures. An empty result means decoding failed, and the bench exits.
    const auto frames = DecodedFrames(kFrames + 1);
    if (frames.empty()) {
        return 1;
    }
    std::vector<sensor_msgs::PointCloud2Ptr> clouds;
    for (int index = 0; index < kLidars; ++index) {
        // Lidar 0 gets radius 10 and lidar 1 radius 15.
        clouds.push_back(Sweep(kPoints, 10.0f + 5.0f * static_cast<float>(index)));
    }
    // frames and clouds are declared before publishers in this scope, so they outlive it as
    // Publishers requires.
    Publishers publishers(frames, clouds);

    std::vector<double> toolTimes;
    std::vector<double> syncTimes;
    std::vector<double> exportTimes;
    std::vector<double> sameFormat;
    std::vector<double> openCvDefault;
    std::vector<double> pcdBinary;
    std::vector<double> pcdCompressed;
    int pngLevel = -1;
    for (int round = 0; round < rounds; ++round) {
        // Each round uses a fresh manager, and it waits up to 5 s until at least four AvFrame
        // topics are known.
        auto manager = MakeManager(window);
        window.WaitFor([&] { return manager->GetTopicList("custom/AvFrame").size() >= kCameras; }, 5000);
        // The spy is attached before the capture starts, so an early finish signal is still
        // recorded.
        QSignalSpy finished(manager.get(), &CaptureDataManager::SendCaptureFinished);
        publishers.Start(kPeriod);
        // The round fails when StartCapture does not return running, or when neither a finish
        // signal nor a status past CaptureFinished appears within 30 s. It also fails when the
        // status moved on without the signal. The bench then prints each topic's captured count
        // (-1 without a handler) and exits.
        if (manager->StartCapture(AllTypes(), kFrames) != tarnview::CaptureRunning ||
            !window.WaitFor([&] { return !finished.isEmpty() || manager->Status() > tarnview::CaptureFinished; },
                            30000) ||
            finished.isEmpty()) {
            std::fprintf(stderr, "capture did not finish (status %d)\n", static_cast<int>(manager->Status()));
            for (int index = 0; index < kCameras; ++index) {
                auto* handler = manager->Handler(CameraTopic(index));
                std::fprintf(stderr, "  %s: %d\n", CameraTopic(index).c_str(), handler ? handler->CaptureDataCount() : -1);
            }
            for (int index = 0; index < kLidars; ++index) {
                auto* handler = manager->Handler(LidarTopic(index));
                std::fprintf(stderr, "  %s: %d\n", LidarTopic(index).c_str(), handler ? handler->CaptureDataCount() : -1);
            }
            return 1;
        }
        // Publishing stops once the capture has finished, so the timings below see no incoming
        // messages.
        publishers.Stop();

        // Synchronisation with the preview conversion of every matched frame.
        window.Manager()->stopUpdate();
        const auto syncStart = Clock::now();
        // Times the sync stamps plus the QImage conversion of every matched frame. Each topic must
        // yield exactly kFrames images, or the bench exits.
        const auto synced = manager->GetSyncCaptureDataHeaderStamps();
        QVector<QString> topics;
        std::vector<custom::AvFrameConstPtr> selectedFrames;
        for (const auto& entry : synced) {
            const QVector<QImage> images = manager->GetImages(entry.first, entry.second);
            if (images.size() != kFrames) {
                std::fprintf(stderr, "%s: %d images\n", entry.first.c_str(), images.size());
                return 1;
            }
            // The PNG level is probed once, on the first camera topic's first preview, and every
            // later round's baseline reuses it.
            if (pngLevel < 0 && entry.first.find("_avFrame") != std::string::npos) {
                pngLevel = QtPngLevel(images.front());
            }
            topics.append(QString::fromStdString(entry.first));
        }
        const double syncTime = MillisecondsSince(syncStart);

        // The export: SaveData to the last topic's end.
        QTemporaryDir toolFolder;
        QSignalSpy progress(manager.get(), &CaptureDataManager::SendSaveDataStatusUpdate);
        QSignalSpy failures(manager.get(), &CaptureDataManager::SendSaveDataFailed);
        // With 6 topics x 5 frames, need is 30. The export counts as done when the last progress
        // signal's first argument reaches 30, or when any failure is signalled, within 120 s.
        const int need = topics.size() * kFrames;
        // rviz's own rendering (software OpenGL here, two 130,000-point clouds at 30 Hz) is
        // paused while the export runs: the plain way below runs without it, too.
        window.Manager()->stopUpdate();
        const auto exportStart = Clock::now();
        manager->SaveData(topics, toolFolder.path());
        window.WaitFor([&] { return (!progress.isEmpty() && progress.last()[0].toInt() == need) || !failures.isEmpty(); },
                       120000);
        const double exportTime = MillisecondsSince(exportStart);
        // Rendering resumes only after the export time has been taken.
        window.Manager()->startUpdate();
        if (!failures.isEmpty()) {
            std::fprintf(stderr, "export failed\n");
            return 1;
        }

        // The plain way on the same messages, one thread.
        std::vector<custom::AvFrameConstPtr> plainFrames;
        // The baseline uses pictures 0 to kFrames - 1 for each camera (20 pictures) and each
        // lidar's cloud five times (10 clouds), matching the counts the tool exported.
        for (int camera = 0; camera < kCameras; ++camera) {
            for (int index = 0; index < kFrames; ++index) {
                plainFrames.push_back(frames[static_cast<size_t>(index)]);
            }
        }
        std::vector<sensor_msgs::PointCloud2ConstPtr> plainClouds;
        for (int lidar = 0; lidar < kLidars; ++lidar) {
            for (int index = 0; index < kFrames; ++index) {
                plainClouds.push_back(clouds[static_cast<size_t>(lidar)]);
            }
        }
        // Both temporary folders and their files are removed when they leave scope at the end of
        // the round.
        QTemporaryDir plainFolder;
        const Baseline baseline = RunBaseline(plainFrames, plainClouds, pngLevel, plainFolder.path());

        syncTimes.push_back(syncTime);
        exportTimes.push_back(exportTime);
        toolTimes.push_back(syncTime + exportTime);
        sameFormat.push_back(baseline.sameFormat);
        openCvDefault.push_back(baseline.openCvDefault);
        pcdBinary.push_back(baseline.pcdBinary);
        pcdCompressed.push_back(baseline.pcdCompressed);
        std::printf("round %d: tool %.0f ms (sync + previews %.0f, export %.0f) | plain same format %.0f ms "
                    "(PNG level %d %.0f, PCD compressed %.0f) | plain OpenCV default PNG + compressed PCD %.0f ms | "
                    "PCD binary %.0f ms\n",
                    round + 1, syncTime + exportTime, syncTime, exportTime, baseline.sameFormat, pngLevel,
                    baseline.pngToolLevel, baseline.pcdCompressed, baseline.openCvDefault, baseline.pcdBinary);
    }
    // Takes a copy, sorts it and picks index size / 2. With 3 rounds that is the second smallest
    // value; with 4 it is the third, the upper of the two middle values.
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double tool = median(toolTimes);
    const double plain = median(sameFormat);
    std::printf("\nmedian: tool %.0f ms (sync + previews %.0f, export %.0f); plain same format %.0f ms; "
                "plain with OpenCV's default PNG %.0f ms; PCD binary %.0f vs compressed %.0f ms\n",
                tool, median(syncTimes), median(exportTimes), plain, median(openCvDefault), median(pcdBinary),
                median(pcdCompressed));
    // A ratio above 1 means the tool is slower than the plain same-format path: 1,200 ms against
    // 1,000 ms gives 1.20.
    std::printf("tool / plain same format: %.2f (target <= 1.25)\n", tool / plain);

    // Runs after all rounds on the same window, with the round publishers already stopped.
    RunFourKHold(window);
    return 0;
}
