#include "converter/image_converter.h"

#include "converter/converter_helpers.h"
#include "converter/data_validation.h"
#include "converter/perception_records.h"
#include "converter/wire_form.h"

namespace Tarn {

namespace {

const ConverterTexts& Texts()
{
    static const ConverterTexts texts{
        "The input parameter \"const uint8_t *buffer\" in ImageConverter is null. Check whether jox-lib and Tarn "
        "versions are matched.",
        "Publisher<custom::Video> in ImageConverter is not initialized. Memory may be insufficient. Release memory "
        "and restart Tarn.",
        "An incomplete InternalImage buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        LENGTH_SUFFIX,
    };
    return texts;
}

}  // namespace

ImageConverter::ImageConverter(const std::string& topic, const ConverterSetup& setup)
    : PubConverter(setup), publisher_(std::make_unique<Publisher<custom::Video>>(topic, QUEUE_SIZE))
{
}

int ImageConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    const ConverterTexts& texts = Texts();
    if (!CheckBuffer(buffer, texts) || !CheckPublisher(publisher_.get(), texts) ||
        !CheckBodyLength(VideoExpectedLength(buffer, length), length, texts)) {
        return -1;
    }

    // The frame bytes are copied once, from the body straight into the message's wire form; the
    // length was checked above.
    custom::Video message;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    ReadVideoHeader(buffer, length, message, data, dataSize);
    // Camera streams carry no map coordinates: the offset filter is never asked. The
    // verification reads the header only.
    if (rangeCheck_ && !IsDataValid(message)) {
        return -1;
    }
    return publisher_->PublishSerialized([&message, data, dataSize] { return VideoWireForm(message, data, dataSize); })
               ? 0
               : -1;
}

}  // namespace Tarn
