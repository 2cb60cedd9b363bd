// The building blocks of the converters: record reads that never leave the record,
// 64-bit length arithmetic, the length text, frame-id slashes and the map-offset functions.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "common/map_offset_filter_setting_file.h"
#include "converter/converter_helpers.h"
#include "converter/map_offset.h"
#include "support/body_builder.h"
#include "support/converter_support.h"
#include "support/log_capture.h"

namespace {

const uint64_t MAX64 = std::numeric_limits<uint64_t>::max();

TEST(RecordReaderTest, FieldsOutsideTheRecordAreNotRead)
{
    // 4 + 8 = 12 bytes.
    const auto body = TarnTest::BodyBuilder().U32(0x11223344).F64(2.5).Bytes();  // 12 bytes
    const Tarn::RecordReader reader(body.data(), body.size());
    // The rule is offset + width ≤ 12. {12, 0} is an empty field at the very end and passes, while
    // {5, 8} ends at 13 and fails. The MAX64 cases would wrap to a small sum in 64 bits, yet they
    // are still refused.
    const struct {
        uint64_t offset;
        uint64_t width;
        bool inside;
    } cases[] = {
        {0, 12, true}, {4, 8, true}, {12, 0, true}, {5, 8, false}, {12, 1, false}, {13, 0, false},
        {0, 13, false}, {MAX64, 1, false}, {1, MAX64, false}, {MAX64, MAX64, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reader.Contains(c.offset, c.width), c.inside) << c.offset << " " << c.width;
    }
    uint32_t u = 0;
    double d = 0;
    EXPECT_TRUE(reader.Read(0, u));
    EXPECT_EQ(u, 0x11223344U);
    EXPECT_TRUE(reader.Read(4, d));
    EXPECT_EQ(d, 2.5);
    d = 7.0;
    // 5 + 8 = 13 runs past the end, so Read fails and leaves d as it was.
    EXPECT_FALSE(reader.Read(5, d));
    EXPECT_EQ(d, 7.0);
    // A null buffer is refused even for an empty field at offset 0.
    EXPECT_FALSE(Tarn::RecordReader(nullptr, 0).Contains(0, 0));
}

TEST(RecordReaderTest, TextEndsAtZeroOrAtTheFieldsEnd)
{
    // Two 8-byte text fields then one byte: 17 bytes in all.
    const auto body = TarnTest::BodyBuilder().Text("abc", 8).Text("12345678", 8).U8('X').Bytes();
    const Tarn::RecordReader reader(body.data(), body.size());
    std::string text;
    EXPECT_TRUE(reader.ReadText(0, 8, text));
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(reader.ReadText(8, 8, text));
    EXPECT_EQ(text, "12345678");  // no zero byte: cut at the field's end, the 'X' stays out
    // 10 + 8 = 18 runs past the 17-byte record, so the read is refused.
    EXPECT_FALSE(reader.ReadText(10, 8, text));

    std_msgs::Header header;
    const auto record = TarnTest::BodyBuilder().Header(9, 10, 2000000000, "/frame").Bytes();
    // The header record is 76 bytes, the base the point and pose lengths are built on.
    ASSERT_EQ(record.size(), 76U);
    EXPECT_TRUE(Tarn::RecordReader(record.data(), record.size()).ReadHeader(0, header));
    EXPECT_EQ(header.seq, 9U);
    EXPECT_EQ(header.stamp.sec, 10U);
    EXPECT_EQ(header.stamp.nsec, 2000000000U);  // as sent, not normalised
    EXPECT_EQ(header.frame_id, "/frame");
    // One byte short of the header, and nothing is read.
    EXPECT_FALSE(Tarn::RecordReader(record.data(), 75).ReadHeader(0, header));
}

TEST(LengthTest, ArithmeticSaturatesInsteadOfWrapping)
{
    // 76 + 24 = 100, the header plus the three doubles of a point body.
    EXPECT_EQ(Tarn::AddLength(76, 24), 100U);
    // Past the 64-bit maximum the sum stays at MAX64 instead of wrapping to a small length that a
    // short body could match.
    EXPECT_EQ(Tarn::AddLength(MAX64, 1), MAX64);
    EXPECT_EQ(Tarn::AddLength(MAX64 - 1, 1), MAX64);
    EXPECT_EQ(Tarn::MulLength(0, MAX64), 0U);
    // (2^32 − 1)(2^32 + 1) = 2^64 − 1 fits exactly, so this is a true product and not saturation.
    EXPECT_EQ(Tarn::MulLength(4294967295U, 4294967297U), MAX64);  // exactly 2^64 - 1
    EXPECT_EQ(Tarn::MulLength(4294967296U, 4294967296U), MAX64);  // 2^64 would wrap to 0
    // The largest 32-bit count times a 132-byte record: 4294967295 × 132 = 566935682940, well
    // inside 64 bits.
    EXPECT_EQ(Tarn::MulLength(4294967295U, 132), 566935682940U);
    // A count that makes the 32-bit product wrap to the received length is still refused.
    const uint64_t expected = Tarn::AddLength(8, Tarn::MulLength(0x80000000U, 2));
    EXPECT_NE(expected, 8U);
}

TEST(LengthTest, MessageTextJoinsItsPieces)
{
    // The prefix, the joiner and the suffix with NBSP appended are the pieces CheckBodyLength
    // places around the two lengths.
    const Tarn::ConverterTexts texts{"null", "publisher", "An incomplete X buffer is obtained. The expected length is ",
        Tarn::LENGTH_JOINER, std::string(Tarn::LENGTH_SUFFIX) + Tarn::NBSP};
    TarnTest::LogCapture capture;
    // Equal lengths pass and log nothing.
    EXPECT_TRUE(Tarn::CheckBodyLength(100, 100, texts));
    // The expected length is printed in full as a 64-bit number, and the text goes to the
    // Converter log channel.
    EXPECT_FALSE(Tarn::CheckBodyLength(MAX64, 83886080, texts));
    EXPECT_EQ(capture.Texts("Converter"),
        std::vector<std::string>{"An incomplete X buffer is obtained. The expected length is 18446744073709551615, "
                                 "and the actual length is 83886080. Check whether jox-lib and Tarn versions are "
                                 "matched.\xC2\xA0"});
}

TEST(FrameIdSlashTest, OnlyTheFirstSlashGoes)
{
    // Only one slash is removed: "//map" keeps one, a trailing slash stays, and an empty string
    // stays empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/map", "map"}, {"//map", "/map"}, {"/", ""}, {"", ""}, {"map/", "map/"}, {"a/b", "a/b"}};
    // The pair is copied by value so that RemoveLeadingSlash can change in.
    for (auto [in, out] : cases) {
        Tarn::RemoveLeadingSlash(in);
        EXPECT_EQ(in, out);
    }
}

TEST(MapOffsetTest, OnlyXAndYChange)
{
    // The shifted topic is "a" and the shifted child frame is "base_link", with offsets of 100 in
    // x and 200 in y.
    auto filter = TarnTest::MakeFilter({"a"}, {"base_link"}, 100.0, 200.0);
    // A null filter shifts nothing.
    EXPECT_FALSE(Tarn::IsTopicShifted(nullptr, "a"));
    // Any number of leading slashes on the topic still matches, but a trailing slash does not.
    EXPECT_TRUE(Tarn::IsTopicShifted(filter.get(), "/a"));
    EXPECT_TRUE(Tarn::IsTopicShifted(filter.get(), "///a"));
    EXPECT_FALSE(Tarn::IsTopicShifted(filter.get(), "a/"));
    // Topic and child-frame lists are checked separately: a child frame name is not a shifted
    // topic, and the reverse holds too.
    EXPECT_FALSE(Tarn::IsTopicShifted(filter.get(), "base_link"));
    EXPECT_TRUE(Tarn::IsChildFrameIdShifted(filter.get(), "/base_link"));
    EXPECT_FALSE(Tarn::IsChildFrameIdShifted(filter.get(), "a"));
    EXPECT_FALSE(Tarn::IsChildFrameIdShifted(nullptr, "base_link"));

    geometry_msgs::PointStamped point;
    point.header.frame_id = "odom";
    point.point.x = 1.5;
    point.point.y = 2.5;
    point.point.z = 3.5;
    // The offsets are subtracted: 1.5 − 100 = −98.5 and 2.5 − 200 = −197.5. z and the frame id are
    // left alone.
    Tarn::ShiftMapCoordinates(point, *filter);
    EXPECT_EQ(point.point.x, -98.5);
    EXPECT_EQ(point.point.y, -197.5);
    EXPECT_EQ(point.point.z, 3.5);
    EXPECT_EQ(point.header.frame_id, "odom");

    geometry_msgs::PoseStamped pose;
    pose.pose.position.x = 1e7;
    pose.pose.position.y = -1e7;
    pose.pose.position.z = 1.0;
    pose.pose.orientation.w = 1.0;
    // Large coordinates still get exactly the offset subtracted, and the orientation is untouched.
    Tarn::ShiftMapCoordinates(pose, *filter);
    EXPECT_EQ(pose.pose.position.x, 1e7 - 100.0);
    EXPECT_EQ(pose.pose.position.y, -1e7 - 200.0);
    EXPECT_EQ(pose.pose.position.z, 1.0);
    EXPECT_EQ(pose.pose.orientation.w, 1.0);

    geometry_msgs::TransformStamped tf;
    tf.child_frame_id = "base_link";
    tf.transform.translation.x = 0.0;
    tf.transform.translation.y = 0.0;
    tf.transform.translation.z = 9.0;
    tf.transform.rotation.z = 0.5;
    // For a transform only the translation's x and y shift; the rotation and child frame id stay
    // as they were.
    Tarn::ShiftMapCoordinates(tf, *filter);
    EXPECT_EQ(tf.transform.translation.x, -100.0);
    EXPECT_EQ(tf.transform.translation.y, -200.0);
    EXPECT_EQ(tf.transform.translation.z, 9.0);
    EXPECT_EQ(tf.transform.rotation.z, 0.5);
    EXPECT_EQ(tf.child_frame_id, "base_link");
}

TEST(MapOffsetTest, ThirtyTwoBitValuesAreShiftedInSixtyFourBits)
{
    // 100000000 - 0.5 rounds back to 100000000 in 32 bits.
    EXPECT_EQ(Tarn::SubtractOffset(100000000.0F, 0.5), 100000000.0F);
    // The widened float minus the double offset, not 0.1F - 0.1F: the result is the
    // (non-zero) difference between the two representations of 0.1.
    EXPECT_EQ(Tarn::SubtractOffset(0.1F, 0.1), static_cast<float>(static_cast<double>(0.1F) - 0.1));
    // The difference is non-zero, so the subtraction was not done in 32 bits.
    EXPECT_NE(Tarn::SubtractOffset(0.1F, 0.1), 0.0F);
    auto filter = TarnTest::MakeFilter({}, {}, 0.5, -0.25);
    float x = 1.0F;
    float y = 1.0F;
    // ShiftXY subtracts 0.5 and −0.25: 1 − 0.5 = 0.5 and 1 − (−0.25) = 1.25.
    Tarn::ShiftXY(x, y, *filter);
    EXPECT_EQ(x, 0.5F);
    EXPECT_EQ(y, 1.25F);
}

}  // namespace
