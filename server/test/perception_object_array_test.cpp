// Object array converter on a real roscore: the variable-length walk over objects, outlines
// and intention paths, counts that would wrap a 32-bit sum, frame-id rules, the map offset
// on box centres and outlines only, and the verification of the array frame id alone.

#include <gtest/gtest.h>

#include <cstring>

#include <std_msgs/String.h>

#include "converter/object_array_converter.h"
#include "converter/perception_records.h"
#include "support/converter_support.h"
#include "support/log_capture.h"
#include "support/perception_bodies.h"
#include "support/ros_wait.h"

namespace {

using PerceptionTest::AppendObject;
using PerceptionTest::ExpectObject;
using PerceptionTest::MakeObject;
using PerceptionTest::ObjectArrayBody;
using PerceptionTest::ObjectRecord;
using PerceptionTest::WrappingCount;
using TarnTest::ConvertBody;
using TarnTest::LogCapture;
using TarnTest::MessageWaiter;

class ObjectArrayConverterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TarnTest::InitRos("perception_object_array_test"); }
};

std::string LengthText(uint64_t expected, uint64_t actual)
{
    return "An incomplete InternalObjectArray buffer is obtained. The expected length is " + std::to_string(expected) +
           ", and the actual length is " + std::to_string(actual) +
           ". Check whether jox-lib and Tarn versions are matched.";
}

// Offsets of an object's counts within its fixed part.
constexpr size_t N1_OFFSET = 229;
constexpr size_t N2_OFFSET = 649;
constexpr size_t N3_OFFSET = 653;

void PutU32(std::vector<uint8_t>& body, size_t offset, uint32_t value)
{
    std::memcpy(body.data() + offset, &value, 4);
}

TEST_F(ObjectArrayConverterTest, ObjectsArePublishedFieldByField)
{
    MessageWaiter<custom::ObjectArray> waiter("/objects/valid");
    Tarn::ObjectArrayConverter converter("/objects/valid");
    ASSERT_TRUE(waiter.WaitForPublishers());

    const std::vector<ObjectRecord> objects = {
        MakeObject(1, 2, 1, {3}),        // the layout's example: 1213 bytes
        MakeObject(2, 0, 0, {}),         // fixed part only
        MakeObject(3, 4, 3, {0, 2, 1}),  // an empty path among others
    };
    const auto body = ObjectArrayBody("/map", objects);
    ASSERT_EQ(body.size(), 1213U + 921U + (921U + 96U + 48U + 3 * 4U + 3 * 48U));
    LogCapture capture;
    ASSERT_EQ(ConvertBody(converter, body), 0);
    ASSERT_TRUE(waiter.WaitForMessages(1));
    const auto& message = waiter.Messages()[0];
    EXPECT_EQ(message.header.stamp.sec, 1700000200U);
    EXPECT_EQ(message.header.stamp.nsec, 999U);
    EXPECT_EQ(message.header.frame_id, "map");  // the array's frame id loses its slash
    ASSERT_EQ(message.objectList.size(), objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectObject(message.objectList[i], objects[i]);  // the objects' own keep theirs
    }
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(ObjectArrayConverterTest, EmptyArrayAndTextsThatFillTheirFields)
{
    MessageWaiter<custom::ObjectArray> waiter("/objects/edges");
    Tarn::ObjectArrayConverter converter("/objects/edges");
    ASSERT_TRUE(waiter.WaitForPublishers());

    const auto empty = ObjectArrayBody("map", {});
    ASSERT_EQ(empty.size(), 80U);
    ASSERT_EQ(ConvertBody(converter, empty), 0);
    ASSERT_TRUE(waiter.WaitForMessages(1));
    EXPECT_TRUE(waiter.Messages()[0].objectList.empty());

    // Frame id and label without a zero byte: cut at their fields, the bytes behind them
    // (object id, first outline point) are not taken in.
    ObjectRecord full = MakeObject(4, 1, 0, {});
    full.frameId = std::string(64, 'f');
    full.text = std::string(256, 't');
    ObjectRecord polygonPoint = full;
    polygonPoint.polygon = {{0.1, -0.1, 1e30}};  // narrowed to the nearest float32
    waiter.Clear();
    ASSERT_EQ(ConvertBody(converter, ObjectArrayBody("map", {polygonPoint})), 0);
    ASSERT_TRUE(waiter.WaitForMessages(1));
    const auto& object = waiter.Messages()[0].objectList.at(0);
    EXPECT_EQ(object.header.frame_id, std::string(64, 'f'));
    EXPECT_EQ(object.textDisplay, std::string(256, 't'));
    EXPECT_EQ(object.boxPolygon.points.at(0).x, 0.1F);
    EXPECT_EQ(object.boxPolygon.points.at(0).y, -0.1F);
    EXPECT_EQ(object.boxPolygon.points.at(0).z, 1e30F);
}

TEST_F(ObjectArrayConverterTest, WrongLengthsAndWrappingCountsAreRefused)
{
    MessageWaiter<custom::ObjectArray> waiter("/objects/lengths");
    Tarn::ObjectArrayConverter converter("/objects/lengths");
    ASSERT_TRUE(waiter.WaitForPublishers());

    const auto one = ObjectArrayBody("map", {MakeObject(1, 2, 1, {3})});
    ASSERT_EQ(one.size(), 1213U);
    const auto bare = ObjectArrayBody("map", {MakeObject(1, 0, 0, {})});
    ASSERT_EQ(bare.size(), 1001U);

    // K = 1 in a body of 80 bytes.
    auto countOnly = ObjectArrayBody("map", {});
    PutU32(countOnly, 76, 1);
    // Counts whose byte sizes wrap to 0 in 32 bits, in a body that holds only the fixed part:
    // a 32-bit walk would find exactly 1001 bytes and read 2^29 points.
    auto wrapN1 = bare;
    PutU32(wrapN1, 80 + N1_OFFSET, WrappingCount(0, 24));
    auto wrapN2 = bare;
    PutU32(wrapN2, 80 + N2_OFFSET, WrappingCount(0, 16));
    // One path whose 48 x M wraps to 0, in a body that holds just its count.
    TarnTest::BodyBuilder pathBody;
    pathBody.Raw(bare.data(), bare.size());
    pathBody.U32(WrappingCount(0, 48));
    auto wrapM = pathBody.Bytes();
    PutU32(wrapM, 80 + N3_OFFSET, 1);
    // N3 paths more than the body can hold counts for.
    auto manyPaths = bare;
    PutU32(manyPaths, 80 + N3_OFFSET, 0xFFFFFFFFU);
    // K so large that K objects cannot fit, with one object present.
    auto manyObjects = bare;
    PutU32(manyObjects, 76, 0xFFFFFFFFU);
    // The body one byte short of the layout's example, and one byte long.
    std::vector<uint8_t> shorter(one.begin(), one.end() - 1);
    std::vector<uint8_t> longer = one;
    longer.push_back(0);
    auto emptyLonger = ObjectArrayBody("map", {});
    emptyLonger.push_back(0);

    const struct {
        const char* name;
        std::vector<uint8_t> body;
        uint64_t expected;
    } cases[] = {
        {"K=1 in 80 bytes", countOnly, 4294967295ULL},
        {"K=0 in 81 bytes", emptyLonger, 80},
        {"one byte short", shorter, 4294967295ULL},
        {"one byte long", longer, 1213},
        {"N1 wraps", wrapN1, 4294967295ULL},
        {"N2 wraps", wrapN2, 4294967295ULL},
        {"M wraps", wrapM, 4294967295ULL},
        {"N3 beyond the body", manyPaths, 4294967295ULL},
        {"K beyond the body", manyObjects, 4294967295ULL},
        {"no count", std::vector<uint8_t>(countOnly.begin(), countOnly.begin() + 78), 4294967295ULL},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        EXPECT_EQ(ConvertBody(converter, c.body), -1) << c.name;
        const auto entries = capture.Entries();
        ASSERT_EQ(entries.size(), 1U) << c.name;
        EXPECT_EQ(entries[0].module, "Converter");
        EXPECT_EQ(entries[0].level, "Error");
        EXPECT_EQ(entries[0].text, LengthText(c.expected, c.body.size())) << c.name;
    }
    EXPECT_TRUE(waiter.ExpectNoMoreMessages());
    EXPECT_TRUE(waiter.Messages().empty());

    EXPECT_EQ(ConvertBody(converter, one), 0);
    EXPECT_EQ(ConvertBody(converter, bare), 0);
    EXPECT_TRUE(waiter.WaitForMessages(2));
}

// The walk alone: the same answers without ROS, for the lengths the converter reports.
TEST_F(ObjectArrayConverterTest, RequiredLengthFollowsTheCounts)
{
    const struct {
        std::vector<size_t> paths;
        size_t polygon;
        size_t image;
        uint64_t length;
    } cases[] = {
        {{}, 0, 0, 1001},
        {{3}, 2, 1, 1213},
        {{0, 0}, 0, 0, 1009},
        {{1, 2}, 1, 2, 1001 + 24 + 32 + 4 + 48 + 4 + 96},
    };
    for (const auto& c : cases) {
        const auto body = ObjectArrayBody("map", {MakeObject(1, c.polygon, c.image, c.paths)});
        EXPECT_EQ(Tarn::ObjectArrayExpectedLength(body.data(), body.size()), c.length);
        EXPECT_EQ(body.size(), c.length);
    }
}

TEST_F(ObjectArrayConverterTest, OffsetShiftsBoxCentresAndOutlinesOnlyOnListedTopics)
{
    auto filter = TarnTest::MakeFilter({"objects/shifted"}, {}, 100.0, 200.0);
    MessageWaiter<custom::ObjectArray> shifted("/objects/shifted");
    MessageWaiter<custom::ObjectArray> plain("/objects/plain");
    Tarn::ObjectArrayConverter shiftedConverter("/objects/shifted", TarnTest::Setup(filter.get()));
    Tarn::ObjectArrayConverter plainConverter("/objects/plain", TarnTest::Setup(filter.get()));
    Tarn::ObjectArrayConverter noFilter("/objects/shifted");  // never given a filter
    ASSERT_TRUE(shifted.WaitForPublishers());
    ASSERT_TRUE(plain.WaitForPublishers());

    std::vector<ObjectRecord> objects = {MakeObject(0, 4, 2, {2}), MakeObject(1, 4, 0, {})};
    objects[0].center = {150.0, 250.0, 3.0};
    const auto body = ObjectArrayBody("map", objects);
    ASSERT_EQ(ConvertBody(shiftedConverter, body), 0);
    ASSERT_EQ(ConvertBody(plainConverter, body), 0);
    ASSERT_TRUE(shifted.WaitForMessages(1));
    ASSERT_TRUE(plain.WaitForMessages(1));

    // Only the centres' and the outline points' x and y move; reference point, image
    // rectangle and outline, intention paths and every z stay as sent.
    std::vector<ObjectRecord> expected = objects;
    for (auto& o : expected) {
        o.center[0] -= 100.0;
        o.center[1] -= 200.0;
        for (auto& p : o.polygon) {
            // 32-bit points: widened, shifted in 64 bits, rounded back.
            p[0] = static_cast<float>(static_cast<double>(static_cast<float>(p[0])) - 100.0);
            p[1] = static_cast<float>(static_cast<double>(static_cast<float>(p[1])) - 200.0);
        }
    }
    const auto& message = shifted.Messages()[0];
    ASSERT_EQ(message.objectList.size(), 2U);
    EXPECT_EQ(message.objectList[0].objectBoxCenter.x, 50.0);
    EXPECT_EQ(message.objectList[0].objectBoxCenter.y, 50.0);
    EXPECT_EQ(message.objectList[0].objectBoxCenter.z, 3.0);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectObject(message.objectList[i], expected[i]);
        ExpectObject(plain.Messages()[0].objectList[i], objects[i]);
    }

    shifted.Clear();
    ASSERT_EQ(ConvertBody(noFilter, body), 0);
    ASSERT_TRUE(shifted.WaitForMessages(1));
    ExpectObject(shifted.Messages()[0].objectList[0], objects[0]);
}

TEST_F(ObjectArrayConverterTest, VerificationExaminesTheArrayFrameIdOnly)
{
    MessageWaiter<custom::ObjectArray> waiter("/objects/verified");
    Tarn::ObjectArrayConverter converter("/objects/verified");
    ASSERT_TRUE(waiter.WaitForPublishers());

    ObjectRecord odd = MakeObject(1, 1, 0, {});
    odd.frameId = "1map";
    odd.center = {1e9, -1e9, 1e9};  // far outside any coordinate bound: not examined
    {
        LogCapture capture;
        ASSERT_EQ(ConvertBody(converter, ObjectArrayBody("map", {odd})), 0);
        ASSERT_TRUE(waiter.WaitForMessages(1));
        EXPECT_EQ(waiter.Messages()[0].objectList.at(0).header.frame_id, "1map");
        EXPECT_TRUE(capture.Entries().empty());
    }
    {
        waiter.Clear();
        LogCapture capture;
        EXPECT_EQ(ConvertBody(converter, ObjectArrayBody("1map", {odd})), -1);
        EXPECT_EQ(capture.Texts("DataValidation"),
            std::vector<std::string>{"Invalid header->FrameId (1map). A valid FrameId must start with an English "
                                     "letter(a-z/A-Z) or / and consist of uppercase and lowercase letters,digits,"
                                     "slashes(/),or underscores(_)"});
        EXPECT_TRUE(capture.Texts("Converter").empty());
        EXPECT_TRUE(waiter.ExpectNoMoreMessages());
    }
    Tarn::ObjectArrayConverter unchecked("/objects/verified", TarnTest::RangeCheck(false));
    ASSERT_EQ(ConvertBody(unchecked, ObjectArrayBody("/1map", {odd})), 0);
    ASSERT_TRUE(waiter.WaitForMessages(1));
    EXPECT_EQ(waiter.Messages()[0].header.frame_id, "1map");
}

TEST_F(ObjectArrayConverterTest, NullBufferAndUnusablePublisherAreRefused)
{
    {
        Tarn::ObjectArrayConverter converter("/objects/null");
        LogCapture capture;
        const uint8_t* buffer = nullptr;
        EXPECT_EQ(converter.Convert(buffer, 80), -1);
        EXPECT_EQ(capture.Texts("Converter"),
            std::vector<std::string>{"The input parameter \"const uint8_t *buffer\" in ObjectArrayConverter Converter "
                                     "is null. Check whether jox-lib has sent data."});
    }
    ros::NodeHandle nodeHandle;
    ros::Publisher taken = nodeHandle.advertise<std_msgs::String>("/objects/conflict", 1);
    Tarn::ObjectArrayConverter converter("/objects/conflict");
    for (int attempt = 0; attempt < 2; ++attempt) {
        LogCapture capture;
        EXPECT_EQ(ConvertBody(converter, ObjectArrayBody("map", {})), -1);
        EXPECT_EQ(capture.Texts("Converter"),
            std::vector<std::string>{"Publisher<custom::ObjectArray> in ObjectArrayConverter is not initialized. "
                                     "Memory may be insufficient. Release memory and restart Tarn"});
    }
}

}  // namespace
