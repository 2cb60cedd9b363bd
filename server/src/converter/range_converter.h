#ifndef TARN_CONVERTER_RANGE_CONVERTER_H
#define TARN_CONVERTER_RANGE_CONVERTER_H

#include <cstdint>
#include <memory>
#include <string>

#include <sensor_msgs/Range.h>

#include "converter/pub_converter.h"
#include "converter/publisher.h"

namespace Tarn {

// Data type 15 "Range": the 93-byte InternalRange record as sensor_msgs/Range on the packet's
// topic. A reading has no map coordinates, so no offset is applied.
class RangeConverter : public PubConverter {
public:
    explicit RangeConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
    ~RangeConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

    static constexpr uint32_t RECORD_LENGTH = 93;

private:
    std::unique_ptr<Publisher<sensor_msgs::Range>> publisher_;
};

}  // namespace Tarn

#endif
