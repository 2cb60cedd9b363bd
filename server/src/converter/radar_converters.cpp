/*
 * Holds the refusal texts of the two radar converters. Their length checks and decoding come from
 * the perception record walks, so only the texts are defined here.
 */
#include "converter/radar_converters.h"

namespace Tarn {

const ConverterTexts& RadarDetectArrayTraits::Texts()
{
    // The third text is reported when the body's length differs from 113 + count × 76, e.g. a body
    // claiming two detections must be 265 bytes.
    static const ConverterTexts texts{
        "The input parameter \"const uint8_t *buffer\" in RadarDetectArrayConverter Converter is null. Check "
        "whether jox-lib has sent data.",
        "Publisher<custom::RadarDetectArray> in RadarDetectArrayConverter is not initialized. Memory may be "
        "insufficient. Release memory and restart Tarn",
        "An incomplete InternalRadarDetectArray buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        LENGTH_SUFFIX,
    };
    return texts;
}

const ConverterTexts& RadarTrackArrayTraits::Texts()
{
    // Here the elements are 170 bytes, so two tracks make 113 + 340 = 453.
    static const ConverterTexts texts{
        "The input parameter \"const uint8_t *buffer\" in RadarTrackArrayConverter Converter is null. Check "
        "whether jox-lib has sent data.",
        "Publisher<custom::RadarTrackArray> in RadarTrackArrayConverter is not initialized. Memory may be "
        "insufficient. Release memory and restart Tarn",
        "An incomplete InternalRadarTrackArray buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        LENGTH_SUFFIX,
    };
    return texts;
}

}  // namespace Tarn
