// GUI-thread time of a message viewer table panel: per received message (parse, data
// handler, model reset and the table's repaint) and per 100 ms refresh of the model, for a
// MarkerArray of 100, 1,000 and 10,000 markers shown as 15 columns (a colour group among
// them), with sorting off, sorting on and blank lines on. Baselines in the same run: the
// generic parse of the same bytes alone, and typed roscpp deserialisation of them.
// Needs a display and a roscore for the node, e.g.
//   tools/test_env.sh --ros --display -- <devel>/lib/tarn/bench_msg_viewer_table [iterations]
// With "sweep [seconds]" instead: the rate sweep (panel_rate_sweep.h) of a table panel of a
// MarkerArray of 100 published by another process at 10, 100 and 1000 Hz, next to the empty
// rviz host in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <topic_tools/shape_shifter.h>
#include <visualization_msgs/MarkerArray.h>

#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/views/table_header_view.h"
#include "msg_viewer_panel/views/table_model.h"
#include "msg_viewer_panel/views/table_view.h"
#include "msg_viewer_sweep.h"
#include "support/rviz_test_host.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sizes the buffer with serializationLength so serialize fills it exactly; main serializes each
// array once and reuses these bytes for the panel, the generic-parse baseline and the roscpp
// baseline, so all three work on identical input.
std::vector<uint8_t> Serialize(const visualization_msgs::MarkerArray& array)
{
    std::vector<uint8_t> bytes(ros::serialization::serializationLength(array));
    ros::serialization::OStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ros::serialization::serialize(stream, array);
    return bytes;
}

// Morphs to the MarkerArray datatype and full definition with a wildcard md5sum, then reads the
// bytes, giving a ShapeShifter like one a generic subscriber receives; the generic parser and the
// panel's record work from that definition.
topic_tools::ShapeShifter Shifter(std::vector<uint8_t> bytes)
{
    topic_tools::ShapeShifter shifter;
    shifter.morph("*", ros::message_traits::DataType<visualization_msgs::MarkerArray>::value(),
                  ros::message_traits::Definition<visualization_msgs::MarkerArray>::value(), "");
    ros::serialization::IStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    shifter.read(stream);
    return shifter;
}

// Deterministic content: ids (i * 7919) % 1000 scatter over 0..999 (i = 1 gives 919, i = 2 gives
// 838) and repeat beyond 1,000 markers, so sorting on the id column reorders rows; type cycles
// 0..9, red steps 0, 0.25, 0.5, 0.75, 1 with blue its complement, and four zero points per marker
// add payload that no table column shows.
visualization_msgs::MarkerArray Markers(int count)
{
    visualization_msgs::MarkerArray array;
    for (int i = 0; i < count; ++i) {
        visualization_msgs::Marker m;
        m.id = (i * 7919) % 1000;
        m.ns = "lane";
        m.type = i % 10;
        m.pose.position.x = i * 0.5;
        m.pose.position.y = -i;
        m.pose.orientation.w = 1.0;
        m.scale.x = m.scale.y = m.scale.z = 0.2;
        m.color.r = static_cast<float>(i % 5) / 4.0f;
        m.color.g = 0.5f;
        m.color.b = 1.0f - m.color.r;
        m.color.a = 1.0f;
        m.points.resize(4);
        array.markers.push_back(m);
    }
    return array;
}

// Median microseconds of body over iterations.
double Median(int iterations, const std::function<void()>& body)
{
    // Sorts the samples and takes index size / 2, the upper of the two middle values for an even
    // count, so 60 iterations give the 31st smallest; main passes at least 5 iterations, so times
    // is never empty here.
    std::vector<double> times;
    times.reserve(iterations);
    for (int i = 0; i < iterations; ++i) {
        const auto start = Clock::now();
        body();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The 14 scalar marker fields shown as columns; TableFields adds the four colour channels after
// them.
const char* const kFields[] = {"id",          "ns",          "type",          "action",        "pose/position/x",
                               "pose/position/y", "pose/position/z", "pose/orientation/x", "pose/orientation/y",
                               "pose/orientation/z", "pose/orientation/w", "scale/x",     "scale/y",
                               "scale/z"};

// The panel's 15 columns: the fields above and the colour group.
std::vector<std::pair<std::string, std::string>> TableFields(const std::string& array)
{
    // Each field is a path under array, e.g. "/markers/markers/pose/position/x", tagged [float64]
    // except ns as [string]; the four channels share the "(color)" tag, and main expects 15
    // columns, the 14 fields plus one for the colour group.
    std::vector<std::pair<std::string, std::string>> fields;
    for (const char* field : kFields) {
        fields.emplace_back(array + "/" + field, std::string(field) == "ns" ? "[string]" : "[float64]");
    }
    for (const char* channel : {"r", "g", "b", "a"}) {
        fields.emplace_back(array + "/color/" + channel, "[float32](color)");
    }
    // id is the first entry of kFields, so index 0 is retagged as [int32] after the loop.
    fields[0].second = "[int32]";
    return fields;
}

int Sweep(double seconds)
{
    const std::string topic = "/bench/markers";
    // Constructed before EnsureRosAndQt because the sweep forks its publisher child before this
    // process becomes a ROS node; each message is 100 markers with position z set to the sequence
    // number, so successive messages differ.
    bench_sweep::RateSweep<visualization_msgs::MarkerArray> sweep(topic, [](uint32_t seq) {
        visualization_msgs::MarkerArray array = Markers(100);
        for (auto& marker : array.markers) {
            marker.pose.position.z = seq;
        }
        return array;
    });
    tarnview_test::EnsureRosAndQt("bench_msg_viewer_table");
    // Attach registers its frame listener with the Ogre root singleton, so the rviz host is
    // brought up first.
    tarnview_test::RvizTestHost::Get();
    sweep.Attach();
    using Rates = bench_sweep::RateSweep<visualization_msgs::MarkerArray>;
    Rates::PrintHeader("table panel, MarkerArray of 100 markers, 15 columns");
    // The empty host is measured before any panel exists, as the reference row for the panel rows.
    Rates::Print("empty rviz", sweep.Empty(seconds));
    const auto select = [&topic](tarnview::MsgRecord& record) {
        record.UpdateSelectionDataFromDefinition(true, topic + "/markers",
                                                 {{topic, TableFields(topic + "/markers")}});
    };
    // The current path runs first, then the path with the GUI-thread subscriber and the default
    // delegate, each printed under its own label.
    for (bool before : {false, true}) {
        bench_sweep::SweepDisplayPanel(sweep, select, tarnview::StructuredDataView::Table, topic, "table", seconds,
                                       before);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // "sweep" as the first argument switches to the rate sweep, with the seconds per phase taken
    // from the next argument.
    if (argc > 1 && std::string(argv[1]) == "sweep") {
        return Sweep(bench_sweep::SweepSeconds(argc, argv, 2));
    }
    // A non-numeric or small count gives atoi 0 or less and is raised to 5; no argument gives 60.
    const int iterations = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    tarnview_test::EnsureRosAndQt("bench_msg_viewer_table");
    std::printf("message viewer table panel, 15 columns (colour group merged), median of %d, microseconds\n",
                iterations);
    std::printf("%-8s %-12s %10s %10s %10s %10s %10s %10s %10s %10s\n", "markers", "mode", "message", "refresh",
                "data side", "reset", "cells", "header", "parse", "roscpp");
    for (int count : {100, 1000, 10000}) {
        const std::vector<uint8_t> bytes = Serialize(Markers(count));
        const topic_tools::ShapeShifter shifter = Shifter(bytes);
        // Baselines on the same bytes.
        MsgParsers parsers;
        parsers.registerParser("/markers", shifter, 100);
        // The generic parse of the same ShapeShifter alone, with no data handler or view involved.
        const double parse = Median(iterations, [&] { parsers.deserializeMessage("/markers", shifter); });
        // The roscpp baseline copies the bytes on every iteration because IStream takes a
        // non-const pointer and bytes is const, so the copy is part of the measured time.
        const double typed = Median(iterations, [&] {
            visualization_msgs::MarkerArray out;
            std::vector<uint8_t> copy = bytes;
            ros::serialization::IStream stream(copy.data(), static_cast<uint32_t>(copy.size()));
            ros::serialization::deserialize(stream, out);
        });
        for (int mode = 0; mode < 3; ++mode) {
            // Each mode builds a fresh record and view, so the sort or blank-line setting of one
            // mode does not carry into the next.
            tarnview::MsgRecord record;
            MsgRecordStruct::PanelData* none = nullptr;
            (void)none;
            record.UpdateSelectionDataFromDefinition(true, "/markers/markers",
                                                     {{"/markers", TableFields("/markers/markers")}});
            record.UpdateSelectTopicsFields();
            record.UpdateDataHandlerMsg();
            record.subscriber.dataHandler.SetLoadedTopicsFields(record.topicsFields);
            tarnview::TableView view(record, nullptr);
            view.InitTableView();
            view.UpdateTableView();
            view.SetBackgroundColor("white");
            view.SetTableViewAlignment(Qt::AlignLeft);
            view.resize(1200, 800);
            view.show();
            tarnview::TableModel* model = view.GetModel();
            model->StartTimer(false);
            // Three warm-up messages, each followed by a refresh and an event pass, fill the model
            // and process pending events before the column check and the timed loops.
            for (int i = 0; i < 3; ++i) {
                record.subscriber.TopicCallbackDisplay(shifter, "/markers");
                model->UpdateDisplayData();
                QApplication::processEvents();
            }
            // Exits with 1 when the model does not show 15 columns, so a change in how the colour
            // group is merged stops the bench instead of timing a different table.
            if (model->columnCount() != 15) {
                std::fprintf(stderr, "unexpected column count %d\n", model->columnCount());
                return 1;
            }
            // Mode 1 sorts on column 0 (id) and mode 2 turns blank lines on; mode 0 keeps neither,
            // matching the names printed below.
            if (mode == 1) {
                model->SortByColumn(0, false);
            } else if (mode == 2) {
                model->SetIsShowBlankData(true, 0, true);
            }
            // repaint() paints the viewport synchronously, unlike update(), so this time covers
            // the message handling and both paints within the call.
            const double message = Median(iterations, [&] {
                record.subscriber.TopicCallbackDisplay(shifter, "/markers");
                view.GetTable()->viewport()->repaint();
                view.GetHeader()->viewport()->repaint();
            });
            // The following medians split that cost: the model refresh alone, the callback alone,
            // the model reset alone, then the table cells and the header painted alone.
            const double refresh = Median(iterations, [&] { model->UpdateDisplayData(); });
            const double data = Median(iterations, [&] { record.subscriber.TopicCallbackDisplay(shifter, "/markers"); });
            const double reset = Median(iterations, [&] { model->UpdateData(); });
            const double table = Median(iterations, [&] { view.GetTable()->viewport()->repaint(); });
            const double header = Median(iterations, [&] { view.GetHeader()->viewport()->repaint(); });
            const char* names[] = {"plain", "sorted", "blank lines"};
            // parse and typed depend only on count, so every mode row of one count repeats the
            // same baselines.
            std::printf("%-8d %-12s %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f\n", count, names[mode],
                        message, refresh, data, reset, table, header, parse, typed);
        }
    }
    return 0;
}
