#ifndef TARN_CONVERTER_SUB_POINT_DATA_CONVERTER_H
#define TARN_CONVERTER_SUB_POINT_DATA_CONVERTER_H

// Point relay: a client asks for a geometry_msgs/PointStamped topic, and every point on it goes
// back to the client as a "Point" packet carrying the 100-byte InternalPoint record.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <geometry_msgs/PointStamped.h>
#include <ros/ros.h>

#include "converter/pub_converter.h"
#include "converter/relay_subscription.h"
#include "server/client_channel.h"
#include "server/client_sockets.h"
#include "server/packet.h"

namespace Tarn {

#pragma pack(push, 1)
struct InternalPoint {
    uint32_t seq;
    uint32_t sec;
    uint32_t nsec;
    char frameId[64];
    double x;
    double y;
    double z;
};
#pragma pack(pop)
static_assert(sizeof(InternalPoint) == 100, "InternalPoint is 100 bytes on the wire");

class SubPointDataConverter : public PubConverter {
public:
    // Points go back to the client through the channel.
    SubPointDataConverter(const std::string& topic, const ClientChannel& channel,
        const ConverterSetup& setup = ConverterSetup());
    ~SubPointDataConverter() override;

    // The body is the record size the client expects (uint32, at most 4 bytes). Subscribes the
    // topic; 0 when subscribed, -1 otherwise (a working relay then goes on as it was).
    int Convert(const uint8_t*& buffer, uint32_t length) override;

    // Hands one point to the client's outgoing queue; runs on the thread that spins ROS and never
    // waits for the client. 0 when sent or queued, -1 otherwise.
    int Callback(const geometry_msgs::PointStamped& point);

    // The record of a point; a frame id of 64 characters or more is cut to 63.
    static void ToInternalPoint(const geometry_msgs::PointStamped& point, InternalPoint& record);

    static constexpr uint32_t RECORD_SIZE = 100;

private:
    // What the current request says: the record size the client expects and the texts logged
    // when its points cannot be delivered.
    struct Request {
        uint32_t recordSize = 0;
        std::shared_ptr<const ClientSockets::DeliveryTexts> texts;
    };

    uint32_t queueSize_ = 10;
    uint32_t requestCapacity_ = sizeof(uint32_t);
    std::string topic_;
    ClientChannel channel_;
    RelaySubscription<Request> relay_;
};

}  // namespace Tarn

#endif
