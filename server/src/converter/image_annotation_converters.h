#ifndef TARN_CONVERTER_IMAGE_ANNOTATION_CONVERTERS_H
#define TARN_CONVERTER_IMAGE_ANNOTATION_CONVERTERS_H

#include <cstdint>
#include <memory>
#include <string>

#include <custom/ImageLineArray.h>
#include <custom/ImageRectangleArray.h>

#include "converter/pub_converter.h"
#include "converter/publisher.h"

namespace Tarn {

// Data type 21 "ImageRectangleArray": boxes in image coordinates (80-byte fixed part,
// then count records of 385 bytes) as custom/ImageRectangleArray. Image coordinates are
// never shifted. The body length is checked before the publisher.
class ImageRectangleArrayConverter : public PubConverter {
public:
    explicit ImageRectangleArrayConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
    ~ImageRectangleArrayConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

    static constexpr uint32_t ELEMENT_SIZE = 385;
    static constexpr uint32_t FIXED_LENGTH = 80;

private:
    std::unique_ptr<Publisher<custom::ImageRectangleArray>> publisher_;
};

// Data type 20 "ImageLineArray": lines in image coordinates (80-byte fixed part, then
// count records of 417 bytes) as custom/ImageLineArray; otherwise as the rectangles.
class ImageLineArrayConverter : public PubConverter {
public:
    explicit ImageLineArrayConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
    ~ImageLineArrayConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

    static constexpr uint32_t ELEMENT_SIZE = 417;
    static constexpr uint32_t FIXED_LENGTH = 80;

private:
    std::unique_ptr<Publisher<custom::ImageLineArray>> publisher_;
};

}  // namespace Tarn

#endif
