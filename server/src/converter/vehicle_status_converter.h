#ifndef TARN_CONVERTER_VEHICLE_STATUS_CONVERTER_H
#define TARN_CONVERTER_VEHICLE_STATUS_CONVERTER_H

#include <cstdint>
#include <string>

#include <custom/LocationStatus.h>
#include <custom/VehicleStatus.h>

#include "converter/record_converter.h"

namespace Tarn {

struct VehicleStatusTraits : FixedRecordTraits<custom::VehicleStatus, 127> {
    static const ConverterTexts& Texts();
    static void Decode(const uint8_t* body, uint64_t length, custom::VehicleStatus& message);
};

// Data type 18 "VehicleStatus": the 127-byte InternalVehicleStatus record (gear, steering,
// speed, acceleration, lights, pedals) as custom/VehicleStatus on the packet's topic.
class VehicleStatusConverter : public RecordConverter<VehicleStatusTraits> {
public:
    explicit VehicleStatusConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup())
        : RecordConverter(topic, setup)
    {
    }
};

struct LocationStatusTraits : FixedRecordTraits<custom::LocationStatus, 79> {
    static const ConverterTexts& Texts();
    static void Decode(const uint8_t* body, uint64_t length, custom::LocationStatus& message);
};

// Data type 23 "LocationStatus": the 79-byte InternalLocationStatus record (satellites, kind
// and state of positioning) as custom/LocationStatus on the packet's topic.
class LocationStatusConverter : public RecordConverter<LocationStatusTraits> {
public:
    explicit LocationStatusConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup())
        : RecordConverter(topic, setup)
    {
    }
};

}  // namespace Tarn

#endif
