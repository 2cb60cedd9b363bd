#ifndef TARN_CONVERTER_TF_CONVERTER_H
#define TARN_CONVERTER_TF_CONVERTER_H

#include <cstdint>

#include <geometry_msgs/TransformStamped.h>
#include <tf2_msgs/TFMessage.h>

#include "converter/record_converter.h"

namespace Tarn {

struct TfTraits : FixedRecordTraits<geometry_msgs::TransformStamped, 196> {
    using Published = tf2_msgs::TFMessage;
    static constexpr MapOffsetRule MAP_OFFSET = MapOffsetRule::ChildFrameId;
    static constexpr uint32_t QUEUE_SIZE = TF_QUEUE_SIZE;
    static const ConverterTexts& Texts();
    static void Decode(const uint8_t* body, uint64_t length, geometry_msgs::TransformStamped& transform);
    static tf2_msgs::TFMessage Wrap(const geometry_msgs::TransformStamped& transform);
};

// Data type 8 "Tf": the 196-byte InternalTf record as a tf2_msgs/TFMessage holding one
// transform, always on "/tf". The map offset is applied when the filter lists the
// transform's child frame id.
class TfConverter : public RecordConverter<TfTraits> {
public:
    explicit TfConverter(const ConverterSetup& setup = ConverterSetup()) : RecordConverter(TF_TOPIC, setup) {}
};

}  // namespace Tarn

#endif
