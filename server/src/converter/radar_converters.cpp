#include "converter/radar_converters.h"

#include "converter/converter_helpers.h"
#include "converter/data_validation_perception.h"
#include "converter/map_offset.h"
#include "converter/map_offset_perception.h"
#include "converter/perception_records.h"

namespace Tarn {

namespace {

const ConverterTexts& DetectTexts()
{
    static const ConverterTexts texts{
        "The input parameter \"const uint8_t *buffer\" in RadarDetectArrayConverter Converter is null. Check "
        "whether jox-lib has sent data.",
        "Publisher<custom::RadarDetectArray> in RadarDetectArrayConverter is not initialized. Memory may be "
        "insufficient. Release memory and restart Tarn",
        "An incomplete InternalRadarDetectArray buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        LENGTH_SUFFIX,
    };
    return texts;
}

const ConverterTexts& TrackTexts()
{
    static const ConverterTexts texts{
        "The input parameter \"const uint8_t *buffer\" in RadarTrackArrayConverter Converter is null. Check "
        "whether jox-lib has sent data.",
        "Publisher<custom::RadarTrackArray> in RadarTrackArrayConverter is not initialized. Memory may be "
        "insufficient. Release memory and restart Tarn",
        "An incomplete InternalRadarTrackArray buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        LENGTH_SUFFIX,
    };
    return texts;
}

// Both converters: buffer, publisher, length, decode, shift, verify, publish.
template <typename M>
int ConvertRadarArray(const uint8_t* buffer, uint32_t length, const ConverterTexts& texts,
    uint64_t (*expectedLength)(const uint8_t*, uint64_t), void (*read)(const uint8_t*, uint64_t, M&),
    Publisher<M>* publisher, const MapOffsetFilterSettingFile* filter, const std::string& topic, bool rangeCheck)
{
    if (!CheckBuffer(buffer, texts) || !CheckPublisher(publisher, texts) ||
        !CheckBodyLength(expectedLength(buffer, length), length, texts)) {
        return -1;
    }
    M message;
    read(buffer, length, message);
    if (IsTopicShifted(filter, topic)) {
        ShiftMapCoordinates(message, *filter);
    }
    if (rangeCheck && !IsDataValid(message)) {
        return -1;
    }
    return publisher->Publish(message) ? 0 : -1;
}

}  // namespace

RadarDetectArrayConverter::RadarDetectArrayConverter(const std::string& topic, const ConverterSetup& setup)
    : PubConverter(setup), publisher_(std::make_unique<Publisher<custom::RadarDetectArray>>(topic, DEFAULT_QUEUE_SIZE)), topic_(topic)
{
}

int RadarDetectArrayConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    return ConvertRadarArray(buffer, length, DetectTexts(), RadarDetectArrayExpectedLength, ReadRadarDetectArray,
        publisher_.get(), mapOffsetFilter_, topic_, rangeCheck_);
}

RadarTrackArrayConverter::RadarTrackArrayConverter(const std::string& topic, const ConverterSetup& setup)
    : PubConverter(setup), publisher_(std::make_unique<Publisher<custom::RadarTrackArray>>(topic, DEFAULT_QUEUE_SIZE)), topic_(topic)
{
}

int RadarTrackArrayConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    return ConvertRadarArray(buffer, length, TrackTexts(), RadarTrackArrayExpectedLength, ReadRadarTrackArray,
        publisher_.get(), mapOffsetFilter_, topic_, rangeCheck_);
}

}  // namespace Tarn
