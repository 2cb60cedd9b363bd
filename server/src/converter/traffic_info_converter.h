#ifndef TARN_CONVERTER_TRAFFIC_INFO_CONVERTER_H
#define TARN_CONVERTER_TRAFFIC_INFO_CONVERTER_H

#include <cstdint>
#include <string>

#include <custom/NavigationStatus.h>
#include <custom/TrafficInfo.h>

#include "converter/record_converter.h"

namespace Tarn {

struct TrafficInfoTraits : FixedRecordTraits<custom::TrafficInfo, 100> {
    static constexpr CheckOrder ORDER = CheckOrder::LengthThenPublisher;
    static const ConverterTexts& Texts();
    static void Decode(const uint8_t* body, uint64_t length, custom::TrafficInfo& message);
};

// Data type 17 "TrafficInfo": the 100-byte InternalTrafficInfo record (traffic light, speed
// limit, traffic sign) as custom/TrafficInfo on the packet's topic.
class TrafficInfoConverter : public RecordConverter<TrafficInfoTraits> {
public:
    explicit TrafficInfoConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup())
        : RecordConverter(topic, setup)
    {
    }
};

struct NavigationStatusTraits : FixedRecordTraits<custom::NavigationStatus, 78> {
    static constexpr CheckOrder ORDER = CheckOrder::LengthThenPublisher;
    static const ConverterTexts& Texts();
    static void Decode(const uint8_t* body, uint64_t length, custom::NavigationStatus& message);
};

// Data type 16 "NavigationStatus": the 78-byte InternalNavigationStatus record (navigation
// scene, planning and control status) as custom/NavigationStatus on the packet's topic.
class NavigationStatusConverter : public RecordConverter<NavigationStatusTraits> {
public:
    explicit NavigationStatusConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup())
        : RecordConverter(topic, setup)
    {
    }
};

}  // namespace Tarn

#endif
