// Image rectangle and image line converters on a real roscore: 385- and 417-byte elements
// published field by field, lengths checked (in 64 bits) before the publisher, frame ids of
// the array and of every element, no map offset, verification of the array frame id only.

#include <gtest/gtest.h>

#include <cstring>

#include <std_msgs/String.h>

#include "converter/image_annotation_converters.h"
#include "support/converter_support.h"
#include "support/log_capture.h"
#include "support/perception_bodies.h"
#include "support/ros_wait.h"

namespace {

using PerceptionTest::ExpectLine;
using PerceptionTest::ExpectRectangle;
using PerceptionTest::ImageArrayBody;
using PerceptionTest::ImageElementRecord;
using PerceptionTest::MakeImageElement;
using PerceptionTest::WrappingCount;
using TarnTest::ConvertBody;
using TarnTest::ExpectRefused;
using TarnTest::LogCapture;
using TarnTest::MessageWaiter;

// Fixture whose suite setup starts ROS once under this node name, so every test here shares one
// node and can reach a running roscore.
class ImageAnnotationConverterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TarnTest::InitRos("perception_image_annotation_test"); }
};

// Tail of every frame-id validation text; tests prepend "Invalid header->FrameId (" and the
// offending id, with the slash already removed, to build the exact expected log line.
const std::string FRAME_ID_RULE =
    "). A valid FrameId must start with an English letter(a-z/A-Z) or / and consist of uppercase and lowercase "
    "letters,digits,slashes(/),or underscores(_)";

// Builds the exact length-error text for a record name. The lengths are 64-bit so that expected
// sizes from wrapping counts, far above 2^32, print in full rather than as their truncated 32-bit
// value.
std::string LengthText(const std::string& record, uint64_t expected, uint64_t actual)
{
    return "An incomplete " + record + " buffer is obtained. The expected length is " + std::to_string(expected) +
           ", and the actual length is " + std::to_string(actual) +
           ". Check whether jox-lib and Tarn versions are matched.";
}

// One rectangle element per frame id, indexed 0, 1, 2…; passes 4 where Lines passes 8, and the
// size assertions below fix the resulting elements at 385 bytes here and 417 there.
std::vector<ImageElementRecord> Rectangles(const std::vector<std::string>& frameIds)
{
    std::vector<ImageElementRecord> elements;
    for (size_t i = 0; i < frameIds.size(); ++i) {
        elements.push_back(MakeImageElement(static_cast<int>(i), 4, frameIds[i]));
    }
    return elements;
}

std::vector<ImageElementRecord> Lines(const std::vector<std::string>& frameIds)
{
    std::vector<ImageElementRecord> elements;
    for (size_t i = 0; i < frameIds.size(); ++i) {
        elements.push_back(MakeImageElement(static_cast<int>(i), 8, frameIds[i]));
    }
    return elements;
}

TEST_F(ImageAnnotationConverterTest, ElementsArePublishedFieldByField)
{
    MessageWaiter<custom::ImageRectangleArray> rectangles("/vision/rectangles");
    MessageWaiter<custom::ImageLineArray> lines("/vision/lines");
    Tarn::ImageRectangleArrayConverter rectangleConverter("/vision/rectangles");
    Tarn::ImageLineArrayConverter lineConverter("/vision/lines");
    ASSERT_TRUE(rectangles.WaitForPublishers());
    ASSERT_TRUE(lines.WaitForPublishers());

    // "3cam" starts with a digit and breaks the frame-id rule, yet the body is accepted, because
    // only the array's own frame id is checked.
    auto rectangleRecords = Rectangles({"/cam", "cam", "3cam"});  // element frame ids are not verified
    // Extreme and negative-zero values check that geometry is copied unchanged, with no range
    // check on image coordinates.
    rectangleRecords[1].geometry = {-1e12, 1e300, -0.0, 123456.75};  // image coordinates as sent, whatever they are
    rectangleRecords[1].confidence = 7.5;
    rectangleRecords[1].classification = 200;
    // A 255-character text checks that a long display text survives whole, as the assertion on
    // element 2 below confirms.
    rectangleRecords[2].text = std::string(255, 'x');
    rectangleRecords[0].text = "";
    const auto lineRecords = Lines({"/cam", "//cam"});
    const auto rectangleBody = ImageArrayBody("/camera", rectangleRecords);
    const auto lineBody = ImageArrayBody("camera", lineRecords);
    // 80-byte fixed part plus 3 × 385 = 1235 bytes; a mismatch here means the body builder, not
    // the converter, changed.
    ASSERT_EQ(rectangleBody.size(), 80U + 3 * 385U);
    // 80 + 2 × 417 = 914 bytes for the two line elements.
    ASSERT_EQ(lineBody.size(), 914U);

    LogCapture capture;
    ASSERT_EQ(ConvertBody(rectangleConverter, rectangleBody), 0);
    ASSERT_EQ(ConvertBody(lineConverter, lineBody), 0);
    ASSERT_TRUE(rectangles.WaitForMessages(1));
    ASSERT_TRUE(lines.WaitForMessages(1));
    // A successful conversion must log nothing at all.
    EXPECT_TRUE(capture.Entries().empty());

    const auto& rectangleArray = rectangles.Messages()[0];
    EXPECT_EQ(rectangleArray.header.stamp.sec, 1700000400U);
    EXPECT_EQ(rectangleArray.header.stamp.nsec, 4242U);
    // Sent as "/camera", published as "camera": one leading slash is stripped from the array frame
    // id.
    EXPECT_EQ(rectangleArray.header.frame_id, "camera");
    ASSERT_EQ(rectangleArray.imageRectangleList.size(), rectangleRecords.size());
    for (size_t i = 0; i < rectangleRecords.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectRectangle(rectangleArray.imageRectangleList[i], rectangleRecords[i]);
    }
    // Element frame ids are stripped too: "/cam" arrives as "cam".
    EXPECT_EQ(rectangleArray.imageRectangleList[0].header.frame_id, "cam");
    EXPECT_EQ(rectangleArray.imageRectangleList[2].textDisplay, std::string(255, 'x'));

    const auto& lineArray = lines.Messages()[0];
    EXPECT_EQ(lineArray.header.frame_id, "camera");
    ASSERT_EQ(lineArray.imageLines.size(), lineRecords.size());
    for (size_t i = 0; i < lineRecords.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectLine(lineArray.imageLines[i], lineRecords[i]);
    }
    // "//cam" arrives as "/cam", so only a single leading slash is removed.
    EXPECT_EQ(lineArray.imageLines[1].header.frame_id, "/cam");

    // Empty lists.
    rectangles.Clear();
    // Clearing both waiters lets the next WaitForMessages(1) count only the messages from the
    // empty bodies.
    lines.Clear();
    // An 80-byte body with a zero count is complete and still publishes an array with an empty
    // list.
    ASSERT_EQ(ConvertBody(rectangleConverter, ImageArrayBody("camera", {})), 0);
    ASSERT_EQ(ConvertBody(lineConverter, ImageArrayBody("camera", {})), 0);
    ASSERT_TRUE(rectangles.WaitForMessages(1));
    ASSERT_TRUE(lines.WaitForMessages(1));
    EXPECT_TRUE(rectangles.Messages()[0].imageRectangleList.empty());
    EXPECT_TRUE(lines.Messages()[0].imageLines.empty());
}

TEST_F(ImageAnnotationConverterTest, WrongLengthsAndWrappingCountsAreRefused)
{
    MessageWaiter<custom::ImageRectangleArray> rectangles("/vision/rectangle_lengths");
    MessageWaiter<custom::ImageLineArray> lines("/vision/line_lengths");
    Tarn::ImageRectangleArrayConverter rectangleConverter("/vision/rectangle_lengths");
    Tarn::ImageLineArrayConverter lineConverter("/vision/line_lengths");
    ASSERT_TRUE(rectangles.WaitForPublishers());
    ASSERT_TRUE(lines.WaitForPublishers());

    const auto twoRectangles = ImageArrayBody("camera", Rectangles({"a", "b"}));
    const auto twoLines = ImageArrayBody("camera", Lines({"a", "b"}));
    // 80 + 2 × 385; the cases below cut or extend this body by one byte.
    ASSERT_EQ(twoRectangles.size(), 850U);

    // Bodies holding 5 bytes behind the fixed part whose count makes 80 + count x size come
    // to exactly the body length in 32-bit arithmetic.
    auto wrapRectangles = ImageArrayBody("camera", {});
    // The body keeps the 80-byte fixed part and gets 5 filler bytes of 0x5A behind it.
    wrapRectangles.resize(85, 0x5A);
    const uint32_t rectangleCount = WrappingCount(5, 385);
    // The element count sits in the 4 bytes at offset 76, copied in host byte order.
    std::memcpy(wrapRectangles.data() + 76, &rectangleCount, 4);
    // Confirms that the count wraps: in 32 bits 80 + count × 385 equals 85, the real length. Only
    // a 64-bit sum exposes the mismatch.
    ASSERT_EQ(static_cast<uint32_t>(80U + rectangleCount * 385U), 85U);
    auto wrapLines = ImageArrayBody("camera", {});
    wrapLines.resize(85, 0x5A);
    const uint32_t lineCount = WrappingCount(5, 417);
    std::memcpy(wrapLines.data() + 76, &lineCount, 4);
    ASSERT_EQ(static_cast<uint32_t>(80U + lineCount * 417U), 85U);

    const std::string rectangleRecord = "InternalImageRectangleArray";
    const std::string lineRecord = "InternalImageLineArray";
    // Each case pairs a converter and a body with the exact text it must log. The 40- and 79-byte
    // bodies are shorter than the fixed part, so the expected length reported is 80.
    const struct {
        Tarn::PubConverter* converter;
        std::vector<uint8_t> body;
        std::string text;
    } cases[] = {
        {&rectangleConverter, std::vector<uint8_t>(twoRectangles.begin(), twoRectangles.end() - 1),
            LengthText(rectangleRecord, 850, 849)},
        {&rectangleConverter, [&] { auto b = twoRectangles; b.push_back(0); return b; }(),
            LengthText(rectangleRecord, 850, 851)},
        {&lineConverter, std::vector<uint8_t>(twoLines.begin(), twoLines.end() - 1), LengthText(lineRecord, 914, 913)},
        {&lineConverter, [&] { auto b = twoLines; b.push_back(0); return b; }(), LengthText(lineRecord, 914, 915)},
        {&rectangleConverter, wrapRectangles, LengthText(rectangleRecord, 80 + uint64_t{rectangleCount} * 385, 85)},
        {&lineConverter, wrapLines, LengthText(lineRecord, 80 + uint64_t{lineCount} * 417, 85)},
        {&rectangleConverter, std::vector<uint8_t>(40, 0), LengthText(rectangleRecord, 80, 40)},
        {&lineConverter, std::vector<uint8_t>(79, 0), LengthText(lineRecord, 80, 79)},
    };
    for (const auto& c : cases) {
        // Every case must be refused with its own text; the body is never published.
        ExpectRefused(*c.converter, c.body, c.text);
    }
    // None of the refused bodies may reach either topic.
    EXPECT_TRUE(rectangles.ExpectNoMoreMessages());
    EXPECT_TRUE(lines.ExpectNoMoreMessages());
    EXPECT_TRUE(rectangles.Messages().empty());
    EXPECT_TRUE(lines.Messages().empty());

    // After eight refusals the same converters still publish intact bodies, so a refusal leaves no
    // broken state behind.
    EXPECT_EQ(ConvertBody(rectangleConverter, twoRectangles), 0);
    EXPECT_EQ(ConvertBody(lineConverter, twoLines), 0);
    EXPECT_TRUE(rectangles.WaitForMessages(1));
    EXPECT_TRUE(lines.WaitForMessages(1));
}

TEST_F(ImageAnnotationConverterTest, VerificationExaminesTheArrayFrameIdOnlyAndNoOffsetApplies)
{
    // Filter listing both topics without their leading slash, with offsets 100 and 200.
    auto filter = TarnTest::MakeFilter({"vision/listed_rectangles", "vision/listed_lines"}, {}, 100.0, 200.0);
    MessageWaiter<custom::ImageRectangleArray> rectangles("/vision/listed_rectangles");
    MessageWaiter<custom::ImageLineArray> lines("/vision/listed_lines");
    // Setup passes the filter, so this topic counts as listed.
    Tarn::ImageRectangleArrayConverter rectangleConverter("/vision/listed_rectangles", TarnTest::Setup(filter.get()));
    Tarn::ImageLineArrayConverter lineConverter("/vision/listed_lines", TarnTest::Setup(filter.get()));
    ASSERT_TRUE(rectangles.WaitForPublishers());
    ASSERT_TRUE(lines.WaitForPublishers());

    // The element frame id is invalid but is never examined.
    const auto rectangleRecords = Rectangles({"3cam"});
    const auto lineRecords = Lines({"3cam"});
    {
        LogCapture capture;
        ASSERT_EQ(ConvertBody(rectangleConverter, ImageArrayBody("cam", rectangleRecords)), 0);
        ASSERT_EQ(ConvertBody(lineConverter, ImageArrayBody("cam", lineRecords)), 0);
        ASSERT_TRUE(rectangles.WaitForMessages(1));
        ASSERT_TRUE(lines.WaitForMessages(1));
        EXPECT_TRUE(capture.Entries().empty());
        // Listed in the filter, still unshifted: image coordinates are never moved.
        ExpectRectangle(rectangles.Messages()[0].imageRectangleList.at(0), rectangleRecords[0]);
        ExpectLine(lines.Messages()[0].imageLines.at(0), lineRecords[0]);
    }
    rectangles.Clear();
    lines.Clear();
    {
        LogCapture capture;
        // An invalid array frame id yields -1 and a DataValidation entry rather than a Converter
        // error.
        EXPECT_EQ(ConvertBody(rectangleConverter, ImageArrayBody("3cam", rectangleRecords)), -1);
        // "/3cam" is also refused, and its message shows "3cam", so the slash is removed before
        // validation builds its text.
        EXPECT_EQ(ConvertBody(lineConverter, ImageArrayBody("/3cam", lineRecords)), -1);
        EXPECT_EQ(capture.Texts("DataValidation"),
            (std::vector<std::string>{"Invalid header->FrameId (3cam" + FRAME_ID_RULE,
                "Invalid header->FrameId (3cam" + FRAME_ID_RULE}));
        EXPECT_TRUE(capture.Texts("Converter").empty());
        EXPECT_TRUE(rectangles.ExpectNoMoreMessages());
        EXPECT_TRUE(lines.ExpectNoMoreMessages());
    }
    // With false as Setup's second argument, the same invalid array ids are accepted and
    // published.
    Tarn::ImageRectangleArrayConverter uncheckedRectangles(
        "/vision/listed_rectangles", TarnTest::Setup(filter.get(), false));
    Tarn::ImageLineArrayConverter uncheckedLines("/vision/listed_lines", TarnTest::Setup(filter.get(), false));
    EXPECT_EQ(ConvertBody(uncheckedRectangles, ImageArrayBody("3cam", rectangleRecords)), 0);
    EXPECT_EQ(ConvertBody(uncheckedLines, ImageArrayBody("/3cam", lineRecords)), 0);
    ASSERT_TRUE(rectangles.WaitForMessages(1));
    ASSERT_TRUE(lines.WaitForMessages(1));
    // Even unchecked, the published frame id loses its leading slash.
    EXPECT_EQ(rectangles.Messages()[0].header.frame_id, "3cam");
    EXPECT_EQ(lines.Messages()[0].header.frame_id, "3cam");
}

TEST_F(ImageAnnotationConverterTest, NullBufferAndUnusablePublisherAreRefused)
{
    {
        Tarn::ImageRectangleArrayConverter rectangles("/vision/null_rectangles");
        Tarn::ImageLineArrayConverter lines("/vision/null_lines");
        LogCapture capture;
        // A null buffer with an otherwise complete length must still be refused, each converter
        // naming itself in the text.
        const uint8_t* buffer = nullptr;
        EXPECT_EQ(rectangles.Convert(buffer, 80), -1);
        EXPECT_EQ(lines.Convert(buffer, 80), -1);
        EXPECT_EQ(capture.Texts("Converter"),
            (std::vector<std::string>{
                "The input parameter \"const uint8_t *buffer\" in ImageRectangleArrayConverter is null. Check whether "
                "jox-lib has send data.",
                "The input parameter \"const uint8_t *buffer\" in ImageLineArrayConverter is null. Check whether "
                "jox-lib has send data."}));
    }
    ros::NodeHandle nodeHandle;
    // Advertising std_msgs::String on these topics first leaves the converters unable to publish
    // their own array types there.
    ros::Publisher rectanglesTaken = nodeHandle.advertise<std_msgs::String>("/vision/conflict_rectangles", 1);
    ros::Publisher linesTaken = nodeHandle.advertise<std_msgs::String>("/vision/conflict_lines", 1);
    Tarn::ImageRectangleArrayConverter rectangles("/vision/conflict_rectangles");
    Tarn::ImageLineArrayConverter lines("/vision/conflict_lines");
    {
        // The length is tested before the publisher.
        LogCapture capture;
        // A zero count with 81 bytes is a length error, and the length text is logged instead of
        // the publisher text, so the length is checked before the publisher.
        EXPECT_EQ(ConvertBody(rectangles, std::vector<uint8_t>(81, 0)), -1);
        EXPECT_EQ(ConvertBody(lines, std::vector<uint8_t>(81, 0)), -1);
        EXPECT_EQ(capture.Texts("Converter"),
            (std::vector<std::string>{LengthText("InternalImageRectangleArray", 80, 81),
                LengthText("InternalImageLineArray", 80, 81)}));
    }
    // Two rounds show that the unusable publisher is reported the same way on every call, with no
    // success on a retry.
    for (int attempt = 0; attempt < 2; ++attempt) {
        LogCapture capture;
        EXPECT_EQ(ConvertBody(rectangles, ImageArrayBody("cam", {})), -1);
        EXPECT_EQ(ConvertBody(lines, ImageArrayBody("cam", {})), -1);
        EXPECT_EQ(capture.Texts("Converter"),
            (std::vector<std::string>{
                "Publisher<custom::ImageRectangleArray> in ImageRectangleArrayConverter is not initialized. Memory "
                "may be insufficient. Release memory and restart Tarn.",
                "Publisher<custom::ImageLineArray> in ImageLineArrayConverter is not initialized. Memory may be "
                "insufficient. Release memory and restart Tarn."}));
    }
}

}  // namespace
