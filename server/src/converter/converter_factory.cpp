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
    RegisterConverter(2, "Image", WithTopic<ImageConverter>());
    RegisterConverter(0, "Marker", WithTopic<MarkerConverter>());
    RegisterConverter(1, "MarkerArray", WithTopic<MarkerArrayConverter>());
    RegisterConverter(4, "Point", WithTopic<PointConverter>());
    RegisterConverter(3, "Path", WithTopic<PathConverter>());
    RegisterConverter(6, "Polygon", WithTopic<PolygonConverter>());
    RegisterConverter(5, "PointCloud2", WithTopic<PointCloud2Converter>());
    RegisterConverter(7, "Pose", WithTopic<PoseConverter>());
    RegisterConverter(8, "Tf", WithoutTopic<TfConverter>());
    RegisterConverter(11, "SubscriberShapeShift", WithTopic<SubDataConverter>());
    RegisterConverter(12, "SubscriberPointStamped", WithTopic<SubPointDataConverter>());
    RegisterConverter(13, "OccupancyGrid", WithTopic<MapConverter>());
    RegisterConverter(14, "GridCells", WithTopic<GridCellsConverter>());
    RegisterConverter(15, "Range", WithTopic<RangeConverter>());
    RegisterConverter(9, "ShapeShift", WithTopic<ShapeShiftConverter>());
    RegisterConverter(16, "NavigationStatus", WithTopic<NavigationStatusConverter>());
    RegisterConverter(17, "TrafficInfo", WithTopic<TrafficInfoConverter>());
    RegisterConverter(18, "VehicleStatus", WithTopic<VehicleStatusConverter>());
    RegisterConverter(22, "KeyObject", WithTopic<KeyObjectConverter>());
    RegisterConverter(23, "LocationStatus", WithTopic<LocationStatusConverter>());
    RegisterConverter(24, "RoadInfo", WithTopic<RoadInfoConverter>());
    RegisterConverter(21, "ImageRectangleArray", WithTopic<ImageRectangleArrayConverter>());
    RegisterConverter(20, "ImageLineArray", WithTopic<ImageLineArrayConverter>());
    RegisterConverter(19, "ObjectArray", WithTopic<ObjectArrayConverter>());
    RegisterConverter(25, "CoordsOffset", WithoutTopic<OffsetConverter>());
    RegisterConverter(27, "StSpace", WithTopic<StSpaceConverter>());
    RegisterConverter(26, "PlotData", WithTopic<PlotDataConverter>());
    RegisterConverter(28, "SltSpace", WithTopic<SltSpaceConverter>());
    RegisterConverter(29, "RadarDetectArray", WithTopic<RadarDetectArrayConverter>());
    RegisterConverter(30, "RadarTrackArray", WithTopic<RadarTrackArrayConverter>());
}

void ConverterFactory::RegisterConverter(uint32_t id, const std::string& name, Creator creator)
{
    creators_[id] = std::move(creator);
    RegisterDataType(id, name);
}

std::unique_ptr<PubConverter> ConverterFactory::CreateConverter(uint32_t dataType, const std::string& topic) const
{
    if (CheckDataType(dataType)) {
        auto it = creators_.find(dataType);
        if (it != creators_.end() && it->second) {
            return it->second(topic);
        }
    }
    Logger::GetInstance().WriteLog("Converter", Warn,
        "No matching converter is found for the new data type [" + GetDataTypeName(dataType) +
            "]. Check whether jox-lib and Tarn version are matched.");
    return nullptr;
}

}  // namespace Tarn
