#ifndef TARN_CONVERTER_WIRE_TYPES_H
#define TARN_CONVERTER_WIRE_TYPES_H

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace Tarn {

// Every data type of the protocol, one row each, in the order the factory registers them:
//   X(name, id, converter class)
// The name is the one registered and written in log lines; the id is the value of the header's
// type field; the converter class (namespace Tarn) is what the factory makes for a new
// connection and topic of that type. Everything that lists the data types is built from these
// rows: the WireType enumerators, WIRE_TYPES below (the registry and the header's type check read
// it), the factory's creators (converter_factory.cpp) and UNSET_DATA_TYPE. Id 10 is not a type.
#define TARN_WIRE_TYPES(X)                                           \
    X(Image, 2, ImageConverter)                                      \
    X(Marker, 0, MarkerConverter)                                    \
    X(MarkerArray, 1, MarkerArrayConverter)                          \
    X(Point, 4, PointConverter)                                      \
    X(Path, 3, PathConverter)                                        \
    X(Polygon, 6, PolygonConverter)                                  \
    X(PointCloud2, 5, PointCloud2Converter)                          \
    X(Pose, 7, PoseConverter)                                        \
    X(Tf, 8, TfConverter)                                            \
    X(SubscriberShapeShift, 11, SubDataConverter)                    \
    X(SubscriberPointStamped, 12, SubPointDataConverter)             \
    X(OccupancyGrid, 13, MapConverter)                               \
    X(GridCells, 14, GridCellsConverter)                             \
    X(Range, 15, RangeConverter)                                     \
    X(ShapeShift, 9, ShapeShiftConverter)                            \
    X(NavigationStatus, 16, NavigationStatusConverter)               \
    X(TrafficInfo, 17, TrafficInfoConverter)                         \
    X(VehicleStatus, 18, VehicleStatusConverter)                     \
    X(KeyObject, 22, KeyObjectConverter)                             \
    X(LocationStatus, 23, LocationStatusConverter)                   \
    X(RoadInfo, 24, RoadInfoConverter)                               \
    X(ImageRectangleArray, 21, ImageRectangleArrayConverter)         \
    X(ImageLineArray, 20, ImageLineArrayConverter)                   \
    X(ObjectArray, 19, ObjectArrayConverter)                         \
    X(CoordsOffset, 25, OffsetConverter)                             \
    X(StSpace, 27, StSpaceConverter)                                 \
    X(PlotData, 26, PlotDataConverter)                               \
    X(SltSpace, 28, SltSpaceConverter)                               \
    X(RadarDetectArray, 29, RadarDetectArrayConverter)               \
    X(RadarTrackArray, 30, RadarTrackArrayConverter)

// The data type ids of the header's type field.
enum class WireType : uint32_t {
#define TARN_WIRE_TYPE_ENUMERATOR(name, id, converter) name = id,
    TARN_WIRE_TYPES(TARN_WIRE_TYPE_ENUMERATOR)
#undef TARN_WIRE_TYPE_ENUMERATOR
};

// The id as it stands in the header.
constexpr uint32_t WireId(WireType type)
{
    return static_cast<uint32_t>(type);
}

struct WireTypeRow {
    WireType type;
    const char* name;
};

// The rows of TARN_WIRE_TYPES without their converters, in the same order.
inline constexpr WireTypeRow WIRE_TYPES[] = {
#define TARN_WIRE_TYPE_ROW(name, id, converter) {WireType::name, #name},
    TARN_WIRE_TYPES(TARN_WIRE_TYPE_ROW)
#undef TARN_WIRE_TYPE_ROW
};

constexpr uint32_t LastWireId()
{
    uint32_t last = 0;
    for (const WireTypeRow& row : WIRE_TYPES) {
        last = WireId(row.type) > last ? WireId(row.type) : last;
    }
    return last;
}

constexpr bool WireIdsAreUnique()
{
    for (size_t i = 0; i < std::size(WIRE_TYPES); ++i) {
        for (size_t j = i + 1; j < std::size(WIRE_TYPES); ++j) {
            if (WIRE_TYPES[i].type == WIRE_TYPES[j].type) {
                return false;
            }
        }
    }
    return true;
}
static_assert(WireIdsAreUnique(), "every data type has an id of its own");

// The data type of a converter before it is given one: one past the last id, so it never names a
// data type.
constexpr uint32_t UNSET_DATA_TYPE = LastWireId() + 1;

}  // namespace Tarn

#endif
