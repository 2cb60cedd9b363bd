#ifndef TARN_CONVERTER_ST_SPACE_CONVERTER_H
#define TARN_CONVERTER_ST_SPACE_CONVERTER_H

#include <cstdint>
#include <memory>
#include <string>

#include <custom/SltSpace.h>
#include <custom/StSpace.h>

#include "converter/converter_helpers.h"
#include "converter/pub_converter.h"
#include "converter/publisher.h"

namespace Tarn {

// Data type 27 "StSpace": four uint32 counts, then that many 84-byte InternalStPoint records,
// first list first, as custom/StSpace on the packet's topic. The message has no header: no
// frame id, no map offset, no range verification.
class StSpaceConverter : public PubConverter {
public:
    explicit StSpaceConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
    ~StSpaceConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

    static constexpr uint32_t FIXED_PART_LENGTH = 16;
    static constexpr uint32_t POINT_SIZE = 84;

private:
    // The fixed part plus the sum of the counts times the point size, in 64 bits, so that no
    // choice of counts can wrap around to the body's length. A body too short to hold the
    // counts gives the fixed part's length.
    uint64_t ComputeExpectedLength(const RecordReader& record) const;
    // Distributes the point records over the lists; the body's length has been checked.
    void FillMessage(const RecordReader& record, custom::StSpace& message) const;

    std::unique_ptr<Publisher<custom::StSpace>> publisher_;
    const uint32_t fixedPartLength_ = FIXED_PART_LENGTH;
    const uint32_t pointSize_ = POINT_SIZE;
};

// Data type 28 "SltSpace": three uint32 counts, then that many 92-byte InternalSltPoint
// records, as custom/SltSpace on the packet's topic. Like StSpace, never verified or shifted.
class SltSpaceConverter : public PubConverter {
public:
    explicit SltSpaceConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
    ~SltSpaceConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

    static constexpr uint32_t FIXED_PART_LENGTH = 12;
    static constexpr uint32_t POINT_SIZE = 92;

private:
    uint64_t ComputeExpectedLength(const RecordReader& record) const;
    void FillMessage(const RecordReader& record, custom::SltSpace& message) const;

    std::unique_ptr<Publisher<custom::SltSpace>> publisher_;
    const uint32_t fixedPartLength_ = FIXED_PART_LENGTH;
    const uint32_t pointSize_ = POINT_SIZE;
};

}  // namespace Tarn

#endif
