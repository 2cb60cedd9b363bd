#ifndef TARN_CONVERTER_PLOT_DATA_CONVERTER_H
#define TARN_CONVERTER_PLOT_DATA_CONVERTER_H

#include <cstdint>
#include <memory>
#include <string>

#include <custom/PlotData.h>

#include "converter/pub_converter.h"
#include "converter/publisher.h"

namespace Tarn {

// Data type 26 "PlotData": an InternalPlotData record (float64 mean square difference,
// uint32 point counts F and S, then F + S points of two float64 each) as custom/PlotData
// on the packet's topic. The message has no header: no frame id, no map offset and no
// range verification. The values are copied bit for bit, NaN and infinities included.
class PlotDataConverter : public PubConverter {
public:
    explicit PlotDataConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
    ~PlotDataConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

    static constexpr uint32_t FIXED_PART_LENGTH = 16;
    static constexpr uint32_t POINT_SIZE = 16;

private:
    std::unique_ptr<Publisher<custom::PlotData>> publisher_;
    const uint32_t fixedPartLength_ = FIXED_PART_LENGTH;
    const uint32_t pointSize_ = POINT_SIZE;
};

}  // namespace Tarn

#endif
