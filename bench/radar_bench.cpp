// GUI-thread CPU time per message and mean frame time of the radar detection and track
// displays, next to rviz's own MarkerArray display given the same drawn content, in one rviz
// main window (rviz's VisualizationFrame, so the detail panel has its dock) fed by plain
// roscpp publishers at 20 Hz.
//
// Phases alternate and each is measured three times; the median is reported:
//   idle                 no data (subtracted from the others)
//   detect               RadarDetectArray of 3,000 detections (250 drawn), panel off / on
//   markers-detect       MarkerArray of the drawn content: 250 x sphere, arrow, text
//   track                RadarTrackArray of 500 tracks (100 drawn), panel off / on
//   markers-track        MarkerArray of 100 x box, two arrows, text
// then the time of one "Info" field switch with a kept message (the three-field rule
// redraws once per unticked switch).
//
// Needs a display and a roscore, e.g.
//   tools/test_env.sh --ros --display -- <build>/bench/bench_radar

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <OgreRoot.h>
#include <QApplication>
#include <custom/RadarDetectArray.h>
#include <custom/RadarTrackArray.h>
#include <geometry_msgs/TransformStamped.h>
#include <ros/ros.h>
#include <rviz/display.h>
#include <rviz/visualization_manager.h>
#include <tf2_ros/static_transform_broadcaster.h>
#include <visualization_msgs/MarkerArray.h>

#include "radar_detect/radar_detect_display.h"
#include "radar_detect/radar_detect_visual.h"
#include "radar_track/radar_track_display.h"
#include "support/rviz_main_window.h"

#include "display_phase_timing.h"

namespace {

using bench_support::Clock;
using bench_support::FrameTimer;
using bench_support::Median;
using bench_support::RunPhase;
using bench_support::Sample;

// Lays the n detections on a grid of 50 columns 2 m apart in x and 20 rows 2 m apart in y, centred
// on y = 0, so the pattern repeats every 1,000 detections and the 3,000 used below stack three
// deep on each spot. For example, i = 1234 gives x = (1234 % 50) * 2 = 68 and y = (1234 / 50 % 20)
// * 2 - 20 = 4 * 2 - 20 = -12. The id wraps at 256. With n = 0 the result is an empty array still
// framed in "radar", which settle publishes to clear the display.
custom::RadarDetectArray::Ptr MakeDetections(size_t n)
{
    custom::RadarDetectArray::Ptr array(new custom::RadarDetectArray);
    array->header.frame_id = "radar";
    for (size_t i = 0; i < n; ++i) {
        custom::RadarDetect d;
        d.id = static_cast<uint8_t>(i % 256);
        d.x = static_cast<float>(i % 50) * 2.0f;
        d.y = static_cast<float>(i / 50 % 20) * 2.0f - 20.0f;
        d.vx = 1.5f;
        d.vy = 0.5f;
        d.rcs = 3.0f;
        d.existProbability = 90;
        array->detectList.push_back(d);
    }
    return array;
}

// Places tracks on a 10 x 10 grid, 6 m apart in x and 4 m apart in y, so the 500 tracks used below
// overlay five per position. For example, i = 37 gives x = 7 * 6 = 42 and y = 3 * 4 - 20 = -8.
// Every track has the same size, motion and heading.
custom::RadarTrackArray::Ptr MakeTracks(size_t n)
{
    custom::RadarTrackArray::Ptr array(new custom::RadarTrackArray);
    array->header.frame_id = "radar";
    for (size_t i = 0; i < n; ++i) {
        custom::RadarTrack t;
        t.id = static_cast<uint8_t>(i % 256);
        t.x = static_cast<float>(i % 10) * 6.0f;
        t.y = static_cast<float>(i / 10 % 10) * 4.0f - 20.0f;
        t.vx = 3.0f;
        t.vy = 1.0f;
        t.ax = 0.5f;
        t.ay = 0.2f;
        t.length = 4.5f;
        t.width = 2.0f;
        t.height = 1.6f;
        t.orientation = 0.2f;
        array->trackList.push_back(t);
    }
    return array;
}

// Takes the counter by reference and post-increments it, so each marker built into one array gets
// its own id within the namespace "bench". In rviz, markers that share a namespace and id replace
// each other. The identity quaternion keeps the pose valid, and the colour is opaque red.
visualization_msgs::Marker BaseMarker(int& id)
{
    visualization_msgs::Marker m;
    m.header.frame_id = "radar";
    m.ns = "bench";
    m.id = id++;
    m.pose.orientation.w = 1.0;
    m.color.r = 1.0F;
    m.color.a = 1.0F;
    return m;
}

// What the detection display draws of 250 detections: sphere, velocity arrow, text.
visualization_msgs::MarkerArray::Ptr DetectMarkers(const custom::RadarDetectArray& detections)
{
    visualization_msgs::MarkerArray::Ptr array(new visualization_msgs::MarkerArray);
    int id = 0;
    // Only the first 250 detections are drawn, three markers each, which gives 750 markers with
    // ids 0 to 749.
    for (size_t i = 0; i < 250 && i < detections.detectList.size(); ++i) {
        const custom::RadarDetect& d = detections.detectList[i];
        visualization_msgs::Marker sphere = BaseMarker(id);
        sphere.type = visualization_msgs::Marker::SPHERE;
        sphere.pose.position.x = d.x;
        sphere.pose.position.y = d.y;
        sphere.scale.x = sphere.scale.y = sphere.scale.z = 0.3;
        array->markers.push_back(sphere);
        visualization_msgs::Marker arrow = BaseMarker(id);
        arrow.type = visualization_msgs::Marker::ARROW;
        arrow.pose.position = sphere.pose.position;
        arrow.scale.x = 1.6;
        arrow.scale.y = 0.1;
        arrow.scale.z = 0.1;
        array->markers.push_back(arrow);
        visualization_msgs::Marker text = BaseMarker(id);
        text.type = visualization_msgs::Marker::TEXT_VIEW_FACING;
        text.pose.position = sphere.pose.position;
        text.pose.position.z += 0.5;
        text.scale.z = 0.5;
        // std::to_string formats a float with six decimals, so the text reads like "x: 68.000000".
        text.text = "x: " + std::to_string(d.x) + "\ny: " + std::to_string(d.y) + "\n";
        array->markers.push_back(text);
    }
    return array;
}

// What the track display draws of 100 tracks: box outline, two arrows, text.
visualization_msgs::MarkerArray::Ptr TrackMarkers(const custom::RadarTrackArray& tracks)
{
    visualization_msgs::MarkerArray::Ptr array(new visualization_msgs::MarkerArray);
    int id = 0;
    // Only the first 100 tracks are drawn, four markers each (box, two arrows, text), which gives
    // 400 markers with ids 0 to 399.
    for (size_t i = 0; i < 100 && i < tracks.trackList.size(); ++i) {
        const custom::RadarTrack& t = tracks.trackList[i];
        visualization_msgs::Marker box = BaseMarker(id);
        box.type = visualization_msgs::Marker::LINE_LIST;
        box.scale.x = 0.1;
        // These are half extents around the track centre: a length of 4.5 gives hx = 2.25 and a
        // width of 2.0 gives hy = 1.0.
        const double hx = t.length / 2.0;
        const double hy = t.width / 2.0;
        const double corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
        // LINE_LIST draws one segment per pair of points, so for the bottom face and then the top
        // face each k pushes corner k and then corner (k + 1) % 4. That makes four edges per face
        // and 16 points.
        for (double z0 : {0.0, static_cast<double>(t.height)}) {
            for (int k = 0; k < 4; ++k) {
                for (int e : {k, (k + 1) % 4}) {
                    geometry_msgs::Point p;
                    p.x = t.x + corners[e][0];
                    p.y = t.y + corners[e][1];
                    p.z = z0;
                    box.points.push_back(p);
                }
            }
        }
        // Adds the four vertical edges as bottom/top pairs at each corner, 8 more points, for 24
        // points and 12 edges in all.
        for (int k = 0; k < 4; ++k) {
            for (double z0 : {0.0, static_cast<double>(t.height)}) {
                geometry_msgs::Point p;
                p.x = t.x + corners[k][0];
                p.y = t.y + corners[k][1];
                p.z = z0;
                box.points.push_back(p);
            }
        }
        array->markers.push_back(box);
        for (int a = 0; a < 2; ++a) {
            visualization_msgs::Marker arrow = BaseMarker(id);
            arrow.type = visualization_msgs::Marker::ARROW;
            arrow.pose.position.x = t.x;
            arrow.pose.position.y = t.y;
            // The two arrows sit at different heights, so they do not coincide.
            arrow.pose.position.z = a == 0 ? 0.0 : 0.6;
            arrow.scale.x = 1.5;
            arrow.scale.y = 0.1;
            arrow.scale.z = 0.1;
            array->markers.push_back(arrow);
        }
        visualization_msgs::Marker text = BaseMarker(id);
        text.type = visualization_msgs::Marker::TEXT_VIEW_FACING;
        text.pose.position.x = t.x;
        text.pose.position.y = t.y;
        text.pose.position.z = t.height;
        text.scale.z = 0.5;
        text.text = "x: " + std::to_string(t.x) + "\ny: " + std::to_string(t.y) + "\n";
        array->markers.push_back(text);
    }
    return array;
}

}  // namespace

int main()
{
    // Uses "map" as the fixed frame and an orbit view 80 m away, focused on (40, 0, 0).
    auto& window = tarnview_test::RvizMainWindow::Open(tarnview_test::MainWindowConfig(
        {}, "map", "rviz/Orbit", {"Distance: 80", "Focal Point:", "  X: 40", "  Y: 0", "  Z: 0"}));
    rviz::VisualizationManager* manager = window.Manager();
    // An identity static transform map -> radar lets the "radar"-framed messages be placed in the
    // map frame. The 1.5 s of event processing gives the transform time to arrive before any data.
    tf2_ros::StaticTransformBroadcaster broadcaster;
    geometry_msgs::TransformStamped t;
    t.header.stamp = ros::Time::now();
    t.header.frame_id = "map";
    t.child_frame_id = "radar";
    t.transform.rotation.w = 1.0;
    broadcaster.sendTransform(t);
    window.ProcessEvents(1500);

    FrameTimer frameTimer;
    // The timer is registered with Ogre so each rendered frame is seen; the timer is also the
    // first argument of every RunPhase call.
    Ogre::Root::getSingleton().addFrameListener(&frameTimer);

    // The dynamic_cast yields null if the created display is not of this type; that is checked
    // just below together with creation failure.
    auto* detect = dynamic_cast<tarnview::RadarDetectDisplay*>(
        manager->createDisplay("tarnview::RadarDetectDisplay", "detect", true));
    auto* track = dynamic_cast<tarnview::RadarTrackDisplay*>(
        manager->createDisplay("tarnview::RadarTrackDisplay", "track", true));
    rviz::Display* markers = manager->createDisplay("rviz/MarkerArray", "markers", true);
    if (detect == nullptr || track == nullptr || markers == nullptr) {
        std::fprintf(stderr, "displays could not be created\n");
        return 1;
    }
    detect->subProp("Topic")->setValue("/bench_detect");
    track->subProp("Topic")->setValue("/bench_track");
    markers->subProp("Marker Topic")->setValue("/bench_markers");
    // The static_casts give both pointers one type, so the braced list can be deduced as a list of
    // rviz::Display*.
    for (rviz::Display* d : {static_cast<rviz::Display*>(detect), static_cast<rviz::Display*>(track)}) {
        d->subProp("Velocity")->setValue(true);
        d->subProp("Info")->setValue(true);
    }
    // Only the track display has an Acceleration switch set here.
    track->subProp("Acceleration")->setValue(true);
    ros::NodeHandle nh;
    ros::Publisher detectPublisher = nh.advertise<custom::RadarDetectArray>("/bench_detect", 10);
    ros::Publisher trackPublisher = nh.advertise<custom::RadarTrackArray>("/bench_track", 10);
    ros::Publisher markersPublisher = nh.advertise<visualization_msgs::MarkerArray>("/bench_markers", 10);
    // Waits, with a 10 s limit, until each publisher has a subscriber, so the first messages of a
    // phase are not published to nobody.
    window.WaitFor(
        [&]() {
            return detectPublisher.getNumSubscribers() > 0 && trackPublisher.getNumSubscribers() > 0 &&
                   markersPublisher.getNumSubscribers() > 0;
        },
        10000);

    // Every message is built once here and published again and again, so building messages is
    // never inside a timed phase. The marker arrays are derived from these same arrays, so both
    // sides draw the same content.
    const auto detections = MakeDetections(3000);
    const auto tracks = MakeTracks(500);
    const auto detectMarkers = DetectMarkers(*detections);
    const auto trackMarkers = TrackMarkers(*tracks);
    const auto noDetections = MakeDetections(0);
    const auto noTracks = MakeTracks(0);
    // One DELETEALL marker removes every marker the MarkerArray display holds.
    visualization_msgs::MarkerArray::Ptr clearMarkers(new visualization_msgs::MarkerArray);
    {
        visualization_msgs::Marker clear;
        clear.action = visualization_msgs::Marker::DELETEALL;
        clear.header.frame_id = "radar";
        clearMarkers->markers.push_back(clear);
    }

    constexpr int kMessagesPerPhase = 40;  // 2 s at 20 Hz
    auto runPhase = [&](const std::function<void()>& publish) {
        return RunPhase(frameTimer, kMessagesPerPhase, std::chrono::milliseconds(50), publish);
    };
    auto setPanels = [&](bool on) {
        detect->subProp("Detail Panel")->setValue(on);
        track->subProp("Detail Panel")->setValue(on);
    };
    // Empties all three displays and processes events for 400 ms, so each phase starts from empty
    // displays and is not charged for removing the previous phase's content.
    auto settle = [&]() {
        detectPublisher.publish(noDetections);
        trackPublisher.publish(noTracks);
        markersPublisher.publish(clearMarkers);
        window.ProcessEvents(400);
    };

    // These names are indexed in step with phases, so both lists must keep the same order.
    const char* names[] = {"idle",
                           "detect 3000 -> 250, panel off",
                           "detect 3000 -> 250, panel on",
                           "markers 250 x (sphere, arrow, text)",
                           "track 500 -> 100, panel off",
                           "track 500 -> 100, panel on",
                           "markers 100 x (box, 2 arrows, text)"};
    // The flag is the detail-panel state for the phase, and the function publishes one message.
    // Indices 3 and 6 are the MarkerArray references that ratio compares against.
    std::vector<std::pair<bool, std::function<void()>>> phases = {
        {false, nullptr},
        {false, [&]() { detectPublisher.publish(detections); }},
        {true, [&]() { detectPublisher.publish(detections); }},
        {false, [&]() { markersPublisher.publish(detectMarkers); }},
        {false, [&]() { trackPublisher.publish(tracks); }},
        {true, [&]() { trackPublisher.publish(tracks); }},
        {false, [&]() { markersPublisher.publish(trackMarkers); }},
    };
    std::vector<std::vector<double>> cpu(phases.size());
    std::vector<std::vector<double>> frame(phases.size());
    // The phases are interleaved over three rounds instead of being run three times back to back,
    // so slow drift affects every phase alike; the median of the three is reported.
    for (int round = 0; round < 3; ++round) {
        for (size_t p = 0; p < phases.size(); ++p) {
            setPanels(phases[p].first);
            settle();
            const Sample s = runPhase(phases[p].second);
            cpu[p].push_back(s.cpuMsPerMessage);
            frame[p].push_back(s.frameMs);
        }
    }
    setPanels(false);
    const double idle = Median(cpu[0]);
    std::printf("%-40s %20s %15s\n", "phase (median of 3)", "GUI CPU ms/message", "mean frame ms");
    for (size_t p = 0; p < phases.size(); ++p) {
        // The idle row is shown raw, and every other row has the idle median subtracted.
        const double work = p == 0 ? Median(cpu[p]) : Median(cpu[p]) - idle;
        std::printf("%-40s %20.3f %15.3f\n", names[p], work, Median(frame[p]));
    }
    // Computes (a - idle) / (b - idle) and returns 0 when the denominator is not positive. For
    // example, a = 3.0, b = 2.0 and idle = 0.5 give 2.5 / 1.5 = 1.67.
    auto ratio = [&](size_t a, size_t b) {
        const double den = Median(cpu[b]) - idle;
        return den > 0 ? (Median(cpu[a]) - idle) / den : 0.0;
    };
    std::printf("CPU detect / MarkerArray: panel off %.2f, on %.2f (target <= 1.5)\n", ratio(1, 3), ratio(2, 3));
    std::printf("CPU track / MarkerArray: panel off %.2f, on %.2f (target <= 1.5)\n", ratio(4, 6), ratio(5, 6));

    // One "Info" switch with a kept message: the three-field rule greys or enables the other
    // switches, each of which redraws the kept message.
    detectPublisher.publish(detections);
    trackPublisher.publish(tracks);
    // Lets both kept messages arrive and draw before the switch is timed.
    window.ProcessEvents(500);
    for (rviz::Display* d : {static_cast<rviz::Display*>(detect), static_cast<rviz::Display*>(track)}) {
        rviz::Property* info = d->subProp("Info");
        std::vector<double> ms;
        for (int i = 0; i < 5; ++i) {
            // Only the ticking call lies between t0 and t1, so only the redraws it triggers
            // directly are counted. Unticking and the 50 ms of event processing fall outside the
            // timing.
            const auto t0 = Clock::now();
            info->subProp("vx")->setValue(true);  // third tick: the others are greyed
            const auto t1 = Clock::now();
            info->subProp("vx")->setValue(false);
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            window.ProcessEvents(50);
        }
        std::printf("%s: one Info tick with a kept message: %.1f ms (median of 5; coalesce above 100 ms)\n",
                    d == detect ? "detect" : "track", Median(ms));
    }
    // The frame listener is removed while frameTimer, a local, is still alive.
    Ogre::Root::getSingleton().removeFrameListener(&frameTimer);
    std::fflush(stdout);
    // std::_Exit skips destructors and exit handlers, and it need not flush stdio, which is why
    // stdout is flushed first.
    std::_Exit(0);
}
