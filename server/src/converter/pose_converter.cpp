/*
 * Supplies the refusal texts and the field decoding of the Pose converter. The shared pipeline
 * uses them after the 132-byte length check, with the header's frame id losing one leading slash.
 */
#include "converter/pose_converter.h"

namespace Tarn {

const ConverterTexts& PoseTraits::Texts()
{
    static const ConverterTexts texts{
        std::string("The input parameter \"const uint8_t *buffer\" in PoseConverter is null. Check whether jox-lib "
                    "has sent data.") + NBSP,
        "Publisher<geometry_msgs::Pose> in PoseConverter is not initialized. Memory may be insufficient. Release "
        "memory and restart Tarn",
        "An incomplete InternalPoseStamped buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        std::string(LENGTH_SUFFIX) + NBSP,
    };
    return texts;
}

void PoseTraits::Decode(const uint8_t* body, uint64_t length, geometry_msgs::PoseStamped& message)
{
    // InternalPoseStamped: header (76), position x, y, z, orientation x, y, z, w as float64.
    DecodeStamped(body, length, message, [](const RecordReader& record, geometry_msgs::PoseStamped& m) {
        // Seven float64 values follow the 76-byte header: 76 + 7 × 8 = 132, the whole record.
        ReadPose(record, 76, m.pose);
    });
}

}  // namespace Tarn
