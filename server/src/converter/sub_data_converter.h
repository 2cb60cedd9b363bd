#ifndef TARN_CONVERTER_SUB_DATA_CONVERTER_H
#define TARN_CONVERTER_SUB_DATA_CONVERTER_H

// Subscription relay of serialized messages: a client names a topic and the traits of its
// message type, and every message on that topic goes back to the client, as ROS serialized it,
// in a "ShapeShift" packet on the client's own connection.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <ros/ros.h>
#include <ros/serialized_message.h>
#include <ros/subscription_callback_helper.h>

#include "converter/pub_converter.h"
#include "converter/relay_subscription.h"
#include "server/client_channel.h"
#include "server/client_sockets.h"
#include "server/packet.h"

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

// Not a RecordConverter (record_converter.h), nor is SubPointDataConverter: a relay subscribes a
// topic on the client's request and sends what arrives back through its ClientChannel.
class SubDataConverter : public PubConverter {
public:
    // Messages go back to the client through the channel.
    SubDataConverter(const std::string& topic, const ClientChannel& channel,
        const ConverterSetup& setup = ConverterSetup());
    ~SubDataConverter() override;

    // Subscribes the converter's topic with the traits at the front of the request body.
    // 0 when subscribed, -1 otherwise (an existing subscription then stays as it was).
    int Convert(const uint8_t*& buffer, uint32_t length) override;

    // Hands one received message to the client's outgoing queue; runs on the thread that spins
    // ROS and never waits for the client.
    void Callback(const SerializedMessageConstPtr& message);

private:
    uint32_t queueSize_ = 10;
    std::string topic_;
    ClientChannel channel_;
    MessageTraits traits_;
    uint32_t traitsSize_ = 0;
    // The request of the current subscription: the texts logged when its messages cannot be delivered.
    RelaySubscription<std::shared_ptr<const ClientSockets::DeliveryTexts>> relay_;
};

}  // namespace Tarn

#endif
