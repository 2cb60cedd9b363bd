#include "converter/converter_factory.h"

#include <type_traits>

#include "common/logger.h"
#include "converter/data_type_registry.h"
#include "converter/wire_types.h"

// The converter classes of TARN_WIRE_TYPES (converter/wire_types.h).
#include "converter/geometry_converters.h"
#include "converter/image_annotation_converters.h"
#include "converter/image_converter.h"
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

namespace Tarn {

namespace {

// A new converter of class T, constructed with what the class takes: the topic and the channel
// back to the client (the relays), the topic, or neither (the transform converter publishes on
// "/tf" whatever the topic; the offset converter publishes nothing); each with its setup.
template <typename T>
std::unique_ptr<PubConverter> Make(const std::string& topic, const ConverterSetup& setup, const ClientChannel& channel)
{
    if constexpr (std::is_constructible_v<T, const std::string&, const ClientChannel&, const ConverterSetup&>) {
        return std::make_unique<T>(topic, channel, setup);
    } else if constexpr (std::is_constructible_v<T, const std::string&, const ConverterSetup&>) {
        return std::make_unique<T>(topic, setup);
    } else {
        return std::make_unique<T>(setup);
    }
}

}  // namespace

void RegisterDataTypes()
{
    for (const WireTypeRow& row : WIRE_TYPES) {
        RegisterDataType(WireId(row.type), row.name);
    }
}

std::unique_ptr<PubConverter> ConverterFactory::CreateConverter(uint32_t dataType, const std::string& topic,
                                                                const ConverterSetup& setup,
                                                                const ClientChannel& channel) const
{
    if (CheckDataType(dataType)) {
        switch (static_cast<WireType>(dataType)) {
#define TARN_WIRE_TYPE_CREATOR(name, id, converter) \
    case WireType::name:                            \
        return Make<converter>(topic, setup, channel);
            TARN_WIRE_TYPES(TARN_WIRE_TYPE_CREATOR)
#undef TARN_WIRE_TYPE_CREATOR
        }
    }
    Logger::GetInstance().WriteLog("Converter", Warn,
        "No matching converter is found for the new data type [" + GetDataTypeName(dataType) +
            "]. Check whether jox-lib and Tarn version are matched.");
    return nullptr;
}

}  // namespace Tarn
