#include "converter/geometry_converters.h"

#include "converter/geometry_records.h"

namespace Tarn {

MarkerConverter::MarkerConverter(const std::string& topic)
    : GeometryConverter(topic, DEFAULT_QUEUE_SIZE, MarkerTexts(), &ParseMarkerBody)
{
}

MarkerArrayConverter::MarkerArrayConverter(const std::string& topic)
    : GeometryConverter(topic, DEFAULT_QUEUE_SIZE, MarkerArrayTexts(), &ParseMarkerArrayBody)
{
}

PathConverter::PathConverter(const std::string& topic)
    : GeometryConverter(topic, DEFAULT_QUEUE_SIZE, PathTexts(), &ParsePathBody)
{
}

PolygonConverter::PolygonConverter(const std::string& topic)
    : GeometryConverter(topic, DEFAULT_QUEUE_SIZE, PolygonTexts(), &ParsePolygonBody)
{
}

PointCloud2Converter::PointCloud2Converter(const std::string& topic)
    : GeometryConverter(topic, POINT_CLOUD_QUEUE_SIZE, PointCloud2Texts(), &ParsePointCloud2Body)
{
}

MapConverter::MapConverter(const std::string& topic)
    : GeometryConverter(topic, DEFAULT_QUEUE_SIZE, OccupancyGridTexts(), &ParseOccupancyGridBody)
{
}

GridCellsConverter::GridCellsConverter(const std::string& topic)
    : GeometryConverter(topic, DEFAULT_QUEUE_SIZE, GridCellsTexts(), &ParseGridCellsBody)
{
}

}  // namespace Tarn
