/*
 * Supplies the refusal texts and the field decoding of the Point converter. The shared pipeline
 * calls Decode only once the body has passed the 100-byte length check.
 */
#include "converter/point_converter.h"

namespace Tarn {

const ConverterTexts& PointTraits::Texts()
{
    static const ConverterTexts texts{
        std::string("The input parameter \"const uint8_t *buffer\" in PointConverter is null. Check whether jox-lib "
                    "has sent data.") + NBSP,
        "Publisher<geometry_msgs::PointStamped> in PointSConverter is not initialized. Memory may be insufficient. "
        "Release memory and restart Tarn",
        "An incomplete InternalPoint buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        std::string(LENGTH_SUFFIX) + NBSP,
    };
    return texts;
}

void PointTraits::Decode(const uint8_t* body, uint64_t length, geometry_msgs::PointStamped& message)
{
    // InternalPoint: header (76), x, y, z as float64.
    DecodeStamped(body, length, message, [](const RecordReader& record, geometry_msgs::PointStamped& m) {
        // The three coordinates follow the 76-byte header directly, so the last one ends at 76 + 3
        // × 8 = 100, the record length.
        record.Read(76, m.point.x);
        record.Read(84, m.point.y);
        record.Read(92, m.point.z);
    });
}

}  // namespace Tarn
