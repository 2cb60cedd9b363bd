/*
 * Checks and publishes one camera image packet as custom::Video. The body length is checked
 * against VideoExpectedLength, then the body is copied into the message, range-checked when
 * rangeCheck_ is on, and published.
 */
#include "converter/video_converter.h"

#include "converter/converter_helpers.h"
#include "converter/data_validation.h"
#include "converter/perception_records.h"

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

ImageConverter::ImageConverter(const std::string& topic)
    : publisher_(std::make_unique<Publisher<custom::Video>>(topic, QUEUE_SIZE))
{
}

int ImageConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    const ConverterTexts& texts = Texts();
    // The || chain stops at the first failed check, so VideoExpectedLength is computed only once
    // the buffer is non-null and the publisher exists.
    if (!CheckBuffer(buffer, texts) || !CheckPublisher(publisher_.get(), texts) ||
        !CheckBodyLength(VideoExpectedLength(buffer, length), length, texts)) {
        return -1;
    }

    custom::Video message;
    int copyError = 0;
    // copyError starts at 0 and is logged only when ReadVideo reports a failure.
    if (!ReadVideo(buffer, length, message, copyError)) {
        LogConverterError("Failed to copy the memory. Error code: " + std::to_string(copyError) +
                          ". Memory may be insufficient. Release memory and restart Tarn.");
        return -1;
    }
    // Camera streams carry no map coordinates: the offset filter is never asked.
    if (rangeCheck_ && !IsDataValid(message)) {
        return -1;
    }
    // A failed publish also returns -1, just as every rejected packet does.
    return publisher_->Publish(message) ? 0 : -1;
}

}  // namespace Tarn
