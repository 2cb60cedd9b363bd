/*
 * Fixes the Point traits: a 100-byte record whose point is shifted by the map-offset filter when
 * the filter lists the packet's topic.
 */
#ifndef TARN_CONVERTER_POINT_CONVERTER_H
#define TARN_CONVERTER_POINT_CONVERTER_H

#include <cstdint>
#include <string>

#include <geometry_msgs/PointStamped.h>

#include "converter/record_converter.h"

namespace Tarn {

struct PointTraits : FixedRecordTraits<geometry_msgs::PointStamped, 100> {
    static constexpr MapOffsetRule MAP_OFFSET = MapOffsetRule::Topic;
    static const ConverterTexts& Texts();
    static void Decode(const uint8_t* body, uint64_t length, geometry_msgs::PointStamped& message);
};

// Data type 4 "Point": the 100-byte InternalPoint record as geometry_msgs/PointStamped on the
// packet's topic.
class PointConverter : public RecordConverter<PointTraits> {
public:
    // Advertises the topic at once, with a queue of DEFAULT_QUEUE_SIZE messages; setup gives the
    // filter and the range-check switch.
    explicit PointConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup())
        : RecordConverter(topic, setup)
    {
    }
};

}  // namespace Tarn

#endif
