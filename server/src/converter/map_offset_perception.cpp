#include "converter/map_offset_perception.h"

#include "converter/map_offset.h"

namespace Tarn {

void ShiftMapCoordinates(custom::ObjectArray& message, const MapOffsetFilterSettingFile& filter)
{
    const MapOffsets offsets = filter.GetOffsets();  // one pair for the whole message
    for (auto& object : message.objectList) {
        ShiftXY(object.objectBoxCenter.x, object.objectBoxCenter.y, offsets);
        for (auto& point : object.boxPolygon.points) {
            ShiftXY(point.x, point.y, offsets);
        }
    }
}

void ShiftMapCoordinates(custom::RadarDetectArray& message, const MapOffsetFilterSettingFile& filter)
{
    const MapOffsets offsets = filter.GetOffsets();  // one pair for the whole message
    for (auto& detect : message.detectList) {
        ShiftXY(detect.x, detect.y, offsets);
    }
}

void ShiftMapCoordinates(custom::RadarTrackArray& message, const MapOffsetFilterSettingFile& filter)
{
    const MapOffsets offsets = filter.GetOffsets();  // one pair for the whole message
    for (auto& track : message.trackList) {
        ShiftXY(track.x, track.y, offsets);
    }
}

}  // namespace Tarn
