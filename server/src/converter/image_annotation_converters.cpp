#include "converter/image_annotation_converters.h"

#include "converter/converter_helpers.h"
#include "converter/data_validation_perception.h"
#include "converter/perception_records.h"

namespace Tarn {

namespace {

static_assert(ImageRectangleArrayConverter::ELEMENT_SIZE == IMAGE_RECTANGLE_SIZE, "rectangle record size");
static_assert(ImageLineArrayConverter::ELEMENT_SIZE == IMAGE_LINE_SIZE, "line record size");

const ConverterTexts& RectangleTexts()
{
    static const ConverterTexts texts{
        "The input parameter \"const uint8_t *buffer\" in ImageRectangleArrayConverter is null. Check whether "
        "jox-lib has send data.",
        "Publisher<custom::ImageRectangleArray> in ImageRectangleArrayConverter is not initialized. Memory may be "
        "insufficient. Release memory and restart Tarn.",
        "An incomplete InternalImageRectangleArray buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        LENGTH_SUFFIX,
    };
    return texts;
}

const ConverterTexts& LineTexts()
{
    static const ConverterTexts texts{
        "The input parameter \"const uint8_t *buffer\" in ImageLineArrayConverter is null. Check whether jox-lib "
        "has send data.",
        "Publisher<custom::ImageLineArray> in ImageLineArrayConverter is not initialized. Memory may be "
        "insufficient. Release memory and restart Tarn.",
        "An incomplete InternalImageLineArray buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        LENGTH_SUFFIX,
    };
    return texts;
}

// Both converters: buffer, then the length, then the publisher; no map offset.
template <typename M>
int ConvertImageArray(const uint8_t* buffer, uint32_t length, const ConverterTexts& texts,
    uint64_t (*expectedLength)(const uint8_t*, uint64_t), void (*read)(const uint8_t*, uint64_t, M&),
    Publisher<M>* publisher, bool rangeCheck)
{
    if (!CheckBuffer(buffer, texts) || !CheckBodyLength(expectedLength(buffer, length), length, texts) ||
        !CheckPublisher(publisher, texts)) {
        return -1;
    }
    M message;
    read(buffer, length, message);
    if (rangeCheck && !IsDataValid(message)) {
        return -1;
    }
    return publisher->Publish(message) ? 0 : -1;
}

}  // namespace

ImageRectangleArrayConverter::ImageRectangleArrayConverter(const std::string& topic, const ConverterSetup& setup)
    : PubConverter(setup), publisher_(std::make_unique<Publisher<custom::ImageRectangleArray>>(topic, DEFAULT_QUEUE_SIZE))
{
}

int ImageRectangleArrayConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    return ConvertImageArray(buffer, length, RectangleTexts(), ImageRectangleArrayExpectedLength,
        ReadImageRectangleArray, publisher_.get(), rangeCheck_);
}

ImageLineArrayConverter::ImageLineArrayConverter(const std::string& topic, const ConverterSetup& setup)
    : PubConverter(setup), publisher_(std::make_unique<Publisher<custom::ImageLineArray>>(topic, DEFAULT_QUEUE_SIZE))
{
}

int ImageLineArrayConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    return ConvertImageArray(buffer, length, LineTexts(), ImageLineArrayExpectedLength, ReadImageLineArray,
        publisher_.get(), rangeCheck_);
}

}  // namespace Tarn
