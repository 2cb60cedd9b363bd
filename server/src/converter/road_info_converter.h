#ifndef TARN_CONVERTER_ROAD_INFO_CONVERTER_H
#define TARN_CONVERTER_ROAD_INFO_CONVERTER_H

#include <cstdint>
#include <string>

#include <custom/RoadInfo.h>

#include "converter/record_converter.h"

namespace Tarn {

struct RoadInfoTraits : FixedRecordTraits<custom::RoadInfo, 138> {
    static constexpr CheckOrder ORDER = CheckOrder::LengthThenPublisher;
    static const ConverterTexts& Texts();
    static void Decode(const uint8_t* body, uint64_t length, custom::RoadInfo& message);
};

// Data type 24 "RoadInfo": the 138-byte InternalRoadInfo record (lane and road ahead) as
// custom/RoadInfo on the packet's topic.
class RoadInfoConverter : public RecordConverter<RoadInfoTraits> {
public:
    explicit RoadInfoConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup())
        : RecordConverter(topic, setup)
    {
    }
};

}  // namespace Tarn

#endif
