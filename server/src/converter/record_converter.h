#ifndef TARN_CONVERTER_RECORD_CONVERTER_H
#define TARN_CONVERTER_RECORD_CONVERTER_H

// The one pipeline of the converters whose body is one record, of a fixed length or of one
// its counts give, that becomes one message: check the buffer, the publisher and the body
// length (in the order the traits name), decode, shift the map coordinates by the traits'
// rule, verify when the switch is on, publish. What differs between the data types is in
// their traits:
//
//   struct XTraits : RecordTraits<custom::X> {
//       static const ConverterTexts& Texts();  // the refusal texts
//       static uint64_t ExpectedLength(const uint8_t* body, uint64_t length);
//       static void Decode(const uint8_t* body, uint64_t length, custom::X& message);  // length checked
//       // and where they differ from RecordTraits: ORDER, MAP_OFFSET, VERIFIED, QUEUE_SIZE,
//       // Published and Wrap.
//   };
//
// The converters of another shape say why beside their class.

#include <cstdint>
#include <memory>
#include <string>

#include "converter/converter_helpers.h"
#include "converter/data_validation.h"
#include "converter/data_validation_perception.h"
#include "converter/data_validation_vehicle.h"
#include "converter/map_offset.h"
#include "converter/map_offset_perception.h"
#include "converter/pub_converter.h"
#include "converter/publisher.h"

namespace Tarn {

enum class CheckOrder {
    PublisherThenLength,  // null buffer, publisher, length
    LengthThenPublisher,  // null buffer, length, publisher
};

enum class MapOffsetRule {
    None,          // the message holds no map coordinates: the filter is never consulted
    Topic,         // shifted when the filter lists the packet's topic
    ChildFrameId,  // shifted when the filter lists the message's child frame id
};

template <typename M>
struct RecordTraits {
    using Message = M;
    using Published = M;  // what goes out, made from the decoded message by Wrap
    static constexpr CheckOrder ORDER = CheckOrder::PublisherThenLength;
    static constexpr MapOffsetRule MAP_OFFSET = MapOffsetRule::None;
    static constexpr bool VERIFIED = true;  // false: published whatever the switch says
    static constexpr uint32_t QUEUE_SIZE = DEFAULT_QUEUE_SIZE;
    static const M& Wrap(const M& message) { return message; }
};

// Traits of a record of one fixed length.
template <typename M, uint32_t N>
struct FixedRecordTraits : RecordTraits<M> {
    static constexpr uint32_t RECORD_LENGTH = N;
    static uint64_t ExpectedLength(const uint8_t*, uint64_t) { return N; }
};

// Decodes a stamped record: the common header at offset 0, the fields after it, then one
// leading '/' off the header's frame id.
template <typename M, typename Fields>
void DecodeStamped(const uint8_t* body, uint64_t length, M& message, Fields fields)
{
    const RecordReader record(body, length);
    record.ReadHeader(0, message.header);
    fields(record, message);
    RemoveLeadingSlash(message.header.frame_id);
}

template <typename Traits>
class RecordConverter : public PubConverter {
public:
    using Message = typename Traits::Message;
    using Published = typename Traits::Published;

    // Advertises the topic on construction.
    RecordConverter(const std::string& topic, const ConverterSetup& setup)
        : PubConverter(setup),
          publisher_(std::make_unique<Publisher<Published>>(topic, Traits::QUEUE_SIZE)),
          topic_(topic)
    {
    }

    int Convert(const uint8_t*& buffer, uint32_t length) override
    {
        const ConverterTexts& texts = Traits::Texts();
        if (!CheckBuffer(buffer, texts)) {
            return -1;
        }
        if constexpr (Traits::ORDER == CheckOrder::PublisherThenLength) {
            if (!CheckPublisher(publisher_.get(), texts) ||
                !CheckBodyLength(Traits::ExpectedLength(buffer, length), length, texts)) {
                return -1;
            }
        } else if (!CheckBodyLength(Traits::ExpectedLength(buffer, length), length, texts) ||
                   !CheckPublisher(publisher_.get(), texts)) {
            return -1;
        }
        Message message;
        Traits::Decode(buffer, length, message);
        if constexpr (Traits::MAP_OFFSET == MapOffsetRule::Topic) {
            if (IsTopicShifted(mapOffsetFilter_, topic_)) {
                ShiftMapCoordinates(message, *mapOffsetFilter_);
            }
        } else if constexpr (Traits::MAP_OFFSET == MapOffsetRule::ChildFrameId) {
            if (IsChildFrameIdShifted(mapOffsetFilter_, message.child_frame_id)) {
                ShiftMapCoordinates(message, *mapOffsetFilter_);
            }
        }
        if constexpr (Traits::VERIFIED) {
            if (rangeCheck_ && !IsDataValid(message)) {
                return -1;
            }
        }
        return publisher_->Publish(Traits::Wrap(message)) ? 0 : -1;
    }

private:
    std::unique_ptr<Publisher<Published>> publisher_;
    std::string topic_;
};

}  // namespace Tarn

#endif
