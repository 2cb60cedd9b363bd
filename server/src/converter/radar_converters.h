#ifndef TARN_CONVERTER_RADAR_CONVERTERS_H
#define TARN_CONVERTER_RADAR_CONVERTERS_H

#include <cstdint>
#include <memory>
#include <string>

#include <custom/RadarDetectArray.h>
#include <custom/RadarTrackArray.h>

#include "converter/pub_converter.h"
#include "converter/publisher.h"

namespace Tarn {

// Data type 29 "RadarDetectArray": one radar's detections with its status block
// (113-byte fixed part, then count records of 76 bytes) as custom/RadarDetectArray, x and
// y of every detection shifted when the offset filter lists the topic.
class RadarDetectArrayConverter : public PubConverter {
public:
    explicit RadarDetectArrayConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
    ~RadarDetectArrayConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

private:
    std::unique_ptr<Publisher<custom::RadarDetectArray>> publisher_;
    std::string topic_;
};

// Data type 30 "RadarTrackArray": one radar's tracks (113-byte fixed part, then count
// records of 170 bytes) as custom/RadarTrackArray; otherwise as the detections.
class RadarTrackArrayConverter : public PubConverter {
public:
    explicit RadarTrackArrayConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
    ~RadarTrackArrayConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

private:
    std::unique_ptr<Publisher<custom::RadarTrackArray>> publisher_;
    std::string topic_;
};

}  // namespace Tarn

#endif
