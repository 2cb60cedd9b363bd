// St and Slt space converters on a real roscore: counts followed by point records are
// distributed over the lists in order; the expected length is computed from the counts in
// 64 bits, so counts whose 32-bit arithmetic would wrap around to the body's length are
// refused before a single point is read; nothing is verified or shifted.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <std_msgs/String.h>

#include "converter/st_space_converter.h"
#include "support/body_builder.h"
#include "support/converter_support.h"
#include "support/log_capture.h"
#include "support/ros_wait.h"

namespace {

using TarnTest::BodyBuilder;
using TarnTest::ConvertBody;
using TarnTest::ExpectRefused;
using TarnTest::LogCapture;
using TarnTest::MessageWaiter;

const std::string NBSP = "\xC2\xA0";

class SpaceConverterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TarnTest::InitRos("vehicle_space_test"); }
};

// A point as a test describes it; lValue is not part of an St point.
struct Point {
    int32_t type;
    std::string id;
    double s;
    double l;
    double t;
};

// InternalStSpace: four u32 counts, then the 84-byte InternalStPoint records
// (type i32, id char[64], s f64, t f64).
std::vector<uint8_t> StBody(const std::vector<uint32_t>& counts, const std::vector<Point>& points)
{
    BodyBuilder body;
    for (const uint32_t count : counts) {
        body.U32(count);
    }
    for (const auto& p : points) {
        body.I32(p.type).Text(p.id, 64).F64(p.s).F64(p.t);
    }
    return body.Bytes();
}

// InternalSltSpace: three u32 counts, then the 92-byte InternalSltPoint records
// (type i32, id char[64], s f64, l f64, t f64).
std::vector<uint8_t> SltBody(const std::vector<uint32_t>& counts, const std::vector<Point>& points)
{
    BodyBuilder body;
    for (const uint32_t count : counts) {
        body.U32(count);
    }
    for (const auto& p : points) {
        body.I32(p.type).Text(p.id, 64).F64(p.s).F64(p.l).F64(p.t);
    }
    return body.Bytes();
}

std::vector<Point> SomePoints(size_t n)
{
    std::vector<Point> points;
    for (size_t i = 0; i < n; ++i) {
        const double k = static_cast<double>(i);
        points.push_back({static_cast<int32_t>(i) - 2, "obstacle_" + std::to_string(i), 1.5 + k, -0.25 - k, 0.1 * k});
    }
    return points;
}

template <typename P>
void ExpectPoints(const std::vector<P>& got, const std::vector<Point>& want, bool hasL, const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].type, want[i].type) << what << i;
        EXPECT_EQ(got[i].id, want[i].id) << what << i;
        if (std::isnan(want[i].s)) {
            EXPECT_TRUE(std::isnan(got[i].sValue)) << what << i;
        } else {
            EXPECT_EQ(got[i].sValue, want[i].s) << what << i;
        }
        EXPECT_EQ(got[i].tValue, want[i].t) << what << i;
        if constexpr (std::is_same_v<P, custom::SltPoint>) {
            if (hasL) {
                EXPECT_EQ(got[i].lValue, want[i].l) << what << i;
            }
        }
    }
}

std::vector<Point> Slice(const std::vector<Point>& points, size_t from, size_t count)
{
    return std::vector<Point>(points.begin() + from, points.begin() + from + count);
}

std::string StLengthText(uint64_t expected, uint64_t actual)
{
    return "An incomplete InternalStSpace buffer is obtained. The expected length is " + std::to_string(expected) +
           ", and the actual length is " + std::to_string(actual) +
           ". Check whether jox-lib and Tarn versions are matched." + NBSP;
}

std::string SltLengthText(uint64_t expected, uint64_t actual)
{
    return "An incomplete InternalSltSpace buffer is obtained. The expected length is " + std::to_string(expected) +
           ", and the actual length is " + std::to_string(actual) +
           ". Check whether jox-lib and Tarn versions are matched." + NBSP;
}

TEST_F(SpaceConverterTest, StPointsGoToTheirListsInOrder)
{
    // Points that a verification would refuse are published unchanged: negative types,
    // NaN, an id with a leading slash (kept), an id filling its field without a zero byte.
    std::vector<Point> odd = SomePoints(4);
    odd[0] = {-7, "/obstacle", std::nan(""), 0.0, -1e300};
    odd[3].id = std::string(64, 'z');
    const struct {
        std::vector<uint32_t> counts;
        std::vector<Point> points;
        size_t length;
    } cases[] = {
        {{0, 0, 0, 0}, {}, 16},
        {{1, 2, 0, 1}, SomePoints(4), 352},
        {{1, 2, 0, 1}, odd, 352},
        {{0, 0, 0, 3}, SomePoints(3), 268},
        {{2, 0, 3, 0}, SomePoints(5), 436},
        {{40, 0, 0, 0}, SomePoints(40), 3376},
    };
    MessageWaiter<custom::StSpace> waiter("/st_space_lists");
    Tarn::StSpaceConverter converter("/st_space_lists");
    ASSERT_TRUE(waiter.WaitForPublishers());
    for (const auto& c : cases) {
        const auto body = StBody(c.counts, c.points);
        ASSERT_EQ(body.size(), c.length);
        waiter.Clear();
        LogCapture capture;
        EXPECT_EQ(ConvertBody(converter, body), 0) << c.length;
        ASSERT_TRUE(waiter.WaitForMessages(1));
        EXPECT_TRUE(capture.Entries().empty());
        const auto& m = waiter.Messages()[0];
        size_t at = 0;
        ExpectPoints(m.firstStTrack, Slice(c.points, at, c.counts[0]), false, "firstStTrack ");
        at += c.counts[0];
        ExpectPoints(m.optimizedStTrack, Slice(c.points, at, c.counts[1]), false, "optimizedStTrack ");
        at += c.counts[1];
        ExpectPoints(m.stSpeedLimit, Slice(c.points, at, c.counts[2]), false, "stSpeedLimit ");
        at += c.counts[2];
        ExpectPoints(m.stObjects, Slice(c.points, at, c.counts[3]), false, "stObjects ");
    }
}

TEST_F(SpaceConverterTest, SltPointsGoToTheirListsInOrder)
{
    std::vector<Point> odd = SomePoints(3);
    odd[2] = {-1, "/obstacle", std::nan(""), 7.5, 2.0};
    const struct {
        std::vector<uint32_t> counts;
        std::vector<Point> points;
        size_t length;
    } cases[] = {
        {{0, 0, 0}, {}, 12},
        {{0, 0, 3}, SomePoints(3), 288},
        {{0, 0, 3}, odd, 288},
        {{2, 1, 1}, SomePoints(4), 380},
        {{1, 0, 0}, SomePoints(1), 104},
    };
    MessageWaiter<custom::SltSpace> waiter("/slt_space_lists");
    Tarn::SltSpaceConverter converter("/slt_space_lists");
    ASSERT_TRUE(waiter.WaitForPublishers());
    for (const auto& c : cases) {
        const auto body = SltBody(c.counts, c.points);
        ASSERT_EQ(body.size(), c.length);
        waiter.Clear();
        LogCapture capture;
        EXPECT_EQ(ConvertBody(converter, body), 0) << c.length;
        ASSERT_TRUE(waiter.WaitForMessages(1));
        EXPECT_TRUE(capture.Entries().empty());
        const auto& m = waiter.Messages()[0];
        size_t at = 0;
        ExpectPoints(m.optimizedSltTrack, Slice(c.points, at, c.counts[0]), true, "optimizedSltTrack ");
        at += c.counts[0];
        ExpectPoints(m.sltSpeedLimit, Slice(c.points, at, c.counts[1]), true, "sltSpeedLimit ");
        at += c.counts[1];
        ExpectPoints(m.sltObjects, Slice(c.points, at, c.counts[2]), true, "sltObjects ");
    }
}

// Bodies whose length differs from what their counts require, among them counts whose
// sum or product wraps around in 32 bits to exactly the body's length: all are refused
// with the true (64-bit) expected length, and nothing is read or published.
TEST_F(SpaceConverterTest, LengthsThatDoNotMatchTheCountsAreRefused)
{
    MessageWaiter<custom::StSpace> stWaiter("/st_space_lengths");
    MessageWaiter<custom::SltSpace> sltWaiter("/slt_space_lengths");
    Tarn::StSpaceConverter st("/st_space_lengths");
    Tarn::SltSpaceConverter slt("/slt_space_lengths");
    ASSERT_TRUE(stWaiter.WaitForPublishers());
    ASSERT_TRUE(sltWaiter.WaitForPublishers());

    const auto stValid = StBody({1, 2, 0, 1}, SomePoints(4));
    const auto sltValid = SltBody({0, 0, 3}, SomePoints(3));
    BodyBuilder stExact;
    stExact.Raw(stValid.data(), stValid.size());
    BodyBuilder sltExact;
    sltExact.Raw(sltValid.data(), sltValid.size());

    const struct {
        Tarn::PubConverter* converter;
        std::vector<uint8_t> body;
        std::string text;
    } cases[] = {
        {&st, stExact.Resized(351), StLengthText(352, 351)},
        {&st, stExact.Resized(353), StLengthText(352, 353)},
        {&st, BodyBuilder().U32(0).U32(0).U32(0).U32(0).U8(0).Bytes(), StLengthText(16, 17)},
        // Too short to hold the counts: the fixed part is what is expected.
        {&st, BodyBuilder().U32(0).U32(0).U32(0).Bytes(), StLengthText(16, 12)},
        {&st, BodyBuilder().U8(0).Bytes(), StLengthText(16, 1)},
        // 32-bit sum of the counts wraps to 0: a 16-byte body would "match".
        {&st, StBody({0xFFFFFFFFU, 1, 0, 0}, {}), StLengthText(360777252880ULL, 16)},
        // 32-bit sum wraps to 1: 100 bytes would "match".
        {&st, StBody({0x80000000U, 0x80000000U, 1, 0}, SomePoints(1)), StLengthText(360777252964ULL, 100)},
        // 32-bit product wraps: (2^30 + 1) * 84 = 84 modulo 2^32, so 100 bytes would "match".
        {&st, StBody({0x40000001U, 0, 0, 0}, SomePoints(1)), StLengthText(90194313316ULL, 100)},
        {&st, StBody({0, 0, 0x40000001U, 0}, SomePoints(1)), StLengthText(90194313316ULL, 100)},
        {&st, StBody({0xFFFFFFFFU, 0xFFFFFFFFU, 0xFFFFFFFFU, 0xFFFFFFFFU}, SomePoints(2)),
            StLengthText(1443109011136ULL, 184)},

        {&slt, sltExact.Resized(287), SltLengthText(288, 287)},
        {&slt, sltExact.Resized(289), SltLengthText(288, 289)},
        {&slt, BodyBuilder().U32(0).U32(0).Bytes(), SltLengthText(12, 8)},
        {&slt, BodyBuilder().U8(0).U8(0).U8(0).Bytes(), SltLengthText(12, 3)},
        {&slt, SltBody({0xFFFFFFFFU, 1, 0}, {}), SltLengthText(395136991244ULL, 12)},
        {&slt, SltBody({1, 0x40000001U, 0}, SomePoints(2)), SltLengthText(98784248004ULL, 196)},
        {&slt, SltBody({0x40000001U, 0, 0}, SomePoints(1)), SltLengthText(98784247912ULL, 104)},
    };
    for (const auto& c : cases) {
        ExpectRefused(*c.converter, c.body, c.text);
    }
    EXPECT_TRUE(stWaiter.ExpectNoMoreMessages());
    EXPECT_TRUE(sltWaiter.ExpectNoMoreMessages());
    EXPECT_TRUE(stWaiter.Messages().empty());
    EXPECT_TRUE(sltWaiter.Messages().empty());

    // A refusal leaves the converters as they were.
    EXPECT_EQ(ConvertBody(st, stValid), 0);
    EXPECT_EQ(ConvertBody(slt, sltValid), 0);
    EXPECT_TRUE(stWaiter.WaitForMessages(1));
    EXPECT_TRUE(sltWaiter.WaitForMessages(1));
}

TEST_F(SpaceConverterTest, NullBufferAndUnusablePublisherAreRefused)
{
    ros::NodeHandle nodeHandle;
    ros::Publisher stTaken = nodeHandle.advertise<std_msgs::String>("/st_space_conflict", 1);
    ros::Publisher sltTaken = nodeHandle.advertise<std_msgs::String>("/slt_space_conflict", 1);
    Tarn::StSpaceConverter st("/st_space_conflict");
    Tarn::SltSpaceConverter slt("/slt_space_conflict");

    const std::string stNull = "The input parameter \"const uint8_t *buffer\" in StSpaceConverter is null. Check "
                               "whether jox-lib has sent data." + NBSP;
    const std::string sltNull = "The input parameter \"const uint8_t *buffer\" in SltSpaceConverter is null. Check "
                                "whether jox-lib has sent data." + NBSP;
    const std::string stPublisher = "Publisher<custom::StSpace> in StSpaceConverter is not initialized. Memory may "
                                    "be insufficient. Release memory and restart Tarn";
    const std::string sltPublisher = "Publisher<custom::SltSpace> in SltSpaceConverter is not initialized. Memory "
                                     "may be insufficient. Release memory and restart Tarn";
    const auto stBody = StBody({1, 0, 0, 0}, SomePoints(1));
    const auto sltBody = SltBody({0, 1, 0}, SomePoints(1));
    const struct {
        Tarn::PubConverter* converter;
        const uint8_t* buffer;
        uint32_t length;
        std::string text;
    } cases[] = {
        {&st, nullptr, 16, stNull},
        {&slt, nullptr, 12, sltNull},
        {&st, stBody.data(), static_cast<uint32_t>(stBody.size()), stPublisher},
        {&slt, sltBody.data(), static_cast<uint32_t>(sltBody.size()), sltPublisher},
        // The publisher is tested before the length.
        {&st, stBody.data(), static_cast<uint32_t>(stBody.size() - 1), stPublisher},
        {&slt, sltBody.data(), 3, sltPublisher},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        const uint8_t* buffer = c.buffer;
        EXPECT_EQ(c.converter->Convert(buffer, c.length), -1) << c.text;
        EXPECT_EQ(buffer, c.buffer);
        EXPECT_EQ(capture.Texts("Converter"), std::vector<std::string>{c.text});
        EXPECT_EQ(capture.Entries().size(), 1U);
    }
}

}  // namespace
