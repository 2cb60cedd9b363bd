#ifndef TARN_CONVERTER_SUB_DATA_CONVERTER_H
#define TARN_CONVERTER_SUB_DATA_CONVERTER_H

// Subscription relay of serialized messages: a client names a topic and the traits of its
// message type, and every message on that topic goes back to the client, as ROS serialized it,
// in a "ShapeShift" packet on the client's own connection.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <typeinfo>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <ros/ros.h>
#include <ros/serialized_message.h>
#include <ros/subscription_callback_helper.h>

#include "converter/pub_converter.h"

namespace Tarn {

// The traits of a message type as a client sends them at the front of a relay request or a
// "ShapeShift" body: three length-prefixed strings and the has-header byte.
struct MessageTraits {
    std::string md5sum;
    std::string datatype;
    std::string definition;
    bool hasHeader = false;
};

// Reads one MessageTraits record from the start of [buffer, buffer + length). Returns the bytes
// it took (13 + the three string lengths), or 0 when the body ends before the record does; after
// a failure the fields read so far may have been replaced.
uint32_t ParseSerializedHeader(const uint8_t*& buffer, uint32_t length, MessageTraits& traits);

// Largest message a relay sends back: the bound the server also sets on received bodies.
constexpr uint32_t MAX_RELAY_MESSAGE_BYTES = 83886080;
constexpr uint32_t SHAPE_SHIFT_DATA_TYPE = 9;
constexpr uint32_t RELAY_PROTOCOL_VERSION = 1;

// Shared copy-failure text of the relays, completed by the error code.
std::string CopyFailureText(int code);

using SerializedMessageCreator = std::function<boost::shared_ptr<ros::SerializedMessage>()>;

// A new serialized message made by the creator, holding a copy of the bytes; empty (logged) when
// no message or buffer could be had or the copy failed.
ros::VoidConstPtr CopySerializedMessage(const SerializedMessageCreator& create, const uint8_t* bytes,
                                        uint32_t length);

// Hands ROS's raw bytes of each message to a callback instead of a typed message. Its type
// information matches no message type, so ROS gives it serialized bytes also for messages
// published inside this process.
template <typename P>
class TarnSubscriptionCallbackHelper : public ros::SubscriptionCallbackHelper {
public:
    using Callback = std::function<void(const P&)>;

    TarnSubscriptionCallbackHelper(Callback callback, bool hasHeader)
        : callback_(std::move(callback)),
          create_([] { return boost::make_shared<ros::SerializedMessage>(); }),
          hasHeader_(hasHeader)
    {
    }

    ros::VoidConstPtr deserialize(const ros::SubscriptionCallbackHelperDeserializeParams& params) override
    {
        return CopySerializedMessage(create_, params.buffer, params.length);
    }

    void call(ros::SubscriptionCallbackHelperCallParams& params) override
    {
        const P message = boost::static_pointer_cast<const ros::SerializedMessage>(params.event.getMessage());
        if (message && callback_) {
            callback_(message);
        }
    }

    const std::type_info& getTypeInfo() override { return typeid(std::nullptr_t); }
    bool isConst() override { return true; }
    bool hasHeader() override { return hasHeader_; }

private:
    Callback callback_;
    SerializedMessageCreator create_;
    bool hasHeader_;
};

using SerializedMessageConstPtr = boost::shared_ptr<const ros::SerializedMessage>;

class SubDataConverter : public PubConverter {
public:
    explicit SubDataConverter(const std::string& topic);
    ~SubDataConverter() override;

    // Subscribes the converter's topic with the traits at the front of the request body.
    // 0 when subscribed, -1 otherwise (an existing subscription then stays as it was).
    int Convert(const uint8_t*& buffer, uint32_t length) override;

    // Sends one received message back to the client; runs on the thread that spins ROS.
    // generation tells which accepted request made the subscription that delivers the message.
    void Callback(const SerializedMessageConstPtr& message, uint64_t generation);

private:
    void DropRelay(uint64_t generation, const std::string& reason);

    uint32_t queueSize_ = 10;
    // Written by Convert on the worker thread, shut down by Callback on the spinning thread and
    // released by the destructor on the listening thread. Convert and the destructor never end a
    // subscription while holding the lock: that waits for the subscription's running callback,
    // which may itself be waiting for the lock.
    std::mutex subscriberMutex_;
    ros::Subscriber subscriber_;
    uint64_t generation_ = 0;      // of the subscription in subscriber_
    uint64_t nextGeneration_ = 0;
    bool closing_ = false;         // the destructor is ending the subscription
    std::string topic_;
    MessageTraits traits_;
    uint32_t traitsSize_ = 0;
};

}  // namespace Tarn

#endif
