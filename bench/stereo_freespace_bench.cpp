// The stereo freespace display drawing a full 1000 x 500 grid (500,000 cells) at 10 Hz,
// next to rviz's own PointCloud2 display drawing the same points as flat squares of the
// same size, in one rviz (the test host), in alternating phases. Reported per phase: CPU
// time of the GUI thread per message (it receives, checks, builds and renders
// everything), mean frame time of the render window, and resident memory after the
// phase (peak of the process at the end).
//
// Needs a display and a roscore, e.g.
//   tools/test_env.sh --ros --display -- <build>/bench/bench_stereo_freespace
#include <ctime>

#include <cstdio>
#include <fstream>
#include <string>

#include <OgreRenderWindow.h>

#include <ros/ros.h>
#include <rviz/display.h>
#include <rviz/properties/property.h>
#include <rviz/render_panel.h>
#include <rviz/visualization_manager.h>
#include <sensor_msgs/PointCloud2.h>
#include <sensor_msgs/point_cloud2_iterator.h>
#include <tarn_msgs/StereoFreespace.h>
#include <tf2_ros/static_transform_broadcaster.h>

#include "support/rviz_test_host.h"

namespace {

// 1000 x 500 cells of kCell = 0.1 m make a grid 100 m wide and 50 m deep (xEnd = 1000 * 0.1, yEnd
// = 500 * 0.1).
constexpr int kColumns = 1000;
constexpr int kRows = 500;
constexpr double kCell = 0.1;
constexpr int kMessagesPerPhase = 20;
constexpr int kRounds = 3;

// CLOCK_THREAD_CPUTIME_ID counts only the calling thread, here the GUI thread; e.g. 2 s plus
// 500,000,000 ns gives 2500 ms.
double ThreadCpuMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// Returns the number after "key:" in /proc/self/status, which the kernel gives in kB, or -1 if no
// line matches; std::stol skips the padding and stops before " kB". The colon in the prefix keeps
// a key from matching a longer one that starts with it.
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

// Cells are stored row by row, so index i = y * kColumns + x. Status cycles 0, 1, 2 over 100 x 100
// blocks, e.g. x = 250, y = 120 gives (2 + 1) % 3 = 0.
tarn_msgs::StereoFreespace::Ptr FreespaceGrid()
{
    auto message = boost::make_shared<tarn_msgs::StereoFreespace>();
    message->header.frame_id = "map";
    message->info.xStart = 0.0;
    message->info.xEnd = kColumns * kCell;
    message->info.xResolution = kCell;
    message->info.yStart = 0.0;
    message->info.yEnd = kRows * kCell;
    message->info.yResolution = kCell;
    message->cellData.resize(static_cast<std::size_t>(kColumns) * kRows);
    std::size_t i = 0;
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x, ++i) {
            auto& cell = message->cellData[i];
            cell.status = static_cast<uint8_t>((x / 100 + y / 100) % 3);
            cell.probability = 0.5F;
            cell.xIndex = static_cast<uint32_t>(x);
            cell.yIndex = static_cast<uint32_t>(y);
        }
    }
    return message;
}

// Each cell becomes one point at (xIndex * kCell, yIndex * kCell, 0), so the cloud covers the same
// area as the grid.
sensor_msgs::PointCloud2::Ptr SameCloud(const tarn_msgs::StereoFreespace& grid)
{
    auto cloud = boost::make_shared<sensor_msgs::PointCloud2>();
    cloud->header.frame_id = "map";
    sensor_msgs::PointCloud2Modifier modifier(*cloud);
    modifier.setPointCloud2Fields(4, "x", 1, sensor_msgs::PointField::FLOAT32, "y", 1,
                                  sensor_msgs::PointField::FLOAT32, "z", 1, sensor_msgs::PointField::FLOAT32, "rgb", 1,
                                  sensor_msgs::PointField::FLOAT32);
    modifier.resize(grid.cellData.size());
    sensor_msgs::PointCloud2Iterator<float> x(*cloud, "x"), y(*cloud, "y"), z(*cloud, "z");
    sensor_msgs::PointCloud2Iterator<uint8_t> rgb(*cloud, "rgb");
    // Indexed by status, so status must stay in 0..2: 0 is grey 100, 1 white 255, 2 black 0.
    const uint8_t shades[3] = {100, 255, 0};
    for (const auto& cell : grid.cellData) {
        *x = static_cast<float>(cell.xIndex * kCell);
        *y = static_cast<float>(cell.yIndex * kCell);
        *z = 0.0F;
        // The rgb field is walked as bytes, and equal values in its first three bytes give a grey.
        rgb[0] = rgb[1] = rgb[2] = shades[cell.status];
        ++x, ++y, ++z, ++rgb;
    }
    return cloud;
}

struct PhaseResult {
    double cpuPerMessageMs = 0.0;
    double frameMs = 0.0;
    long rssKb = 0;
};

// Message is a shared pointer: the same message object is republished each time, with only its
// stamp rewritten.
template <class Message>
PhaseResult RunPhase(const ros::Publisher& publisher, const Message& message, rviz::RenderPanel* panel)
{
    auto& host = tarnview_test::RvizTestHost::Get();
    // Resetting first makes avgFPS cover this phase only.
    panel->getRenderWindow()->resetStatistics();
    const double cpuStart = ThreadCpuMilliseconds();
    for (int i = 0; i < kMessagesPerPhase; ++i) {
        message->header.stamp = ros::Time::now();
        publisher.publish(message);
        host.ProcessEvents(100);
    }
    // The extra 200 ms lets the last message be handled before CPU time and FPS are read.
    host.ProcessEvents(200);
    PhaseResult result;
    // Includes any rendering the GUI thread did between messages, e.g. 1200 ms over 20 messages
    // gives 60 ms.
    result.cpuPerMessageMs = (ThreadCpuMilliseconds() - cpuStart) / kMessagesPerPhase;
    const float fps = panel->getRenderWindow()->getStatistics().avgFPS;
    // No frames (fps 0) reports 0 rather than dividing by zero; 25 FPS gives 40 ms.
    result.frameMs = fps > 0.0F ? 1000.0 / fps : 0.0;
    // Read while this phase's display is still enabled, before main disables it.
    result.rssKb = StatusKb("VmRSS");
    return result;
}

}  // namespace

int main()
{
    auto& host = tarnview_test::RvizTestHost::Get();
    host.Reset();
    // Both messages use frame "map", which matches this fixed frame.
    host.Manager()->setFixedFrame("map");
    ros::NodeHandle nh;
    const ros::Publisher freespacePublisher = nh.advertise<tarn_msgs::StereoFreespace>("/bench_freespace", 2);
    const ros::Publisher cloudPublisher = nh.advertise<sensor_msgs::PointCloud2>("/bench_cloud", 2);

    // Both displays are created disabled, and each is enabled only for its own phase, so just one
    // subscribes and draws at a time.
    rviz::Display* freespace = host.Manager()->createDisplay("tarnview::StereoFreespaceDisplay", "freespace", false);
    freespace->subProp("Topic")->setValue("/bench_freespace");
    rviz::Display* cloud = host.Manager()->createDisplay("rviz/PointCloud2", "cloud", false);
    cloud->subProp("Topic")->setValue("/bench_cloud");
    cloud->subProp("Style")->setValue("Flat Squares");
    // Squares as wide as a cell tile the plane the way the grid's cells do.
    cloud->subProp("Size (m)")->setValue(kCell);
    cloud->subProp("Color Transformer")->setValue("RGB8");
    // A decay time of 0 keeps only the latest cloud, so points do not pile up across messages.
    cloud->subProp("Decay Time")->setValue(0.0);

    // Built once and reused in every round, so building the messages is not part of any phase.
    const tarn_msgs::StereoFreespace::Ptr grid = FreespaceGrid();
    const sensor_msgs::PointCloud2::Ptr points = SameCloud(*grid);

    std::printf("phase              cpu/msg [ms]  frame [ms]  VmRSS [MiB]\n");
    for (int round = 0; round < kRounds; ++round) {
        freespace->setEnabled(true);
        // Waits up to 5000 ms for the display to subscribe, so the first messages of the phase are
        // not published to nobody.
        host.WaitFor([&] { return freespacePublisher.getNumSubscribers() > 0; }, 5000);
        const PhaseResult ours = RunPhase(freespacePublisher, grid, host.Panel());
        freespace->setEnabled(false);
        cloud->setEnabled(true);
        host.WaitFor([&] { return cloudPublisher.getNumSubscribers() > 0; }, 5000);
        const PhaseResult theirs = RunPhase(cloudPublisher, points, host.Panel());
        cloud->setEnabled(false);
        std::printf("%d StereoFreespace   %10.1f  %10.1f  %10.1f\n", round, ours.cpuPerMessageMs, ours.frameMs,
                    ours.rssKb / 1024.0);
        std::printf("%d PointCloud2       %10.1f  %10.1f  %10.1f\n", round, theirs.cpuPerMessageMs, theirs.frameMs,
                    theirs.rssKb / 1024.0);
        // A ratio above 1 means the freespace display costs more. The frame ratio falls back to 0
        // when the cloud phase measured no frames.
        std::printf("%d ratio             %10.2f  %10.2f\n", round, ours.cpuPerMessageMs / theirs.cpuPerMessageMs,
                    theirs.frameMs > 0.0 ? ours.frameMs / theirs.frameMs : 0.0);
    }
    // VmHWM is the peak resident memory of the whole process, covering both displays across all
    // rounds.
    std::printf("peak VmHWM [MiB] %.1f\n", StatusKb("VmHWM") / 1024.0);
    return 0;
}
