#ifndef TARN_CONVERTER_PUBLISHER_H
#define TARN_CONVERTER_PUBLISHER_H

#include <cstdint>
#include <string>

#include <boost/function.hpp>
#include <ros/ros.h>
#include <ros/topic_manager.h>

namespace Tarn {

// Typed ROS publisher owned by one converter. It advertises its topic once, when it is
// constructed, and keeps the handle for its whole life.
//
// Advertising can fail: the process may already advertise the topic with another
// message type (two clients using one topic for different data types), or roscpp may
// refuse the name. roscpp then hands back an empty handle, and publishing on an empty
// handle trips an assertion inside roscpp. The handle is therefore tested: IsValid()
// tells the converter whether the publisher can be used, and Publish() refuses to touch
// an empty handle.
template <typename T>
class Publisher {
public:
    Publisher(const std::string& topic, uint32_t queueSize)
    {
        try {
            ros::NodeHandle nodeHandle;
            publisher_ = nodeHandle.advertise<T>(topic, queueSize, false);
        } catch (const ros::Exception&) {
            // roscpp rejected the name: the handle stays empty and IsValid() says so.
            publisher_ = ros::Publisher();
        }
    }

    virtual ~Publisher() = default;

    // Hands a copy of the message to ROS. False, with nothing sent, when the topic
    // could not be advertised.
    virtual bool Publish(const T& message)
    {
        if (!IsValid()) {
            return false;
        }
        publisher_.publish(message);
        return true;
    }

    // Hands ROS a message whose wire form the caller builds (serialize is called only when the
    // topic has subscribers): for messages that carry one large block, which then goes straight
    // from the packet body into the buffer ROS sends. False, with nothing sent, when the topic
    // could not be advertised.
    bool PublishSerialized(const boost::function<ros::SerializedMessage()>& serialize)
    {
        if (!IsValid()) {
            return false;
        }
        ros::SerializedMessage message;
        ros::TopicManager::instance()->publish(publisher_.getTopic(), serialize, message);
        return true;
    }

    bool IsValid() const { return static_cast<bool>(publisher_); }

    std::string GetTopic() const { return publisher_ ? publisher_.getTopic() : std::string(); }

    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

private:
    ros::Publisher publisher_;
};

// Queue sizes with which the converters advertise.
constexpr uint32_t VIDEO_QUEUE_SIZE = 100;
constexpr uint32_t POINT_CLOUD_QUEUE_SIZE = 10;
constexpr uint32_t TF_QUEUE_SIZE = 100;
constexpr uint32_t DEFAULT_QUEUE_SIZE = 1000;

// Transforms are always published here, whatever topic the packet names.
constexpr const char* TF_TOPIC = "/tf";

}  // namespace Tarn

#endif
