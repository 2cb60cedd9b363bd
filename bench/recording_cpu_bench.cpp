// CPU per recorded camera: one, two and four 1080p camera streams with drawn overlays,
// published as frame arrays by real ROS publishers and recorded by VisionDataHandler at
// 30 pictures a second, against the ffmpeg program composing and encoding the same
// pictures with the same settings, in the same run.
//   tools/test_env.sh --ros --display -- <build>/bench/bench_recording_cpu [seconds] [cameras...]
//   (default 60 seconds, cameras 1 2 4)
// Prints per camera count: process CPU time / wall time (percent of one core) per camera,
// the mean encoding time per picture as the recording tool reads it once a second, the
// pictures written, and the ffmpeg program's user + system time for the same number of
// pictures as percent of one core over the same wall time.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <custom/AvFrameArray.h>
#include <ros/master.h>
#include <ros/ros.h>
#include <rviz/visualization_manager.h>

#include "record_video_data/vision_data_handler.h"
#include "support/rviz_test_host.h"

#include "recording_pictures.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

using bench_support::Chroma;
using bench_support::OverlayPicture;
constexpr int kWidth = bench_support::kPictureWidth;
constexpr int kHeight = bench_support::kPictureHeight;
constexpr int kDistinct = 30;  // distinct pictures per camera, cycled

using Clock = std::chrono::steady_clock;

// One camera topic at 30 messages a second from a thread of its own. The messages are
// built before the run and published again and again, so the publisher costs next to
// nothing and the process's CPU time is the recorders'.
class CameraPublisher {
public:
    CameraPublisher(const std::string& topic, const std::vector<custom::AvFrameArray::ConstPtr>& messages)
        : messages_(messages)
    {
        ros::NodeHandle handle;
        publisher_ = handle.advertise<custom::AvFrameArray>(topic, 30);
        thread_ = std::thread([this] {
            auto next = Clock::now();
            for (size_t index = 0; !stop_; ++index) {
                publisher_.publish(messages_[index % messages_.size()]);
                next += std::chrono::microseconds(33333);
                std::this_thread::sleep_until(next);
            }
        });
    }
    ~CameraPublisher()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::vector<custom::AvFrameArray::ConstPtr> messages_;
    ros::Publisher publisher_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

double CpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int CountPictures(const std::string& path)
{
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
        return -1;
    }
    int pictures = 0;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(context, packet) >= 0) {
        ++pictures;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return pictures;
}

bool WriteRaw(const std::string& path, const std::vector<const custom::AvFrame*>& pictures)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    for (const custom::AvFrame* picture : pictures) {
        for (const auto& plane : picture->data) {
            std::fwrite(plane.data.data(), 1, plane.data.size(), file);
        }
    }
    return std::fclose(file) == 0;
}

// Runs a program and returns its user + system seconds (negative when it failed).
double RunTimed(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1.0;
    }
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Result {
    int cameras = 0;
    double wallSeconds = 0.0;
    double cpuPercentPerCamera = 0.0;
    double meanEncodingMs = 0.0;
    double worstEncodingMs = 0.0;
    int picturesPerCamera = 0;
    double ffmpegPercentPerCamera = -1.0;
};

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) {
        counts.push_back(std::max(1, std::atoi(argv[i])));
    }
    if (counts.empty()) {
        counts = {1, 2, 4};
    }
    auto& host = tarnview_test::RvizTestHost::Get();
    const char* shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string directory = std::string(shm) + "/tarn_recording_cpu_bench_" + std::to_string(getpid());
    mkdir(directory.c_str(), 0700);

    std::mt19937 random(7);
    std::vector<custom::AvFrame> cameras;
    for (int index = 0; index < kDistinct; ++index) {
        cameras.push_back(bench_support::CameraPicture(index, random, Chroma::Flat));
        cameras.back().header.stamp = ros::Time(1700000000, static_cast<uint32_t>(index));
    }
    const custom::AvFrame overlay = OverlayPicture();
    std::vector<custom::AvFrameArray::ConstPtr> messages;
    for (const custom::AvFrame& camera : cameras) {
        auto message = boost::make_shared<custom::AvFrameArray>();
        message->AvFrameArray = {camera, overlay};
        messages.push_back(message);
    }

    std::vector<Result> results;
    for (const int count : counts) {
        std::vector<std::unique_ptr<CameraPublisher>> publishers;
        std::vector<std::unique_ptr<tarnview::VisionDataHandler>> recorders;
        for (int camera = 0; camera < count; ++camera) {
            const std::string topic = "/bench" + std::to_string(camera) + "_frameArray";
            publishers.push_back(std::make_unique<CameraPublisher>(topic, messages));
        }
        host.ProcessEvents(500);
        for (int camera = 0; camera < count; ++camera) {
            const std::string topic = "/bench" + std::to_string(camera) + "_frameArray";
            auto recorder = std::make_unique<tarnview::VisionDataHandler>();
            recorder->Initialize(host.Manager(), topic);
            recorders.push_back(std::move(recorder));
        }
        // The recorders name their files from a held frame: let one arrive first.
        host.ProcessEvents(1000);
        for (auto& recorder : recorders) {
            if (!recorder->ReadyConfig(directory, "MP4", {kWidth, kHeight}, tarnview::EncoderSoftware)) {
                std::fprintf(stderr, "the software encoder did not start\n");
                return 1;
            }
            recorder->StartRecordData();
        }
        const double cpuBefore = CpuSeconds(RUSAGE_SELF);
        const auto start = Clock::now();
        for (auto& recorder : recorders) {
            recorder->StartThread();
        }
        Result result;
        result.cameras = count;
        int samples = 0;
        for (int second = 0; second < seconds; ++second) {
            host.ProcessEvents(1000);
            // As the recording tool does once a second.
            for (auto& recorder : recorders) {
                const double mean = recorder->GetEncodingDuration();
                result.meanEncodingMs += mean;
                result.worstEncodingMs = std::max(result.worstEncodingMs, mean);
                ++samples;
            }
        }
        for (auto& recorder : recorders) {
            recorder->CloseRecordData();
            recorder->ShutDown();
        }
        result.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
        result.cpuPercentPerCamera = cpu / result.wallSeconds * 100.0 / count;
        result.meanEncodingMs /= std::max(samples, 1);
        int pictures = 0;
        for (auto& recorder : recorders) {
            pictures += std::max(0, CountPictures(recorder->GetFilePath()));
            std::remove(recorder->GetFilePath().c_str());
        }
        result.picturesPerCamera = pictures / count;
        recorders.clear();
        publishers.clear();
        results.push_back(result);
    }

    // The ffmpeg program: the same pictures, overlay and encoder settings, as many
    // pictures as one recorder wrote in the one-camera run.
    const std::string cameraRaw = directory + "/camera.yuv";
    const std::string overlayRaw = directory + "/overlay.bgra";
    const std::string theirs = directory + "/ffmpeg.mp4";
    std::vector<const custom::AvFrame*> pictures;
    for (const custom::AvFrame& camera : cameras) {
        pictures.push_back(&camera);
    }
    if (WriteRaw(cameraRaw, pictures) && WriteRaw(overlayRaw, {&overlay})) {
        for (Result& result : results) {
            const int frames = std::max(1, result.picturesPerCamera);
            const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
            const double ffmpegCpu = RunTimed(
                {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                 size, "-r", "30", "-stream_loop", "-1", "-i", cameraRaw, "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                 size, "-r", "30", "-stream_loop", "-1", "-i", overlayRaw, "-filter_complex",
                 "[1]format=yuva420p[o];[0][o]overlay=0:0", "-frames:v", std::to_string(frames), "-c:v", "libx264",
                 "-b:v", "2070000", "-g", "10", "-bf", "0", "-qmin", "2", "-qmax", "6", theirs});
            if (ffmpegCpu >= 0.0) {
                result.ffmpegPercentPerCamera = ffmpegCpu / result.wallSeconds * 100.0;
            }
        }
    }
    std::remove(cameraRaw.c_str());
    std::remove(overlayRaw.c_str());
    std::remove(theirs.c_str());
    rmdir(directory.c_str());

    std::printf("%d s per run, 1920 x 1080 cameras with overlays, 30 pictures a second asked for\n", seconds);
    std::printf("cameras  CPU %%/camera  ms/picture (mean, worst)  pictures/camera  ffmpeg CPU %%/camera\n");
    for (const Result& result : results) {
        std::printf("%7d  %12.1f  %13.1f %10.1f  %15d  %19.1f\n", result.cameras, result.cpuPercentPerCamera,
                    result.meanEncodingMs, result.worstEncodingMs, result.picturesPerCamera,
                    result.ffmpegPercentPerCamera);
    }
    std::printf("targets: one camera below one core (100 %%) and below 25 ms per picture\n");
    std::fflush(stdout);
    // rviz's and Ogre's process-wide state is left to the process's end.
    std::_Exit(0);
}
