#ifndef TARN_CONVERTER_MAP_OFFSET_PERCEPTION_H
#define TARN_CONVERTER_MAP_OFFSET_PERCEPTION_H

// Map offsets of the perception and radar message types. Same contract as map_offset.h:
// the caller has already asked the filter whether the topic is listed; only x and y of
// the named fields change.

#include <custom/ObjectArray.h>
#include <custom/RadarDetectArray.h>
#include <custom/RadarTrackArray.h>

namespace Tarn {

class MapOffsetFilterSettingFile;

// Every object's box centre (64-bit) and every point of its box polygon (32-bit). The
// reference point, the image rectangle and outline and the intention paths stay.
void ShiftMapCoordinates(custom::ObjectArray& message, const MapOffsetFilterSettingFile& filter);
// x and y of every detection / track (32-bit); nothing else.
void ShiftMapCoordinates(custom::RadarDetectArray& message, const MapOffsetFilterSettingFile& filter);
void ShiftMapCoordinates(custom::RadarTrackArray& message, const MapOffsetFilterSettingFile& filter);

}  // namespace Tarn

#endif
