/*
 * Gives KeyObjectTraits its log texts and its decoding of the 137-byte record into
 * custom::KeyObject. Decode passes the body and its length to DecodeStamped together with a lambda
 * that reads the fields after the 76-byte header at fixed offsets.
 */
#include "converter/key_object_converter.h"

namespace Tarn {

const ConverterTexts& KeyObjectTraits::Texts()
{
    static const ConverterTexts texts{
        std::string("The input parameter \"const uint8_t *buffer\" in KeyObjectConverter is null. Check whether "
                    "jox-lib has sent data.") + NBSP,
        "Publisher<custom::KeyObject> in KeyObjectConverter is not initialized. Memory may be insufficient. Release "
        "memory and restart Tarn",
        "An incomplete InternalKeyObject buffer is obtained. The expected length is ",
        LENGTH_JOINER_NO_COMMA,
        std::string(LENGTH_SUFFIX) + NBSP,
    };
    return texts;
}

void KeyObjectTraits::Decode(const uint8_t* body, uint64_t length, custom::KeyObject& decoded)
{
    DecodeStamped(body, length, decoded, [](const RecordReader& record, custom::KeyObject& message) {
        // InternalKeyObject after the 76-byte header; the quaternion is copied as sent.
        record.Read(76, message.id);
        // Classification is a single byte, so speed starts at 81.
        record.Read(80, message.classification);
        record.Read(81, message.speed);
        // The four orientation components take 8 bytes each, 89 to 120, and the two 8-byte
        // distances then end the record at 137.
        record.Read(89, message.speedOrientation.x);
        record.Read(97, message.speedOrientation.y);
        record.Read(105, message.speedOrientation.z);
        record.Read(113, message.speedOrientation.w);
        record.Read(121, message.lateralDistance);
        record.Read(129, message.verticalDistance);
    });
}

}  // namespace Tarn
