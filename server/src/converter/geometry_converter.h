#ifndef TARN_CONVERTER_GEOMETRY_CONVERTER_H
#define TARN_CONVERTER_GEOMETRY_CONVERTER_H

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include <sensor_msgs/PointCloud2.h>

#include "converter/converter_helpers.h"
#include "converter/data_validation.h"
#include "converter/map_offset.h"
#include "converter/map_offset_geometry.h"
#include "converter/pub_converter.h"
#include "converter/publisher.h"

namespace Tarn {

// The common steps of a geometric converter: check the buffer and the publisher, walk
// the body into a message (geometry_records.h), shift its map coordinates when the
// filter lists the topic, verify its ranges when the switch is on, publish.
// Point clouds carry no map coordinates and are never shifted.
// Not a RecordConverter (record_converter.h): the geometric bodies are walked and checked in one
// pass that logs each walk's own length and count texts, so there is no expected length to
// compare before decoding.
template <typename M>
class GeometryConverter : public PubConverter {
public:
    using BodyWalk = bool (*)(const uint8_t* buffer, uint32_t length, M& message);

    GeometryConverter(const std::string& topic, const ConverterSetup& setup, uint32_t queueSize,
                      const ConverterTexts& texts, BodyWalk walk)
        : PubConverter(setup),
          publisher_(std::make_unique<Publisher<M>>(topic, queueSize)), topic_(topic), texts_(texts), walk_(walk)
    {
    }
    ~GeometryConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override
    {
        if (!CheckBuffer(buffer, texts_) || !CheckPublisher(publisher_.get(), texts_)) {
            return -1;
        }
        M message;
        if (!walk_(buffer, length, message)) {
            return -1;
        }
        if constexpr (!std::is_same_v<M, sensor_msgs::PointCloud2>) {
            if (IsTopicShifted(mapOffsetFilter_, topic_)) {
                ShiftMapCoordinates(message, *mapOffsetFilter_);
            }
        }
        if (rangeCheck_ && !IsDataValid(message)) {
            return -1;
        }
        return publisher_->Publish(message) ? 0 : -1;
    }

protected:
    Publisher<M>* GetPublisher() const { return publisher_.get(); }
    const ConverterTexts& GetTexts() const { return texts_; }

private:
    std::unique_ptr<Publisher<M>> publisher_;
    std::string topic_;
    const ConverterTexts& texts_;
    BodyWalk walk_;
};

}  // namespace Tarn

#endif
