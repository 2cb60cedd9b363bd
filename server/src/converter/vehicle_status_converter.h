#ifndef TARN_CONVERTER_VEHICLE_STATUS_CONVERTER_H
#define TARN_CONVERTER_VEHICLE_STATUS_CONVERTER_H

#include <cstdint>
#include <memory>
#include <string>

#include <custom/LocationStatus.h>
#include <custom/VehicleStatus.h>

#include "converter/pub_converter.h"
#include "converter/publisher.h"

namespace Tarn {

// Data type 18 "VehicleStatus": the 127-byte InternalVehicleStatus record (gear, steering,
// speed, acceleration, lights, pedals) as custom/VehicleStatus on the packet's topic.
class VehicleStatusConverter : public PubConverter {
public:
    explicit VehicleStatusConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
    ~VehicleStatusConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

    static constexpr uint32_t RECORD_LENGTH = 127;

private:
    std::unique_ptr<Publisher<custom::VehicleStatus>> publisher_;
};

// Data type 23 "LocationStatus": the 79-byte InternalLocationStatus record (satellites, kind
// and state of positioning) as custom/LocationStatus on the packet's topic.
class LocationStatusConverter : public PubConverter {
public:
    explicit LocationStatusConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
    ~LocationStatusConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

    static constexpr uint32_t RECORD_LENGTH = 79;

private:
    std::unique_ptr<Publisher<custom::LocationStatus>> publisher_;
};

}  // namespace Tarn

#endif
