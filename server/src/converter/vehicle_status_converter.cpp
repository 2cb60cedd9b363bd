#include "converter/vehicle_status_converter.h"

#include "converter/converter_helpers.h"
#include "converter/fixed_record_converter.h"

namespace Tarn {

namespace {

const ConverterTexts& VehicleStatusTexts()
{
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

const ConverterTexts& LocationStatusTexts()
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

}  // namespace

VehicleStatusConverter::VehicleStatusConverter(const std::string& topic, const ConverterSetup& setup)
    : PubConverter(setup), publisher_(std::make_unique<Publisher<custom::VehicleStatus>>(topic, DEFAULT_QUEUE_SIZE))
{
}

int VehicleStatusConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    return ConvertFixedRecord(buffer, length, publisher_.get(), RECORD_LENGTH, CheckOrder::PublisherThenLength,
        rangeCheck_, VehicleStatusTexts(), [](const RecordReader& record, custom::VehicleStatus& message) {
            // InternalVehicleStatus after the 76-byte header.
            record.Read(76, message.gear);
            record.Read(77, message.steeringWheelAngle);
            record.Read(85, message.steeringWheelRadians);
            record.Read(93, message.vehicleSpeed);
            record.Read(101, message.vehicleAcceleration);
            record.Read(109, message.turnLight);
            record.Read(110, message.hazardLights);
            record.Read(111, message.throttle);
            record.Read(119, message.brake);
        });
}

LocationStatusConverter::LocationStatusConverter(const std::string& topic, const ConverterSetup& setup)
    : PubConverter(setup), publisher_(std::make_unique<Publisher<custom::LocationStatus>>(topic, DEFAULT_QUEUE_SIZE))
{
}

int LocationStatusConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    return ConvertFixedRecord(buffer, length, publisher_.get(), RECORD_LENGTH, CheckOrder::PublisherThenLength,
        rangeCheck_, LocationStatusTexts(), [](const RecordReader& record, custom::LocationStatus& message) {
            // InternalLocationStatus after the 76-byte header.
            record.Read(76, message.searchedSattelites);
            record.Read(77, message.locationType);
            record.Read(78, message.locationState);
        });
}

}  // namespace Tarn
