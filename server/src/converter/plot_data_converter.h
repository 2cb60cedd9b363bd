#ifndef TARN_CONVERTER_PLOT_DATA_CONVERTER_H
#define TARN_CONVERTER_PLOT_DATA_CONVERTER_H

#include <cstdint>
#include <string>

#include <custom/PlotData.h>

#include "converter/record_converter.h"

namespace Tarn {

struct PlotDataTraits : RecordTraits<custom::PlotData> {
    static constexpr bool VERIFIED = false;
    static constexpr uint32_t FIXED_PART_LENGTH = 16;
    static constexpr uint32_t POINT_SIZE = 16;
    static const ConverterTexts& Texts();
    // The fixed part plus the points, in 64 bits; a body too short for the counts gives the
    // fixed part's length, so that it is refused before anything is read from it.
    static uint64_t ExpectedLength(const uint8_t* body, uint64_t length);
    static void Decode(const uint8_t* body, uint64_t length, custom::PlotData& message);
};

// Data type 26 "PlotData": an InternalPlotData record (float64 mean square difference,
// uint32 point counts F and S, then F + S points of two float64 each) as custom/PlotData
// on the packet's topic. The message has no header: no frame id, no map offset and no
// range verification. The values are copied bit for bit, NaN and infinities included.
class PlotDataConverter : public RecordConverter<PlotDataTraits> {
public:
    explicit PlotDataConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup())
        : RecordConverter(topic, setup)
    {
    }
};

}  // namespace Tarn

#endif
