#include "converter/plot_data_converter.h"

#include "converter/converter_helpers.h"

namespace Tarn {

namespace {

constexpr uint64_t MEAN_SQUARE_DIFFERENCE_OFFSET = 0;
constexpr uint64_t FIRST_COUNT_OFFSET = 8;
constexpr uint64_t SECOND_COUNT_OFFSET = 12;
constexpr uint64_t X_VALUE_OFFSET = 0;
constexpr uint64_t Y_VALUE_OFFSET = 8;

const ConverterTexts& Texts()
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

}  // namespace

PlotDataConverter::PlotDataConverter(const std::string& topic, const ConverterSetup& setup)
    : PubConverter(setup), publisher_(std::make_unique<Publisher<custom::PlotData>>(topic, DEFAULT_QUEUE_SIZE))
{
}

int PlotDataConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    const ConverterTexts& texts = Texts();
    if (!CheckBuffer(buffer, texts) || !CheckPublisher(publisher_.get(), texts)) {
        return -1;
    }

    // A body too short for the counts is refused before anything is read from it; the
    // expected length named then is the fixed part's.
    const RecordReader record(buffer, length);
    if (!record.Contains(0, fixedPartLength_)) {
        CheckBodyLength(fixedPartLength_, length, texts);
        return -1;
    }
    uint32_t firstCount = 0;
    uint32_t secondCount = 0;
    record.Read(FIRST_COUNT_OFFSET, firstCount);
    record.Read(SECOND_COUNT_OFFSET, secondCount);
    // 64-bit arithmetic: no pair of counts can wrap around to the body's length.
    const uint64_t pointCount = static_cast<uint64_t>(firstCount) + secondCount;
    const uint64_t expected = AddLength(fixedPartLength_, MulLength(pointCount, pointSize_));
    if (!CheckBodyLength(expected, length, texts)) {
        return -1;
    }

    custom::PlotData message;
    message.firstCurve.reserve(firstCount);
    message.secondCurve.reserve(secondCount);
    for (uint64_t i = 0; i < pointCount; ++i) {
        const uint64_t offset = fixedPartLength_ + i * pointSize_;
        custom::PlotPoint point;
        record.Read(offset + X_VALUE_OFFSET, point.xValue);
        record.Read(offset + Y_VALUE_OFFSET, point.yValue);
        (i < firstCount ? message.firstCurve : message.secondCurve).push_back(point);
    }
    record.Read(MEAN_SQUARE_DIFFERENCE_OFFSET, message.meanSquareDifference);

    return publisher_->Publish(message) ? 0 : -1;
}

}  // namespace Tarn
