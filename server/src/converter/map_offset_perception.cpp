#include "converter/map_offset_perception.h"

#include "converter/map_offset.h"

namespace Tarn {

void ShiftMapCoordinates(custom::ObjectArray& message, const MapOffsetFilterSettingFile& filter)
{
    for (auto& object : message.objectList) {
        ShiftXY(object.objectBoxCenter.x, object.objectBoxCenter.y, filter);
        for (auto& point : object.boxPolygon.points) {
            ShiftXY(point.x, point.y, filter);
        }
    }
}

void ShiftMapCoordinates(custom::RadarDetectArray& message, const MapOffsetFilterSettingFile& filter)
{
    for (auto& detect : message.detectList) {
        ShiftXY(detect.x, detect.y, filter);
    }
}

void ShiftMapCoordinates(custom::RadarTrackArray& message, const MapOffsetFilterSettingFile& filter)
{
    for (auto& track : message.trackList) {
        ShiftXY(track.x, track.y, filter);
    }
}

}  // namespace Tarn
