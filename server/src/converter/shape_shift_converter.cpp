/*
 * Forwards already-serialized messages of a type that the packet itself names. Convert parses the
 * traits at the front of the body. On the first packet it advertises the topic with those traits
 * through a SerializedMessagePublisher and keeps them in traits_. Every later packet must carry
 * the same MD5 sum. When the type has a header, the message is checked with CheckHeaderMessage,
 * then copied into a new ros::SerializedMessage and handed to ROS's TopicManager. The publisher
 * and traits persist across calls, so the first type that is advertised successfully holds for the
 * converter's life.
 */
#include "converter/shape_shift_converter.h"

#include <safe_mem_lib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include <boost/shared_array.hpp>
#include <ros/advertise_options.h>
#include <ros/topic_manager.h>

#include "common/logger.h"
#include "converter/converter_helpers.h"

namespace Tarn {

namespace {

const char* const NULL_BUFFER_TEXT = "The input parameter 'const uint8_t *buffer' in ShapeShiftConverter is nullptr";
const char* const TRAITS_TEXT =
    "Failed to deserialize message traits in ShapeShiftConverter. Check whether the jox-lib and Tarn versions match, "
    "and use tarn_devel_kit to develop an application that sends user-defined data.";
const char* const TRAITS_ONLY_TEXT =
    "The data received by ShapeShiftConverter contains only message traits, without ROS data that can be forwarded.";
const char* const TYPE_CHANGED_TEXT =
    "The type of the newly received message is different from the type of the published message, no data is "
    "forwarded. Restart the Tarn or change the topic name.";

// Outgoing queue length of the advertised topic.
constexpr uint32_t ADVERTISE_QUEUE_SIZE = 1000;
// Width of the uint32 byte count that opens every serialized message.
constexpr uint32_t BYTE_COUNT_SIZE = sizeof(uint32_t);

ros::SerializedMessage CopyOf(const ros::SerializedMessage& message)
{
    return message;  // shares the buffer: ROS only reads it from here on
}

}  // namespace

// Example: size 30 requires a leading count of 26 and a frame-id length at offset 16 of at most
// 10.
bool CheckHeaderMessage(const uint8_t* bytes, uint32_t size, std::string& reason)
{
    // The 20 bytes hold the count, seq, the two stamp words and the frame-id length. The memcpy at
    // offset 16 needs all of them.
    if (bytes == nullptr || size < ShapeShiftConverter::MIN_HEADER_MESSAGE_BYTES) {
        reason = "it holds " + std::to_string(size) + " bytes, fewer than the " +
                 std::to_string(ShapeShiftConverter::MIN_HEADER_MESSAGE_BYTES) + " of a message with a header";
        return false;
    }
    uint32_t count = 0;
    std::memcpy(&count, bytes, sizeof(count));
    // size is at least 20 here, so the subtraction cannot wrap.
    if (count != size - BYTE_COUNT_SIZE) {
        reason = "its leading byte count is " + std::to_string(count) + " where " +
                 std::to_string(size - BYTE_COUNT_SIZE) + " bytes follow";
        return false;
    }
    // byte count, seq, stamp seconds, stamp nanoseconds, then the frame id's length and text.
    uint32_t frameIdLength = 0;
    std::memcpy(&frameIdLength, bytes + 16, sizeof(frameIdLength));
    // size minus 20 is the room left behind the length field for the frame id's text.
    if (frameIdLength > size - ShapeShiftConverter::MIN_HEADER_MESSAGE_BYTES) {
        reason = "its header's frame id of " + std::to_string(frameIdLength) + " bytes runs past the message end";
        return false;
    }
    return true;
}

bool SerializedMessagePublisher::Advertise(const ros::AdvertiseOptions& options, std::string& error)
{
    try {
        // NodeHandle::advertise takes its options by non-const reference, so the const argument is
        // copied first.
        ros::AdvertiseOptions copy = options;
        ros::NodeHandle nodeHandle;
        publisher_ = nodeHandle.advertise(copy);
    } catch (const std::exception& e) {
        error = e.what();
        // Clears any handle from a partial attempt, so IsValid and Publish see an unadvertised
        // topic.
        publisher_ = ros::Publisher();
        return false;
    }
    if (!publisher_) {
        // As a rule: this process already advertises the topic with another type.
        error = "the topic is already advertised with another type";
        return false;
    }
    return true;
}

bool SerializedMessagePublisher::Publish(const ros::SerializedMessage& message)
{
    if (!publisher_) {
        return false;  // ROS would look the topic up and use what it did not find
    }
    ros::SerializedMessage filled;
    // The serializer just returns the ready message. The lambda holds its own copy of the message
    // struct, so the shared buffer lives as long as ROS keeps the function.
    ros::TopicManager::instance()->publish(publisher_.getTopic(),
        [message]() { return CopyOf(message); }, filled);
    return true;
}

ShapeShiftConverter::ShapeShiftConverter(const std::string& topic, const ConverterSetup& setup)
    : PubConverter(setup), topic_(topic)
{
}

bool ShapeShiftConverter::Advertise(const MessageTraits& traits)
{
    ros::AdvertiseOptions options;
    options.topic = topic_;
    options.queue_size = ADVERTISE_QUEUE_SIZE;
    options.md5sum = traits.md5sum;
    options.datatype = traits.datatype;
    options.message_definition = traits.definition;
    options.latch = false;
    // ROS takes the has-header flag from the client's traits; CheckHeaderMessage in Convert guards
    // the same flag.
    options.has_header = traits.hasHeader;

    // The new publisher replaces the old one only on success. On failure publisher_ is emptied, so
    // Convert advertises again with the next packet.
    auto publisher = std::make_unique<SerializedMessagePublisher>();
    std::string error;
    if (!publisher->Advertise(options, error)) {
        LogConverterError("Failed to advertise the topic [" + topic_ + "] in ShapeShiftConverter: " + error);
        publisher_.reset();
        return false;
    }
    publisher_ = std::move(publisher);
    return true;
}

int ShapeShiftConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    if (buffer == nullptr) {
        LogConverterError(NULL_BUFFER_TEXT);
        return -1;
    }
    MessageTraits traits;
    // traitsSize_ is the number of bytes the traits took; 0 means they could not be parsed.
    traitsSize_ = ParseSerializedHeader(buffer, length, traits);
    if (traitsSize_ == 0) {
        LogConverterError(TRAITS_TEXT);
        return -1;
    }
    // A traits record filling the whole body leaves no message bytes to forward.
    if (traitsSize_ >= length) {
        LogConverterError(TRAITS_ONLY_TEXT);
        return -1;
    }
    if (!publisher_) {
        // Refused advertising leaves no publisher: nothing is published, the next packet tries again.
        if (!Advertise(traits)) {
            return -1;
        }
        // traits_ is set only after a successful advertise, so it always matches the advertised
        // type.
        traits_ = traits;
    }
    // Only the MD5 sum is compared; a different datatype name with the same sum is still
    // forwarded.
    if (traits.md5sum != traits_.md5sum) {
        LogConverterError(TYPE_CHANGED_TEXT);
        return -1;
    }
    const uint32_t size = length - traitsSize_;
    if (size == 0 || size > MAX_PACKET_BODY_LENGTH) {
        LogConverterError(
            "Memory allocation failed! The num_bytes of message is an invalid value, the value of msg.num_bytes is " +
            std::to_string(size) + ", value should be in the range of 1 to " + std::to_string(MAX_PACKET_BODY_LENGTH));
        return -1;
    }
    const uint8_t* bytes = buffer + traitsSize_;
    // With the has-header flag of the advertised type ROS reads the header behind the byte count and
    // writes its own sequence number into it, trusting every length it finds there.
    std::string reason;
    if (traits_.hasHeader && !CheckHeaderMessage(bytes, size, reason)) {
        LogConverterError("The data received by ShapeShiftConverter is not a message with a header: " + reason +
                          ". No data is forwarded.");
        return -1;
    }

    ros::SerializedMessage message;
    // ROS keeps the message after Convert returns, so the bytes are copied out of the caller's
    // buffer.
    message.buf.reset(new uint8_t[size]);
    const errno_t rc = memcpy_s(message.buf.get(), size, bytes, size);
    if (rc != EOK) {
        LogConverterError(CopyFailureText(rc));
        return -1;
    }
    message.num_bytes = size;
    // Subscribers inside this process (the relays) read the message from this mark on: behind
    // the byte count, never beyond the end.
    message.message_start = message.buf.get() + std::min<uint32_t>(size, BYTE_COUNT_SIZE);
    if (!publisher_->Publish(message)) {
        LogConverterError("Failed to publish the topic [" + topic_ + "] in ShapeShiftConverter: it is not advertised.");
        return -1;
    }
    return 0;
}

}  // namespace Tarn
