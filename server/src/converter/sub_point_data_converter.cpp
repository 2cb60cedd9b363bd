#include "converter/sub_point_data_converter.h"

#include <safe_mem_lib.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include <boost/function.hpp>

#include "common/logger.h"
#include "converter/converter_helpers.h"
#include "server/client_sockets.h"
#include "server/packet.h"

namespace Tarn {

namespace {
const char* const SEND_FAILED_TEXT = "[SubPointDataConverter] send tcp message head fail!";
}

SubPointDataConverter::SubPointDataConverter(const std::string& topic, const ClientChannel& channel,
    const ConverterSetup& setup)
    : PubConverter(setup), topic_(topic), channel_(channel)
{
}

SubPointDataConverter::~SubPointDataConverter()
{
    // Waits for a running callback, so none uses this converter or its socket afterwards.
    relay_.End();
}

int SubPointDataConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    if (buffer == nullptr) {
        LogConverterError("[SubPointDataConverter] buffer is nullptr");
        return -1;
    }
    uint32_t recordSize = relay_.Current().recordSize;
    // A body shorter than the field replaces only its low-order bytes. A longer one is refused
    // and the relay keeps its record size and its subscription.
    if (length > requestCapacity_ || (length > 0 && memcpy_s(&recordSize, sizeof(recordSize), buffer, length) != EOK)) {
        LogConverterError("[SubPointDataConverter] memcpy_s failed");
        return -1;
    }

    ros::Subscriber subscriber;
    try {
        ros::NodeHandle nodeHandle;
        subscriber = nodeHandle.subscribe<geometry_msgs::PointStamped>(topic_, queueSize_,
            boost::function<void(const geometry_msgs::PointStamped::ConstPtr&)>(
                [this](const geometry_msgs::PointStamped::ConstPtr& point) {
                    if (point) {
                        (void)Callback(*point);
                    }
                }));
    } catch (const std::exception& e) {
        // The topic is already subscribed by this process with another type.
        LogConverterError("[SubPointDataConverter] Failed to subscribe the topic [" + topic_ + "]: " + e.what());
        return -1;
    }
    if (!subscriber) {
        LogConverterError("[SubPointDataConverter] Failed to subscribe the topic [" + topic_ + "].");
        return -1;
    }
    auto texts = std::make_shared<ClientSockets::DeliveryTexts>();
    texts->failed.push_back(SEND_FAILED_TEXT);
    texts->stalled.push_back(SEND_FAILED_TEXT);
    texts->stalled.push_back("[SubPointDataConverter] The client on socket [" + std::to_string(channel_.Socket()) +
                             "] took no data of topic [" + topic_ + "] for " +
                             std::to_string(ClientSockets::SEND_TIMEOUT_MILLISECONDS) +
                             " ms. The relay is stopped and the client is removed.");
    relay_.Replace(subscriber, Request {recordSize, std::move(texts)});
    return 0;
}

void SubPointDataConverter::ToInternalPoint(const geometry_msgs::PointStamped& point, InternalPoint& record)
{
    record.seq = point.header.seq;
    record.sec = point.header.stamp.sec;
    record.nsec = point.header.stamp.nsec;
    (void)memset_s(record.frameId, sizeof(record.frameId), 0, sizeof(record.frameId));
    const size_t frameLength = std::min(point.header.frame_id.size(), sizeof(record.frameId) - 1);
    if (frameLength > 0) {
        (void)memcpy_s(record.frameId, sizeof(record.frameId), point.header.frame_id.data(), frameLength);
    }
    record.x = point.point.x;
    record.y = point.point.y;
    record.z = point.point.z;
}

int SubPointDataConverter::Callback(const geometry_msgs::PointStamped& point)
{
    if (relay_.Dropped()) {
        return -1;
    }
    const Request request = relay_.Current();
    const uint32_t recordSize = request.recordSize;
    if (recordSize != RECORD_SIZE) {
        LogConverterError("[SubPointDataConverter] Size not match, datasize: " + std::to_string(RECORD_SIZE) +
                          ", arrSize: " + std::to_string(recordSize));
        return -1;
    }
    InternalPoint record;
    ToInternalPoint(point, record);
    Logger::GetInstance().WriteLog(CONVERTER_MODULE, Debug,
        "[SubPointDataConverter] PacketHeader size: " + std::to_string(sizeof(PacketHeader)) +
            ", Buffer size: " + std::to_string(RECORD_SIZE));

    // The server admits topics of at most 63 characters; the field always keeps its terminator.
    const ssize_t sent = channel_.SendPacket(WireType::Point, topic_.substr(0, TOPIC_FIELD_SIZE - 1),
        reinterpret_cast<const uint8_t*>(&record), RECORD_SIZE, nullptr, request.texts);
    if (sent >= 0) {
        return 0;
    }
    if (errno == ENOBUFS) {
        // The client is behind by a full queue: this point is left out (see SubDataConverter).
        Logger::GetInstance().WriteLog(CONVERTER_MODULE, Debug,
            "[SubPointDataConverter] The queue of the client on socket [" + std::to_string(channel_.Socket()) +
                "] is full: a point of topic [" + topic_ + "] is left out.");
        return -1;
    }
    // The connection failed (logged, its removal requested) or the client is gone.
    relay_.Drop();
    return -1;
}

}  // namespace Tarn
