#ifndef TARN_CONVERTER_RANGE_CONVERTER_H
#define TARN_CONVERTER_RANGE_CONVERTER_H

#include <cstdint>
#include <string>

#include <sensor_msgs/Range.h>

#include "converter/record_converter.h"

namespace Tarn {

struct RangeTraits : FixedRecordTraits<sensor_msgs::Range, 93> {
    static const ConverterTexts& Texts();
    static void Decode(const uint8_t* body, uint64_t length, sensor_msgs::Range& message);
};

// Data type 15 "Range": the 93-byte InternalRange record as sensor_msgs/Range on the packet's
// topic. A reading has no map coordinates, so no offset is applied.
class RangeConverter : public RecordConverter<RangeTraits> {
public:
    explicit RangeConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup())
        : RecordConverter(topic, setup)
    {
    }
};

}  // namespace Tarn

#endif
