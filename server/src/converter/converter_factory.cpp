#include "converter/converter_factory.h"

#include <functional>
#include <vector>

#include "common/logger.h"
#include "converter/data_type_registry.h"
#include "server/packet.h"

// Converters, one include per converter class.
#include "converter/geometry_converters.h"
#include "converter/image_annotation_converters.h"
#include "converter/key_object_converter.h"
#include "converter/object_array_converter.h"
#include "converter/offset_converter.h"
#include "converter/plot_data_converter.h"
#include "converter/point_converter.h"
#include "converter/pose_converter.h"
#include "converter/radar_converters.h"
#include "converter/range_converter.h"
#include "converter/road_info_converter.h"
#include "converter/shape_shift_converter.h"
#include "converter/st_space_converter.h"
#include "converter/sub_data_converter.h"
#include "converter/sub_point_data_converter.h"
#include "converter/tf_converter.h"
#include "converter/traffic_info_converter.h"
#include "converter/vehicle_status_converter.h"
#include "converter/video_converter.h"

namespace Tarn {

namespace {

// Takes the packet's topic, the converter's setup and the channel back to the client the packet
// came from; returns the new converter (never null).
using Creator = std::function<std::unique_ptr<PubConverter>(const std::string& topic, const ConverterSetup& setup,
                                                            const ClientChannel& channel)>;

// Creators for converter classes constructed with the topic / with the topic and the client
// channel (the relays) / with neither; each with its setup.
template <typename T>
Creator WithTopic()
{
    return [](const std::string& topic, const ConverterSetup& setup, const ClientChannel&) {
        return std::unique_ptr<PubConverter>(std::make_unique<T>(topic, setup));
    };
}
template <typename T>
Creator WithChannel()
{
    return [](const std::string& topic, const ConverterSetup& setup, const ClientChannel& channel) {
        return std::unique_ptr<PubConverter>(std::make_unique<T>(topic, channel, setup));
    };
}
template <typename T>
Creator WithoutTopic()
{
    return [](const std::string&, const ConverterSetup& setup, const ClientChannel&) {
        return std::unique_ptr<PubConverter>(std::make_unique<T>(setup));
    };
}

struct DataType {
    WireType type;
    const char* name;
    Creator creator;
};

// Every data type of the protocol, in registration order.
const std::vector<DataType>& DataTypes()
{
    static const std::vector<DataType> types = {
        {WireType::Image, "Image", WithTopic<ImageConverter>()},
        {WireType::Marker, "Marker", WithTopic<MarkerConverter>()},
        {WireType::MarkerArray, "MarkerArray", WithTopic<MarkerArrayConverter>()},
        {WireType::Point, "Point", WithTopic<PointConverter>()},
        {WireType::Path, "Path", WithTopic<PathConverter>()},
        {WireType::Polygon, "Polygon", WithTopic<PolygonConverter>()},
        {WireType::PointCloud2, "PointCloud2", WithTopic<PointCloud2Converter>()},
        {WireType::Pose, "Pose", WithTopic<PoseConverter>()},
        {WireType::Tf, "Tf", WithoutTopic<TfConverter>()},
        {WireType::SubscriberShapeShift, "SubscriberShapeShift", WithChannel<SubDataConverter>()},
        {WireType::SubscriberPointStamped, "SubscriberPointStamped", WithChannel<SubPointDataConverter>()},
        {WireType::OccupancyGrid, "OccupancyGrid", WithTopic<MapConverter>()},
        {WireType::GridCells, "GridCells", WithTopic<GridCellsConverter>()},
        {WireType::Range, "Range", WithTopic<RangeConverter>()},
        {WireType::ShapeShift, "ShapeShift", WithTopic<ShapeShiftConverter>()},
        {WireType::NavigationStatus, "NavigationStatus", WithTopic<NavigationStatusConverter>()},
        {WireType::TrafficInfo, "TrafficInfo", WithTopic<TrafficInfoConverter>()},
        {WireType::VehicleStatus, "VehicleStatus", WithTopic<VehicleStatusConverter>()},
        {WireType::KeyObject, "KeyObject", WithTopic<KeyObjectConverter>()},
        {WireType::LocationStatus, "LocationStatus", WithTopic<LocationStatusConverter>()},
        {WireType::RoadInfo, "RoadInfo", WithTopic<RoadInfoConverter>()},
        {WireType::ImageRectangleArray, "ImageRectangleArray", WithTopic<ImageRectangleArrayConverter>()},
        {WireType::ImageLineArray, "ImageLineArray", WithTopic<ImageLineArrayConverter>()},
        {WireType::ObjectArray, "ObjectArray", WithTopic<ObjectArrayConverter>()},
        {WireType::CoordsOffset, "CoordsOffset", WithoutTopic<OffsetConverter>()},
        {WireType::StSpace, "StSpace", WithTopic<StSpaceConverter>()},
        {WireType::PlotData, "PlotData", WithTopic<PlotDataConverter>()},
        {WireType::SltSpace, "SltSpace", WithTopic<SltSpaceConverter>()},
        {WireType::RadarDetectArray, "RadarDetectArray", WithTopic<RadarDetectArrayConverter>()},
        {WireType::RadarTrackArray, "RadarTrackArray", WithTopic<RadarTrackArrayConverter>()},
    };
    return types;
}

}  // namespace

void RegisterDataTypes()
{
    for (const DataType& type : DataTypes()) {
        RegisterDataType(WireId(type.type), type.name);
    }
}

std::unique_ptr<PubConverter> ConverterFactory::CreateConverter(uint32_t dataType, const std::string& topic,
                                                                const ConverterSetup& setup,
                                                                const ClientChannel& channel) const
{
    if (CheckDataType(dataType)) {
        for (const DataType& type : DataTypes()) {
            if (WireId(type.type) == dataType && type.creator) {
                return type.creator(topic, setup, channel);
            }
        }
    }
    Logger::GetInstance().WriteLog("Converter", Warn,
        "No matching converter is found for the new data type [" + GetDataTypeName(dataType) +
            "]. Check whether jox-lib and Tarn version are matched.");
    return nullptr;
}

}  // namespace Tarn
