#include "converter/range_converter.h"

namespace Tarn {

const ConverterTexts& RangeTraits::Texts()
{
    static const ConverterTexts texts{
        "The input parameter \"const DataBuffer &buffer\" in RangeConverter is null. Check whether jox-lib has sent "
        "data.",
        "Publisher<sensor_msgs::Range> in RangeConverter is not initialized. Memory may be insufficient. Release "
        "memory and restart Tarn",
        "An incomplete InternalRange buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        LENGTH_SUFFIX,
    };
    return texts;
}

void RangeTraits::Decode(const uint8_t* body, uint64_t length, sensor_msgs::Range& message)
{
    // InternalRange: header (76), radiation type (uint8), then field of view, minimum,
    // maximum and measured range as float32 at the unaligned offsets 77, 81, 85, 89.
    DecodeStamped(body, length, message, [](const RecordReader& record, sensor_msgs::Range& m) {
        record.Read(76, m.radiation_type);
        record.Read(77, m.field_of_view);
        record.Read(81, m.min_range);
        record.Read(85, m.max_range);
        record.Read(89, m.range);
    });
}

}  // namespace Tarn
