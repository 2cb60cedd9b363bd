#ifndef TARN_CONVERTER_ROAD_INFO_CONVERTER_H
#define TARN_CONVERTER_ROAD_INFO_CONVERTER_H

#include <cstdint>
#include <memory>
#include <string>

#include <custom/RoadInfo.h>

#include "converter/pub_converter.h"
#include "converter/publisher.h"

namespace Tarn {

// Data type 24 "RoadInfo": the 138-byte InternalRoadInfo record (lane and road ahead) as
// custom/RoadInfo on the packet's topic.
class RoadInfoConverter : public PubConverter {
public:
    explicit RoadInfoConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
    ~RoadInfoConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

    static constexpr uint32_t RECORD_LENGTH = 138;

private:
    const uint32_t expectedLength_ = RECORD_LENGTH;
    std::unique_ptr<Publisher<custom::RoadInfo>> publisher_;
};

}  // namespace Tarn

#endif
