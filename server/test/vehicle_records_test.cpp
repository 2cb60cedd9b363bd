// The six fixed-record converters of the vehicle and driving messages (vehicle status,
// location status, key object, traffic info, navigation status, road info) on a real
// roscore: every field as sent, frame ids, the frame-id verification and its switch, the
// offset filter that must change nothing, refused lengths, null buffers and unusable
// publishers with each converter's own texts and order of checks.
//
// Each record is described once below, field by field from its layout, with values that
// lie outside their enumerations and unaligned multi-byte fields; the typed tests run the
// same table of cases on every converter.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <std_msgs/String.h>

#include "converter/key_object_converter.h"
#include "converter/road_info_converter.h"
#include "converter/traffic_info_converter.h"
#include "converter/vehicle_status_converter.h"
#include "support/body_builder.h"
#include "support/converter_support.h"
#include "support/log_capture.h"
#include "support/ros_wait.h"

namespace {

using TarnTest::BodyBuilder;
using TarnTest::ConvertBody;
using TarnTest::LogCapture;
using TarnTest::MessageWaiter;

const std::string NBSP = "\xC2\xA0";
const std::string SUFFIX = ". Check whether jox-lib and Tarn versions are matched.";

// A nanosecond count above one second travels as sent.
constexpr uint32_t STAMP_SEC = 1700000123;
constexpr uint32_t STAMP_NSEC = 1500000000;

template <typename M>
void ExpectStamp(const M& message)
{
    // header.seq is not compared: roscpp writes its own publication counter into the
    // sequence number of every message with a header it sends.
    EXPECT_EQ(message.header.stamp.sec, STAMP_SEC);
    EXPECT_EQ(message.header.stamp.nsec, STAMP_NSEC);
}

// ---- The records -----------------------------------------------------------------------

struct VehicleStatusRecord {
    using Message = custom::VehicleStatus;
    using Converter = Tarn::VehicleStatusConverter;
    static constexpr const char* NAME = "vehicle_status";
    static constexpr size_t LENGTH = 127;
    static constexpr bool PUBLISHER_FIRST = true;

    // InternalVehicleStatus: header, gear u8, angle f64, radians f64, speed f64,
    // acceleration f64, turn light u8, hazard lights u8, throttle f64, brake f64.
    static std::vector<uint8_t> Body(const std::string& frameId)
    {
        return BodyBuilder()
            .Header(5, STAMP_SEC, STAMP_NSEC, frameId)
            .U8(11)  // no gear constant has 11
            .F64(-12.5).F64(-0.21816615649929116).F64(-8.25).F64(-0.75)
            .U8(7)   // no turn light constant has 7
            .U8(1)
            .F64(1.5).F64(-0.125)  // pedals outside 0..1 travel as sent
            .Bytes();
    }
    static void ExpectFields(const Message& m)
    {
        ExpectStamp(m);
        EXPECT_EQ(m.gear, 11);
        EXPECT_EQ(m.steeringWheelAngle, -12.5);
        EXPECT_EQ(m.steeringWheelRadians, -0.21816615649929116);
        EXPECT_EQ(m.vehicleSpeed, -8.25);
        EXPECT_EQ(m.vehicleAcceleration, -0.75);
        EXPECT_EQ(m.turnLight, 7);
        EXPECT_EQ(m.hazardLights, 1);
        EXPECT_EQ(m.throttle, 1.5);
        EXPECT_EQ(m.brake, -0.125);
    }
    static std::string NullText()
    {
        return "The input parameter \"const uint8_t *buffer\" in VehicleStatusConverter is null. Check whether jox-lib "
               "has sent data." + NBSP;
    }
    static std::string PublisherText()
    {
        return "Publisher<custom::VehicleStatus> in VehicleStatusConverter is not initialized. Memory may be "
               "insufficient. Release memory and restart Tarn";
    }
    static std::string LengthText(size_t actual)
    {
        return "An incomplete InternalVehicleStatus buffer is obtained. The expected length is 127 and the actual "
               "length is " + std::to_string(actual) + SUFFIX + NBSP;
    }
};

struct LocationStatusRecord {
    using Message = custom::LocationStatus;
    using Converter = Tarn::LocationStatusConverter;
    static constexpr const char* NAME = "location_status";
    static constexpr size_t LENGTH = 79;
    static constexpr bool PUBLISHER_FIRST = true;

    // InternalLocationStatus: header, satellites u8, location type u8, location state u8.
    static std::vector<uint8_t> Body(const std::string& frameId)
    {
        return BodyBuilder().Header(6, STAMP_SEC, STAMP_NSEC, frameId).U8(17).U8(9).U8(200).Bytes();
    }
    static void ExpectFields(const Message& m)
    {
        ExpectStamp(m);
        EXPECT_EQ(m.searchedSattelites, 17);
        EXPECT_EQ(m.locationType, 9);  // no location type constant has 9
        EXPECT_EQ(m.locationState, 200);
    }
    static std::string NullText()
    {
        return "The input parameter \"const uint8_t *buffer\" in LocationStatusConverter is null. Check whether "
               "jox-lib has sent data." + NBSP;
    }
    static std::string PublisherText()
    {
        return "Publisher<custom::LocationStatus> in LocationStatusConverter is not initialized. Memory may be "
               "insufficient. Release memory and restart Tarn.";
    }
    static std::string LengthText(size_t actual)
    {
        return "An incomplete InternalLocationStatus buffer is obtained. The expected length is 79 and the actual "
               "length is " + std::to_string(actual) + SUFFIX;
    }
};

struct KeyObjectRecord {
    using Message = custom::KeyObject;
    using Converter = Tarn::KeyObjectConverter;
    static constexpr const char* NAME = "key_object";
    static constexpr size_t LENGTH = 137;
    static constexpr bool PUBLISHER_FIRST = true;

    // InternalKeyObject: header, id i32, class u8, speed f64, quaternion x y z w f64,
    // lateral distance f64, longitudinal distance f64.
    static std::vector<uint8_t> Body(const std::string& frameId)
    {
        return BodyBuilder()
            .Header(7, STAMP_SEC, STAMP_NSEC, frameId)
            .I32(-42)
            .U8(9)  // no classification constant has 9
            .F64(13.5)
            .F64(0.25).F64(-0.5).F64(2.0).F64(0.0)  // not normalised, copied as sent
            .F64(-1.75).F64(30.125)
            .Bytes();
    }
    static void ExpectFields(const Message& m)
    {
        ExpectStamp(m);
        EXPECT_EQ(m.id, -42);
        EXPECT_EQ(m.classification, 9);
        EXPECT_EQ(m.speed, 13.5);
        EXPECT_EQ(m.speedOrientation.x, 0.25);
        EXPECT_EQ(m.speedOrientation.y, -0.5);
        EXPECT_EQ(m.speedOrientation.z, 2.0);
        EXPECT_EQ(m.speedOrientation.w, 0.0);
        EXPECT_EQ(m.lateralDistance, -1.75);
        EXPECT_EQ(m.verticalDistance, 30.125);
    }
    static std::string NullText()
    {
        return "The input parameter \"const uint8_t *buffer\" in KeyObjectConverter is null. Check whether jox-lib "
               "has sent data." + NBSP;
    }
    static std::string PublisherText()
    {
        return "Publisher<custom::KeyObject> in KeyObjectConverter is not initialized. Memory may be insufficient. "
               "Release memory and restart Tarn";
    }
    static std::string LengthText(size_t actual)
    {
        return "An incomplete InternalKeyObject buffer is obtained. The expected length is 137 and the actual length "
               "is " + std::to_string(actual) + SUFFIX + NBSP;
    }
};

struct TrafficInfoRecord {
    using Message = custom::TrafficInfo;
    using Converter = Tarn::TrafficInfoConverter;
    static constexpr const char* NAME = "traffic_info";
    static constexpr size_t LENGTH = 100;
    static constexpr bool PUBLISHER_FIRST = false;

    // InternalTrafficInfo: header, light state u8, reserved time u32 (unaligned at 77),
    // distance f64, lane id u8, light type u8, speed limit f64, traffic sign u8.
    static std::vector<uint8_t> Body(const std::string& frameId)
    {
        return BodyBuilder()
            .Header(8, STAMP_SEC, STAMP_NSEC, frameId)
            .U8(3)
            .U32(0xA1B2C3D4)
            .F64(45.25)
            .U8(250)
            .U8(9)    // no light type constant has 9
            .F64(60.0)
            .U8(200)  // no traffic sign constant has 200
            .Bytes();
    }
    static void ExpectFields(const Message& m)
    {
        ExpectStamp(m);
        EXPECT_EQ(m.trafficLightState, 3);
        EXPECT_EQ(m.trafficLightReservedTime, 0xA1B2C3D4U);
        EXPECT_EQ(m.trafficLightDistance, 45.25);
        EXPECT_EQ(m.trafficLightLaneId, 250);
        EXPECT_EQ(m.trafficLightType, 9);
        EXPECT_EQ(m.speed_limit, 60.0);
        EXPECT_EQ(m.trafficSign, 200);
    }
    static std::string NullText()
    {
        return "The input parameter \"const uint8_t *buffer\" in TrafficInfoConverter is null. Check whether jox-lib "
               "has sent data.";
    }
    static std::string PublisherText()
    {
        return "Publisher<custom::TrafficInfo> in TrafficInfoConverter is not initialized. Memory may be insufficient. "
               "Release memory and restart Tarn.";
    }
    static std::string LengthText(size_t actual)
    {
        return "An incomplete InternalTrafficInfo buffer is obtained. The expected length is 100, and the actual "
               "length is " + std::to_string(actual) + SUFFIX;
    }
};

struct NavigationStatusRecord {
    using Message = custom::NavigationStatus;
    using Converter = Tarn::NavigationStatusConverter;
    static constexpr const char* NAME = "navigation_status";
    static constexpr size_t LENGTH = 78;
    static constexpr bool PUBLISHER_FIRST = false;

    // InternalNavigationStatus: header, scene u8, status u8.
    static std::vector<uint8_t> Body(const std::string& frameId)
    {
        return BodyBuilder().Header(9, STAMP_SEC, STAMP_NSEC, frameId).U8(7).U8(16).Bytes();
    }
    static void ExpectFields(const Message& m)
    {
        ExpectStamp(m);
        EXPECT_EQ(m.navSceneType, 7);
        EXPECT_EQ(m.navStatus, 16);  // no status constant has 16
    }
    static std::string NullText()
    {
        return "The input parameter \"const uint8_t *buffer\" in NavigationStatusConverter is null. Check whether "
               "jox-lib has send data.";
    }
    static std::string PublisherText()
    {
        return "Publisher<custom::NavigationStatus> in NavigationStatusConverter is not initialized. Memory may be "
               "insufficient. Release memory and restart Tarn.";
    }
    static std::string LengthText(size_t actual)
    {
        return "An incomplete InternalNavigationStatus buffer is obtained. The expected length is 78, and the actual "
               "length is " + std::to_string(actual) + SUFFIX;
    }
};

struct RoadInfoRecord {
    using Message = custom::RoadInfo;
    using Converter = Tarn::RoadInfoConverter;
    static constexpr const char* NAME = "road_info";
    static constexpr size_t LENGTH = 138;
    static constexpr bool PUBLISHER_FIRST = false;

    // InternalRoadInfo: header, lane id u64, lane type, left, right u8, two flag bytes,
    // curvature, gradient, distance to intersection, residue length, distance to end f64
    // (all unaligned), intersection type u8, lane speed limit f64.
    static std::vector<uint8_t> Body(const std::string& frameId)
    {
        return BodyBuilder()
            .Header(10, STAMP_SEC, STAMP_NSEC, frameId)
            .U64(std::numeric_limits<uint64_t>::max())
            .U8(16).U8(15).U8(14)  // 16: no lane type constant
            .U8(2).U8(1)           // a flag byte of 2 stays 2
            .F64(0.001).F64(-0.05).F64(120.5).F64(300.25).F64(9876.5)
            .U8(9)                 // no intersection constant has 9
            .F64(500.0)            // beyond the message's 0..300
            .Bytes();
    }
    static void ExpectFields(const Message& m)
    {
        ExpectStamp(m);
        EXPECT_EQ(m.laneId, std::numeric_limits<uint64_t>::max());
        EXPECT_EQ(m.laneType, 16);
        EXPECT_EQ(m.leftLaneType, 15);
        EXPECT_EQ(m.rightLaneType, 14);
        EXPECT_EQ(m.canChangeLane, 2);
        EXPECT_EQ(m.canDriveByLane, 1);
        EXPECT_EQ(m.roadCurvature, 0.001);
        EXPECT_EQ(m.roadGradient, -0.05);
        EXPECT_EQ(m.distanceToIntersection, 120.5);
        EXPECT_EQ(m.roadResidueLength, 300.25);
        EXPECT_EQ(m.distanceToEnd, 9876.5);
        EXPECT_EQ(m.frontIntersectionType, 9);
        EXPECT_EQ(m.laneSpeedLimit, 500.0);
    }
    static std::string NullText()
    {
        return "The input parameter \"const uint8_t *buffer\" in RoadInfoConverter is null. Check whether jox-lib has "
               "sent data.";
    }
    static std::string PublisherText()
    {
        return "Publisher<custom::RoadInfo> in RoadInfoConverter is not initialized. Memory may be insufficient. "
               "Release memory and restart Tarn.";
    }
    static std::string LengthText(size_t actual)
    {
        return "An incomplete InternalRoadInfo buffer is obtained. The expected length is 138, and the actual length "
               "is " + std::to_string(actual) + SUFFIX;
    }
};

// ---- The cases, run on every record --------------------------------------------------

template <typename R>
class FixedRecordTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TarnTest::InitRos("vehicle_records_test"); }

    static std::string Topic(const std::string& what) { return std::string("/") + R::NAME + "_" + what; }
};

using Records = ::testing::Types<VehicleStatusRecord, LocationStatusRecord, KeyObjectRecord, TrafficInfoRecord,
    NavigationStatusRecord, RoadInfoRecord>;
TYPED_TEST_SUITE(FixedRecordTest, Records);

TYPED_TEST(FixedRecordTest, EveryFieldIsPublishedAsSent)
{
    using R = TypeParam;
    const std::string topic = TestFixture::Topic("fields");
    MessageWaiter<typename R::Message> waiter(topic);
    typename R::Converter converter(topic);
    ASSERT_TRUE(waiter.WaitForPublishers());

    const auto body = R::Body("/base_link");
    ASSERT_EQ(body.size(), R::LENGTH);
    LogCapture capture;
    // Verification on (the default): values outside their enumerations still pass.
    EXPECT_EQ(ConvertBody(converter, body), 0);
    ASSERT_TRUE(waiter.WaitForMessages(1));
    EXPECT_EQ(waiter.Messages()[0].header.frame_id, "base_link");
    R::ExpectFields(waiter.Messages()[0]);
    EXPECT_TRUE(capture.Entries().empty());
}

TYPED_TEST(FixedRecordTest, OneLeadingSlashIsRemovedAndFrameIdStaysInItsField)
{
    using R = TypeParam;
    const std::string topic = TestFixture::Topic("frames");
    const std::string full64(64, 'f');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/base_link", "base_link"}, {"//a", "/a"}, {"/", ""}, {"", ""}, {"map", "map"},
        // No zero byte in the field: its 64 bytes, not the non-zero bytes that follow it.
        {full64, full64},
    };
    MessageWaiter<typename R::Message> waiter(topic);
    typename R::Converter converter(topic);
    ASSERT_TRUE(waiter.WaitForPublishers());
    for (const auto& [sent, published] : cases) {
        waiter.Clear();
        ASSERT_EQ(ConvertBody(converter, R::Body(sent)), 0) << sent;
        ASSERT_TRUE(waiter.WaitForMessages(1)) << sent;
        EXPECT_EQ(waiter.Messages()[0].header.frame_id, published) << sent;
        R::ExpectFields(waiter.Messages()[0]);
    }
}

TYPED_TEST(FixedRecordTest, BadFrameIdIsRefusedOnlyWhileVerificationIsOn)
{
    using R = TypeParam;
    const std::string topic = TestFixture::Topic("verify");
    const std::string rule = "). A valid FrameId must start with an English letter(a-z/A-Z) or / and consist of "
                             "uppercase and lowercase letters,digits,slashes(/),or underscores(_)";
    // The frame id is tested after one leading slash is gone: "//2d" is tested as "/2d".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2d", "2d"}, {"-map", "-map"}, {"road map", "road map"}, {"map-1", "map-1"}, {"//2d", "/2d"},
    };
    MessageWaiter<typename R::Message> waiter(topic);
    typename R::Converter converter(topic);
    ASSERT_TRUE(waiter.WaitForPublishers());

    for (const auto& [sent, tested] : cases) {
        LogCapture capture;
        EXPECT_EQ(ConvertBody(converter, R::Body(sent)), -1) << sent;
        EXPECT_EQ(capture.Texts("DataValidation"), std::vector<std::string>{"Invalid header->FrameId (" + tested + rule})
            << sent;
        EXPECT_EQ(capture.Entries().size(), 1U) << sent;
        EXPECT_EQ(capture.Entries()[0].level, "Error");
    }
    EXPECT_TRUE(waiter.ExpectNoMoreMessages());
    EXPECT_TRUE(waiter.Messages().empty());

    typename R::Converter unchecked(topic, TarnTest::RangeCheck(false));
    for (const auto& [sent, published] : cases) {
        LogCapture capture;
        waiter.Clear();
        EXPECT_EQ(ConvertBody(unchecked, R::Body(sent)), 0) << sent;
        ASSERT_TRUE(waiter.WaitForMessages(1)) << sent;
        EXPECT_EQ(waiter.Messages()[0].header.frame_id, published);
        R::ExpectFields(waiter.Messages()[0]);
        EXPECT_TRUE(capture.Entries().empty()) << sent;
    }
}

TYPED_TEST(FixedRecordTest, OffsetFilterListingTheTopicChangesNothing)
{
    using R = TypeParam;
    const std::string topic = TestFixture::Topic("filtered");
    auto filter = TarnTest::MakeFilter({topic.substr(1)}, {}, 100.0, 200.0);
    MessageWaiter<typename R::Message> waiter(topic);
    typename R::Converter converter(topic, TarnTest::Setup(filter.get()));
    ASSERT_TRUE(waiter.WaitForPublishers());
    EXPECT_EQ(ConvertBody(converter, R::Body("map")), 0);
    ASSERT_TRUE(waiter.WaitForMessages(1));
    EXPECT_EQ(waiter.Messages()[0].header.frame_id, "map");
    R::ExpectFields(waiter.Messages()[0]);
}

TYPED_TEST(FixedRecordTest, WrongLengthsAreRefusedWithTheRecordsText)
{
    using R = TypeParam;
    const std::string topic = TestFixture::Topic("lengths");
    MessageWaiter<typename R::Message> waiter(topic);
    typename R::Converter converter(topic);
    ASSERT_TRUE(waiter.WaitForPublishers());

    BodyBuilder exact;
    exact.Raw(R::Body("map").data(), R::LENGTH);
    for (const size_t length : {R::LENGTH - 1, R::LENGTH + 1, size_t{1}, R::LENGTH + 76, size_t{70000}}) {
        LogCapture capture;
        EXPECT_EQ(ConvertBody(converter, exact.Resized(length)), -1) << length;
        const auto entries = capture.Entries();
        ASSERT_EQ(entries.size(), 1U) << length;
        EXPECT_EQ(entries[0].module, "Converter");
        EXPECT_EQ(entries[0].level, "Error");
        EXPECT_EQ(entries[0].text, R::LengthText(length));
    }
    EXPECT_TRUE(waiter.ExpectNoMoreMessages());
    EXPECT_TRUE(waiter.Messages().empty());

    // A refusal leaves the converter as it was.
    EXPECT_EQ(ConvertBody(converter, exact.Bytes()), 0);
    ASSERT_TRUE(waiter.WaitForMessages(1));
    R::ExpectFields(waiter.Messages()[0]);
}

TYPED_TEST(FixedRecordTest, NullBufferIsRefused)
{
    using R = TypeParam;
    typename R::Converter converter(TestFixture::Topic("null"));
    for (const uint32_t length : {uint32_t{R::LENGTH}, uint32_t{1}}) {
        LogCapture capture;
        const uint8_t* buffer = nullptr;
        EXPECT_EQ(converter.Convert(buffer, length), -1);
        EXPECT_EQ(capture.Texts("Converter"), std::vector<std::string>{R::NullText()});
        EXPECT_EQ(capture.Entries().size(), 1U);
    }
}

// A topic the process already advertises with another message type leaves the converter
// without a usable publisher. Which text a wrong length then gives depends on the
// converter's order of checks.
TYPED_TEST(FixedRecordTest, UnusablePublisherIsReportedInTheConvertersOrder)
{
    using R = TypeParam;
    const std::string topic = TestFixture::Topic("conflict");
    ros::NodeHandle nodeHandle;
    ros::Publisher taken = nodeHandle.advertise<std_msgs::String>(topic, 1);
    typename R::Converter converter(topic);

    const auto body = R::Body("map");
    BodyBuilder exact;
    exact.Raw(body.data(), body.size());
    const struct {
        std::vector<uint8_t> body;
        std::string text;
    } cases[] = {
        {body, R::PublisherText()},
        {body, R::PublisherText()},  // stays so for every later packet
        {exact.Resized(R::LENGTH - 1), R::PUBLISHER_FIRST ? R::PublisherText() : R::LengthText(R::LENGTH - 1)},
        {exact.Resized(R::LENGTH + 1), R::PUBLISHER_FIRST ? R::PublisherText() : R::LengthText(R::LENGTH + 1)},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        EXPECT_EQ(ConvertBody(converter, c.body), -1);
        EXPECT_EQ(capture.Texts("Converter"), std::vector<std::string>{c.text});
        EXPECT_EQ(capture.Entries().size(), 1U);
    }
}

}  // namespace
