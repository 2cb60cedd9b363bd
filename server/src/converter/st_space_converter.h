#ifndef TARN_CONVERTER_ST_SPACE_CONVERTER_H
#define TARN_CONVERTER_ST_SPACE_CONVERTER_H

#include <cstdint>
#include <string>

#include <custom/SltSpace.h>
#include <custom/StSpace.h>

#include "converter/record_converter.h"

namespace Tarn {

// The expected length is the fixed part plus the sum of the counts times the point size, in 64
// bits, so that no choice of counts can wrap around to the body's length; a body too short to
// hold the counts gives the fixed part's length. The messages have no header: no frame id, no
// map offset, no range verification.
struct StSpaceTraits : RecordTraits<custom::StSpace> {
    static constexpr bool VERIFIED = false;
    static const ConverterTexts& Texts();
    static uint64_t ExpectedLength(const uint8_t* body, uint64_t length);
    // Distributes the point records over the lists, first list first.
    static void Decode(const uint8_t* body, uint64_t length, custom::StSpace& message);
};

// Data type 27 "StSpace": four uint32 counts, then that many 84-byte InternalStPoint records,
// first list first, as custom/StSpace on the packet's topic.
class StSpaceConverter : public RecordConverter<StSpaceTraits> {
public:
    explicit StSpaceConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup())
        : RecordConverter(topic, setup)
    {
    }
};

struct SltSpaceTraits : RecordTraits<custom::SltSpace> {
    static constexpr bool VERIFIED = false;
    static const ConverterTexts& Texts();
    static uint64_t ExpectedLength(const uint8_t* body, uint64_t length);
    static void Decode(const uint8_t* body, uint64_t length, custom::SltSpace& message);
};

// Data type 28 "SltSpace": three uint32 counts, then that many 92-byte InternalSltPoint
// records, as custom/SltSpace on the packet's topic. Like StSpace, never verified or shifted.
class SltSpaceConverter : public RecordConverter<SltSpaceTraits> {
public:
    explicit SltSpaceConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup())
        : RecordConverter(topic, setup)
    {
    }
};

}  // namespace Tarn

#endif
