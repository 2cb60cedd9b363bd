#ifndef TARN_CONVERTER_FIXED_RECORD_CONVERTER_H
#define TARN_CONVERTER_FIXED_RECORD_CONVERTER_H

// The one Convert of the converters whose body is a single stamped record of one fixed
// length and whose message carries no map coordinates (vehicle status, location status,
// key object, traffic info, navigation status, road info): check the input, decode the
// record, drop one leading '/' of the frame id, verify the frame id when the switch is on,
// publish. The converters differ in the record, the texts and whether the length is
// checked before or after the publisher.

#include <cstdint>

#include "converter/converter_helpers.h"
#include "converter/data_validation_vehicle.h"
#include "converter/publisher.h"

namespace Tarn {

enum class CheckOrder {
    PublisherThenLength,  // null buffer, publisher, length
    LengthThenPublisher,  // null buffer, length, publisher
};

// decode(record, message) fills every field but the header from a record whose length has
// already been checked. Returns 0 when the message was handed to the publisher, else -1.
template <typename T, typename Decode>
int ConvertFixedRecord(const uint8_t* buffer, uint32_t length, Publisher<T>* publisher, uint32_t recordLength,
    CheckOrder order, bool rangeCheck, const ConverterTexts& texts, Decode decode)
{
    if (!CheckBuffer(buffer, texts)) {
        return -1;
    }
    if (order == CheckOrder::PublisherThenLength) {
        if (!CheckPublisher(publisher, texts) || !CheckBodyLength(recordLength, length, texts)) {
            return -1;
        }
    } else if (!CheckBodyLength(recordLength, length, texts) || !CheckPublisher(publisher, texts)) {
        return -1;
    }

    const RecordReader record(buffer, length);
    T message;
    record.ReadHeader(0, message.header);
    decode(record, message);
    RemoveLeadingSlash(message.header.frame_id);

    // These messages hold no map coordinates: the offset filter is never consulted.
    if (rangeCheck && !IsDataValid(message)) {
        return -1;
    }
    return publisher->Publish(message) ? 0 : -1;
}

}  // namespace Tarn

#endif
