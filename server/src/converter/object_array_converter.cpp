/*
 * Supplies the texts the generic record converter logs for ObjectArray: the null-buffer and
 * uninitialised-publisher messages, and the pieces placed around the expected and actual lengths
 * of an incomplete body.
 */
#include "converter/object_array_converter.h"

namespace Tarn {

const ConverterTexts& ObjectArrayTraits::Texts()
{
    static const ConverterTexts texts{
        "The input parameter \"const uint8_t *buffer\" in ObjectArrayConverter Converter is null. Check whether "
        "jox-lib has sent data.",
        "Publisher<custom::ObjectArray> in ObjectArrayConverter is not initialized. Memory may be insufficient. "
        "Release memory and restart Tarn",
        "An incomplete InternalObjectArray buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        LENGTH_SUFFIX,
    };
    return texts;
}

}  // namespace Tarn
