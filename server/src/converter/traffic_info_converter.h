#ifndef TARN_CONVERTER_TRAFFIC_INFO_CONVERTER_H
#define TARN_CONVERTER_TRAFFIC_INFO_CONVERTER_H

#include <cstdint>
#include <memory>
#include <string>

#include <custom/NavigationStatus.h>
#include <custom/TrafficInfo.h>

#include "converter/pub_converter.h"
#include "converter/publisher.h"

namespace Tarn {

// Data type 17 "TrafficInfo": the 100-byte InternalTrafficInfo record (traffic light, speed
// limit, traffic sign) as custom/TrafficInfo on the packet's topic.
class TrafficInfoConverter : public PubConverter {
public:
    explicit TrafficInfoConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
    ~TrafficInfoConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

    static constexpr uint32_t RECORD_LENGTH = 100;

private:
    const uint32_t expectedLength_ = RECORD_LENGTH;
    std::unique_ptr<Publisher<custom::TrafficInfo>> publisher_;
};

// Data type 16 "NavigationStatus": the 78-byte InternalNavigationStatus record (navigation
// scene, planning and control status) as custom/NavigationStatus on the packet's topic.
class NavigationStatusConverter : public PubConverter {
public:
    explicit NavigationStatusConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
    ~NavigationStatusConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

    static constexpr uint32_t RECORD_LENGTH = 78;

private:
    const uint32_t expectedLength_ = RECORD_LENGTH;
    std::unique_ptr<Publisher<custom::NavigationStatus>> publisher_;
};

}  // namespace Tarn

#endif
