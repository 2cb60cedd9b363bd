// Plot data converter on a real roscore: the record's two curves and mean square difference
// published bit for bit, the length refusals (short, long, truncated fixed part, counts whose
// length overflows 32 bits) and the factory's creator for data type 26.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <custom/PlotData.h>

#include "converter/converter_factory.h"
#include "converter/plot_data_converter.h"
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

class PlotDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TarnTest::InitRos("plot_data_test"); }
};

struct Point2 {
    double x;
    double y;
};

// InternalPlotData: mean square difference, F, S, then F + S points (x, y).
std::vector<uint8_t> PlotBody(double meanSquareDifference, const std::vector<Point2>& first,
    const std::vector<Point2>& second)
{
    BodyBuilder body;
    body.F64(meanSquareDifference).U32(static_cast<uint32_t>(first.size())).U32(static_cast<uint32_t>(second.size()));
    for (const auto* curve : {&first, &second}) {
        for (const auto& p : *curve) {
            body.F64(p.x).F64(p.y);
        }
    }
    return body.Bytes();
}

double FromBits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint64_t Bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

std::string LengthText(uint64_t expected, uint64_t actual)
{
    return "An incomplete InternalPlotData buffer is obtained. The expected length is " + std::to_string(expected) +
           ", and the actual length is " + std::to_string(actual) +
           ". Check whether jox-lib and Tarn versions are matched." + NBSP;
}

TEST_F(PlotDataTest, CurvesArePublishedInBodyOrderBitForBit)
{
    MessageWaiter<custom::PlotData> waiter("/plot_values");
    Tarn::PlotDataConverter checked("/plot_values", TarnTest::RangeCheck(true));
    Tarn::PlotDataConverter unchecked("/plot_values", TarnTest::RangeCheck(false));
    ASSERT_TRUE(waiter.WaitForPublishers());

    // NaNs with payloads and sign, infinities, negative zero and a subnormal: a conversion
    // through any arithmetic or float narrowing would change at least one of them.
    const double quietNan = FromBits(0x7FF8000000000123ULL);
    const double negativeNan = FromBits(0xFFF0000000000001ULL);  // signalling NaN bits
    const double inf = std::numeric_limits<double>::infinity();
    const double subnormal = std::numeric_limits<double>::denorm_min();
    const std::vector<Point2> first = {{quietNan, -0.0}, {inf, -inf}};
    const std::vector<Point2> second = {{subnormal, 1.0000000000000002}};

    LogCapture capture;
    const auto body = PlotBody(negativeNan, first, second);
    ASSERT_EQ(body.size(), 64U);
    for (bool rangeCheck : {true, false}) {
        Tarn::PlotDataConverter& converter = rangeCheck ? checked : unchecked;
        EXPECT_EQ(ConvertBody(converter, body), 0);
    }
    ASSERT_TRUE(waiter.WaitForMessages(2));
    for (const auto& message : waiter.Messages()) {
        ASSERT_EQ(message.firstCurve.size(), 2U);
        ASSERT_EQ(message.secondCurve.size(), 1U);
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(Bits(message.firstCurve[i].xValue), Bits(first[i].x)) << i;
            EXPECT_EQ(Bits(message.firstCurve[i].yValue), Bits(first[i].y)) << i;
        }
        EXPECT_EQ(Bits(message.secondCurve[0].xValue), Bits(second[0].x));
        EXPECT_EQ(Bits(message.secondCurve[0].yValue), Bits(second[0].y));
        EXPECT_EQ(Bits(message.meanSquareDifference), Bits(negativeNan));
    }
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(PlotDataTest, EmptyCurvesAndTheMapOffsetFilterChangeNothing)
{
    auto filter = TarnTest::MakeFilter({"plot_listed"}, {"plot_listed"}, 100.0, 200.0);
    MessageWaiter<custom::PlotData> waiter("/plot_listed");
    Tarn::PlotDataConverter converter("/plot_listed", TarnTest::Setup(filter.get()));
    ASSERT_TRUE(waiter.WaitForPublishers());

    EXPECT_EQ(ConvertBody(converter, PlotBody(2.5, {}, {})), 0);
    EXPECT_EQ(ConvertBody(converter, PlotBody(0.0, {{150.0, 250.0}}, {{1e9, -1e9}})), 0);
    ASSERT_TRUE(waiter.WaitForMessages(2));
    const auto& empty = waiter.Messages()[0];
    EXPECT_TRUE(empty.firstCurve.empty());
    EXPECT_TRUE(empty.secondCurve.empty());
    EXPECT_EQ(empty.meanSquareDifference, 2.5);
    // Plot points are no map coordinates, whatever the filter lists.
    const auto& listed = waiter.Messages()[1];
    EXPECT_EQ(listed.firstCurve[0].xValue, 150.0);
    EXPECT_EQ(listed.firstCurve[0].yValue, 250.0);
    EXPECT_EQ(listed.secondCurve[0].xValue, 1e9);
    EXPECT_EQ(listed.secondCurve[0].yValue, -1e9);
}

TEST_F(PlotDataTest, BodiesThatDoNotHoldWhatTheyAnnounceAreRefused)
{
    MessageWaiter<custom::PlotData> waiter("/plot_refused");
    Tarn::PlotDataConverter converter("/plot_refused");
    ASSERT_TRUE(waiter.WaitForPublishers());

    const auto full = BodyBuilder().Raw(PlotBody(1.0, {{1, 2}, {3, 4}}, {{5, 6}}).data(), 64);
    // Counts whose 32-bit length would wrap: 16 + 16 * (0x80000000 + 0x80000000) is 16 in
    // 32 bits, so a 16-byte body would pass a 32-bit check and the walk would run far past it.
    const auto wrapping = BodyBuilder().F64(1.0).U32(0x80000000U).U32(0x80000000U).Bytes();
    const auto largest = BodyBuilder().F64(1.0).U32(0xFFFFFFFFU).U32(0xFFFFFFFFU).Bytes();
    struct Case {
        std::vector<uint8_t> body;
        std::string text;
    };
    const std::vector<Case> cases = {
        {full.Resized(63), LengthText(64, 63)},
        {full.Resized(65), LengthText(64, 65)},
        {full.Resized(15), LengthText(16, 15)},  // the counts are incomplete: nothing is read
        {full.Resized(8), LengthText(16, 8)},
        {wrapping, LengthText(16ULL + 16ULL * 0x100000000ULL, 16)},
        {largest, LengthText(16ULL + 16ULL * 0x1FFFFFFFEULL, 16)},
    };
    LogCapture capture;
    for (const auto& c : cases) {
        capture.Clear();
        EXPECT_EQ(ConvertBody(converter, c.body), -1) << c.text;
        EXPECT_EQ(capture.Texts("Converter"), std::vector<std::string>{c.text});
    }
    // A zero-length body (an empty vector has no data pointer) is a null buffer.
    capture.Clear();
    const uint8_t* none = nullptr;
    EXPECT_EQ(converter.Convert(none, 0), -1);
    EXPECT_EQ(capture.Texts("Converter"),
        std::vector<std::string>{"The input parameter \"const uint8_t *buffer\" in PlotDataConverter is null. Check "
                                 "whether jox-lib has sent data." + NBSP});
    EXPECT_TRUE(waiter.ExpectNoMoreMessages());

    // The converter stays usable after every refusal.
    EXPECT_EQ(ConvertBody(converter, full.Bytes()), 0);
    ASSERT_TRUE(waiter.WaitForMessages(1));
}

TEST_F(PlotDataTest, FactoryCreatesThePlotConverterForType26)
{
    Tarn::RegisterDataTypes();
    Tarn::ConverterFactory factory;
    MessageWaiter<custom::PlotData> waiter("/plot_factory");
    auto converter = factory.CreateConverter(26, "/plot_factory");
    ASSERT_NE(converter, nullptr);
    ASSERT_NE(dynamic_cast<Tarn::PlotDataConverter*>(converter.get()), nullptr);
    ASSERT_TRUE(waiter.WaitForPublishers());
    EXPECT_EQ(ConvertBody(*converter, PlotBody(3.0, {{1, 2}}, {})), 0);
    ASSERT_TRUE(waiter.WaitForMessages(1));
    EXPECT_EQ(waiter.Messages()[0].meanSquareDifference, 3.0);
}

}  // namespace
