/*
 * Appends bytes to one growing buffer in the host's byte order. Text and Header compose fixed-size
 * fields out of Raw and Zeros, and Resized returns a cut or padded copy, leaving the buffer
 * unchanged.
 */
#include "support/body_builder.h"

#include <algorithm>

namespace TarnTest {

BodyBuilder& BodyBuilder::Raw(const void* data, size_t size)
{
    const auto* begin = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), begin, begin + size);
    return *this;
}

BodyBuilder& BodyBuilder::Text(const std::string& text, size_t fieldSize)
{
    // Taking the minimum keeps the zero count non-negative: a 70-byte text in a 64-byte field
    // writes 64 bytes and no zeros.
    const size_t used = std::min(text.size(), fieldSize);
    Raw(text.data(), used);
    return Zeros(fieldSize - used);
}

BodyBuilder& BodyBuilder::Header(uint32_t seq, uint32_t sec, uint32_t nsec, const std::string& frameId)
{
    return U32(seq).U32(sec).U32(nsec).Text(frameId, 64);
}

std::vector<uint8_t> BodyBuilder::Resized(size_t size) const
{
    std::vector<uint8_t> copy(bytes_);
    copy.resize(size, 0);
    return copy;
}

}  // namespace TarnTest
