/*
 * Fixes the Pose traits: a 132-byte record whose pose is shifted by the map-offset filter when the
 * filter lists the packet's topic.
 */
#ifndef TARN_CONVERTER_POSE_CONVERTER_H
#define TARN_CONVERTER_POSE_CONVERTER_H

#include <cstdint>
#include <string>

#include <geometry_msgs/PoseStamped.h>

#include "converter/record_converter.h"

namespace Tarn {

struct PoseTraits : FixedRecordTraits<geometry_msgs::PoseStamped, 132> {
    static constexpr MapOffsetRule MAP_OFFSET = MapOffsetRule::Topic;
    static const ConverterTexts& Texts();
    static void Decode(const uint8_t* body, uint64_t length, geometry_msgs::PoseStamped& message);
};

// Data type 7 "Pose": the 132-byte InternalPoseStamped record as geometry_msgs/PoseStamped on
// the packet's topic.
class PoseConverter : public RecordConverter<PoseTraits> {
public:
    // Advertises the topic at construction; if that fails, Publish sends nothing and Convert
    // returns -1.
    explicit PoseConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup())
        : RecordConverter(topic, setup)
    {
    }
};

}  // namespace Tarn

#endif
