#ifndef TARNVIEW_TEST_SUPPORT_DRIVING_H
#define TARNVIEW_TEST_SUPPORT_DRIVING_H

// Shared by the driving-information panel tests: the real `tarn` with a connected test
// client feeding the panels' topics, packet bodies of the driving types, and the real
// rviz program run on the test's display with a screenshot taken by FFmpeg's x11grab.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <ros/service.h>

#include <QApplication>
#include <QString>

#include "support/body_builder.h"
#include "support/rviz_program.h"
#include "support/rviz_test_host.h"
#include "support/tarn_process.h"
#include "support/test_client.h"

namespace driving_test {

constexpr uint32_t kNavigationStatusType = 16;
constexpr uint32_t kTrafficInfoType = 17;
constexpr uint32_t kVehicleStatusType = 18;
constexpr uint32_t kKeyObjectType = 22;
constexpr uint32_t kLocationStatusType = 23;
constexpr uint32_t kRoadInfoType = 24;

struct VehicleValues {
    uint8_t gear = 0;
    double steeringWheelAngle = 0;
    double steeringWheelRadians = 0;
    double vehicleSpeed = 0;
    double vehicleAcceleration = 0;
    uint8_t turnLight = 0;
    uint8_t hazardLights = 0;
    double throttle = 0;
    double brake = 0;
};

inline std::vector<uint8_t> VehicleStatusBody(const VehicleValues& v)
{
    return TarnTest::BodyBuilder()
        .Header(0, 1700000000, 0, "base_link")
        .U8(v.gear).F64(v.steeringWheelAngle).F64(v.steeringWheelRadians).F64(v.vehicleSpeed)
        .F64(v.vehicleAcceleration).U8(v.turnLight).U8(v.hazardLights).F64(v.throttle).F64(v.brake)
        .Bytes();
}

struct KeyObjectValues {
    int32_t id = 0;
    uint8_t classification = 0;
    double speed = 0;
    double x = 0, y = 0, z = 0, w = 1;
    double lateralDistance = 0;
    double verticalDistance = 0;
};

inline std::vector<uint8_t> KeyObjectBody(const KeyObjectValues& v)
{
    return TarnTest::BodyBuilder()
        .Header(0, 1700000000, 0, "base_link")
        .I32(v.id).U8(v.classification).F64(v.speed).F64(v.x).F64(v.y).F64(v.z).F64(v.w)
        .F64(v.lateralDistance).F64(v.verticalDistance)
        .Bytes();
}

inline std::vector<uint8_t> NavigationStatusBody(uint8_t navSceneType, uint8_t navStatus)
{
    return TarnTest::BodyBuilder().Header(0, 1700000000, 0, "base_link").U8(navSceneType).U8(navStatus).Bytes();
}

struct TrafficValues {
    uint8_t trafficLightState = 0;
    uint32_t trafficLightReservedTime = 0;
    double trafficLightDistance = 0;
    uint8_t trafficLightLaneId = 0;
    uint8_t trafficLightType = 0;
    double speedLimit = 0;
    uint8_t trafficSign = 0;
};

inline std::vector<uint8_t> TrafficInfoBody(const TrafficValues& v)
{
    return TarnTest::BodyBuilder()
        .Header(0, 1700000000, 0, "base_link")
        .U8(v.trafficLightState).U32(v.trafficLightReservedTime).F64(v.trafficLightDistance)
        .U8(v.trafficLightLaneId).U8(v.trafficLightType).F64(v.speedLimit).U8(v.trafficSign)
        .Bytes();
}

inline std::vector<uint8_t> LocationStatusBody(uint8_t satellites, uint8_t locationType, uint8_t locationState)
{
    return TarnTest::BodyBuilder()
        .Header(0, 1700000000, 0, "base_link").U8(satellites).U8(locationType).U8(locationState).Bytes();
}

struct RoadValues {
    uint64_t laneId = 0;
    uint8_t laneType = 0, leftLaneType = 0, rightLaneType = 0;
    bool canChangeLane = false, canDriveByLane = false;
    double roadCurvature = 0, roadGradient = 0, distanceToIntersection = 0, roadResidueLength = 0,
           distanceToEnd = 0;
    uint8_t frontIntersectionType = 0;
    double laneSpeedLimit = 0;
};

inline std::vector<uint8_t> RoadInfoBody(const RoadValues& v)
{
    return TarnTest::BodyBuilder()
        .Header(0, 1700000000, 0, "base_link")
        .U64(v.laneId).U8(v.laneType).U8(v.leftLaneType).U8(v.rightLaneType)
        .U8(v.canChangeLane ? 1 : 0).U8(v.canDriveByLane ? 1 : 0)
        .F64(v.roadCurvature).F64(v.roadGradient).F64(v.distanceToIntersection).F64(v.roadResidueLength)
        .F64(v.distanceToEnd).U8(v.frontIntersectionType).F64(v.laneSpeedLimit)
        .Bytes();
}

// The real data server on a free loopback port with one connected client.
class Road {
public:
    bool Start()
    {
        const uint16_t port = tarn_test::FreePort();
        return tarn.StartServer(port) && client.Connect("127.0.0.1", port);
    }

    bool Send(uint32_t type, const std::string& topic, const std::vector<uint8_t>& body)
    {
        return client.SendPacket(type, topic, body);
    }

    // The server creates a topic's publisher with its first packet and a subscriber takes
    // a moment to connect: sends the body again until `arrived` holds (GUI events run in
    // between), then lets the extra copies drain until `settled` reports no change.
    bool SendUntil(uint32_t type, const std::string& topic, const std::vector<uint8_t>& body,
        const std::function<bool()>& arrived, const std::function<int()>& counter)
    {
        auto& host = tarnview_test::RvizTestHost::Get();
        for (int attempt = 0; attempt < 150; ++attempt) {
            if (!Send(type, topic, body)) {
                return false;
            }
            if (host.WaitFor(arrived, 100)) {
                int last = counter();
                for (;;) {
                    host.ProcessEvents(300);
                    const int now = counter();
                    if (now == last) {
                        return true;
                    }
                    last = now;
                }
            }
        }
        return false;
    }

    tarn_test::TarnProcess tarn;
    tarn_test::TestClient client;
};

// The rviz program on the test's display with the given panels; `feed` runs on a thread of
// its own while rviz runs (until `stop` is set). A screenshot of the whole display is taken
// after rviz has drawn for a while. Returns rviz's output; `exitedEarly` tells whether rviz
// ended by itself.
inline std::string RunRvizWithPanels(const std::vector<std::string>& panels, const std::string& tag,
    const std::function<void(const std::atomic<bool>& stop)>& feed, const QString& screenshot, bool& exitedEarly)
{
    std::ostringstream file;
    file << "Panels:\n";
    for (const std::string& name : panels) {
        file << "  - Class: " << name << "\n    Name: " << name << "\n";
    }
    file << "Visualization Manager:\n  Class: \"\"\n  Displays:\n"
         << "    - Class: rviz/Grid\n      Enabled: true\n      Name: Grid\n"
         << "  Global Options:\n    Fixed Frame: map\n  Tools:\n    - Class: rviz/Interact\n"
         << "Window Geometry:\n  Height: 1000\n  Width: 1400\n  X: 0\n  Y: 0\n";
    const std::string config = tarnview_test::OutputPath(QString::fromStdString(tag + ".rviz")).toStdString();
    const std::string log = tarnview_test::OutputPath(QString::fromStdString(tag + ".log")).toStdString();
    std::ofstream(config) << file.str();

    std::atomic<bool> stop(false);
    std::thread feeder([&] { feed(stop); });

    const pid_t child = tarnview_test::StartRviz(config, "rviz_" + tag, log);
    int status = 0;
    exitedEarly = child < 0;
    const auto sleep = [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); };
    if (child > 0 && tarnview_test::WaitForRviz(child, "rviz_" + tag, sleep, status, exitedEarly)) {
        // Let the subscriptions connect and the panels draw what arrives.
        std::this_thread::sleep_for(std::chrono::seconds(4));
    }
    if (!exitedEarly) {
        const char* display = std::getenv("DISPLAY");
        const std::string command = std::string("ffmpeg -loglevel error -y -f x11grab -video_size 1400x1000 -i ") +
                                    (display != nullptr ? display : ":0") + "+0,0 -frames:v 1 '" +
                                    screenshot.toStdString() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        tarnview_test::StopRviz(child, status);
    }
    stop = true;
    feeder.join();
    return tarnview_test::ReadTextFile(log);
}

using tarnview_test::PluginErrors;

}  // namespace driving_test

#endif
