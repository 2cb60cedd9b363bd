/*
 * Decodes the vehicle and location status records into their custom messages. Each Decode passes
 * DecodeStamped a lambda that reads fields at fixed offsets after the 76-byte header. Each Texts
 * holds the wording logged for a null buffer, a missing publisher or a short body.
 */
#include "converter/vehicle_status_converter.h"

namespace Tarn {

const ConverterTexts& VehicleStatusTraits::Texts()
{
    // Here the null-buffer text and the suffix end with NBSP appended, and the length joiner is
    // the variant without a comma.
    static const ConverterTexts texts{
        std::string("The input parameter \"const uint8_t *buffer\" in VehicleStatusConverter is null. Check whether "
                    "jox-lib has sent data.") + NBSP,
        "Publisher<custom::VehicleStatus> in VehicleStatusConverter is not initialized. Memory may be insufficient. "
        "Release memory and restart Tarn",
        "An incomplete InternalVehicleStatus buffer is obtained. The expected length is ",
        LENGTH_JOINER_NO_COMMA,
        std::string(LENGTH_SUFFIX) + NBSP,
    };
    return texts;
}

void VehicleStatusTraits::Decode(const uint8_t* body, uint64_t length, custom::VehicleStatus& decoded)
{
    DecodeStamped(body, length, decoded, [](const RecordReader& record, custom::VehicleStatus& message) {
        // InternalVehicleStatus after the 76-byte header.
        record.Read(76, message.gear);
        record.Read(77, message.steeringWheelAngle);
        record.Read(85, message.steeringWheelRadians);
        record.Read(93, message.vehicleSpeed);
        record.Read(101, message.vehicleAcceleration);
        record.Read(109, message.turnLight);
        record.Read(110, message.hazardLights);
        record.Read(111, message.throttle);
        // throttle and brake take eight bytes each, from 111 to 119 and from 119 to 127, closing
        // the 127-byte record. turnLight and hazardLights are single bytes at 109 and 110.
        record.Read(119, message.brake);
    });
}

const ConverterTexts& LocationStatusTraits::Texts()
{
    static const ConverterTexts texts{
        std::string("The input parameter \"const uint8_t *buffer\" in LocationStatusConverter is null. Check whether "
                    "jox-lib has sent data.") + NBSP,
        "Publisher<custom::LocationStatus> in LocationStatusConverter is not initialized. Memory may be insufficient. "
        "Release memory and restart Tarn.",
        "An incomplete InternalLocationStatus buffer is obtained. The expected length is ",
        LENGTH_JOINER_NO_COMMA,
        LENGTH_SUFFIX,
    };
    return texts;
}

void LocationStatusTraits::Decode(const uint8_t* body, uint64_t length, custom::LocationStatus& decoded)
{
    DecodeStamped(body, length, decoded, [](const RecordReader& record, custom::LocationStatus& message) {
        // InternalLocationStatus after the 76-byte header.
        record.Read(76, message.searchedSattelites);
        record.Read(77, message.locationType);
        // Three single bytes at 76, 77 and 78 make up the 79-byte record.
        record.Read(78, message.locationState);
    });
}

}  // namespace Tarn
