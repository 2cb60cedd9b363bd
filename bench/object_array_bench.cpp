// GUI-thread CPU time per message, mean frame time and resident memory of the object
// array display, next to rviz's own MarkerArray display given the same content as
// markers (a cube, a line list, an arrow and a text per object), in one rviz (the test
// host's visualization manager) fed by plain roscpp publishers at 10 Hz.
//
// Phases alternate and each is measured three times; the median is reported:
//   idle            no data (subtracted from the others)
//   objects         ObjectArray of 1,000 objects (the display draws the first 100)
//   markers-100     MarkerArray of the same 100 objects as 400 markers
//   markers-1000    MarkerArray of all 1,000 objects as 4,000 markers (reference)
//   objects-bad     ObjectArray of 1,000 objects, one bad field in every object
// then 10,000 object messages as fast as the display takes them, with the resident
// memory before and after.
//
// Needs a display and a roscore, e.g.
//   tools/test_env.sh --ros --display -- <build>/bench/bench_object_array
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <OgreRoot.h>
#include <QApplication>
#include <custom/ObjectArray.h>
#include <geometry_msgs/TransformStamped.h>
#include <ros/ros.h>
#include <rviz/display.h>
#include <rviz/visualization_manager.h>
#include <tf2_ros/static_transform_broadcaster.h>
#include <visualization_msgs/MarkerArray.h>

#include "object_array/object_array_display.h"
#include "object_array/object_array_visual.h"
#include "support/rviz_test_host.h"

#include "display_phase_timing.h"

namespace {

using bench_support::FrameTimer;
using bench_support::Median;
using bench_support::RunPhase;
using bench_support::Sample;

// Reads the VmRSS line of /proc/self/status; stol skips the spaces after the prefix and stops at
// the unit, so "VmRSS:   123456 kB" gives 123456. Returns -1 when no such line is found, e.g.
// where /proc is absent.
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

custom::Object MakeObject(size_t i, bool bad)
{
    custom::Object o;
    o.objectId = static_cast<int32_t>(i);
    o.trackId = static_cast<int32_t>(1000 + i);
    o.existenceProbability = 0.9;
    o.classification = static_cast<uint8_t>(i % 4);
    o.classificationConfidence = 0.8;
    // Objects sit on a grid of 40 per row at 3 m spacing: i = 41 gives x = 3 - 60 = -57 and y = 3
    // - 40 = -37, and 1,000 objects fill 25 rows with y from -40 to 32.
    const double x = static_cast<double>(i % 40) * 3.0 - 60.0;
    const double y = static_cast<double>(i / 40) * 3.0 - 40.0;
    // A bad object moves only its box center to x = 60000; the polygon below still uses the grid
    // x.
    o.objectBoxCenter.x = bad ? 60000.0 : x;
    o.objectBoxCenter.y = y;
    o.objectBoxCenter.z = 0.8;
    o.objectBoxSize.x = 2.0;
    o.objectBoxSize.y = 1.0;
    o.objectBoxSize.z = 1.6;
    // Orientation steps by 0.1 rad from 0 to 2.9 and repeats every 30 objects.
    o.objectBoxOrientation = 0.1 * static_cast<double>(i % 30);
    // Four corners of a 2 m by 1 m rectangle around the grid point, with z left at zero.
    for (const auto& c : {std::make_pair(-1.0, -0.5), std::make_pair(1.0, -0.5), std::make_pair(1.0, 0.5),
                          std::make_pair(-1.0, 0.5)}) {
        geometry_msgs::Point32 p;
        p.x = static_cast<float>(x + c.first);
        p.y = static_cast<float>(y + c.second);
        o.boxPolygon.points.push_back(p);
    }
    o.velocity.twist.linear.x = 1.0 + 0.01 * static_cast<double>(i % 100);
    o.velocity.twist.linear.y = 0.5;
    return o;
}

custom::ObjectArray::Ptr MakeObjects(size_t n, bool bad)
{
    custom::ObjectArray::Ptr array(new custom::ObjectArray);
    // The frame that main links to map with a static transform, so the display can place the
    // objects.
    array->header.frame_id = "objects";
    for (size_t i = 0; i < n; ++i) {
        array->objectList.push_back(MakeObject(i, bad));
    }
    return array;
}

// The markers the MarkerArray display needs to show what the object array display
// shows of one object: cube, closed outline, arrow and label.
visualization_msgs::MarkerArray::Ptr MakeMarkers(const custom::ObjectArray& objects, size_t n)
{
    visualization_msgs::MarkerArray::Ptr array(new visualization_msgs::MarkerArray);
    int id = 0;
    // Stops at n or at the end of the list, whichever comes first; each object adds four markers
    // with consecutive ids from 0, so 100 objects give ids 0 to 399.
    for (size_t i = 0; i < n && i < objects.objectList.size(); ++i) {
        const custom::Object& o = objects.objectList[i];
        visualization_msgs::Marker m;
        m.header.frame_id = "objects";
        m.ns = "objects";
        m.pose.orientation.w = 1.0;
        m.color.a = 1.0F;
        m.color.r = 1.0F;

        visualization_msgs::Marker cube = m;
        cube.id = id++;
        cube.type = visualization_msgs::Marker::CUBE;
        cube.pose.position = o.objectBoxCenter;
        // A rotation about z by the box orientation as a quaternion, z = sin(θ/2) and w =
        // cos(θ/2); for 0.2 rad that is about (0.0998, 0.995).
        cube.pose.orientation.z = std::sin(o.objectBoxOrientation / 2);
        cube.pose.orientation.w = std::cos(o.objectBoxOrientation / 2);
        cube.scale.x = o.objectBoxSize.x;
        cube.scale.y = o.objectBoxSize.y;
        cube.scale.z = o.objectBoxSize.z;
        cube.color.a = 0.5F;
        array->markers.push_back(cube);

        visualization_msgs::Marker line = m;
        line.id = id++;
        line.type = visualization_msgs::Marker::LINE_LIST;
        line.scale.x = 0.1;
        const auto& pts = o.boxPolygon.points;
        // Each corner k contributes the segment from k to (k + 1) % size, so four corners give
        // eight points and the last segment, 3 to 0, closes the outline; an empty polygon gives no
        // points.
        for (size_t k = 0; k < pts.size(); ++k) {
            for (size_t e : {k, (k + 1) % pts.size()}) {
                geometry_msgs::Point p;
                p.x = pts[e].x;
                p.y = pts[e].y;
                p.z = pts[e].z;
                line.points.push_back(p);
            }
        }
        array->markers.push_back(line);

        visualization_msgs::Marker arrow = m;
        arrow.id = id++;
        arrow.type = visualization_msgs::Marker::ARROW;
        arrow.pose.position = o.objectBoxCenter;
        arrow.pose.position.z += 0.9;
        arrow.scale.x = 0.4;
        arrow.scale.y = 0.2;
        arrow.scale.z = 0.2;
        array->markers.push_back(arrow);

        visualization_msgs::Marker text = m;
        text.id = id++;
        text.type = visualization_msgs::Marker::TEXT_VIEW_FACING;
        text.pose.position = o.objectBoxCenter;
        text.pose.position.z += 1.0;
        text.scale.z = 1.0;
        // The label text is the same for every object except the track id.
        text.text = "vehicle\nVelocity: 1.2\nTrack Id: " + std::to_string(o.trackId) + "\n";
        array->markers.push_back(text);
    }
    return array;
}

}  // namespace

int main()
{
    auto& host = tarnview_test::RvizTestHost::Get();
    // Reset clears earlier state of the shared host; the static transform from map to objects and
    // the fixed frame map let both displays resolve their frame, and 1.5 s of events lets the
    // transform arrive before any display exists.
    host.Reset();
    rviz::VisualizationManager* manager = host.Manager();
    tf2_ros::StaticTransformBroadcaster broadcaster;
    geometry_msgs::TransformStamped t;
    t.header.stamp = ros::Time::now();
    t.header.frame_id = "map";
    t.child_frame_id = "objects";
    t.transform.rotation.w = 1.0;
    broadcaster.sendTransform(t);
    manager->setFixedFrame("map");
    host.ProcessEvents(1500);

    FrameTimer frameTimer;
    // The frame timer is registered with Ogre so RunPhase can read frame times; it lives on this
    // stack, so it is removed again before exit.
    Ogre::Root::getSingleton().addFrameListener(&frameTimer);

    rviz::Display* objectsDisplay = manager->createDisplay("tarnview::ObjectArrayDisplay", "objects", true);
    rviz::Display* markersDisplay = manager->createDisplay("rviz/MarkerArray", "markers", true);
    // createDisplay returns null when a display class cannot be made; the bench then exits with 1.
    if (objectsDisplay == nullptr || markersDisplay == nullptr) {
        std::fprintf(stderr, "displays could not be created\n");
        return 1;
    }
    objectsDisplay->subProp("Topic")->setValue("/bench_objects");
    markersDisplay->subProp("Marker Topic")->setValue("/bench_markers");
    ros::NodeHandle nh;
    ros::Publisher objectsPublisher = nh.advertise<custom::ObjectArray>("/bench_objects", 10);
    ros::Publisher markersPublisher = nh.advertise<visualization_msgs::MarkerArray>("/bench_markers", 10);
    // Waits up to 10 s for both displays to subscribe, so the first messages of a phase reach
    // them.
    host.WaitFor([&]() { return objectsPublisher.getNumSubscribers() > 0 && markersPublisher.getNumSubscribers() > 0; },
                 10000);

    // Every message is built once here, so the phases time the displays and publishing rather than
    // message construction.
    const custom::ObjectArray::Ptr good = MakeObjects(1000, false);
    const custom::ObjectArray::Ptr bad = MakeObjects(1000, true);
    const visualization_msgs::MarkerArray::Ptr markers100 = MakeMarkers(*good, 100);
    const visualization_msgs::MarkerArray::Ptr markers1000 = MakeMarkers(*good, 1000);
    // Empty messages between phases so each display starts from nothing drawn.
    const custom::ObjectArray::Ptr noObjects = MakeObjects(0, false);
    visualization_msgs::MarkerArray::Ptr clearMarkers(new visualization_msgs::MarkerArray);
    {
        visualization_msgs::Marker clear;
        clear.action = visualization_msgs::Marker::DELETEALL;
        clear.header.frame_id = "objects";
        clearMarkers->markers.push_back(clear);
    }

    constexpr int kMessagesPerPhase = 30;  // 3 s at 10 Hz
    // Each phase hands its publish function to RunPhase with a 100 ms period; the idle phase hands
    // an empty function.
    auto runPhase = [&](const std::function<void()>& publish) {
        return RunPhase(frameTimer, kMessagesPerPhase, std::chrono::milliseconds(100), publish);
    };
    // Runs before every phase, idle included, giving the displays 500 ms to handle the clearing
    // messages before the phase starts measuring.
    auto settle = [&]() {
        objectsPublisher.publish(noObjects);
        markersPublisher.publish(clearMarkers);
        host.ProcessEvents(500);
    };

    const char* names[] = {"idle", "objects (1000 -> 100 drawn)", "markers-100 (400 markers)",
                           "markers-1000 (4000 markers)", "objects-bad (bad field in every object)"};
    std::vector<std::function<void()>> phases = {
        nullptr,
        [&]() { objectsPublisher.publish(good); },
        [&]() { markersPublisher.publish(markers100); },
        [&]() { markersPublisher.publish(markers1000); },
        [&]() { objectsPublisher.publish(bad); },
    };
    std::vector<std::vector<double>> cpu(phases.size());
    std::vector<std::vector<double>> frame(phases.size());
    // All five phases run in each of three rounds, so a slow spell of the machine spreads over
    // several phases instead of landing on all three samples of one; the reported value is the
    // median of the three samples.
    for (int round = 0; round < 3; ++round) {
        for (size_t p = 0; p < phases.size(); ++p) {
            settle();
            const Sample s = runPhase(phases[p]);
            cpu[p].push_back(s.cpuMsPerMessage);
            frame[p].push_back(s.frameMs);
        }
    }
    const double idle = Median(cpu[0]);
    std::printf("%-42s %22s %16s\n", "phase (median of 3)", "GUI CPU ms/message", "mean frame ms");
    for (size_t p = 0; p < phases.size(); ++p) {
        // The idle row prints the raw idle CPU; every other row subtracts it, e.g. 0.9 ms with an
        // idle of 0.2 ms prints 0.7.
        const double work = p == 0 ? Median(cpu[p]) : Median(cpu[p]) - idle;
        std::printf("%-42s %22.3f %16.3f\n", names[p], work, Median(frame[p]));
    }
    // The CPU ratio compares objects with markers-100, the phase that draws the same 100 objects;
    // a non-positive markers cost, or a zero markers frame time below, prints 0 instead of
    // dividing.
    const double objects = Median(cpu[1]) - idle;
    const double markers = Median(cpu[2]) - idle;
    std::printf("CPU objects / equal-content MarkerArray: %.2f (target <= 1.5)\n",
                markers > 0 ? objects / markers : 0.0);
    std::printf("frame time objects / MarkerArray: %.2f (target <= 1.1)\n",
                Median(frame[2]) > 0 ? Median(frame[1]) / Median(frame[2]) : 0.0);

    // Memory over 10,000 messages, as fast as the display takes them.
    markersDisplay->setEnabled(false);
    // With the MarkerArray display off, the memory run measures the object display alone, starting
    // from a cleared state.
    settle();
    const long before = ResidentKiB();
    // If the display is not an ObjectArrayDisplay, the cast gives null and the pool size prints as
    // 0.
    auto* display = dynamic_cast<tarnview::ObjectArrayDisplay*>(objectsDisplay);
    // Alternates good and bad arrays; every fifth message, events are processed for at most 5 ms,
    // so the display handles messages between publishes rather than only at the end.
    for (int i = 0; i < 10000; ++i) {
        objectsPublisher.publish(i % 2 == 0 ? good : bad);
        if (i % 5 == 4) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (i == 2000 || i == 6000) {
            std::printf("resident after %d messages: %ld KiB\n", i, ResidentKiB());
        }
    }
    // A further second of events lets queued messages drain before the final reading; the pool
    // figure printed is the used plus idle objects of the display's visual pool.
    host.ProcessEvents(1000);
    const long after = ResidentKiB();
    std::printf("resident before / after 10,000 messages: %ld / %ld KiB (%+ld KiB), pool %lu objects\n", before,
                after, after - before,
                display != nullptr ? display->GetVisual()->GetPool()->GetUsedSize() +
                                         display->GetVisual()->GetPool()->GetIdleSize()
                                   : 0UL);
    // Ogre holds a pointer to frameTimer, so it is removed first; stdout is flushed by hand
    // because _Exit ends the process without flushing stdio or running static destructors and
    // atexit handlers.
    Ogre::Root::getSingleton().removeFrameListener(&frameTimer);
    std::fflush(stdout);
    std::_Exit(0);
}
