#ifndef TARN_CONVERTER_SHAPE_SHIFT_CONVERTER_H
#define TARN_CONVERTER_SHAPE_SHIFT_CONVERTER_H

// Publishing of already-serialized messages of any type: the body carries the traits of the type
// and one message as a ROS publisher puts it on a connection.

#include <cstdint>
#include <memory>
#include <string>

#include <ros/ros.h>
#include <ros/serialized_message.h>

#include "converter/pub_converter.h"
#include "converter/sub_data_converter.h"

namespace Tarn {

// One advertised topic whose messages are handed to ROS already serialized.
class SerializedMessagePublisher {
public:
    SerializedMessagePublisher() = default;
    virtual ~SerializedMessagePublisher() = default;

    // Advertises; false (with the reason in error) when ROS refuses or gives back an unusable handle.
    bool Advertise(const ros::AdvertiseOptions& options, std::string& error);

    // Hands the message to ROS. False, touching nothing, when the topic is not advertised.
    virtual bool Publish(const ros::SerializedMessage& message);

    bool IsValid() const { return static_cast<bool>(publisher_); }

    SerializedMessagePublisher(const SerializedMessagePublisher&) = delete;
    SerializedMessagePublisher& operator=(const SerializedMessagePublisher&) = delete;

private:
    ros::Publisher publisher_;
};

// Not a RecordConverter (record_converter.h): the body carries its own message type, which is
// advertised with the first packet, and the message bytes are forwarded, not decoded.
class ShapeShiftConverter : public PubConverter {
public:
    explicit ShapeShiftConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
    ~ShapeShiftConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

    // Advertises the converter's topic for the type of the traits; false (logged) when that fails.
    bool Advertise(const MessageTraits& traits);

    // Smallest message with a standard header: its byte count, seq, stamp and frame-id length.
    static constexpr uint32_t MIN_HEADER_MESSAGE_BYTES = 20;

private:
    std::unique_ptr<SerializedMessagePublisher> publisher_;
    std::string topic_;
    MessageTraits traits_;
    uint32_t traitsSize_ = 0;
};

// Whether the bytes hold a whole message with a standard header at its front, as ROS reads and
// rewrites it: the leading byte count matching the rest, and seq, stamp and the frame id inside.
// On false, reason says what is wrong.
bool CheckHeaderMessage(const uint8_t* bytes, uint32_t size, std::string& reason);

}  // namespace Tarn

#endif
