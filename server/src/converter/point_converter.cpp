#include "converter/point_converter.h"

#include "converter/converter_helpers.h"
#include "converter/data_validation.h"
#include "converter/map_offset.h"

namespace Tarn {

namespace {

const ConverterTexts& Texts()
{
    static const ConverterTexts texts{
        std::string("The input parameter \"const uint8_t *buffer\" in PointConverter is null. Check whether jox-lib "
                    "has sent data.") + NBSP,
        "Publisher<geometry_msgs::PointStamped> in PointSConverter is not initialized. Memory may be insufficient. "
        "Release memory and restart Tarn",
        "An incomplete InternalPoint buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        std::string(LENGTH_SUFFIX) + NBSP,
    };
    return texts;
}

}  // namespace

PointConverter::PointConverter(const std::string& topic, const ConverterSetup& setup)
    : PubConverter(setup), publisher_(std::make_unique<Publisher<geometry_msgs::PointStamped>>(topic, DEFAULT_QUEUE_SIZE)), topic_(topic)
{
}

int PointConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    const ConverterTexts& texts = Texts();
    if (!CheckBuffer(buffer, texts) || !CheckPublisher(publisher_.get(), texts) ||
        !CheckBodyLength(RECORD_LENGTH, length, texts)) {
        return -1;
    }

    // InternalPoint: header (76), x, y, z as float64.
    const RecordReader record(buffer, length);
    geometry_msgs::PointStamped message;
    record.ReadHeader(0, message.header);
    record.Read(76, message.point.x);
    record.Read(84, message.point.y);
    record.Read(92, message.point.z);
    RemoveLeadingSlash(message.header.frame_id);

    if (IsTopicShifted(mapOffsetFilter_, topic_)) {
        ShiftMapCoordinates(message, *mapOffsetFilter_);
    }
    if (rangeCheck_ && !IsDataValid(message)) {
        return -1;
    }
    return publisher_->Publish(message) ? 0 : -1;
}

}  // namespace Tarn
