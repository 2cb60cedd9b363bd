#include "converter/sub_data_converter.h"

#include <safe_mem_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include <ros/subscribe_options.h>

#include "common/logger.h"
#include "converter/converter_helpers.h"
#include "server/client_sockets.h"
#include "server/packet.h"

namespace Tarn {

namespace {

const char* const NULL_BUFFER_TEXT =
    "The buffer is null. Ensure that the visual applications send correct data.";
const char* const TRAITS_TEXT =
    "Failed to deserialize message traits in SubDataConverter. Check whether the jox-lib and Tarn versions match, "
    "and use tarn_devel_kit to develop an application that sends user-defined data.";
const char* const ALLOCATION_TEXT = "Failed to Allocate memory. Memory may be insufficient. Release memory and restart Tarn.";

// Reads one length-prefixed string at offset; false when the body ends first.
bool ReadString(const uint8_t* buffer, uint32_t length, uint64_t& offset, std::string& text)
{
    if (length < offset || length - offset < sizeof(uint32_t)) {
        return false;
    }
    uint32_t size = 0;
    std::memcpy(&size, buffer + offset, sizeof(size));
    offset += sizeof(size);
    if (length - offset < size) {
        return false;
    }
    text.assign(reinterpret_cast<const char*>(buffer + offset), size);
    offset += size;
    return true;
}

}  // namespace

std::string CopyFailureText(int code)
{
    return "Failed to copy the memory. Error code: " + std::to_string(code) +
           ". Memory may be insufficient. Release memory and restart Tarn.";
}

uint32_t ParseSerializedHeader(const uint8_t*& buffer, uint32_t length, MessageTraits& traits)
{
    if (buffer == nullptr) {
        return 0;
    }
    uint64_t offset = 0;
    if (!ReadString(buffer, length, offset, traits.md5sum) || !ReadString(buffer, length, offset, traits.datatype) ||
        !ReadString(buffer, length, offset, traits.definition) || offset >= length) {
        return 0;
    }
    traits.hasHeader = buffer[offset] != 0;
    return static_cast<uint32_t>(offset + 1);
}

ros::VoidConstPtr CopySerializedMessage(const SerializedMessageCreator& create, const uint8_t* bytes,
                                        uint32_t length)
{
    boost::shared_ptr<ros::SerializedMessage> message = create ? create() : nullptr;
    if (!message) {
        Logger::GetInstance().WriteLog(CONVERTER_MODULE, Error, ALLOCATION_TEXT);
        return ros::VoidConstPtr();
    }
    uint8_t* copy = new (std::nothrow) uint8_t[length == 0 ? 1 : length];
    if (copy == nullptr) {
        Logger::GetInstance().WriteLog(CONVERTER_MODULE, Error, ALLOCATION_TEXT);
        return ros::VoidConstPtr();
    }
    message->buf.reset(copy);
    if (length > 0) {
        // A message without fields has nothing to copy; the callback reports its size.
        const errno_t rc = (bytes == nullptr) ? ESNULLP : memcpy_s(copy, length, bytes, length);
        if (rc != EOK) {
            Logger::GetInstance().WriteLog(CONVERTER_MODULE, Error, CopyFailureText(rc));
            return ros::VoidConstPtr();
        }
    }
    message->num_bytes = length;
    return message;
}

SubDataConverter::SubDataConverter(const std::string& topic) : topic_(topic) {}

SubDataConverter::~SubDataConverter()
{
    ros::Subscriber subscriber;
    {
        std::lock_guard<std::mutex> lock(subscriberMutex_);
        closing_ = true;
        subscriber = subscriber_;
        subscriber_ = ros::Subscriber();
    }
    // Ending the subscription waits for its callback if one is running, so no callback uses this
    // converter or its socket afterwards.
    subscriber.shutdown();
}

int SubDataConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    if (buffer == nullptr) {
        LogConverterError(NULL_BUFFER_TEXT);
        return -1;
    }
    traitsSize_ = ParseSerializedHeader(buffer, length, traits_);
    if (traitsSize_ == 0) {
        LogConverterError(TRAITS_TEXT);
        return -1;
    }

    ros::SubscribeOptions options;
    options.topic = topic_;
    options.queue_size = queueSize_;
    options.md5sum = traits_.md5sum;
    options.datatype = traits_.datatype;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(subscriberMutex_);
        generation = ++nextGeneration_;
    }
    options.helper = boost::make_shared<TarnSubscriptionCallbackHelper<SerializedMessageConstPtr>>(
        [this, generation](const SerializedMessageConstPtr& message) { Callback(message, generation); },
        traits_.hasHeader);
    options.callback_queue = nullptr;
    options.tracked_object = ros::VoidConstPtr();
    options.allow_concurrent_callbacks = false;

    ros::Subscriber subscriber;
    try {
        ros::NodeHandle nodeHandle;
        subscriber = nodeHandle.subscribe(options);
    } catch (const std::exception& e) {
        // An empty MD5 sum or type name, or a topic this process already subscribes with another
        // type: the earlier relay, if any, goes on as it was.
        LogConverterError("Failed to subscribe the topic [" + topic_ + "] in SubDataConverter: " + e.what());
        return -1;
    }
    if (!subscriber) {
        LogConverterError("Failed to subscribe the topic [" + topic_ + "] in SubDataConverter.");
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(subscriberMutex_);
        std::swap(subscriber, subscriber_);
        generation_ = generation;
    }
    // The replaced subscription ends here, outside the lock (see the field's comment).
    subscriber.shutdown();
    return 0;
}

void SubDataConverter::Callback(const SerializedMessageConstPtr& message, uint64_t generation)
{
    if (!message) {
        return;
    }
    const uint32_t size = message->num_bytes;
    if (size == 0 || size > MAX_RELAY_MESSAGE_BYTES || !message->buf) {
        LogConverterError(
            "Memory allocation failed! The num_bytes of message is an invalid value, the value of msg->num_bytes is " +
            std::to_string(size) + ", value should be in the range of 1 to " + std::to_string(MAX_RELAY_MESSAGE_BYTES));
        return;
    }

    PacketHeader header;
    (void)memset_s(&header, sizeof(header), 0, sizeof(header));
    header.type = SHAPE_SHIFT_DATA_TYPE;
    header.length = size;
    header.version = RELAY_PROTOCOL_VERSION;
    // The server admits topics of at most 63 characters; the field always keeps its terminator.
    const size_t topicLength = std::min(topic_.size(), sizeof(header.topic) - 1);
    if (topicLength > 0) {
        (void)memcpy_s(header.topic, sizeof(header.topic), topic_.data(), topicLength);
    }

    const size_t total = sizeof(header) + size;
    std::unique_ptr<uint8_t[]> packet(new (std::nothrow) uint8_t[total]());
    if (!packet) {
        LogConverterError(ALLOCATION_TEXT);
        return;
    }
    errno_t rc = memcpy_s(packet.get(), sizeof(header), &header, sizeof(header));
    if (rc == EOK) {
        rc = memcpy_s(packet.get() + sizeof(header), size, message->buf.get(), size);
    }
    if (rc != EOK) {
        LogConverterError(CopyFailureText(rc));
        return;
    }
    Logger::GetInstance().WriteLog(CONVERTER_MODULE, Debug,
        "[SubDataConverter] PacketHeader size: " + std::to_string(sizeof(header)) +
            ", Buffer size: " + std::to_string(total));

    const ssize_t sent = ClientSockets::GetInstance().Send(socket_, packet.get(), total);
    if (sent < 0 || static_cast<size_t>(sent) != total) {
        DropRelay(generation, errno == ETIMEDOUT
            ? "[SubDataConverter] The client on socket [" + std::to_string(socket_) + "] took no data of topic [" +
                  topic_ + "] for " + std::to_string(ClientSockets::kSendTimeoutMilliseconds) +
                  " ms. The relay is stopped and the client is removed."
            : std::string());
    }
}

// A packet that did not go out whole leaves the connection without a packet boundary: the relay
// ends and the client is removed by the listening thread.
void SubDataConverter::DropRelay(uint64_t generation, const std::string& reason)
{
    {
        // Only the subscription whose callback this is: ROS does not wait for the running callback
        // of a subscription that is ended from that very callback. A subscription already replaced
        // is being ended by Convert, and one of a converter being destroyed by the destructor;
        // ending it here as well could cross with them inside ROS.
        std::lock_guard<std::mutex> lock(subscriberMutex_);
        if (!closing_ && generation == generation_) {
            subscriber_.shutdown();
        }
    }
    if (!reason.empty()) {
        LogConverterError(reason);
    }
    ClientSockets::GetInstance().RequestRemoval(socket_);
}

}  // namespace Tarn
