#include "converter/pose_converter.h"

#include "converter/converter_helpers.h"
#include "converter/data_validation.h"
#include "converter/map_offset.h"

namespace Tarn {

namespace {

const ConverterTexts& Texts()
{
    static const ConverterTexts texts{
        std::string("The input parameter \"const uint8_t *buffer\" in PoseConverter is null. Check whether jox-lib "
                    "has sent data.") + NBSP,
        "Publisher<geometry_msgs::Pose> in PoseConverter is not initialized. Memory may be insufficient. Release "
        "memory and restart Tarn",
        "An incomplete InternalPoseStamped buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        std::string(LENGTH_SUFFIX) + NBSP,
    };
    return texts;
}

}  // namespace

PoseConverter::PoseConverter(const std::string& topic, const ConverterSetup& setup)
    : PubConverter(setup), publisher_(std::make_unique<Publisher<geometry_msgs::PoseStamped>>(topic, DEFAULT_QUEUE_SIZE)), topic_(topic)
{
}

int PoseConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    const ConverterTexts& texts = Texts();
    if (!CheckBuffer(buffer, texts) || !CheckPublisher(publisher_.get(), texts) ||
        !CheckBodyLength(RECORD_LENGTH, length, texts)) {
        return -1;
    }

    // InternalPoseStamped: header (76), position x, y, z, orientation x, y, z, w as float64.
    const RecordReader record(buffer, length);
    geometry_msgs::PoseStamped message;
    record.ReadHeader(0, message.header);
    record.Read(76, message.pose.position.x);
    record.Read(84, message.pose.position.y);
    record.Read(92, message.pose.position.z);
    record.Read(100, message.pose.orientation.x);
    record.Read(108, message.pose.orientation.y);
    record.Read(116, message.pose.orientation.z);
    record.Read(124, message.pose.orientation.w);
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
