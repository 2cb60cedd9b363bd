#ifndef TARN_CONVERTER_RADAR_CONVERTERS_H
#define TARN_CONVERTER_RADAR_CONVERTERS_H

#include <cstdint>
#include <string>

#include <custom/RadarDetectArray.h>
#include <custom/RadarTrackArray.h>

#include "converter/perception_records.h"
#include "converter/record_converter.h"

namespace Tarn {

struct RadarDetectArrayTraits : RecordTraits<custom::RadarDetectArray> {
    static constexpr MapOffsetRule MAP_OFFSET = MapOffsetRule::Topic;
    static constexpr auto ExpectedLength = &RadarDetectArrayExpectedLength;
    static constexpr auto Decode = &ReadRadarDetectArray;
    static const ConverterTexts& Texts();
};

// Data type 29 "RadarDetectArray": one radar's detections with its status block
// (113-byte fixed part, then count records of 76 bytes) as custom/RadarDetectArray, x and
// y of every detection shifted when the offset filter lists the topic.
class RadarDetectArrayConverter : public RecordConverter<RadarDetectArrayTraits> {
public:
    explicit RadarDetectArrayConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup())
        : RecordConverter(topic, setup)
    {
    }
};

struct RadarTrackArrayTraits : RecordTraits<custom::RadarTrackArray> {
    static constexpr MapOffsetRule MAP_OFFSET = MapOffsetRule::Topic;
    static constexpr auto ExpectedLength = &RadarTrackArrayExpectedLength;
    static constexpr auto Decode = &ReadRadarTrackArray;
    static const ConverterTexts& Texts();
};

// Data type 30 "RadarTrackArray": one radar's tracks (113-byte fixed part, then count
// records of 170 bytes) as custom/RadarTrackArray; otherwise as the detections.
class RadarTrackArrayConverter : public RecordConverter<RadarTrackArrayTraits> {
public:
    explicit RadarTrackArrayConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup())
        : RecordConverter(topic, setup)
    {
    }
};

}  // namespace Tarn

#endif
