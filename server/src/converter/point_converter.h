#ifndef TARN_CONVERTER_POINT_CONVERTER_H
#define TARN_CONVERTER_POINT_CONVERTER_H

#include <cstdint>
#include <memory>
#include <string>

#include <geometry_msgs/PointStamped.h>

#include "converter/pub_converter.h"
#include "converter/publisher.h"

namespace Tarn {

// Data type 4 "Point": the 100-byte InternalPoint record as geometry_msgs/PointStamped on the
// packet's topic.
class PointConverter : public PubConverter {
public:
    explicit PointConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
    ~PointConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

    static constexpr uint32_t RECORD_LENGTH = 100;

private:
    std::unique_ptr<Publisher<geometry_msgs::PointStamped>> publisher_;
    std::string topic_;
};

}  // namespace Tarn

#endif
