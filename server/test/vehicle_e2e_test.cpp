// The vehicle, driving and planning data types end to end: a test client sends packets over
// TCP to the real `tarn` executable, which publishes them on a real roscore for a subscriber
// of this test and for `rostopic echo`.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <custom/KeyObject.h>
#include <custom/LocationStatus.h>
#include <custom/NavigationStatus.h>
#include <custom/RoadInfo.h>
#include <custom/SltSpace.h>
#include <custom/StSpace.h>
#include <custom/TrafficInfo.h>
#include <custom/VehicleStatus.h>

#include "support/body_builder.h"
#include "support/ros_wait.h"
#include "support/tarn_process.h"
#include "support/test_client.h"

namespace {

using TarnTest::BodyBuilder;
using TarnTest::MessageWaiter;
using tarn_test::TarnProcess;
using tarn_test::TestClient;

// Packet type numbers sent with each packet. Each one is paired below with one record's body
// builder and the message type that the subscriber on its topic expects.
constexpr uint32_t NAVIGATION_STATUS = 16;
constexpr uint32_t TRAFFIC_INFO = 17;
constexpr uint32_t VEHICLE_STATUS = 18;
constexpr uint32_t KEY_OBJECT = 22;
constexpr uint32_t LOCATION_STATUS = 23;
constexpr uint32_t ROAD_INFO = 24;
constexpr uint32_t ST_SPACE = 27;
constexpr uint32_t SLT_SPACE = 28;

// UTF-8 encoding of U+00A0, the no-break space. Some of the server's log texts end with it, so
// those expected texts append it to match exactly.
const std::string NBSP = "\xC2\xA0";

// InternalVehicleStatus, 127 bytes.
std::vector<uint8_t> VehicleStatusBody(const std::string& frameId)
{
    // 127 bytes: the 76-byte header, a gear byte, four f64, two one-byte light fields and two more
    // f64 (76 + 1 + 32 + 2 + 16). The first test checks each value here field by field.
    return BodyBuilder()
        .Header(1, 1700000000, 42, frameId)
        .U8(4).F64(-12.5).F64(-0.25).F64(36.5).F64(1.25).U8(2).U8(1).F64(0.5).F64(0.0)
        .Bytes();
}

// InternalLocationStatus, 79 bytes.
std::vector<uint8_t> LocationStatusBody(const std::string& frameId)
{
    // 79 bytes: the 76-byte header plus three u8 values. The test expects satellites 12, type 3
    // and state 9.
    return BodyBuilder().Header(1, 1700000000, 42, frameId).U8(12).U8(3).U8(9).Bytes();
}

// InternalKeyObject, 137 bytes.
std::vector<uint8_t> KeyObjectBody()
{
    // 137 bytes: the header, an i32 id, a u8 class, then seven f64 (76 + 4 + 1 + 56). The seven
    // are speed, the x, y, z and w of the orientation, and the lateral and vertical distances.
    return BodyBuilder()
        .Header(1, 1700000000, 42, "/map")
        .I32(-7).U8(2).F64(8.5).F64(0.0).F64(0.0).F64(0.5).F64(0.75).F64(-1.5).F64(22.0)
        .Bytes();
}

// InternalTrafficInfo, 100 bytes.
std::vector<uint8_t> TrafficInfoBody()
{
    // 100 bytes (76 + 1 + 4 + 8 + 1 + 1 + 8 + 1). The u32 reserved time follows a single byte, so
    // it starts at offset 77.
    return BodyBuilder()
        .Header(1, 1700000000, 42, "/map")
        .U8(3).U32(123456).F64(45.5).U8(2).U8(7).F64(60.0).U8(32)
        .Bytes();
}

// InternalNavigationStatus, 78 bytes.
std::vector<uint8_t> NavigationStatusBody()
{
    // Only one leading slash is removed, so "//map" is expected to arrive as "/map". The length is
    // 76 + 2 = 78.
    return BodyBuilder().Header(1, 1700000000, 42, "//map").U8(4).U8(15).Bytes();
}

// InternalRoadInfo, 138 bytes.
std::vector<uint8_t> RoadInfoBody()
{
    // 138 bytes (76 + 8 + 5 + 40 + 1 + 8). The lane id is the largest uint64, so all 64 bits must
    // survive the trip.
    return BodyBuilder()
        .Header(1, 1700000000, 42, "base_link")
        .U64(std::numeric_limits<uint64_t>::max())
        .U8(1).U8(2).U8(15).U8(1).U8(0)
        .F64(0.01).F64(-0.02).F64(150.0).F64(420.5).F64(3000.0)
        .U8(8).F64(80.0)
        .Bytes();
}

// InternalStSpace: counts (1, 2, 0, 1), then four 84-byte points.
std::vector<uint8_t> StSpaceBody()
{
    // There is no header: four u32 counts (16 bytes) are followed by 4 + 64 + 8 + 8 = 84-byte
    // points, 16 + 4 * 84 = 352 bytes in all. The points fill the lists in count order: point 0
    // goes to firstStTrack, points 1 and 2 to optimizedStTrack, none to stSpeedLimit, and point 3
    // to stObjects.
    BodyBuilder body;
    body.U32(1).U32(2).U32(0).U32(1);
    for (int i = 0; i < 4; ++i) {
        // Point i carries type i, s = 10i and t = 0.5i. Only point 3 gets an id, so stObjects[0]
        // is "/obstacle", and its slash is kept because no frame-id rule applies here.
        body.I32(i).Text(i == 3 ? "/obstacle" : "", 64).F64(10.0 * i).F64(0.5 * i);
    }
    return body.Bytes();
}

// InternalSltSpace: counts (0, 1, 2), then three 92-byte points.
std::vector<uint8_t> SltSpaceBody()
{
    // Three u32 counts (12 bytes) are followed by 92-byte points (4 + 64 + 3 * 8), 288 bytes in
    // all. With counts 0, 1 and 2, point 0 goes to sltSpeedLimit and points 1 and 2 go to
    // sltObjects.
    BodyBuilder body;
    body.U32(0).U32(1).U32(2);
    for (int i = 0; i < 3; ++i) {
        // Point i carries type -i, id car_i, s = 5i, l = -i and t = 0.25i. So sltObjects[1], which
        // is point 2, expects -2, car_2, 10, -2 and 0.5.
        body.I32(-i).Text("car_" + std::to_string(i), 64).F64(5.0 * i).F64(-1.0 * i).F64(0.25 * i);
    }
    return body.Bytes();
}

// Every test starts its own server process and client connection, while the ROS node of this
// process is set up once for the whole suite.
class VehicleEndToEndTest : public ::testing::Test {
protected:
    // ROS can be initialised only once per process, hence the suite-level hook.
    static void SetUpTestSuite() { TarnTest::InitRos("vehicle_e2e_test"); }

    // Starts the server on a free port, passing extra command-line arguments such as "-d". It then
    // connects the client over loopback and prints the server's output if the start fails.
    void StartTarn(const std::vector<std::string>& extra = {})
    {
        const uint16_t port = tarn_test::FreePort();
        ASSERT_TRUE(tarn_.StartServer(port, extra)) << tarn_.Output();
        ASSERT_TRUE(client_.Connect("127.0.0.1", port));
    }

    // The server creates its publisher with the first packet of a topic, and a message
    // reaches the subscriber only once the two are connected: the packet is sent again
    // until one arrives.
    template <typename M>
    bool Deliver(uint32_t type, const std::string& topic, const std::vector<uint8_t>& body,
        MessageWaiter<M>& waiter)
    {
        // Gives up after 100 sends of roughly 0.1 s each, about ten seconds in all. A resend can
        // still land after the first message, so callers read only Messages()[0].
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (!client_.SendPacket(type, topic, body)) {
                return false;
            }
            if (waiter.WaitForMessages(1, 0.1)) {
                return true;
            }
        }
        return false;
    }

    // tarn_ owns the server process and its captured output; client_ holds the TCP connection to
    // it.
    TarnProcess tarn_;
    TestClient client_;
};

TEST_F(VehicleEndToEndTest, EveryTypeTravelsThroughTheServer)
{
    StartTarn();

    MessageWaiter<custom::VehicleStatus> vehicle("/e2e_vehicle_status");
    // "/base_link" is sent and "base_link" is expected, because the server strips one leading
    // slash.
    ASSERT_TRUE(Deliver(VEHICLE_STATUS, "/e2e_vehicle_status", VehicleStatusBody("/base_link"), vehicle));
    {
        const auto& m = vehicle.Messages()[0];
        EXPECT_EQ(m.header.frame_id, "base_link");
        // Both stamp values come straight from the Header arguments of the body builder.
        EXPECT_EQ(m.header.stamp.sec, 1700000000U);
        EXPECT_EQ(m.header.stamp.nsec, 42U);
        EXPECT_EQ(m.gear, 4);
        EXPECT_EQ(m.steeringWheelAngle, -12.5);
        EXPECT_EQ(m.steeringWheelRadians, -0.25);
        EXPECT_EQ(m.vehicleSpeed, 36.5);
        EXPECT_EQ(m.vehicleAcceleration, 1.25);
        EXPECT_EQ(m.turnLight, 2);
        EXPECT_EQ(m.hazardLights, 1);
        EXPECT_EQ(m.throttle, 0.5);
        EXPECT_EQ(m.brake, 0.0);
    }

    MessageWaiter<custom::LocationStatus> location("/e2e_location_status");
    ASSERT_TRUE(Deliver(LOCATION_STATUS, "/e2e_location_status", LocationStatusBody("gps"), location));
    EXPECT_EQ(location.Messages()[0].header.frame_id, "gps");
    EXPECT_EQ(location.Messages()[0].searchedSattelites, 12);
    EXPECT_EQ(location.Messages()[0].locationType, 3);
    EXPECT_EQ(location.Messages()[0].locationState, 9);

    MessageWaiter<custom::KeyObject> key("/e2e_key_object");
    ASSERT_TRUE(Deliver(KEY_OBJECT, "/e2e_key_object", KeyObjectBody(), key));
    {
        const auto& m = key.Messages()[0];
        // The key object's header frame id "/map" arrives as "map".
        EXPECT_EQ(m.header.frame_id, "map");
        EXPECT_EQ(m.id, -7);
        EXPECT_EQ(m.classification, 2);
        EXPECT_EQ(m.speed, 8.5);
        EXPECT_EQ(m.speedOrientation.z, 0.5);
        EXPECT_EQ(m.speedOrientation.w, 0.75);
        EXPECT_EQ(m.lateralDistance, -1.5);
        EXPECT_EQ(m.verticalDistance, 22.0);
    }

    MessageWaiter<custom::TrafficInfo> traffic("/e2e_traffic_info");
    ASSERT_TRUE(Deliver(TRAFFIC_INFO, "/e2e_traffic_info", TrafficInfoBody(), traffic));
    {
        const auto& m = traffic.Messages()[0];
        EXPECT_EQ(m.header.frame_id, "map");
        EXPECT_EQ(m.trafficLightState, 3);
        EXPECT_EQ(m.trafficLightReservedTime, 123456U);
        EXPECT_EQ(m.trafficLightDistance, 45.5);
        EXPECT_EQ(m.trafficLightLaneId, 2);
        EXPECT_EQ(m.trafficLightType, 7);
        EXPECT_EQ(m.speed_limit, 60.0);
        EXPECT_EQ(m.trafficSign, 32);
    }

    MessageWaiter<custom::NavigationStatus> navigation("/e2e_navigation_status");
    ASSERT_TRUE(Deliver(NAVIGATION_STATUS, "/e2e_navigation_status", NavigationStatusBody(), navigation));
    EXPECT_EQ(navigation.Messages()[0].header.frame_id, "/map");
    EXPECT_EQ(navigation.Messages()[0].navSceneType, 4);
    EXPECT_EQ(navigation.Messages()[0].navStatus, 15);

    MessageWaiter<custom::RoadInfo> road("/e2e_road_info");
    ASSERT_TRUE(Deliver(ROAD_INFO, "/e2e_road_info", RoadInfoBody(), road));
    {
        const auto& m = road.Messages()[0];
        EXPECT_EQ(m.header.frame_id, "base_link");
        EXPECT_EQ(m.laneId, std::numeric_limits<uint64_t>::max());
        EXPECT_EQ(m.laneType, 1);
        EXPECT_EQ(m.leftLaneType, 2);
        EXPECT_EQ(m.rightLaneType, 15);
        EXPECT_EQ(m.canChangeLane, 1);
        EXPECT_EQ(m.canDriveByLane, 0);
        EXPECT_EQ(m.roadCurvature, 0.01);
        EXPECT_EQ(m.roadGradient, -0.02);
        EXPECT_EQ(m.distanceToIntersection, 150.0);
        EXPECT_EQ(m.roadResidueLength, 420.5);
        EXPECT_EQ(m.distanceToEnd, 3000.0);
        EXPECT_EQ(m.frontIntersectionType, 8);
        EXPECT_EQ(m.laneSpeedLimit, 80.0);
    }

    MessageWaiter<custom::StSpace> st("/e2e_st_space");
    ASSERT_TRUE(Deliver(ST_SPACE, "/e2e_st_space", StSpaceBody(), st));
    {
        const auto& m = st.Messages()[0];
        // The sizes are asserted before any indexing, so a wrong split of points fails here
        // instead of reading past the end.
        ASSERT_EQ(m.firstStTrack.size(), 1U);
        ASSERT_EQ(m.optimizedStTrack.size(), 2U);
        EXPECT_TRUE(m.stSpeedLimit.empty());
        ASSERT_EQ(m.stObjects.size(), 1U);
        EXPECT_EQ(m.optimizedStTrack[1].type, 2);
        EXPECT_EQ(m.optimizedStTrack[1].sValue, 20.0);
        EXPECT_EQ(m.optimizedStTrack[1].tValue, 1.0);
        EXPECT_EQ(m.stObjects[0].id, "/obstacle");
    }

    MessageWaiter<custom::SltSpace> slt("/e2e_slt_space");
    ASSERT_TRUE(Deliver(SLT_SPACE, "/e2e_slt_space", SltSpaceBody(), slt));
    {
        const auto& m = slt.Messages()[0];
        EXPECT_TRUE(m.optimizedSltTrack.empty());
        ASSERT_EQ(m.sltSpeedLimit.size(), 1U);
        ASSERT_EQ(m.sltObjects.size(), 2U);
        EXPECT_EQ(m.sltSpeedLimit[0].id, "car_0");
        EXPECT_EQ(m.sltObjects[1].type, -2);
        EXPECT_EQ(m.sltObjects[1].id, "car_2");
        EXPECT_EQ(m.sltObjects[1].sValue, 10.0);
        EXPECT_EQ(m.sltObjects[1].lValue, -2.0);
        EXPECT_EQ(m.sltObjects[1].tValue, 0.5);
    }
}

// Refusals inside the server: a body one byte short and a bad frame id are logged by the
// server and nothing is published; the connection stays usable.
TEST_F(VehicleEndToEndTest, ServerRefusesBadBodiesAndKeepsTheConnection)
{
    StartTarn();
    MessageWaiter<custom::VehicleStatus> vehicle("/e2e_refused");
    // The first delivery connects publisher and subscriber. Clear() then empties the waiter, so
    // any later message can only come from the packets that follow.
    ASSERT_TRUE(Deliver(VEHICLE_STATUS, "/e2e_refused", VehicleStatusBody("map"), vehicle));
    vehicle.Clear();

    auto shortBody = VehicleStatusBody("map");
    // Dropping the last byte gives 126 bytes, the actual length quoted in the expected log text.
    shortBody.pop_back();
    ASSERT_TRUE(client_.SendPacket(VEHICLE_STATUS, "/e2e_refused", shortBody));
    EXPECT_TRUE(tarn_.WaitForLog("An incomplete InternalVehicleStatus buffer is obtained. The expected length is 127 "
                                 "and the actual length is 126. Check whether jox-lib and Tarn versions are matched." +
                                     NBSP,
        5000))
        << tarn_.Output();

    // "2d" starts with a digit, which the frame-id rule refuses.
    ASSERT_TRUE(client_.SendPacket(VEHICLE_STATUS, "/e2e_refused", VehicleStatusBody("2d")));
    EXPECT_TRUE(tarn_.WaitForLog("Invalid header->FrameId (2d). A valid FrameId must start with an English "
                                 "letter(a-z/A-Z) or / and consist of uppercase and lowercase letters,digits,"
                                 "slashes(/),or underscores(_)",
        5000))
        << tarn_.Output();
    // Neither refused packet may produce a message within half a second.
    EXPECT_TRUE(vehicle.ExpectNoMoreMessages(0.5));
    EXPECT_TRUE(vehicle.Messages().empty());

    // A valid packet on the same connection is still published, with "/odom" arriving as "odom".
    ASSERT_TRUE(client_.SendPacket(VEHICLE_STATUS, "/e2e_refused", VehicleStatusBody("/odom")));
    ASSERT_TRUE(vehicle.WaitForMessages(1));
    EXPECT_EQ(vehicle.Messages()[0].header.frame_id, "odom");

    // St counts whose 32-bit product wraps around to the body's length: (2^30 + 1) * 84 is 84
    // modulo 2^32, so 16 + 84 bytes would "match" and a billion points would be read.
    MessageWaiter<custom::StSpace> st("/e2e_refused_st");
    // The publisher is connected and cleared first, just as for the vehicle status above.
    ASSERT_TRUE(Deliver(ST_SPACE, "/e2e_refused_st", StSpaceBody(), st));
    st.Clear();
    BodyBuilder wrapping;
    // This body is 16 + 84 = 100 bytes, and the first count is 2^30 + 1. The expected length in
    // the log is (2^30 + 1) * 84 + 16 = 90194313316, which shows the server computes it without
    // 32-bit wrap-around.
    wrapping.U32(0x40000001U).U32(0).U32(0).U32(0).I32(1).Text("wrap", 64).F64(1.0).F64(2.0);
    ASSERT_TRUE(client_.SendPacket(ST_SPACE, "/e2e_refused_st", wrapping.Bytes()));
    EXPECT_TRUE(tarn_.WaitForLog("An incomplete InternalStSpace buffer is obtained. The expected length is "
                                 "90194313316, and the actual length is 100. Check whether jox-lib and Tarn versions "
                                 "are matched." + NBSP,
        5000))
        << tarn_.Output();
    EXPECT_TRUE(st.ExpectNoMoreMessages(0.5));
    EXPECT_TRUE(st.Messages().empty());
    // After the refusal, a normal ST body on the same connection still arrives with its two
    // optimized points.
    ASSERT_TRUE(client_.SendPacket(ST_SPACE, "/e2e_refused_st", StSpaceBody()));
    ASSERT_TRUE(st.WaitForMessages(1));
    EXPECT_EQ(st.Messages()[0].optimizedStTrack.size(), 2U);
}

// With "-d" the server verifies nothing: a frame id that the verification refuses is
// published as it came.
TEST_F(VehicleEndToEndTest, DisabledVerificationPublishesBadFrameIds)
{
    // "-d" turns off the server's verification for the whole process.
    StartTarn({"-d"});
    MessageWaiter<custom::LocationStatus> location("/e2e_unverified");
    // "2d" has no leading slash to strip, so it is published unchanged.
    ASSERT_TRUE(Deliver(LOCATION_STATUS, "/e2e_unverified", LocationStatusBody("2d"), location));
    EXPECT_EQ(location.Messages()[0].header.frame_id, "2d");
    EXPECT_EQ(location.Messages()[0].locationState, 9);
}

TEST_F(VehicleEndToEndTest, RostopicEchoShowsVehicleStatus)
{
    StartTarn();
    // The output file goes under TARN_TEST_WORKDIR if that is set, else the current directory.
    const char* workdir = std::getenv("TARN_TEST_WORKDIR");
    const std::string out = std::string(workdir != nullptr ? workdir : ".") + "/echo_vehicle_status.txt";
    // -n 1 makes rostopic exit after one message, and timeout 30 bounds it otherwise. The trailing
    // & lets system() return at once, and 2>&1 puts errors in the file too.
    const std::string command = "timeout 30 rostopic echo -n 1 /e2e_echo_vehicle > " + out + " 2>&1 &";
    ASSERT_EQ(std::system(command.c_str()), 0);

    std::string text;
    // A packet is sent on every poll because rostopic subscribes only some time after it starts.
    // Polling stops once the file shows the "---" that rostopic prints after a message, shows
    // ERROR, or 30 s have passed.
    TarnTest::WaitUntil(
        [&] {
            EXPECT_TRUE(client_.SendPacket(VEHICLE_STATUS, "/e2e_echo_vehicle", VehicleStatusBody("/base_link")));
            std::ifstream file(out);
            std::stringstream content;
            content << file.rdbuf();
            text = content.str();
            return text.find("---") != std::string::npos || text.find("ERROR") != std::string::npos;
        },
        30.0);
    // rostopic prints the message as YAML: the frame id quoted, the stamp's seconds as "secs", and
    // the fields one per line in message order, with 0.0 printed as "0.0".
    EXPECT_NE(text.find("frame_id: \"base_link\""), std::string::npos) << text;
    EXPECT_NE(text.find("secs: 1700000000"), std::string::npos) << text;
    EXPECT_NE(text.find("gear: 4\nsteeringWheelAngle: -12.5\nsteeringWheelRadians: -0.25\nvehicleSpeed: 36.5\n"
                        "vehicleAcceleration: 1.25\nturnLight: 2\nhazardLights: 1\nthrottle: 0.5\nbrake: 0.0"),
        std::string::npos)
        << text;
}

}  // namespace
