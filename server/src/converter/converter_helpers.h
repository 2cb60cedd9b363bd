#ifndef TARN_CONVERTER_CONVERTER_HELPERS_H
#define TARN_CONVERTER_CONVERTER_HELPERS_H

// Steps shared by the converters' Convert: the input checks with their log texts, the
// record length arithmetic, bounds-checked field reads and the frame-id rule.
//
// Log texts, here and in every converter's text table: they are kept exactly, byte for byte, with
// their odd spacing, missing commas and trailing no-break spaces. Peers and log readers match them,
// so they are a contract of the server: reshape the code around them, never the texts.

#include <cstdint>
#include <cstring>
#include <string>

#include <geometry_msgs/Point.h>
#include <geometry_msgs/Pose.h>
#include <std_msgs/Header.h>

namespace Tarn {

extern const char* const CONVERTER_MODULE;  // "Converter"
extern const char* const NBSP;              // U+00A0 in UTF-8, closes some of the texts

// The literals with which one converter reports refused input.
struct ConverterTexts {
    std::string nullBuffer;    // the whole null-buffer line
    std::string noPublisher;   // the whole missing-publisher line
    std::string lengthPrefix;  // "An incomplete Internal... buffer is obtained. The expected length is "
    std::string lengthJoiner;  // ", and the actual length is " (some converters: without the comma)
    std::string lengthSuffix;  // ". Check whether jox-lib and Tarn versions are matched." (some + NBSP)
};

extern const char* const LENGTH_JOINER;           // ", and the actual length is "
extern const char* const LENGTH_JOINER_NO_COMMA;  // " and the actual length is "
extern const char* const LENGTH_SUFFIX;           // ". Check whether jox-lib and Tarn versions are matched."

// Writes one line at level Error under "Converter".
void LogConverterError(const std::string& text);

// Step 1: false (logged) when the buffer is null.
bool CheckBuffer(const uint8_t* buffer, const ConverterTexts& texts);

// Step 2: false (logged) when the publisher is missing or could not advertise its topic.
template <typename P>
bool CheckPublisher(const P* publisher, const ConverterTexts& texts)
{
    if (publisher != nullptr && publisher->IsValid()) {
        return true;
    }
    LogConverterError(texts.noPublisher);
    return false;
}

// Step 3: false (logged) when the body length differs from the expected one.
bool CheckBodyLength(uint64_t expected, uint64_t actual, const ConverterTexts& texts);

// Record length arithmetic for variable records: 64-bit, saturating at UINT64_MAX, so a
// count that overflows can never be mistaken for a matching length.
uint64_t AddLength(uint64_t a, uint64_t b);
uint64_t MulLength(uint64_t count, uint64_t size);

// Bounds-checked, alignment-free reads from a little-endian packed record. Every Read*
// returns false, reading nothing, when the field does not lie wholly inside the record.
class RecordReader {
public:
    RecordReader(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}

    bool Contains(uint64_t offset, uint64_t width) const
    {
        return data_ != nullptr && offset <= size_ && width <= size_ - offset;
    }

    template <typename V>
    bool Read(uint64_t offset, V& value) const
    {
        if (!Contains(offset, sizeof(V))) {
            return false;
        }
        std::memcpy(&value, data_ + offset, sizeof(V));
        return true;
    }

    // Zero-terminated text of a fixed-size field; a field without a zero byte gives all
    // of its bytes, never more.
    bool ReadText(uint64_t offset, uint64_t fieldSize, std::string& text) const;

    // The common header of a stamped record (seq, stamp seconds, stamp nanoseconds,
    // 64-byte frame id) at the offset; the frame id is taken as sent.
    bool ReadHeader(uint64_t offset, std_msgs::Header& header) const;

    uint64_t Size() const { return size_; }
    const uint8_t* Data() const { return data_; }

private:
    const uint8_t* data_;
    uint64_t size_;
};

// Three doubles x, y, z at the offset; a field outside the record is left as it was.
void ReadPoint(const RecordReader& body, uint64_t offset, geometry_msgs::Point& point);
// A point (24 bytes) then an orientation x, y, z, w (four doubles) at the offset.
void ReadPose(const RecordReader& body, uint64_t offset, geometry_msgs::Pose& pose);

constexpr uint64_t FRAME_ID_SIZE = 64;
constexpr uint64_t RECORD_HEADER_SIZE = 12 + FRAME_ID_SIZE;  // 76

// Removes one leading '/': "/map" -> "map", "//map" -> "/map", "/" -> "".
void RemoveLeadingSlash(std::string& frameId);

// The common header at the offset with its frame id as the message carries it: one
// leading '/' removed.
void ReadHeaderWithoutSlash(const RecordReader& body, uint64_t offset, std_msgs::Header& header);

}  // namespace Tarn

#endif
