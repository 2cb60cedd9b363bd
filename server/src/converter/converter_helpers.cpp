/*
 * Implements the shared converter steps declared in converter_helpers.h. CheckBuffer and
 * CheckBodyLength log a refusal under the converter module, using the calling converter's own
 * texts. AddLength and MulLength saturate instead of wrapping. RecordReader's text and header
 * reads, with the point and pose readers built on Read, decode fields at fixed offsets from a
 * packed record.
 */
#include "converter/converter_helpers.h"

#include <limits>

#include "common/logger.h"

namespace Tarn {

const char* const CONVERTER_MODULE = "Converter";
const char* const NBSP = "\xC2\xA0";
const char* const LENGTH_JOINER = ", and the actual length is ";
const char* const LENGTH_JOINER_NO_COMMA = " and the actual length is ";
const char* const LENGTH_SUFFIX = ". Check whether jox-lib and Tarn versions are matched.";

void LogConverterError(const std::string& text)
{
    Logger::GetInstance().WriteLog(CONVERTER_MODULE, Error, text);
}

bool CheckBuffer(const uint8_t* buffer, const ConverterTexts& texts)
{
    if (buffer != nullptr) {
        return true;
    }
    LogConverterError(texts.nullBuffer);
    return false;
}

bool CheckBodyLength(uint64_t expected, uint64_t actual, const ConverterTexts& texts)
{
    if (expected == actual) {
        return true;
    }
    // The line is built from the converter's own pieces, for example expected 100 and actual 96
    // give prefix + "100" + joiner + "96" + suffix.
    LogConverterError(texts.lengthPrefix + std::to_string(expected) + texts.lengthJoiner + std::to_string(actual) +
                      texts.lengthSuffix);
    return false;
}

uint64_t AddLength(uint64_t a, uint64_t b)
{
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    // The test is written as a > max - b so the check itself cannot wrap: a = max - 1 and b = 5
    // give max rather than 3.
    return a > max - b ? max : a + b;
}

uint64_t MulLength(uint64_t count, uint64_t size)
{
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    // size > max / count exactly when count * size would exceed max. A zero count skips the
    // division, which would otherwise divide by zero, and gives 0.
    if (count != 0 && size > max / count) {
        return max;
    }
    return count * size;
}

bool RecordReader::ReadText(uint64_t offset, uint64_t fieldSize, std::string& text) const
{
    if (!Contains(offset, fieldSize)) {
        return false;
    }
    const char* begin = reinterpret_cast<const char*>(data_ + offset);
    // memchr looks at no more than fieldSize bytes, so a field without a zero byte is never read
    // past its end.
    const void* zero = std::memchr(begin, '\0', static_cast<size_t>(fieldSize));
    const size_t length = zero == nullptr ? static_cast<size_t>(fieldSize)
                                          : static_cast<size_t>(static_cast<const char*>(zero) - begin);
    text.assign(begin, length);
    return true;
}

bool RecordReader::ReadHeader(uint64_t offset, std_msgs::Header& header) const
{
    if (!Contains(offset, RECORD_HEADER_SIZE)) {
        return false;
    }
    uint32_t seq = 0;
    uint32_t sec = 0;
    uint32_t nsec = 0;
    // The three results need no checks, because the Contains test above covered all 76 header
    // bytes.
    Read(offset, seq);
    Read(offset + 4, sec);
    Read(offset + 8, nsec);
    header.seq = seq;
    // Copied as sent: ros::Time's constructor would normalise (and may throw on) a
    // nanosecond count above one second.
    header.stamp.sec = sec;
    header.stamp.nsec = nsec;
    // Its range lies inside the 76 bytes already checked, so after that check this read succeeds.
    return ReadText(offset + 12, FRAME_ID_SIZE, header.frame_id);
}

void ReadPoint(const RecordReader& body, uint64_t offset, geometry_msgs::Point& point)
{
    body.Read(offset, point.x);
    body.Read(offset + 8, point.y);
    body.Read(offset + 16, point.z);
}

void ReadPose(const RecordReader& body, uint64_t offset, geometry_msgs::Pose& pose)
{
    ReadPoint(body, offset, pose.position);
    // The orientation starts after the 24-byte position, so a pose takes 56 bytes in all.
    body.Read(offset + 24, pose.orientation.x);
    body.Read(offset + 32, pose.orientation.y);
    body.Read(offset + 40, pose.orientation.z);
    body.Read(offset + 48, pose.orientation.w);
}

void RemoveLeadingSlash(std::string& frameId)
{
    if (!frameId.empty() && frameId[0] == '/') {
        frameId.erase(0, 1);
    }
}

void ReadHeaderWithoutSlash(const RecordReader& body, uint64_t offset, std_msgs::Header& header)
{
    // The result is ignored. When the header does not fit, nothing is written, and the slash rule
    // still applies to the frame id the header held before.
    body.ReadHeader(offset, header);
    RemoveLeadingSlash(header.frame_id);
}

}  // namespace Tarn
