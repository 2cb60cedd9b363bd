#ifndef TARN_CONVERTER_GEOMETRY_CONVERTERS_H
#define TARN_CONVERTER_GEOMETRY_CONVERTERS_H

// Converters of the geometric data types; each publishes on the packet's topic.

#include <string>

#include <geometry_msgs/PolygonStamped.h>
#include <nav_msgs/GridCells.h>
#include <nav_msgs/OccupancyGrid.h>
#include <nav_msgs/Path.h>
#include <sensor_msgs/PointCloud2.h>
#include <visualization_msgs/Marker.h>
#include <visualization_msgs/MarkerArray.h>

#include "converter/geometry_converter.h"

namespace Tarn {

// Data type 0 "Marker": one InternalMarker.
class MarkerConverter : public GeometryConverter<visualization_msgs::Marker> {
public:
    explicit MarkerConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
};

// Data type 1 "MarkerArray": a count, then that many InternalMarker records.
class MarkerArrayConverter : public GeometryConverter<visualization_msgs::MarkerArray> {
public:
    explicit MarkerArrayConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
};

// Data type 3 "Path": InternalPath, a header and 132-byte stamped poses.
class PathConverter : public GeometryConverter<nav_msgs::Path> {
public:
    explicit PathConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
};

// Data type 6 "Polygon": internalPolygonStamped, a header and 24-byte points.
class PolygonConverter : public GeometryConverter<geometry_msgs::PolygonStamped> {
public:
    explicit PolygonConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
};

// Data type 5 "PointCloud2": InternalPointCloud2 (queue of 10; no map offset). Its own Convert:
// the point bytes go from the body straight into the wire form, never through a message.
class PointCloud2Converter : public GeometryConverter<sensor_msgs::PointCloud2> {
public:
    explicit PointCloud2Converter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());

    // The common steps, with the point bytes copied once, from the body straight into the
    // message's wire form, instead of into the message first.
    int Convert(const uint8_t*& buffer, uint32_t length) override;
};

// Data type 13 "OccupancyGrid": InternalOccupancyGrid.
class MapConverter : public GeometryConverter<nav_msgs::OccupancyGrid> {
public:
    explicit MapConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
};

// Data type 14 "GridCells": InternalGridCells.
class GridCellsConverter : public GeometryConverter<nav_msgs::GridCells> {
public:
    explicit GridCellsConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
};

}  // namespace Tarn

#endif
