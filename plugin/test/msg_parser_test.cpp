// The generic message parser and the message viewer's parser cache: messages that
// roscpp serialised, and messages of real publishers in another process on a real
// roscore, taken apart from their definition text and compared value by value with
// the typed messages.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <custom/ObjectArray.h>
#include <custom/RoadInfo.h>
#include <nav_msgs/Odometry.h>
#include <ros/callback_queue.h>
#include <ros/ros.h>
#include <sensor_msgs/Image.h>
#include <sensor_msgs/Imu.h>
#include <std_msgs/Float64.h>
#include <std_msgs/Int64.h>
#include <std_msgs/String.h>
#include <std_msgs/UInt8MultiArray.h>
#include <visualization_msgs/MarkerArray.h>

#include "msg_parser/parser.h"
#include "msg_parser/shape_shifter.h"
#include "msg_viewer_panel/data/msg_parsers.h"

using RosMsgParser::FlatMessage;
using RosMsgParser::Parser;
using RosMsgParser::ROSType;
using RosMsgParser::Span;
using Named = std::vector<std::pair<std::string, double>>;

namespace {

// Sizes the buffer with serializationLength, so the returned bytes end exactly where the roscpp
// wire form ends. The prefix and trailing-byte tests rely on that exact length.
template <typename T>
std::vector<uint8_t> Serialize(const T& message)
{
    std::vector<uint8_t> bytes(ros::serialization::serializationLength(message));
    ros::serialization::OStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ros::serialization::serialize(stream, message);
    return bytes;
}

// Builds the parser from the data type and the full definition text of the typed message, as
// roscpp's message traits give them. It then sets the array policy: true keeps arrays longer than
// maxArraySize cut to their first maxArraySize elements, with a long byte array going to one blob
// instead. The default limit of 100 is what most tests count against.
template <typename T>
Parser MakeParser(const std::string& topic, std::size_t maxArraySize = 100)
{
    Parser parser(topic, ROSType(ros::message_traits::DataType<T>::value()),
                  ros::message_traits::Definition<T>::value());
    parser.setMaxArrayPolicy(true, maxArraySize);
    return parser;
}

// Produces a ShapeShifter like the one a subscriber would hand over. morph must run before read so
// the shifter carries the MD5 sum, type and definition along with the bytes. The cache tests feed
// the result to both registerParser and deserializeMessage.
template <typename T>
RosMsgParser::ShapeShifter Shift(const T& message)
{
    std::vector<uint8_t> bytes = Serialize(message);
    RosMsgParser::ShapeShifter shifter;
    shifter.morph(ros::message_traits::MD5Sum<T>::value(), ros::message_traits::DataType<T>::value(),
                  ros::message_traits::Definition<T>::value(), "");
    ros::serialization::IStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    shifter.read(stream);
    return shifter;
}

// Parses into the caller's FlatMessage so that a test can still look at its strings, blobs and
// typed values afterwards. CreateRenamedValues then turns the flat values into (name, double)
// pairs in the parser's order. An exception from either step propagates to the test.
Named Parse(Parser& parser, const std::vector<uint8_t>& bytes, FlatMessage& flat)
{
    parser.deserializeIntoFlatMsg(Span<uint8_t>(bytes.data(), bytes.size()), &flat);
    Named named;
    RosMsgParser::CreateRenamedValues(flat, named);
    return named;
}

// Expected (name, value) pairs, built from the typed message field by field.
struct Expect {
    // Pairs are kept in the order they are added. That order must match the parser's depth-first
    // field order, because ExpectSame compares by index.
    Named values;
    void Add(const std::string& name, double value) { values.emplace_back(name, value); }
    // Adds only seq and stamp, because frame_id is a string and goes to FlatMessage::strings, not
    // to the numeric values. The stamp is expected as toSec(): for example, 12 s and 500000000 ns
    // give 12.5.
    void Header(const std::string& p, const std_msgs::Header& h)
    {
        Add(p + "/seq", h.seq);
        Add(p + "/stamp", h.stamp.toSec());
    }
    void Vec(const std::string& p, double x, double y, double z)
    {
        Add(p + "/x", x);
        Add(p + "/y", y);
        Add(p + "/z", z);
    }
    // Adds x, y and z, then w, which is the field order of geometry_msgs/Quaternion.
    void Quat(const std::string& p, const geometry_msgs::Quaternion& q)
    {
        Vec(p, q.x, q.y, q.z);
        Add(p + "/w", q.w);
    }
    // Names each element "prefix.index", for example "/imu/orientation_covariance.0", and widens
    // it to double. This is the same naming the parser uses for array elements.
    template <typename A>
    void Array(const std::string& p, const A& array)
    {
        for (std::size_t i = 0; i < array.size(); ++i) {
            Add(p + "." + std::to_string(i), static_cast<double>(array[i]));
        }
    }
};

// The ASSERT on size stops the loop before it can index past the shorter list. Names must match
// exactly, while values are compared with EXPECT_DOUBLE_EQ's small ULP tolerance.
void ExpectSame(const Named& expected, const Named& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].first, actual[i].first) << "value " << i;
        EXPECT_DOUBLE_EQ(expected[i].second, actual[i].second) << expected[i].first;
    }
}

// Joins every string entry as "name=value;" in the flat order. One EXPECT_EQ can then check names,
// order and contents together; an empty value shows as "name=;".
std::string Strings(const FlatMessage& flat)
{
    std::string all;
    for (const auto& entry : flat.strings) {
        all += entry.first.toStr() + "=" + entry.second + ";";
    }
    return all;
}

// The values vary per covariance index so that a shifted element would show. The extremes, 1e300
// and i*1e-9, check that doubles pass through unrounded.
sensor_msgs::Imu MakeImu()
{
    sensor_msgs::Imu m;
    m.header.seq = 1234567;
    m.header.stamp = ros::Time(1700000000, 123456789);
    m.header.frame_id = "imu_link";
    m.orientation.x = 0.1;
    m.orientation.y = -0.2;
    m.orientation.z = 0.3;
    m.orientation.w = 0.9;
    for (int i = 0; i < 9; ++i) {
        m.orientation_covariance[i] = i * 0.5;
        m.angular_velocity_covariance[i] = -i * 0.25;
        m.linear_acceleration_covariance[i] = i * 1e-9;
    }
    m.angular_velocity.x = 1.5;
    m.angular_velocity.y = -2.5;
    m.angular_velocity.z = 3.5;
    m.linear_acceleration.x = 9.81;
    m.linear_acceleration.y = -0.01;
    m.linear_acceleration.z = 1e300;
    return m;
}

// Calls follow sensor_msgs/Imu's field order, which is the order the parser emits. header/frame_id
// is absent because strings are not numeric values.
Named ExpectImu(const std::string& t, const sensor_msgs::Imu& m)
{
    Expect e;
    e.Header(t + "/header", m.header);
    e.Quat(t + "/orientation", m.orientation);
    e.Array(t + "/orientation_covariance", m.orientation_covariance);
    e.Vec(t + "/angular_velocity", m.angular_velocity.x, m.angular_velocity.y, m.angular_velocity.z);
    e.Array(t + "/angular_velocity_covariance", m.angular_velocity_covariance);
    e.Vec(t + "/linear_acceleration", m.linear_acceleration.x, m.linear_acceleration.y, m.linear_acceleration.z);
    e.Array(t + "/linear_acceleration_covariance", m.linear_acceleration_covariance);
    return e.values;
}

// Covariances use i and -i/8.0, which are exact binary fractions; for example, i = 3 gives -0.375.
// Every element can therefore be compared exactly.
nav_msgs::Odometry MakeOdometry()
{
    nav_msgs::Odometry m;
    m.header.seq = 3;
    m.header.stamp = ros::Time(12, 500000000);
    m.header.frame_id = "odom";
    m.child_frame_id = "base_link";
    m.pose.pose.position.x = 1;
    m.pose.pose.position.y = 2;
    m.pose.pose.position.z = 3;
    m.pose.pose.orientation.w = 1;
    m.twist.twist.linear.x = -4;
    m.twist.twist.angular.z = 0.125;
    for (int i = 0; i < 36; ++i) {
        m.pose.covariance[i] = i;
        m.twist.covariance[i] = -i / 8.0;
    }
    return m;
}

// child_frame_id is a string, so it has no numeric entry here. Both 36-element covariances follow
// their pose or twist in field order.
Named ExpectOdometry(const std::string& t, const nav_msgs::Odometry& m)
{
    Expect e;
    e.Header(t + "/header", m.header);
    const auto& p = m.pose.pose;
    e.Vec(t + "/pose/pose/position", p.position.x, p.position.y, p.position.z);
    e.Quat(t + "/pose/pose/orientation", p.orientation);
    e.Array(t + "/pose/covariance", m.pose.covariance);
    const auto& w = m.twist.twist;
    e.Vec(t + "/twist/twist/linear", w.linear.x, w.linear.y, w.linear.z);
    e.Vec(t + "/twist/twist/angular", w.angular.x, w.angular.y, w.angular.z);
    e.Array(t + "/twist/covariance", m.twist.covariance);
    return e.values;
}

// Each marker has 8 points and 8 colours, and point k of marker i has x = i + k/10, so marker 99,
// point 7 gives 99.7. The lifetime of -1.5 s is a negative duration. The text mixes non-ASCII
// characters, so the string passes through as raw bytes.
visualization_msgs::MarkerArray MakeMarkers(int count)
{
    visualization_msgs::MarkerArray array;
    for (int i = 0; i < count; ++i) {
        visualization_msgs::Marker m;
        m.header.seq = i;
        m.ns = "ns";
        m.id = i;
        m.type = visualization_msgs::Marker::LINE_STRIP;
        m.pose.position.x = i * 0.5;
        m.scale.x = 0.1;
        m.color.r = 1.0f;
        m.color.a = 0.5f;
        m.lifetime = ros::Duration(-1.5);
        for (int k = 0; k < 8; ++k) {
            geometry_msgs::Point p;
            p.x = i + k / 10.0;
            p.y = -k;
            m.points.push_back(p);
            std_msgs::ColorRGBA c;
            c.g = k / 8.0f;
            m.colors.push_back(c);
        }
        m.text = "Zeichen 标志 " + std::to_string(i) + " \xF0\x9F\x9A\x97";
        array.markers.push_back(m);
    }
    return array;
}

// Only laneId varies between callers. laneType and canChangeLane are read back by the tests as 5
// and 1.
custom::RoadInfo MakeRoad(uint64_t laneId)
{
    custom::RoadInfo m;
    m.header.seq = 9;
    m.header.frame_id = "map";
    m.laneId = laneId;
    m.laneType = custom::RoadInfo::LANE_TYPE_BRT;
    m.canChangeLane = true;
    m.roadCurvature = -0.001;
    m.laneSpeedLimit = 120;
    return m;
}

// objectId is 100 + i, and point k of object i has x = i*10 + k. So object 3, point 2 gives 32 and
// object 2, point 2 gives 22. Each object also has one boxPolygon corner at x = 1.5 and its own
// textDisplay.
custom::ObjectArray MakeObjects(int count)
{
    custom::ObjectArray array;
    array.header.frame_id = "camera";
    for (int i = 0; i < count; ++i) {
        custom::Object o;
        o.objectId = 100 + i;
        o.classification = custom::Object::CLASSIFICATION_CYCLIST;
        o.boxImage.x = i;
        for (int k = 0; k < 3; ++k) {
            custom::Point2D p;
            p.x = i * 10 + k;
            o.boxImagePolygon.push_back(p);
        }
        geometry_msgs::Point32 corner;
        corner.x = 1.5f;
        o.boxPolygon.points.push_back(corner);
        o.textDisplay = "object " + std::to_string(i);
        array.objectList.push_back(o);
    }
    return array;
}

// Definition and bytes of a message with a time and a duration.
const char* const kTimesDefinition = "time stamp\nduration span\n";

// Written by hand because no generated class exists for kTimesDefinition. Each of the time and the
// duration is serialised as two 32-bit integers, sec and nsec, filling the 16 bytes exactly.
std::vector<uint8_t> TimesBytes(ros::Time stamp, ros::Duration span)
{
    std::vector<uint8_t> bytes(16);
    ros::serialization::OStream stream(bytes.data(), 16);
    ros::serialization::serialize(stream, stamp);
    ros::serialization::serialize(stream, span);
    return bytes;
}

// Returns the first entry with that name. A missing name records a non-fatal failure and returns
// NaN, so any comparison with the result fails too.
double Value(const Named& named, const std::string& name)
{
    for (const auto& entry : named) {
        if (entry.first == name) {
            return entry.second;
        }
    }
    ADD_FAILURE() << "no value " << name;
    return std::nan("");
}

}  // namespace

TEST(MsgParser, TypedMessagesGiveEveryNameAndValue)
{
    // The one FlatMessage is reused by every block. The exact Strings checks show that each parse
    // replaces the earlier contents rather than adding to them.
    FlatMessage flat;
    {
        sensor_msgs::Imu imu = MakeImu();
        Parser parser = MakeParser<sensor_msgs::Imu>("/imu");
        ExpectSame(ExpectImu("/imu", imu), Parse(parser, Serialize(imu), flat));
        // frame_id is Imu's only string, and its covariances are fixed float64 arrays, so no blob
        // is made.
        EXPECT_EQ("/imu/header/frame_id=imu_link;", Strings(flat));
        EXPECT_TRUE(flat.blobs.empty());
    }
    {
        nav_msgs::Odometry odom = MakeOdometry();
        Parser parser = MakeParser<nav_msgs::Odometry>("/odom");
        ExpectSame(ExpectOdometry("/odom", odom), Parse(parser, Serialize(odom), flat));
        EXPECT_EQ("/odom/header/frame_id=odom;/odom/child_frame_id=base_link;", Strings(flat));
    }
    // Byte arrays up to the maximum value by value, longer ones as one blob; empty arrays nothing.
    for (int length : {0, 1, 100, 101, 1000}) {
        std_msgs::UInt8MultiArray m;
        std_msgs::MultiArrayDimension dim;
        dim.label = "x";
        dim.size = length;
        m.layout.dim.push_back(dim);
        for (int i = 0; i < length; ++i) {
            m.data.push_back(static_cast<uint8_t>(i * 7));
        }
        Parser parser = MakeParser<std_msgs::UInt8MultiArray>("/u8");
        Named named = Parse(parser, Serialize(m), flat);
        Expect e;
        // The layout comes before data in UInt8MultiArray, so these three values come first.
        // stride and data_offset are never set, so they stay 0.
        e.Add("/u8/layout/dim.0/size", length);
        e.Add("/u8/layout/dim.0/stride", 0);
        e.Add("/u8/layout/data_offset", 0);
        if (length <= 100) {
            e.Array("/u8/data", m.data);
            EXPECT_TRUE(flat.blobs.empty());
        } else {
            ASSERT_EQ(1U, flat.blobs.size());
            EXPECT_EQ("/u8/data", flat.blobs[0].first.toStr());
            ASSERT_EQ(static_cast<std::size_t>(length), flat.blobs[0].second.size());
            // The blob must hold the very bytes of data, element for element.
            EXPECT_EQ(0, std::memcmp(m.data.data(), flat.blobs[0].second.data(), m.data.size()));
        }
        ExpectSame(e.values, named);
        EXPECT_EQ("/u8/layout/dim.0/label=x;", Strings(flat));
    }
}

TEST(MsgParser, SchemaHoldsTreeTypesAndConstants)
{
    Parser odom = MakeParser<nav_msgs::Odometry>("/odom");
    // types lists each message type once, in first-use order. Vector3 appears once although both
    // linear and angular use it.
    const auto& schema = *odom.getSchema();
    EXPECT_EQ("/odom", schema.topicName);
    std::vector<std::string> types;
    for (const auto& type : schema.types) {
        types.push_back(type.type().baseName());
    }
    EXPECT_EQ((std::vector<std::string> {"nav_msgs/Odometry", "std_msgs/Header", "geometry_msgs/PoseWithCovariance",
                                         "geometry_msgs/Pose", "geometry_msgs/Point", "geometry_msgs/Quaternion",
                                         "geometry_msgs/TwistWithCovariance", "geometry_msgs/Twist",
                                         "geometry_msgs/Vector3"}),
              types);
    // The tree's children are only the non-primitive fields. child_frame_id is a string, so
    // Odometry has three children: header, pose and twist.
    const auto& root = schema.rootTree;
    EXPECT_EQ("nav_msgs/Odometry", root.value()->type().baseName());
    ASSERT_EQ(3U, root.children().size());
    EXPECT_EQ("std_msgs/Header", root.children()[0].value()->type().baseName());
    EXPECT_EQ("geometry_msgs/PoseWithCovariance", root.children()[1].value()->type().baseName());
    EXPECT_EQ("geometry_msgs/TwistWithCovariance", root.children()[2].value()->type().baseName());
    // twist is the Twist node under TwistWithCovariance. parent() pointing back to it shows that
    // child nodes hold the address of their parent node.
    const auto& twist = root.children()[2].children()[0];
    ASSERT_EQ(2U, twist.children().size());  // linear and angular, both Vector3
    EXPECT_EQ(&twist, twist.children()[1].parent());
    // Unlike children(), fields() also lists primitive fields: PoseWithCovariance has pose and the
    // fixed float64[36] covariance.
    const auto& poseFields = root.children()[1].value()->fields();
    ASSERT_EQ(2U, poseFields.size());
    EXPECT_TRUE(poseFields[1].isArray());
    EXPECT_EQ(36, poseFields[1].arraySize());
    EXPECT_EQ("float64", poseFields[1].type().baseName());

    // Constants are read from the root type's fields in definition order, and their values stay as
    // text. Index 15 and the last entry pin that order.
    Parser road = MakeParser<custom::RoadInfo>("/road");
    std::vector<std::pair<std::string, std::string>> constants;
    for (const auto& field : road.getSchema()->types.front().fields()) {
        if (field.isConstant()) {
            constants.emplace_back(field.name(), field.value());
        }
    }
    ASSERT_EQ(25U, constants.size());
    EXPECT_EQ(std::make_pair(std::string("LANE_TYPE_UNKNOWN"), std::string("0")), constants.front());
    EXPECT_EQ(std::make_pair(std::string("LANE_TYPE_TIDAL_LANE"), std::string("15")), constants[15]);
    EXPECT_EQ(std::make_pair(std::string("INTERSECTION_ROUNDABOUT"), std::string("8")), constants.back());

    // Relative types resolve in the enclosing package; constants of nested types stay with them.
    Parser objects = MakeParser<custom::ObjectArray>("/objs");
    // custom/Object refers to Rectangle without a package, so the schema must hold it as
    // custom/Rectangle.
    bool rectangle = false;
    int objectConstants = 0;
    for (const auto& type : objects.getSchema()->types) {
        rectangle = rectangle || type.type().baseName() == "custom/Rectangle";
        if (type.type().baseName() == "custom/Object") {
            for (const auto& field : type.fields()) {
                objectConstants += field.isConstant() ? 1 : 0;
            }
        }
    }
    EXPECT_TRUE(rectangle);
    // The nine constants belong to custom/Object only, not to the ObjectArray that contains it.
    EXPECT_EQ(9, objectConstants);
}

TEST(MsgParser, MarkerArrayKeepsFirstElementsAndText)
{
    // 101 markers is one more than the limit of 100.
    visualization_msgs::MarkerArray markers = MakeMarkers(101);
    Parser parser = MakeParser<visualization_msgs::MarkerArray>("/m");
    FlatMessage flat;
    Named named = Parse(parser, Serialize(markers), flat);
    EXPECT_DOUBLE_EQ(99, Value(named, "/m/markers.99/id"));
    // Marker 99, point 7: 99 + 7/10.
    EXPECT_DOUBLE_EQ(99.7, Value(named, "/m/markers.99/points.7/x"));
    EXPECT_DOUBLE_EQ(-7, Value(named, "/m/markers.3/points.7/y"));
    EXPECT_DOUBLE_EQ(-1.5, Value(named, "/m/markers.0/lifetime"));
    // colors.g is float32 widened to double, so the check is made in float.
    EXPECT_FLOAT_EQ(7 / 8.0f, static_cast<float>(Value(named, "/m/markers.4/colors.7/g")));
    int texts = 0;
    // No name may mention the 101st marker, index 100.
    for (const auto& entry : named) {
        EXPECT_EQ(std::string::npos, entry.first.find("markers.100")) << entry.first;
    }
    // Frame ids and ns are in flat.strings too, so only names ending in "/text" count. The counter
    // both indexes the markers and checks that the texts come in order.
    for (const auto& entry : flat.strings) {
        std::string name = entry.first.toStr();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, "/text") == 0) {
            EXPECT_EQ(markers.markers[texts].text, entry.second);
            EXPECT_EQ("/m/markers." + std::to_string(texts) + "/text", name);
            ++texts;
        }
    }
    EXPECT_EQ(100, texts);

    // Without keeping large arrays, the long array is left out altogether.
    parser.setMaxArrayPolicy(false, 100);
    named = Parse(parser, Serialize(markers), flat);
    EXPECT_TRUE(named.empty());
    EXPECT_TRUE(flat.strings.empty());
    // Every element at the limit of 10000.
    parser.setMaxArrayPolicy(true, 10000);
    named = Parse(parser, Serialize(markers), flat);
    EXPECT_DOUBLE_EQ(100, Value(named, "/m/markers.100/id"));
}

TEST(MsgParser, ImageBecomesOneOwnedBlob)
{
    Parser parser = MakeParser<sensor_msgs::Image>("/camera");
    FlatMessage flat;
    {
        // 1920 × 1080 × 3 gives 6220800 bytes, far over the limit of 100, so data must become a
        // blob.
        sensor_msgs::Image image;
        image.width = 1920;
        image.height = 1080;
        image.encoding = "rgb8";
        image.step = 1920 * 3;
        image.data.resize(1920 * 1080 * 3);
        for (std::size_t i = 0; i < image.data.size(); ++i) {
            // The uint8 pattern i*31+7 makes a shifted or partial copy show up as a mismatch.
            image.data[i] = static_cast<uint8_t>(i * 31 + 7);
        }
        std::vector<uint8_t> bytes = Serialize(image);
        Parse(parser, bytes, flat);
    }  // the input is gone: the blob must not point into it
    ASSERT_EQ(1U, flat.blobs.size());
    EXPECT_EQ("/camera/data", flat.blobs[0].first.toStr());
    ASSERT_EQ(6220800U, flat.blobs[0].second.size());
    bool same = true;
    for (std::size_t i = 0; i < flat.blobs[0].second.size(); ++i) {
        same = same && flat.blobs[0].second[i] == static_cast<uint8_t>(i * 31 + 7);
    }
    EXPECT_TRUE(same);
    // The empty frame_id still gets an entry. width, height and step are numbers, so they do not
    // appear here.
    EXPECT_EQ("/camera/header/frame_id=;/camera/encoding=rgb8;", Strings(flat));
}

TEST(MsgParser, SixtyFourBitIntegersConvertOnlyWhenExact)
{
    Parser parser = MakeParser<custom::RoadInfo>("/road");
    FlatMessage flat;
    // Each of these has an exact double. 2^53 and 2^54 are powers of two, and max - 2047 = 2^64 -
    // 2048 = 2^11·(2^53 - 1) fits in a 53-bit mantissa.
    for (uint64_t laneId : {uint64_t(1) << 53, uint64_t(1) << 54, std::numeric_limits<uint64_t>::max() - 2047}) {
        Named named = Parse(parser, Serialize(MakeRoad(laneId)), flat);
        // Plain EXPECT_EQ, because the conversion must be exact, not merely close.
        EXPECT_EQ(static_cast<double>(laneId), Value(named, "/road/laneId"));
        EXPECT_DOUBLE_EQ(5, Value(named, "/road/laneType"));
        EXPECT_DOUBLE_EQ(1, Value(named, "/road/canChangeLane"));
    }
    // kept holds the values of the last good parse, the one of max - 2047.
    Named kept;
    RosMsgParser::CreateRenamedValues(flat, kept);
    // 2^53 + 1 is the smallest unsigned integer without an exact double. Deserialising it
    // succeeds; only the later conversion fails.
    const std::vector<uint8_t> bad = Serialize(MakeRoad((uint64_t(1) << 53) + 1));
    parser.deserializeIntoFlatMsg(Span<uint8_t>(bad.data(), bad.size()), &flat);
    // The exact value stays readable in the value holder.
    bool found = false;
    // flat.values keeps each field as a typed variant, so the uint64 can still be read in full.
    for (const auto& entry : flat.values) {
        if (entry.first.toStr() == "/road/laneId") {
            found = true;
            EXPECT_EQ(RosMsgParser::UINT64, entry.second.getTypeID());
            EXPECT_EQ((uint64_t(1) << 53) + 1, entry.second.asUInt64());
        }
    }
    EXPECT_TRUE(found);
    // renamed starts as a copy of kept. After the exception it must be unchanged, so the
    // conversion must not write part of its output before failing.
    Named renamed = kept;
    try {
        RosMsgParser::CreateRenamedValues(flat, renamed);
        ADD_FAILURE() << "2^53+1 converted";
    } catch (const RosMsgParser::RangeException& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("/road/laneId")) << e.what();
    }
    ExpectSame(kept, renamed);  // untouched by the failed conversion

    // Signed 64-bit integers the same way, through a definition given as text.
    Parser signedParser("/s", ROSType("test/Signed"), "int64 v\n");
    // -2^53 and the int64 minimum (-2^63) convert exactly. -2^53 - 1 has no exact double and must
    // throw.
    for (int64_t v : {-(int64_t(1) << 53), std::numeric_limits<int64_t>::min(), int64_t(-(int64_t(1) << 53) - 1)}) {
        std::vector<uint8_t> bytes(8);
        std::memcpy(bytes.data(), &v, 8);
        signedParser.deserializeIntoFlatMsg(Span<uint8_t>(bytes.data(), 8), &flat);
        Named named;
        if (v == -(int64_t(1) << 53) - 1) {
            EXPECT_THROW(RosMsgParser::CreateRenamedValues(flat, named), RosMsgParser::RangeException);
        } else {
            RosMsgParser::CreateRenamedValues(flat, named);
            EXPECT_EQ(static_cast<double>(v), Value(named, "/s/v"));
        }
    }
}

TEST(MsgParser, NestedArraysOfRelativeTypes)
{
    custom::ObjectArray objects = MakeObjects(4);
    Parser parser = MakeParser<custom::ObjectArray>("/objs");
    FlatMessage flat;
    Named named = Parse(parser, Serialize(objects), flat);
    // objectId is 100 + 3. CYCLIST is read back as 5.
    EXPECT_DOUBLE_EQ(103, Value(named, "/objs/objectList.3/objectId"));
    EXPECT_DOUBLE_EQ(5, Value(named, "/objs/objectList.3/classification"));
    EXPECT_DOUBLE_EQ(3, Value(named, "/objs/objectList.3/boxImage/x"));
    EXPECT_DOUBLE_EQ(32, Value(named, "/objs/objectList.3/boxImagePolygon.2/x"));
    EXPECT_DOUBLE_EQ(1.5, Value(named, "/objs/objectList.2/boxPolygon/points.0/x"));
    // The velocity covariance has at least 36 elements, and MakeObjects leaves them at 0.
    EXPECT_DOUBLE_EQ(0, Value(named, "/objs/objectList.2/velocity/covariance.35"));
    std::string strings = Strings(flat);
    EXPECT_NE(std::string::npos, strings.find("/objs/objectList.3/textDisplay=object 3;")) << strings;
    // Each object's own header reports its empty frame_id as well.
    EXPECT_NE(std::string::npos, strings.find("/objs/objectList.1/header/frame_id=;")) << strings;
}

TEST(MsgParser, TimesAndDurationsStayExact)
{
    Parser parser("/t", ROSType("test/Times"), kTimesDefinition);
    FlatMessage flat;
    Named named = Parse(parser, TimesBytes(ros::Time(1700000000, 123456789), ros::Duration(-1.5)), flat);
    // There is one value per field, in definition order, with time and duration kept as their own
    // type ids.
    ASSERT_EQ(2U, flat.values.size());
    EXPECT_EQ(RosMsgParser::TIME, flat.values[0].second.getTypeID());
    EXPECT_EQ(1700000000, flat.values[0].second.asTime().sec);
    EXPECT_EQ(123456789, flat.values[0].second.asTime().nsec);
    EXPECT_EQ(RosMsgParser::DURATION, flat.values[1].second.getTypeID());
    // Duration(-1.5) is stored normalised, with a non-negative nsec: -2 s + 0.5 s = -1.5 s.
    EXPECT_EQ(-2, flat.values[1].second.asTime().sec);
    EXPECT_EQ(500000000, flat.values[1].second.asTime().nsec);
    // toExactText prints sec and nsec with nine decimals, so no double rounding enters. The named
    // doubles below are only as exact as a double can be.
    EXPECT_EQ("-1.500000000", flat.values[1].second.toExactText());
    EXPECT_EQ("1700000000.123456789", flat.values[0].second.toExactText());
    EXPECT_DOUBLE_EQ(1700000000.123456789, Value(named, "/t/stamp"));
    EXPECT_DOUBLE_EQ(-1.5, Value(named, "/t/span"));
}

TEST(MsgParser, DefinitionSyntax)
{
    // Comments, blanks round "=", trailing comments, string constants to the line's end,
    // byte, char, bool, fixed arrays, Header, and unqualified types in the enclosing package.
    const std::string definition =
        "# leading comment\n"
        "  uint8 A=1\n"
        "int16 NEG = -3 # trailing comment\n"
        "string S = text # with = and # kept \n"
        "string EMPTY=\n"
        "float32 F = 1.5e3\n"
        "bool YES = True\n"
        "Header header\n"
        "byte b\n"
        "char c\n"
        "bool flag   # a comment\n"
        "int32[3] fixed\n"
        "Inner[] inner\n"
        "Inner[0] none\n"
        "===========\n"
        "MSG: std_msgs/Header\n"
        "uint32 seq\ntime stamp\nstring frame_id\n"
        "================================================================================\n"
        "MSG: pkg/Inner\r\n"
        "uint8 RED = 1\r\n"
        "float64 v\r\n";
    // types.front() is the root type, pkg/Outer.
    Parser parser("/d", ROSType("pkg/Outer"), definition);
    const auto& outer = parser.getSchema()->types.front();
    std::map<std::string, std::string> constants;
    std::vector<std::string> fields;
    for (const auto& field : outer.fields()) {
        if (field.isConstant()) {
            constants[field.name()] = field.value();
        } else {
            fields.push_back(field.name() + ":" + field.type().baseName());
        }
    }
    // Values stay as written: F is not normalised and YES keeps its case. The string constant
    // takes the rest of the line, '#' and '=' included, without the trailing blank. EMPTY is an
    // empty string.
    EXPECT_EQ((std::map<std::string, std::string> {{"A", "1"},
                                                   {"NEG", "-3"},
                                                   {"S", "text # with = and # kept"},
                                                   {"EMPTY", ""},
                                                   {"F", "1.5e3"},
                                                   {"YES", "True"}}),
              constants);
    // Header resolves to std_msgs/Header and Inner to pkg/Inner, in Outer's own package. A fixed
    // array keeps its element type as baseName.
    EXPECT_EQ((std::vector<std::string> {"header:std_msgs/Header", "b:byte", "c:char", "flag:bool", "fixed:int32",
                                         "inner:pkg/Inner", "none:pkg/Inner"}),
              fields);
    // The three types are Outer, Header and Inner. The short '=' separator and the CRLF lines are
    // accepted, since Inner's constant reads "1" with no carriage return.
    ASSERT_EQ(3U, parser.getSchema()->types.size());
    EXPECT_EQ("pkg/Inner", parser.getSchema()->types[2].type().baseName());
    EXPECT_EQ("1", parser.getSchema()->types[2].fields()[0].value());

    std::vector<uint8_t> bytes = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0};  // seq, stamp, frame_id ""
    bytes.insert(bytes.end(), {0xFF, 0xFE, 2, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0});
    double v = 2.25;
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), raw, raw + 8);
    FlatMessage flat;
    Named named = Parse(parser, bytes, flat);
    // b converts as signed and c as unsigned. flag reports its raw byte, and the fixed array gives
    // three values. The zero-length none adds nothing.
    Named expected = {{"/d/header/seq", 1},  {"/d/header/stamp", 2.000000003}, {"/d/b", -1},
                      {"/d/c", 254},         {"/d/flag", 2},                    {"/d/fixed.0", 1},
                      {"/d/fixed.1", -2},    {"/d/fixed.2", 2147483647},        {"/d/inner.0/v", 2.25}};
    ExpectSame(expected, named);
}

TEST(MsgParser, BadDefinitionsThrowNamingTheFault)
{
    struct Case {
        const char* definition;
        const char* named;
    };
    // Each case pairs a refused definition with text its error must contain. The cases cover a
    // type without a definition, self-reference and a B–C cycle. They also cover constants out of
    // range, unparsable, on time, array or message types, and malformed field lines. Last come an
    // array size too large and a separator not followed by a MSG line.
    const Case cases[] = {
        {"geometry_msgs/Point p\n", "geometry_msgs/Point"},
        {"Missing m\n", "pkg/Missing"},
        {"pkg/T self\n", "pkg/T"},
        {"B b\n=====\nMSG: pkg/B\nC[] c\n=====\nMSG: pkg/C\npkg/B back\n", "pkg/B"},
        {"uint8 A = 256\n", "A"},
        {"uint8 A = -1\n", "A"},
        {"int8 A = 1.5\n", "A"},
        {"uint8 A =\n", "A"},
        {"float64 F = abc\n", "F"},
        {"bool B = maybe\n", "B"},
        {"time T = 1\n", "T"},
        {"uint8[] A = 1\n", "A"},
        {"B P = 1\n", "P"},
        {"uint8 = 1\n", "uint8 = 1"},
        {"uint8\n", "uint8"},
        {"uint8 a b\n", "uint8 a b"},
        {"uint8[x] a\n", "uint8[x] a"},
        {"uint8[99999999999] a\n", "uint8[99999999999] a"},
        {"float64 x\n=====\nnot a header\n", "not a header"},
    };
    for (const Case& c : cases) {
        try {
            Parser parser("/bad", ROSType("pkg/T"), c.definition);
            ADD_FAILURE() << "accepted: " << c.definition;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.named)) << c.definition << " -> " << e.what();
        }
    }
    // A primitive type cannot be the root type.
    EXPECT_THROW(Parser("/bad", ROSType("float64"), "float64 x\n"), std::runtime_error);

    // A definition that repeats a type in many places is refused before it grows huge.
    std::string wide = "L0 a\nL0 b\n";
    for (int level = 0; level < 20; ++level) {
        wide += "=====\nMSG: pkg/L" + std::to_string(level) + "\n";
        wide += level == 19 ? "uint8 x\n" : "L" + std::to_string(level + 1) + " a\nL" + std::to_string(level + 1) +
                                                " b\n";
    }
    EXPECT_THROW(Parser("/wide", ROSType("pkg/T"), wide), std::runtime_error);
    // So is a chain of types nested deeper than any real message.
    std::string deep = "D0 d\n";
    // D0 to D70 nest 71 levels deep. The error must say "deeper".
    for (int level = 0; level < 70; ++level) {
        deep += "=====\nMSG: pkg/D" + std::to_string(level) + "\nD" + std::to_string(level + 1) + " d\n";
    }
    deep += "=====\nMSG: pkg/D70\nuint8 x\n";
    try {
        Parser parser("/deep", ROSType("pkg/T"), deep);
        ADD_FAILURE() << "deep chain accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("deeper")) << e.what();
    }

    Parser parser = MakeParser<sensor_msgs::Imu>("/imu");
    parser.setMaxArrayPolicy(true, 10000);
    // The size_t of -1 is the largest size_t. Both it and 10001 must fail with this exact text.
    for (std::size_t size : {std::size_t(10001), static_cast<std::size_t>(static_cast<int64_t>(-1))}) {
        try {
            parser.setMaxArrayPolicy(true, size);
            ADD_FAILURE() << size;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ("max_array_size limited to 10000 at most", e.what());
        }
    }
    // Failed calls leave the earlier limit of 10000 in place.
    EXPECT_EQ(10000U, parser.maxArraySize());
}

TEST(MsgParser, DamagedBytesThrowAndLeaveTheOutput)
{
    struct Fixture {
        Parser parser;
        std::vector<uint8_t> bytes;
    };
    std::vector<Fixture> fixtures;
    fixtures.push_back({MakeParser<sensor_msgs::Imu>("/imu"), Serialize(MakeImu())});
    fixtures.push_back({MakeParser<nav_msgs::Odometry>("/odom"), Serialize(MakeOdometry())});
    fixtures.push_back({MakeParser<visualization_msgs::MarkerArray>("/m"), Serialize(MakeMarkers(3))});
    fixtures.push_back({MakeParser<custom::ObjectArray>("/objs"), Serialize(MakeObjects(2))});
    fixtures.push_back({MakeParser<custom::RoadInfo>("/road"), Serialize(MakeRoad(5))});
    for (Fixture& f : fixtures) {
        FlatMessage flat;
        Named good = Parse(f.parser, f.bytes, flat);
        const std::string goodStrings = Strings(flat);
        // Every strict prefix, the empty one included, must throw. So each read checks the bytes
        // that remain.
        for (std::size_t length = 0; length < f.bytes.size(); ++length) {
            std::vector<uint8_t> prefix(f.bytes.begin(), f.bytes.begin() + length);
            EXPECT_THROW(f.parser.deserializeIntoFlatMsg(Span<uint8_t>(prefix.data(), prefix.size()), &flat),
                         std::runtime_error)
                << "prefix " << length;
        }
        // One trailing byte must throw too, so a parse must use up the input exactly.
        std::vector<uint8_t> longer = f.bytes;
        longer.push_back(0);
        EXPECT_THROW(f.parser.deserializeIntoFlatMsg(Span<uint8_t>(longer.data(), longer.size()), &flat),
                     std::runtime_error);
        // After all the failed parses, flat must still hold the good parse's values and strings. A
        // failure does not touch the output.
        Named after;
        RosMsgParser::CreateRenamedValues(flat, after);
        ExpectSame(good, after);
        EXPECT_EQ(goodStrings, Strings(flat));
    }

    // A string length far beyond the bytes is refused before anything is allocated.
    Parser text = MakeParser<std_msgs::String>("/s");
    std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'};
    FlatMessage flat;
    EXPECT_THROW(text.deserializeIntoFlatMsg(Span<uint8_t>(huge.data(), huge.size()), &flat), std::runtime_error);
    // So is an array count beyond the bytes left.
    Parser points("/p", ROSType("test/Points"), "geometry_msgs/Point[] p\n=====\nMSG: geometry_msgs/Point\n"
                                                "float64 x\nfloat64 y\nfloat64 z\n");
    std::vector<uint8_t> many = {0x00, 0x00, 0x00, 0x10, 1, 2, 3};
    EXPECT_THROW(points.deserializeIntoFlatMsg(Span<uint8_t>(many.data(), many.size()), &flat), std::runtime_error);
}

TEST(MsgParser, EmptyElementsAreSkippedWhole)
{
    // std_msgs/Empty has no fields, so its elements take no bytes. The fixed array of 4000000000
    // elements must be skipped without reading each one.
    Parser parser("/e", ROSType("test/Empties"), "std_msgs/Empty[] e\nstd_msgs/Empty[4000000000] f\nuint8 after\n"
                                                 "=====\nMSG: std_msgs/Empty\n");
    std::vector<uint8_t> bytes = {0x00, 0x28, 0x6B, 0xEE, 42};  // 4,000,000,000 empty messages, then 42
    FlatMessage flat;
    const auto start = std::chrono::steady_clock::now();
    Named named = Parse(parser, bytes, flat);
    // Parsing element by element could not finish in under a second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ExpectSame(Named {{"/e/after", 42}}, named);
}

TEST(MsgParsers, CacheKeepsOneEntryAndTheLastGoodMessage)
{
    MsgParsers cache;
    std_msgs::Float64 value;
    // Each round registers and parses the same topic, as a subscriber callback would.
    // deserializeMessage returns a reference to the entry's own msg.
    for (int i = 0; i < 101; ++i) {
        value.data = i * 0.5;
        cache.registerParser("/x", Shift(value), 100);
        const MsgParsers::DeserializedMsg& parsed = cache.deserializeMessage("/x", Shift(value));
        EXPECT_EQ(&cache.packs.at("/x").msg, &parsed);
    }
    ASSERT_EQ(1U, cache.packs.size());
    const MsgParsers::DeserializedMsg* entry = &cache.packs.at("/x").msg;
    // One entry is left, holding the last value: 100 × 0.5 = 50.
    ExpectSame(Named {{"/x/data", 50}}, entry->numericValues);

    // Another type on the topic is refused before parsing; the last message stays.
    std_msgs::Int64 other;
    other.data = 7;
    // registerParser leaves the existing Float64 entry alone. deserializeMessage then refuses the
    // Int64 message before parsing it.
    cache.registerParser("/x", Shift(other), 100);
    EXPECT_THROW(cache.deserializeMessage("/x", Shift(other)), std::runtime_error);
    EXPECT_EQ("std_msgs/Float64", cache.packs.at("/x").dataType);
    // entry still points into the map, and its values are those of the last good message.
    ExpectSame(Named {{"/x/data", 50}}, entry->numericValues);

    // A value without exact double leaves the last message as well.
    cache.registerParser("/road", Shift(MakeRoad(10)), 100);
    cache.deserializeMessage("/road", Shift(MakeRoad(10)));
    const MsgParsers::DeserializedMsg* road = &cache.packs.at("/road").msg;
    EXPECT_THROW(cache.deserializeMessage("/road", Shift(MakeRoad((uint64_t(1) << 53) + 1))),
                 RosMsgParser::RangeException);
    EXPECT_DOUBLE_EQ(10, Value(road->numericValues, "/road/laneId"));
    // values[2] is laneId, after header seq and stamp; the string frame_id is not a value. The
    // typed value also keeps the earlier message.
    EXPECT_EQ(10U, road->flatMsg.values[2].second.asUInt64());

    // Array sizes: 10000 is accepted, 10001 and -1 are refused without an entry.
    cache.registerParser("/big", Shift(value), 10000);
    EXPECT_EQ(1U, cache.packs.count("/big"));
    for (int size : {10001, -1}) {
        try {
            cache.registerParser("/refused", Shift(value), size);
            ADD_FAILURE() << size;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ("max_array_size limited to 10000 at most", e.what());
        }
        EXPECT_EQ(0U, cache.packs.count("/refused"));
    }
    // A definition the parser refuses makes no entry.
    RosMsgParser::ShapeShifter broken;
    // The definition names a type it does not define, so the parser throws and no entry is made.
    broken.morph("0123456789abcdef0123456789abcdef", "pkg/Broken", "Unknown u\n", "");
    EXPECT_THROW(cache.registerParser("/broken", broken, 100), std::runtime_error);
    EXPECT_EQ(0U, cache.packs.count("/broken"));
    // A parser can be replaced in place; the entry's message keeps its address.
    cache.packs.at("/x").parser = MakeParser<std_msgs::Float64>("/x");
    cache.deserializeMessage("/x", Shift(value));
    EXPECT_EQ(entry, &cache.packs.at("/x").msg);
}

// ---------------------------------------------------------------------------------------
// Real publishers in another process on the harness's roscore.

namespace {

// The child polls the read end. When the parent closes the write end, poll returns nonzero and the
// publishing loop ends.
int g_stop[2] = {-1, -1};  // parent -> child: closed when the child should stop
pid_t g_child = -1;

[[noreturn]] void RunPublishers()
{
    // The child must drop its copy of the write end; otherwise the pipe would stay open after the
    // parent closes its own end, and the child would never stop.
    close(g_stop[1]);
    int argc = 0;
    // The child joins the roscore as its own node, separate from the parent's.
    ros::init(argc, nullptr, "msg_parser_publishers", ros::init_options::NoSigintHandler);
    ros::NodeHandle handle;
    ros::Publisher imu = handle.advertise<sensor_msgs::Imu>("/pub/imu", 10);
    ros::Publisher odom = handle.advertise<nav_msgs::Odometry>("/pub/odom", 10);
    ros::Publisher road = handle.advertise<custom::RoadInfo>("/pub/road", 10);
    ros::Publisher objects = handle.advertise<custom::ObjectArray>("/pub/objs", 10);
    ros::Publisher markers = handle.advertise<visualization_msgs::MarkerArray>("/pub/markers", 10);
    ros::Publisher text = handle.advertise<std_msgs::String>("/pub/text", 10);
    std_msgs::String hello;
    hello.data = "grüße";
    pollfd stop {g_stop[0], POLLIN, 0};
    // A timeout of 50 ms with no event returns 0 and starts another round of publishing. A closed
    // pipe or a poll error ends the loop.
    while (poll(&stop, 1, 50) == 0) {
        imu.publish(MakeImu());
        odom.publish(MakeOdometry());
        // 2^54 has an exact double, so the subscriber can compare it exactly.
        road.publish(MakeRoad(uint64_t(1) << 54));
        objects.publish(MakeObjects(3));
        // 101 markers meet the subscriber's limit of 100.
        markers.publish(MakeMarkers(101));
        text.publish(hello);
    }
    // _exit skips atexit handlers and static destructors in the forked copy of the test process.
    _exit(0);
}

class RosEnvironment : public testing::Environment {
public:
    // Forking comes before this process's ros::init, so the child starts without the parent's ROS
    // state and runs its own init.
    void SetUp() override
    {
        ASSERT_EQ(pipe(g_stop), 0);
        g_child = fork();
        ASSERT_GE(g_child, 0);
        if (g_child == 0) {
            RunPublishers();
        }
        close(g_stop[0]);
        int argc = 0;
        ros::init(argc, nullptr, "msg_parser_test", ros::init_options::NoSigintHandler);
        ros::start();
    }
    void TearDown() override
    {
        // Closing the write end tells the child to stop, and waitpid then reaps it before this
        // process shuts ROS down.
        if (g_stop[1] >= 0) {
            close(g_stop[1]);
        }
        if (g_child > 0) {
            waitpid(g_child, nullptr, 0);
        }
        ros::shutdown();
    }
};

// Registered during static initialisation, so googletest runs SetUp before every test and TearDown
// after all of them.
const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new RosEnvironment);

}  // namespace

TEST(MsgParsers, RealPublishersOfSeveralTypes)
{
    ros::NodeHandle handle;
    MsgParsers cache;
    std::map<std::string, const MsgParsers::DeserializedMsg*> parsed;
    std::vector<ros::Subscriber> subscribers;
    const std::vector<std::string> topics = {"/pub/imu", "/pub/odom", "/pub/road", "/pub/objs", "/pub/markers",
                                             "/pub/text"};
    for (const std::string& topic : topics) {
        // Subscribing as ShapeShifter accepts any type. Each message is registered, then parsed,
        // and parsed stores a pointer to the cache entry's message.
        subscribers.push_back(handle.subscribe<RosMsgParser::ShapeShifter>(
            topic, 10, [&cache, &parsed, topic](const RosMsgParser::ShapeShifter::ConstPtr& message) {
                cache.registerParser(topic, *message, 100);
                parsed[topic] = &cache.deserializeMessage(topic, *message);
            }));
    }
    // Each callAvailable waits up to 0.1 s. The loop ends once every topic has a message or after
    // 20 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (parsed.size() < topics.size() && std::chrono::steady_clock::now() < deadline) {
        ros::getGlobalCallbackQueue()->callAvailable(ros::WallDuration(0.1));
    }
    ASSERT_EQ(topics.size(), parsed.size());
    // The publisher numbers header.seq itself.
    Named imu = ExpectImu("/pub/imu", MakeImu());
    // The first value is header/seq, which is set on the publishing side, so the received one is
    // copied into the expectation.
    imu[0].second = parsed["/pub/imu"]->numericValues.at(0).second;
    ExpectSame(imu, parsed["/pub/imu"]->numericValues);
    Named odom = ExpectOdometry("/pub/odom", MakeOdometry());
    odom[0].second = parsed["/pub/odom"]->numericValues.at(0).second;
    ExpectSame(odom, parsed["/pub/odom"]->numericValues);
    EXPECT_EQ(static_cast<double>(uint64_t(1) << 54), Value(parsed["/pub/road"]->numericValues, "/pub/road/laneId"));
    // Object 2, point 2: 2 × 10 + 2 = 22.
    EXPECT_DOUBLE_EQ(22, Value(parsed["/pub/objs"]->numericValues, "/pub/objs/objectList.2/boxImagePolygon.2/x"));
    EXPECT_DOUBLE_EQ(99.7, Value(parsed["/pub/markers"]->numericValues, "/pub/markers/markers.99/points.7/x"));
    EXPECT_EQ("/pub/text/data=grüße;", Strings(parsed["/pub/text"]->flatMsg));
    EXPECT_EQ("sensor_msgs/Imu", cache.packs.at("/pub/imu").dataType);
    // The cache records the MD5 sum that came with the message.
    EXPECT_EQ(ros::message_traits::MD5Sum<custom::RoadInfo>::value(), cache.packs.at("/pub/road").md5Sum);
}
