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

const char* const SUB_DATA_NULL_BUFFER_TEXT =
    "The buffer is null. Ensure that the visual applications send correct data.";
const char* const SUB_DATA_TRAITS_TEXT =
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
        LogConverterError(ALLOCATION_TEXT);
        return ros::VoidConstPtr();
    }
    uint8_t* copy = new (std::nothrow) uint8_t[length == 0 ? 1 : length];
    if (copy == nullptr) {
        LogConverterError(ALLOCATION_TEXT);
        return ros::VoidConstPtr();
    }
    message->buf.reset(copy);
    if (length > 0) {
        // A message without fields has nothing to copy; the callback reports its size.
        const errno_t rc = (bytes == nullptr) ? ESNULLP : memcpy_s(copy, length, bytes, length);
        if (rc != EOK) {
            LogConverterError(CopyFailureText(rc));
            return ros::VoidConstPtr();
        }
    }
    message->num_bytes = length;
    return message;
}

SubDataConverter::SubDataConverter(const std::string& topic, const ClientChannel& channel,
    const ConverterSetup& setup)
    : PubConverter(setup), topic_(topic), channel_(channel)
{
}

SubDataConverter::~SubDataConverter()
{
    // Ending the subscription waits for its callback if one is running, so no callback uses this
    // converter afterwards.
    relay_.End();
}

int SubDataConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    if (buffer == nullptr) {
        LogConverterError(SUB_DATA_NULL_BUFFER_TEXT);
        return -1;
    }
    traitsSize_ = ParseSerializedHeader(buffer, length, traits_);
    if (traitsSize_ == 0) {
        LogConverterError(SUB_DATA_TRAITS_TEXT);
        return -1;
    }

    ros::SubscribeOptions options;
    options.topic = topic_;
    options.queue_size = queueSize_;
    options.md5sum = traits_.md5sum;
    options.datatype = traits_.datatype;
    options.helper = boost::make_shared<TarnSubscriptionCallbackHelper<SerializedMessageConstPtr>>(
        [this](const SerializedMessageConstPtr& message) { Callback(message); }, traits_.hasHeader);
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
    auto texts = std::make_shared<ClientSockets::DeliveryTexts>();
    texts->stalled.push_back("[SubDataConverter] The client on socket [" + std::to_string(channel_.Socket()) +
                             "] took no data of topic [" + topic_ + "] for " +
                             std::to_string(ClientSockets::SEND_TIMEOUT_MILLISECONDS) +
                             " ms. The relay is stopped and the client is removed.");
    relay_.Replace(subscriber, std::move(texts));
    return 0;
}

void SubDataConverter::Callback(const SerializedMessageConstPtr& message)
{
    if (!message || relay_.Dropped()) {
        return;
    }
    const uint32_t size = message->num_bytes;
    if (size == 0 || size > MAX_PACKET_BODY_LENGTH || !message->buf) {
        LogConverterError(
            "Memory allocation failed! The num_bytes of message is an invalid value, the value of msg->num_bytes is " +
            std::to_string(size) + ", value should be in the range of 1 to " + std::to_string(MAX_PACKET_BODY_LENGTH));
        return;
    }
    const std::shared_ptr<const ClientSockets::DeliveryTexts> texts = relay_.Current();
    Logger::GetInstance().WriteLog(CONVERTER_MODULE, Debug,
        "[SubDataConverter] PacketHeader size: " + std::to_string(sizeof(PacketHeader)) +
            ", Buffer size: " + std::to_string(sizeof(PacketHeader) + size));

    // The message's own bytes go out behind the header, without a copy: the queue keeps the
    // message alive until they are written. The server admits topics of at most 63 characters.
    const std::shared_ptr<const void> owner(message->buf.get(), [message](const void*) {});
    const ssize_t sent = channel_.SendPacket(WireType::ShapeShift,
        topic_.substr(0, TOPIC_FIELD_SIZE - 1), message->buf.get(), size, owner, texts);
    if (sent >= 0) {
        return;
    }
    if (errno == ENOBUFS) {
        // The client is behind by a full queue: this message is left out, as ROS leaves out what a
        // subscriber's queue cannot hold; a client that takes nothing at all is removed by the
        // listening thread.
        Logger::GetInstance().WriteLog(CONVERTER_MODULE, Debug,
            "[SubDataConverter] The queue of the client on socket [" + std::to_string(channel_.Socket()) +
                "] is full: a message of topic [" + topic_ + "] is left out.");
        return;
    }
    // The connection failed (its removal is already requested) or the client is gone.
    relay_.Drop();
}

}  // namespace Tarn
