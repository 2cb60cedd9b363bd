#include "converter/range_converter.h"

#include "converter/converter_helpers.h"
#include "converter/data_validation.h"

namespace Tarn {

namespace {

const ConverterTexts& Texts()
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

}  // namespace

RangeConverter::RangeConverter(const std::string& topic, const ConverterSetup& setup)
    : PubConverter(setup), publisher_(std::make_unique<Publisher<sensor_msgs::Range>>(topic, DEFAULT_QUEUE_SIZE))
{
}

int RangeConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    const ConverterTexts& texts = Texts();
    if (!CheckBuffer(buffer, texts) || !CheckPublisher(publisher_.get(), texts) ||
        !CheckBodyLength(RECORD_LENGTH, length, texts)) {
        return -1;
    }

    // InternalRange: header (76), radiation type (uint8), then field of view, minimum,
    // maximum and measured range as float32 at the unaligned offsets 77, 81, 85, 89.
    const RecordReader record(buffer, length);
    sensor_msgs::Range message;
    record.ReadHeader(0, message.header);
    record.Read(76, message.radiation_type);
    record.Read(77, message.field_of_view);
    record.Read(81, message.min_range);
    record.Read(85, message.max_range);
    record.Read(89, message.range);
    RemoveLeadingSlash(message.header.frame_id);

    // A reading has no map coordinates: the offset filter is not consulted.
    if (rangeCheck_ && !IsDataValid(message)) {
        return -1;
    }
    return publisher_->Publish(message) ? 0 : -1;
}

}  // namespace Tarn
