#ifndef TARN_CONVERTER_DATA_VALIDATION_PERCEPTION_H
#define TARN_CONVERTER_DATA_VALIDATION_PERCEPTION_H

// Range verification of the perception, image annotation and radar messages: only the
// array header's frame id is examined; the elements (their own frame ids included),
// positions, classes and states are published as sent.

#include <custom/ImageLineArray.h>
#include <custom/ImageRectangleArray.h>
#include <custom/ObjectArray.h>
#include <custom/RadarDetectArray.h>
#include <custom/RadarTrackArray.h>

namespace Tarn {

bool IsDataValid(const custom::ObjectArray& message);
bool IsDataValid(const custom::ImageRectangleArray& message);
bool IsDataValid(const custom::ImageLineArray& message);
bool IsDataValid(const custom::RadarDetectArray& message);
bool IsDataValid(const custom::RadarTrackArray& message);

}  // namespace Tarn

#endif
