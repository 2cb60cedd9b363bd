/*
 * Supplies the log texts named by the two image annotation traits: one for a null buffer, one for
 * an uninitialized publisher and one for an incomplete body, where the expected and received
 * lengths are joined by LENGTH_JOINER and closed by LENGTH_SUFFIX.
 */
#include "converter/image_annotation_converters.h"

namespace Tarn {

const ConverterTexts& ImageRectangleArrayTraits::Texts()
{
    // Built on the first call; every later call returns the same object.
    static const ConverterTexts texts{
        "The input parameter \"const uint8_t *buffer\" in ImageRectangleArrayConverter is null. Check whether "
        "jox-lib has send data.",
        "Publisher<custom::ImageRectangleArray> in ImageRectangleArrayConverter is not initialized. Memory may be "
        "insufficient. Release memory and restart Tarn.",
        "An incomplete InternalImageRectangleArray buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        LENGTH_SUFFIX,
    };
    return texts;
}

const ConverterTexts& ImageLineArrayTraits::Texts()
{
    static const ConverterTexts texts{
        "The input parameter \"const uint8_t *buffer\" in ImageLineArrayConverter is null. Check whether jox-lib "
        "has send data.",
        "Publisher<custom::ImageLineArray> in ImageLineArrayConverter is not initialized. Memory may be "
        "insufficient. Release memory and restart Tarn.",
        "An incomplete InternalImageLineArray buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        LENGTH_SUFFIX,
    };
    return texts;
}

}  // namespace Tarn
