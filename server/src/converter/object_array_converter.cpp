#include "converter/object_array_converter.h"

#include "converter/converter_helpers.h"
#include "converter/data_validation_perception.h"
#include "converter/map_offset.h"
#include "converter/map_offset_perception.h"
#include "converter/perception_records.h"

namespace Tarn {

namespace {

const ConverterTexts& Texts()
{
    static const ConverterTexts texts{
        "The input parameter \"const uint8_t *buffer\" in ObjectArrayConverter Converter is null. Check whether "
        "jox-lib has sent data.",
        "Publisher<custom::ObjectArray> in ObjectArrayConverter is not initialized. Memory may be insufficient. "
        "Release memory and restart Tarn",
        "An incomplete InternalObjectArray buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        LENGTH_SUFFIX,
    };
    return texts;
}

}  // namespace

ObjectArrayConverter::ObjectArrayConverter(const std::string& topic, const ConverterSetup& setup)
    : PubConverter(setup), publisher_(std::make_unique<Publisher<custom::ObjectArray>>(topic, DEFAULT_QUEUE_SIZE)), topic_(topic)
{
}

int ObjectArrayConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    const ConverterTexts& texts = Texts();
    // The length is found by walking the counts before anything is allocated.
    if (!CheckBuffer(buffer, texts) || !CheckPublisher(publisher_.get(), texts) ||
        !CheckBodyLength(ObjectArrayExpectedLength(buffer, length), length, texts)) {
        return -1;
    }

    custom::ObjectArray message;
    ReadObjectArray(buffer, length, message);
    if (IsTopicShifted(mapOffsetFilter_, topic_)) {
        ShiftMapCoordinates(message, *mapOffsetFilter_);
    }
    if (rangeCheck_ && !IsDataValid(message)) {
        return -1;
    }
    return publisher_->Publish(message) ? 0 : -1;
}

}  // namespace Tarn
