#include "converter/traffic_info_converter.h"

#include "converter/converter_helpers.h"
#include "converter/fixed_record_converter.h"

namespace Tarn {

namespace {

const ConverterTexts& TrafficInfoTexts()
{
    static const ConverterTexts texts{
        "The input parameter \"const uint8_t *buffer\" in TrafficInfoConverter is null. Check whether jox-lib has "
        "sent data.",
        "Publisher<custom::TrafficInfo> in TrafficInfoConverter is not initialized. Memory may be insufficient. "
        "Release memory and restart Tarn.",
        "An incomplete InternalTrafficInfo buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        LENGTH_SUFFIX,
    };
    return texts;
}

const ConverterTexts& NavigationStatusTexts()
{
    // "has send data." is this converter's own wording.
    static const ConverterTexts texts{
        "The input parameter \"const uint8_t *buffer\" in NavigationStatusConverter is null. Check whether jox-lib "
        "has send data.",
        "Publisher<custom::NavigationStatus> in NavigationStatusConverter is not initialized. Memory may be "
        "insufficient. Release memory and restart Tarn.",
        "An incomplete InternalNavigationStatus buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        LENGTH_SUFFIX,
    };
    return texts;
}

}  // namespace

TrafficInfoConverter::TrafficInfoConverter(const std::string& topic, const ConverterSetup& setup)
    : PubConverter(setup), publisher_(std::make_unique<Publisher<custom::TrafficInfo>>(topic, DEFAULT_QUEUE_SIZE))
{
}

int TrafficInfoConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    return ConvertFixedRecord(buffer, length, publisher_.get(), expectedLength_, CheckOrder::LengthThenPublisher,
        rangeCheck_, TrafficInfoTexts(), [](const RecordReader& record, custom::TrafficInfo& message) {
            // InternalTrafficInfo after the 76-byte header; the uint32 at 77 is unaligned.
            record.Read(76, message.trafficLightState);
            record.Read(77, message.trafficLightReservedTime);
            record.Read(81, message.trafficLightDistance);
            record.Read(89, message.trafficLightLaneId);
            record.Read(90, message.trafficLightType);
            record.Read(91, message.speed_limit);
            record.Read(99, message.trafficSign);
        });
}

NavigationStatusConverter::NavigationStatusConverter(const std::string& topic, const ConverterSetup& setup)
    : PubConverter(setup), publisher_(std::make_unique<Publisher<custom::NavigationStatus>>(topic, DEFAULT_QUEUE_SIZE))
{
}

int NavigationStatusConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    return ConvertFixedRecord(buffer, length, publisher_.get(), expectedLength_, CheckOrder::LengthThenPublisher,
        rangeCheck_, NavigationStatusTexts(), [](const RecordReader& record, custom::NavigationStatus& message) {
            record.Read(76, message.navSceneType);
            record.Read(77, message.navStatus);
        });
}

}  // namespace Tarn
