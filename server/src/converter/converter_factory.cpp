#include "converter/converter_factory.h"

#include "common/logger.h"
#include "converter/data_type_registry.h"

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

ConverterFactory::ConverterFactory()
{
    // Every data type of the protocol, in registration order. A type whose converter is
    // not available is registered with nullptr: its packets are accepted by the type
    // check, and CreateConverter reports that no converter matches.
    RegisterConverter(WireType::Image, "Image", WithTopic<ImageConverter>());
    RegisterConverter(WireType::Marker, "Marker", WithTopic<MarkerConverter>());
    RegisterConverter(WireType::MarkerArray, "MarkerArray", WithTopic<MarkerArrayConverter>());
    RegisterConverter(WireType::Point, "Point", WithTopic<PointConverter>());
    RegisterConverter(WireType::Path, "Path", WithTopic<PathConverter>());
    RegisterConverter(WireType::Polygon, "Polygon", WithTopic<PolygonConverter>());
    RegisterConverter(WireType::PointCloud2, "PointCloud2", WithTopic<PointCloud2Converter>());
    RegisterConverter(WireType::Pose, "Pose", WithTopic<PoseConverter>());
    RegisterConverter(WireType::Tf, "Tf", WithoutTopic<TfConverter>());
    RegisterConverter(WireType::SubscriberShapeShift, "SubscriberShapeShift", WithChannel<SubDataConverter>());
    RegisterConverter(WireType::SubscriberPointStamped, "SubscriberPointStamped", WithChannel<SubPointDataConverter>());
    RegisterConverter(WireType::OccupancyGrid, "OccupancyGrid", WithTopic<MapConverter>());
    RegisterConverter(WireType::GridCells, "GridCells", WithTopic<GridCellsConverter>());
    RegisterConverter(WireType::Range, "Range", WithTopic<RangeConverter>());
    RegisterConverter(WireType::ShapeShift, "ShapeShift", WithTopic<ShapeShiftConverter>());
    RegisterConverter(WireType::NavigationStatus, "NavigationStatus", WithTopic<NavigationStatusConverter>());
    RegisterConverter(WireType::TrafficInfo, "TrafficInfo", WithTopic<TrafficInfoConverter>());
    RegisterConverter(WireType::VehicleStatus, "VehicleStatus", WithTopic<VehicleStatusConverter>());
    RegisterConverter(WireType::KeyObject, "KeyObject", WithTopic<KeyObjectConverter>());
    RegisterConverter(WireType::LocationStatus, "LocationStatus", WithTopic<LocationStatusConverter>());
    RegisterConverter(WireType::RoadInfo, "RoadInfo", WithTopic<RoadInfoConverter>());
    RegisterConverter(WireType::ImageRectangleArray, "ImageRectangleArray", WithTopic<ImageRectangleArrayConverter>());
    RegisterConverter(WireType::ImageLineArray, "ImageLineArray", WithTopic<ImageLineArrayConverter>());
    RegisterConverter(WireType::ObjectArray, "ObjectArray", WithTopic<ObjectArrayConverter>());
    RegisterConverter(WireType::CoordsOffset, "CoordsOffset", WithoutTopic<OffsetConverter>());
    RegisterConverter(WireType::StSpace, "StSpace", WithTopic<StSpaceConverter>());
    RegisterConverter(WireType::PlotData, "PlotData", WithTopic<PlotDataConverter>());
    RegisterConverter(WireType::SltSpace, "SltSpace", WithTopic<SltSpaceConverter>());
    RegisterConverter(WireType::RadarDetectArray, "RadarDetectArray", WithTopic<RadarDetectArrayConverter>());
    RegisterConverter(WireType::RadarTrackArray, "RadarTrackArray", WithTopic<RadarTrackArrayConverter>());
}

void ConverterFactory::RegisterConverter(WireType type, const std::string& name, Creator creator)
{
    creators_[WireId(type)] = std::move(creator);
    RegisterDataType(WireId(type), name);
}

std::unique_ptr<PubConverter> ConverterFactory::CreateConverter(uint32_t dataType, const std::string& topic,
                                                                const ClientChannel& channel) const
{
    if (CheckDataType(dataType)) {
        auto it = creators_.find(dataType);
        if (it != creators_.end() && it->second) {
            return it->second(topic, channel);
        }
    }
    Logger::GetInstance().WriteLog("Converter", Warn,
        "No matching converter is found for the new data type [" + GetDataTypeName(dataType) +
            "]. Check whether jox-lib and Tarn version are matched.");
    return nullptr;
}

}  // namespace Tarn
