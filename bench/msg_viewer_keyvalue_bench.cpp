// GUI-thread time of one 100 ms tick of a message viewer key-value panel: the grid's refresh
// of 50 items plus the status bar's tick (frequency, field status, warnings; a warning list of
// ten with the status dialog closed), against the grid's refresh alone in the same run.
// Needs a display and a roscore for the node, e.g.
//   tools/test_env.sh --ros --display -- <build>/bench/bench_msg_viewer_keyvalue [iterations]
// With "sweep [seconds]" instead: the rate sweep (panel_rate_sweep.h) of a key-value panel of
// ten sensor_msgs/Imu fields published by another process at 10, 100 and 1000 Hz, next to
// the empty rviz host in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <sensor_msgs/Imu.h>
#include <topic_tools/shape_shifter.h>

#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/views/key_value_grid.h"
#include "msg_viewer_panel/views/key_value_view.h"
#include "msg_viewer_panel/views/status_bar_view.h"
#include "msg_viewer_sweep.h"
#include "support/rviz_test_host.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the body `iterations` times, timing each run in microseconds, and returns the middle
// element after sorting, the upper one for even counts (200 runs gives index 100); needs
// iterations >= 1, which main guarantees.
double Median(int iterations, const std::function<void()>& body)
{
    std::vector<double> times;
    for (int i = 0; i < iterations; ++i) {
        const auto start = Clock::now();
        body();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int Sweep(double seconds)
{
    const std::string topic = "/bench/imu";
    using Rates = bench_sweep::RateSweep<sensor_msgs::Imu>;
    // The generator derives the Imu values from the sequence number, so each message differs and
    // the panel has changing values to show.
    Rates sweep(topic, [](uint32_t seq) {
        sensor_msgs::Imu imu;
        imu.header.seq = seq;
        imu.header.stamp = ros::Time::now();
        imu.orientation.w = 1.0;
        imu.orientation.z = seq * 1e-4;
        imu.angular_velocity.x = seq * 0.5;
        imu.angular_velocity.y = -1.0 * seq;
        imu.angular_velocity.z = 0.25;
        imu.linear_acceleration.x = seq % 100;
        imu.linear_acceleration.y = 9.81;
        imu.linear_acceleration.z = -seq * 1e-3;
        return imu;
    });
    // ROS and Qt come up before the rviz host, and the sweep attaches only after the host exists.
    tarnview_test::EnsureRosAndQt("bench_msg_viewer_keyvalue");
    tarnview_test::RvizTestHost::Get();
    sweep.Attach();
    Rates::PrintHeader("key-value panel, sensor_msgs/Imu, 10 fields");
    // The empty host is measured first as the baseline for the panel rows.
    Rates::Print("empty rviz", sweep.Empty(seconds));
    std::vector<std::pair<std::string, std::string>> fields;
    for (const char* field : {"orientation/x", "orientation/y", "orientation/z", "orientation/w",
                              "angular_velocity/x", "angular_velocity/y", "angular_velocity/z",
                              "linear_acceleration/x", "linear_acceleration/y", "linear_acceleration/z"}) {
        // Each field is named as the topic path plus "/" plus the field, typed float64.
        fields.emplace_back(topic + "/" + field, "float64");
    }
    const auto select = [&](tarnview::MsgRecord& record) {
        record.UpdateSelectionDataFromDefinition(false, "", {{topic, fields}});
    };
    // The same panel is swept twice, with the last argument false and then true.
    for (bool before : {false, true}) {
        bench_sweep::SweepDisplayPanel(sweep, select, tarnview::StructuredDataView::KeyValue, topic, "key-value",
                                       seconds, before);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // "sweep" selects the rate sweep; its seconds are read from argv from index 2 on.
    if (argc > 1 && std::string(argv[1]) == "sweep") {
        return Sweep(bench_sweep::SweepSeconds(argc, argv, 2));
    }
    // At least 5 iterations, so a non-numeric argument (atoi gives 0) still runs 5; 200 by
    // default.
    const int iterations = argc > 1 ? std::max(5, std::atoi(argv[1])) : 200;
    tarnview_test::EnsureRosAndQt("bench_msg_viewer_keyvalue");
    // 50 fields: ten strings longer than 3000 characters (ten length warnings), forty numbers.
    std::string definition;
    std::vector<uint8_t> bytes;
    std::vector<std::pair<std::string, std::string>> fields;
    // Appends a value's bytes as they lie in memory, which matches ROS's little-endian wire format
    // on little-endian hosts.
    const auto put = [&bytes](const void* data, std::size_t size) {
        const auto* raw = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), raw, raw + size);
    };
    for (int i = 0; i < 50; ++i) {
        const std::string name = "f" + std::to_string(i);
        if (i < 10) {
            definition += "string " + name + "\n";
            // Ten strings of 3001 to 3010 characters of 'a' to 'j', each preceded by its uint32
            // length as ROS serialises strings.
            const std::string text(3001 + i, 'a' + i);
            const uint32_t size = static_cast<uint32_t>(text.size());
            put(&size, 4);
            put(text.data(), text.size());
            fields.emplace_back("/kv/" + name, "[string]");
        } else {
            definition += "float64 " + name + "\n";
            const double value = i * 1.25;
            put(&value, 8);
            fields.emplace_back("/kv/" + name, "[float64]");
        }
    }
    topic_tools::ShapeShifter shifter;
    // The ShapeShifter takes the hand-built definition, then reads the bytes serialised above as
    // if they had arrived on the topic.
    shifter.morph("*", "bench/KeyValues", definition, "");
    ros::serialization::IStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    shifter.read(stream);

    tarnview::MsgRecord record;
    record.UpdateSelectionDataFromDefinition(false, "", {{"/kv", fields}});
    record.UpdateSelectTopicsFields();
    record.UpdateDataHandlerMsg();
    tarnview::KeyValueView view(record, nullptr);
    view.InitKeyValueView();
    view.SetKeyValueViewBackgroundColor("white");
    view.UpdateKeyValueView();
    view.StartTimer(false);
    view.resize(1100, 600);
    view.AdjustLayout(10);
    view.show();
    // Three callback and refresh passes before timing, so the grid and the status bar hold data
    // and warnings when measured.
    for (int i = 0; i < 3; ++i) {
        record.subscriber.TopicCallbackDisplay(shifter, "/kv");
        record.subscriber.dataHandler.UpdateDataFrame();
        view.GetKeyValuePanels()[0]->GetKeyValueGrid()->UpdateData();
        QApplication::processEvents();
    }
    tarnview::KeyValueGrid* grid = view.GetKeyValuePanels()[0]->GetKeyValueGrid();
    tarnview::StatusBarView* bar = view.GetKeyValuePanels()[0]->GetStatusBarView();
    bar->UpdateFrequency();
    std::printf("key-value panel, 50 items, %d warnings, dialog closed, median of %d, microseconds\n",
                bar->GetWarnings().size(), iterations);
    // Grid alone, grid plus bar and bar alone are three separate medians, so the whole tick need
    // not equal the sum of the parts.
    const double gridOnly = Median(iterations, [&] { grid->UpdateData(); });
    const double tick = Median(iterations, [&] {
        grid->UpdateData();
        bar->UpdateFrequency();
    });
    const double barOnly = Median(iterations, [&] { bar->UpdateFrequency(); });
    std::printf("%-28s %10.1f\n%-28s %10.1f\n%-28s %10.1f\n", "grid refresh alone", gridOnly, "status bar tick alone",
                barOnly, "whole tick (grid + bar)", tick);
    return 0;
}
