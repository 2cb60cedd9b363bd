#ifndef TARN_CONVERTER_IMAGE_ANNOTATION_CONVERTERS_H
#define TARN_CONVERTER_IMAGE_ANNOTATION_CONVERTERS_H

#include <cstdint>
#include <string>

#include <custom/ImageLineArray.h>
#include <custom/ImageRectangleArray.h>

#include "converter/perception_records.h"
#include "converter/record_converter.h"

namespace Tarn {

// Image coordinates are never shifted; the body length is checked before the publisher.
struct ImageRectangleArrayTraits : RecordTraits<custom::ImageRectangleArray> {
    static constexpr CheckOrder ORDER = CheckOrder::LengthThenPublisher;
    static constexpr auto ExpectedLength = &ImageRectangleArrayExpectedLength;
    static constexpr auto Decode = &ReadImageRectangleArray;
    static const ConverterTexts& Texts();
};

// Data type 21 "ImageRectangleArray": boxes in image coordinates (80-byte fixed part,
// then count records of 385 bytes) as custom/ImageRectangleArray.
class ImageRectangleArrayConverter : public RecordConverter<ImageRectangleArrayTraits> {
public:
    explicit ImageRectangleArrayConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup())
        : RecordConverter(topic, setup)
    {
    }
};

struct ImageLineArrayTraits : RecordTraits<custom::ImageLineArray> {
    static constexpr CheckOrder ORDER = CheckOrder::LengthThenPublisher;
    static constexpr auto ExpectedLength = &ImageLineArrayExpectedLength;
    static constexpr auto Decode = &ReadImageLineArray;
    static const ConverterTexts& Texts();
};

// Data type 20 "ImageLineArray": lines in image coordinates (80-byte fixed part, then
// count records of 417 bytes) as custom/ImageLineArray; otherwise as the rectangles.
class ImageLineArrayConverter : public RecordConverter<ImageLineArrayTraits> {
public:
    explicit ImageLineArrayConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup())
        : RecordConverter(topic, setup)
    {
    }
};

}  // namespace Tarn

#endif
