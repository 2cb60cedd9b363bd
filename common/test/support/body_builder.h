#ifndef TARN_TEST_SUPPORT_BODY_BUILDER_H
#define TARN_TEST_SUPPORT_BODY_BUILDER_H

// Builds packet bodies byte by byte, the way a client lays out its packed records:
// little-endian, no gaps. Tests describe each record field by field from its layout.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace TarnTest {

class BodyBuilder {
public:
    BodyBuilder& U8(uint8_t value) { return Raw(&value, sizeof(value)); }
    BodyBuilder& U16(uint16_t value) { return Raw(&value, sizeof(value)); }
    BodyBuilder& U32(uint32_t value) { return Raw(&value, sizeof(value)); }
    BodyBuilder& I32(int32_t value) { return Raw(&value, sizeof(value)); }
    BodyBuilder& U64(uint64_t value) { return Raw(&value, sizeof(value)); }
    BodyBuilder& I64(int64_t value) { return Raw(&value, sizeof(value)); }
    BodyBuilder& F32(float value) { return Raw(&value, sizeof(value)); }
    BodyBuilder& F64(double value) { return Raw(&value, sizeof(value)); }

    // A fixed-size character field: the text's bytes (at most fieldSize of them), then
    // zero bytes up to fieldSize. A text of fieldSize bytes or more leaves no zero byte.
    BodyBuilder& Text(const std::string& text, size_t fieldSize);

    // The common header of a stamped record: seq, stamp seconds, stamp nanoseconds,
    // frame id in 64 bytes.
    BodyBuilder& Header(uint32_t seq, uint32_t sec, uint32_t nsec, const std::string& frameId);

    BodyBuilder& Raw(const void* data, size_t size);
    BodyBuilder& Zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); return *this; }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    size_t Size() const { return bytes_.size(); }
    const uint8_t* Data() const { return bytes_.data(); }

    // A copy cut to, or padded with zero bytes to, the given length: for the one byte
    // short / one byte long cases.
    std::vector<uint8_t> Resized(size_t size) const;

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace TarnTest

#endif
