/*
 * Header-only entry points for the perception, image-annotation and radar arrays. Each forwards to
 * IsHeaderFrameIdValid, so only the array header's frame id is tested, and CheckHeaderFrameId logs
 * a bad one.
 */
#include "converter/data_validation_perception.h"

#include "converter/data_validation.h"

namespace Tarn {

bool IsDataValid(const custom::ObjectArray& message)
{
    return IsHeaderFrameIdValid(message);
}

bool IsDataValid(const custom::ImageRectangleArray& message)
{
    return IsHeaderFrameIdValid(message);
}

bool IsDataValid(const custom::ImageLineArray& message)
{
    return IsHeaderFrameIdValid(message);
}

bool IsDataValid(const custom::RadarDetectArray& message)
{
    return IsHeaderFrameIdValid(message);
}

bool IsDataValid(const custom::RadarTrackArray& message)
{
    return IsHeaderFrameIdValid(message);
}

}  // namespace Tarn
