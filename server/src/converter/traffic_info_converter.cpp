/*
 * Decodes two fixed-size records into custom messages. Each Decode hands DecodeStamped a lambda
 * that reads the fields after the 76-byte stamped header at fixed byte offsets. Each Texts
 * supplies the wording the record converter logs for a null buffer, a missing publisher or a short
 * body.
 */
#include "converter/traffic_info_converter.h"

namespace Tarn {

const ConverterTexts& TrafficInfoTraits::Texts()
{
    // Built once, on the first call, and shared by every TrafficInfoConverter; the last two
    // entries are the shared joiner and suffix pieces of the length message.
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

void TrafficInfoTraits::Decode(const uint8_t* body, uint64_t length, custom::TrafficInfo& decoded)
{
    DecodeStamped(body, length, decoded, [](const RecordReader& record, custom::TrafficInfo& message) {
        // InternalTrafficInfo after the 76-byte header; the uint32 at 77 is unaligned.
        record.Read(76, message.trafficLightState);
        record.Read(77, message.trafficLightReservedTime);
        record.Read(81, message.trafficLightDistance);
        record.Read(89, message.trafficLightLaneId);
        record.Read(90, message.trafficLightType);
        record.Read(91, message.speed_limit);
        // The eight-byte gaps from 81 to 89 and from 91 to 99 hold trafficLightDistance and
        // speed_limit. trafficSign is the one byte at 99, so the record ends at exactly 100 bytes.
        record.Read(99, message.trafficSign);
    });
}

const ConverterTexts& NavigationStatusTraits::Texts()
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

void NavigationStatusTraits::Decode(const uint8_t* body, uint64_t length, custom::NavigationStatus& decoded)
{
    DecodeStamped(body, length, decoded, [](const RecordReader& record, custom::NavigationStatus& message) {
        // navSceneType at 76 and navStatus at 77 are one byte each, filling the 78-byte record.
        record.Read(76, message.navSceneType);
        record.Read(77, message.navStatus);
    });
}

}  // namespace Tarn
