/*
 * Turns an InternalPlotData body into custom::PlotData for the shared record pipeline.
 * ExpectedLength sizes the body from its two point counts, and the pipeline refuses any body whose
 * length differs. Only after that does Decode read the points and split them between the two
 * curves. Texts supplies the refusal messages the pipeline reports.
 */
#include "converter/plot_data_converter.h"

namespace Tarn {

namespace {

// Offsets inside the 16-byte fixed part, then inside one 16-byte point.
constexpr uint64_t MEAN_SQUARE_DIFFERENCE_OFFSET = 0;
constexpr uint64_t FIRST_COUNT_OFFSET = 8;
constexpr uint64_t SECOND_COUNT_OFFSET = 12;
constexpr uint64_t X_VALUE_OFFSET = 0;
constexpr uint64_t Y_VALUE_OFFSET = 8;

}  // namespace

// The refusal texts in the order the pipeline uses them: null buffer, missing publisher, then the
// incomplete-body message built from the joiner and the suffix.
const ConverterTexts& PlotDataTraits::Texts()
{
    static const ConverterTexts texts{
        std::string("The input parameter \"const uint8_t *buffer\" in PlotDataConverter is null. Check whether "
                    "jox-lib has sent data.") + NBSP,
        "Publisher<custom::PlotData> in PlotDataConverter is not initialized. Memory may be insufficient. Release "
        "memory and restart Tarn",
        "An incomplete InternalPlotData buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        std::string(LENGTH_SUFFIX) + NBSP,
    };
    return texts;
}

uint64_t PlotDataTraits::ExpectedLength(const uint8_t* body, uint64_t length)
{
    const RecordReader record(body, length);
    // A body shorter than the fixed part gets 16 back, which cannot equal its length, so its
    // counts are never read.
    if (!record.Contains(0, FIXED_PART_LENGTH)) {
        return FIXED_PART_LENGTH;
    }
    uint32_t firstCount = 0;
    uint32_t secondCount = 0;
    record.Read(FIRST_COUNT_OFFSET, firstCount);
    record.Read(SECOND_COUNT_OFFSET, secondCount);
    // No pair of counts can wrap around to the body's length.
    const uint64_t pointCount = static_cast<uint64_t>(firstCount) + secondCount;
    // Example: counts 2 and 3 give 16 + 5 × 16 = 96 bytes.
    return AddLength(FIXED_PART_LENGTH, MulLength(pointCount, POINT_SIZE));
}

void PlotDataTraits::Decode(const uint8_t* body, uint64_t length, custom::PlotData& message)
{
    const RecordReader record(body, length);
    uint32_t firstCount = 0;
    uint32_t secondCount = 0;
    record.Read(FIRST_COUNT_OFFSET, firstCount);
    record.Read(SECOND_COUNT_OFFSET, secondCount);
    const uint64_t pointCount = static_cast<uint64_t>(firstCount) + secondCount;
    // Reserving from the counts lets the loop below push every point without regrowing either
    // curve.
    message.firstCurve.reserve(firstCount);
    message.secondCurve.reserve(secondCount);
    // Points lie back to back after the fixed part. The first firstCount go to firstCurve and the
    // rest to secondCurve, so counts 2 and 3 put i = 0..1 in the first curve and i = 2..4 in the
    // second.
    for (uint64_t i = 0; i < pointCount; ++i) {
        const uint64_t offset = FIXED_PART_LENGTH + i * POINT_SIZE;
        custom::PlotPoint point;
        record.Read(offset + X_VALUE_OFFSET, point.xValue);
        record.Read(offset + Y_VALUE_OFFSET, point.yValue);
        (i < firstCount ? message.firstCurve : message.secondCurve).push_back(point);
    }
    record.Read(MEAN_SQUARE_DIFFERENCE_OFFSET, message.meanSquareDifference);
}

}  // namespace Tarn
