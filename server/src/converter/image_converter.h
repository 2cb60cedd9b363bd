#ifndef TARN_CONVERTER_IMAGE_CONVERTER_H
#define TARN_CONVERTER_IMAGE_CONVERTER_H

#include <cstdint>
#include <memory>
#include <string>

#include <custom/Video.h>

#include "converter/pub_converter.h"
#include "converter/publisher.h"

namespace Tarn {

// Data type 2 "Image": one coded frame of a camera stream (InternalImage: header, byte
// count n, n bytes) as custom/Video on the packet's topic. The bytes travel unchanged;
// nothing is decoded, shifted or verified beyond the header's frame id.
// Not a RecordConverter (record_converter.h): the frame bytes go from the body straight into the
// wire form, and that copy can fail with a text of its own.
class ImageConverter : public PubConverter {
public:
    explicit ImageConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
    ~ImageConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

    static constexpr uint32_t FIXED_LENGTH = 80;
    static constexpr uint32_t QUEUE_SIZE = VIDEO_QUEUE_SIZE;

private:
    std::unique_ptr<Publisher<custom::Video>> publisher_;
};

}  // namespace Tarn

#endif
