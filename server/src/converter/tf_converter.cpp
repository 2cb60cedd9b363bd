#include "converter/tf_converter.h"

namespace Tarn {

const ConverterTexts& TfTraits::Texts()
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

void TfTraits::Decode(const uint8_t* body, uint64_t length, geometry_msgs::TransformStamped& transform)
{
    // InternalTf: header with the parent frame id (76), child frame id (64),
    // translation x, y, z and rotation x, y, z, w as float64. Only the parent loses its
    // leading '/'; the child frame id goes out as sent.
    DecodeStamped(body, length, transform, [](const RecordReader& record, geometry_msgs::TransformStamped& t) {
        record.ReadText(76, FRAME_ID_SIZE, t.child_frame_id);
        record.Read(140, t.transform.translation.x);
        record.Read(148, t.transform.translation.y);
        record.Read(156, t.transform.translation.z);
        record.Read(164, t.transform.rotation.x);
        record.Read(172, t.transform.rotation.y);
        record.Read(180, t.transform.rotation.z);
        record.Read(188, t.transform.rotation.w);
    });
}

tf2_msgs::TFMessage TfTraits::Wrap(const geometry_msgs::TransformStamped& transform)
{
    tf2_msgs::TFMessage message;
    message.transforms.push_back(transform);
    return message;
}

}  // namespace Tarn
