/*
 * Decodes the fixed 138-byte InternalRoadInfo body into custom::RoadInfo. RoadInfoTraits is handed
 * to RecordConverter as its traits: Texts supplies the log texts and Decode fills the message
 * fields.
 */
#include "converter/road_info_converter.h"

namespace Tarn {

const ConverterTexts& RoadInfoTraits::Texts()
{
    // Built once on the first call and returned by reference, so the reference stays valid for
    // every later caller.
    static const ConverterTexts texts{
        "The input parameter \"const uint8_t *buffer\" in RoadInfoConverter is null. Check whether jox-lib has sent "
        "data.",
        "Publisher<custom::RoadInfo> in RoadInfoConverter is not initialized. Memory may be insufficient. Release "
        "memory and restart Tarn.",
        "An incomplete InternalRoadInfo buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        LENGTH_SUFFIX,
    };
    return texts;
}

void RoadInfoTraits::Decode(const uint8_t* body, uint64_t length, custom::RoadInfo& decoded)
{
    // DecodeStamped takes the 76-byte header; the lambda reads only the fields behind it.
    DecodeStamped(body, length, decoded, [](const RecordReader& record, custom::RoadInfo& message) {
        // InternalRoadInfo after the 76-byte header; the 8-byte values are unaligned.
        // The two flags are copied as bytes: 2 stays 2.
        record.Read(76, message.laneId);
        // The fields from 84 to 88 are one byte each, since each offset is one past the last. From
        // 89 on, the values are 8 bytes apart.
        record.Read(84, message.laneType);
        record.Read(85, message.leftLaneType);
        record.Read(86, message.rightLaneType);
        record.Read(87, message.canChangeLane);
        record.Read(88, message.canDriveByLane);
        record.Read(89, message.roadCurvature);
        record.Read(97, message.roadGradient);
        record.Read(105, message.distanceToIntersection);
        record.Read(113, message.roadResidueLength);
        record.Read(121, message.distanceToEnd);
        record.Read(129, message.frontIntersectionType);
        // The last 8-byte value, at 130, ends at byte 138: the record length given to
        // FixedRecordTraits.
        record.Read(130, message.laneSpeedLimit);
    });
}

}  // namespace Tarn
