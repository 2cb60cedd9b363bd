#include "converter/tf_converter.h"

#include <geometry_msgs/TransformStamped.h>

#include "converter/converter_helpers.h"
#include "converter/data_validation.h"
#include "converter/map_offset.h"

namespace Tarn {

namespace {

const ConverterTexts& Texts()
{
    static const ConverterTexts texts{
        "The input parameter \"const uint8_t *buffer\" in TfConverter is null. Check whether jox-lib has sent data.",
        "Publisher<geometry_msgs::TransformStamped> in TfConverter is not initialized. Memory may be insufficient. "
        "Release memory and restart Tarn",
        "An incomplete InternalTf buffer is obtained. The expected length is ",
        LENGTH_JOINER_NO_COMMA,
        LENGTH_SUFFIX,
    };
    return texts;
}

}  // namespace

TfConverter::TfConverter(const ConverterSetup& setup)
    : PubConverter(setup), publisher_(std::make_unique<Publisher<tf2_msgs::TFMessage>>(TF_TOPIC, TF_QUEUE_SIZE))
{
}

int TfConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    const ConverterTexts& texts = Texts();
    if (!CheckBuffer(buffer, texts) || !CheckPublisher(publisher_.get(), texts) ||
        !CheckBodyLength(RECORD_LENGTH, length, texts)) {
        return -1;
    }

    // InternalTf: header with the parent frame id (76), child frame id (64),
    // translation x, y, z and rotation x, y, z, w as float64.
    const RecordReader record(buffer, length);
    geometry_msgs::TransformStamped transform;
    record.ReadHeader(0, transform.header);
    record.ReadText(76, FRAME_ID_SIZE, transform.child_frame_id);
    record.Read(140, transform.transform.translation.x);
    record.Read(148, transform.transform.translation.y);
    record.Read(156, transform.transform.translation.z);
    record.Read(164, transform.transform.rotation.x);
    record.Read(172, transform.transform.rotation.y);
    record.Read(180, transform.transform.rotation.z);
    record.Read(188, transform.transform.rotation.w);
    // Only the parent loses its leading '/'; the child frame id goes out as sent.
    RemoveLeadingSlash(transform.header.frame_id);

    if (IsChildFrameIdShifted(mapOffsetFilter_, transform.child_frame_id)) {
        ShiftMapCoordinates(transform, *mapOffsetFilter_);
    }
    if (rangeCheck_ && !IsDataValid(transform)) {
        return -1;
    }
    tf2_msgs::TFMessage message;
    message.transforms.push_back(transform);
    return publisher_->Publish(message) ? 0 : -1;
}

}  // namespace Tarn
