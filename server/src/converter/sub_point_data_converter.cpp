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

SubPointDataConverter::SubPointDataConverter(const std::string& topic) : topic_(topic) {}

SubPointDataConverter::~SubPointDataConverter()
{
    ros::Subscriber subscriber;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        subscriber = subscriber_;
        subscriber_ = ros::Subscriber();
    }
    // Waits for a running callback, so none uses this converter or its socket afterwards.
    subscriber.shutdown();
}

int SubPointDataConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    if (buffer == nullptr) {
        LogConverterError("[SubPointDataConverter] buffer is nullptr");
        return -1;
    }
    uint32_t recordSize = 0;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        recordSize = recordSize_;
        generation = ++nextGeneration_;
    }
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
                [this, generation](const geometry_msgs::PointStamped::ConstPtr& point) {
                    if (point) {
                        (void)Callback(*point, generation);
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
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(subscriber, subscriber_);
        recordSize_ = recordSize;
        generation_ = generation;
    }
    subscriber.shutdown();  // the replaced subscription, outside the lock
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

int SubPointDataConverter::Callback(const geometry_msgs::PointStamped& point, uint64_t generation)
{
    uint32_t recordSize = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        recordSize = recordSize_;
    }
    if (recordSize != RECORD_SIZE) {
        LogConverterError("[SubPointDataConverter] Size not match, datasize: " + std::to_string(RECORD_SIZE) +
                          ", arrSize: " + std::to_string(recordSize));
        return -1;
    }

    PacketHeader header;
    (void)memset_s(&header, sizeof(header), 0, sizeof(header));
    header.type = POINT_DATA_TYPE;
    header.length = RECORD_SIZE;
    header.version = 1;
    const size_t topicLength = std::min(topic_.size(), sizeof(header.topic) - 1);
    if (topicLength > 0) {
        (void)memcpy_s(header.topic, sizeof(header.topic), topic_.data(), topicLength);
    }

    uint8_t packet[sizeof(PacketHeader) + RECORD_SIZE];
    (void)memset_s(packet, sizeof(packet), 0, sizeof(packet));
    if (memcpy_s(packet, sizeof(packet), &header, sizeof(header)) != EOK) {
        LogConverterError("[SubPointDataConverter] head memcpy_s failed");
        return -1;
    }
    InternalPoint record;
    ToInternalPoint(point, record);
    if (memcpy_s(packet + sizeof(header), sizeof(packet) - sizeof(header), &record, sizeof(record)) != EOK) {
        LogConverterError("[SubPointDataConverter] body memcpy_s failed");
        return -1;
    }
    Logger::GetInstance().WriteLog(CONVERTER_MODULE, Debug,
        "[SubPointDataConverter] PacketHeader size: " + std::to_string(sizeof(header)) +
            ", Buffer size: " + std::to_string(RECORD_SIZE));

    const ssize_t sent = ClientSockets::GetInstance().Send(socket_, packet, sizeof(packet));
    if (sent >= 0 && static_cast<size_t>(sent) == sizeof(packet)) {
        return 0;
    }
    const bool timedOut = (errno == ETIMEDOUT);
    {
        // Only the subscription whose callback this is (see SubDataConverter::DropRelay).
        std::lock_guard<std::mutex> lock(mutex_);
        if (!closing_ && generation == generation_) {
            subscriber_.shutdown();
        }
    }
    LogConverterError("[SubPointDataConverter] send tcp message head fail!");
    if (timedOut) {
        LogConverterError("[SubPointDataConverter] The client on socket [" + std::to_string(socket_) +
                          "] took no data of topic [" + topic_ + "] for " +
                          std::to_string(ClientSockets::kSendTimeoutMilliseconds) +
                          " ms. The relay is stopped and the client is removed.");
    }
    // A packet that did not go out whole leaves the connection without a packet boundary.
    ClientSockets::GetInstance().RequestRemoval(socket_);
    return -1;
}

}  // namespace Tarn
