/*
 * Builds the geometric converters by binding each one to its queue size, text set and body walk.
 * The shared Convert of GeometryConverter then checks, walks, shifts, verifies and publishes.
 * Point clouds override Convert: the layout parse fills the cloud's fields and reports where the
 * point bytes lie in the buffer, and publishing serializes from those bytes.
 */
#include "converter/geometry_converters.h"

#include "converter/geometry_records.h"
#include "converter/wire_form.h"

namespace Tarn {

MarkerConverter::MarkerConverter(const std::string& topic, const ConverterSetup& setup)
    : GeometryConverter(topic, setup, DEFAULT_QUEUE_SIZE, MarkerTexts(), &ParseMarkerBody)
{
}

MarkerArrayConverter::MarkerArrayConverter(const std::string& topic, const ConverterSetup& setup)
    : GeometryConverter(topic, setup, DEFAULT_QUEUE_SIZE, MarkerArrayTexts(), &ParseMarkerArrayBody)
{
}

PathConverter::PathConverter(const std::string& topic, const ConverterSetup& setup)
    : GeometryConverter(topic, setup, DEFAULT_QUEUE_SIZE, PathTexts(), &ParsePathBody)
{
}

PolygonConverter::PolygonConverter(const std::string& topic, const ConverterSetup& setup)
    : GeometryConverter(topic, setup, DEFAULT_QUEUE_SIZE, PolygonTexts(), &ParsePolygonBody)
{
}

// Uses POINT_CLOUD_QUEUE_SIZE instead of the default queue size. The walk passed here is not
// reached by the Convert override below.
PointCloud2Converter::PointCloud2Converter(const std::string& topic, const ConverterSetup& setup)
    : GeometryConverter(topic, setup, POINT_CLOUD_QUEUE_SIZE, PointCloud2Texts(), &ParsePointCloud2Body)
{
}

int PointCloud2Converter::Convert(const uint8_t*& buffer, uint32_t length)
{
    if (!CheckBuffer(buffer, GetTexts()) || !CheckPublisher(GetPublisher(), GetTexts())) {
        return -1;
    }
    sensor_msgs::PointCloud2 cloud;
    uint64_t dataOffset = 0;
    uint32_t dataSize = 0;
    if (!ParsePointCloud2Layout(buffer, length, cloud, dataOffset, dataSize)) {
        return -1;
    }
    // Point clouds carry no map coordinates; the verification reads the header only.
    if (rangeCheck_ && !IsDataValid(cloud)) {
        return -1;
    }
    // dataOffset and dataSize come from ParsePointCloud2Layout. The lambda captures cloud by
    // reference and data as a pointer into buffer, so both must stay alive for as long as
    // PublishSerialized may call it.
    const uint8_t* data = buffer + dataOffset;
    return GetPublisher()->PublishSerialized([&cloud, data, dataSize] { return CloudWireForm(cloud, data, dataSize); })
               ? 0
               : -1;
}

MapConverter::MapConverter(const std::string& topic, const ConverterSetup& setup)
    : GeometryConverter(topic, setup, DEFAULT_QUEUE_SIZE, OccupancyGridTexts(), &ParseOccupancyGridBody)
{
}

GridCellsConverter::GridCellsConverter(const std::string& topic, const ConverterSetup& setup)
    : GeometryConverter(topic, setup, DEFAULT_QUEUE_SIZE, GridCellsTexts(), &ParseGridCellsBody)
{
}

}  // namespace Tarn
