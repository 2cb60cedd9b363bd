#ifndef TARN_TEST_SUPPORT_RELAY_H
#define TARN_TEST_SUPPORT_RELAY_H

// Bodies of the relay packets as a client builds them: the traits of a message type (three
// length-prefixed strings and the has-header byte), a serialized message behind them, and the
// decoding of the messages a relay sends back.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <ros/message_traits.h>
#include <ros/serialization.h>

namespace relay_test {

enum DataType : uint32_t { POINT = 4, SHAPE_SHIFT = 9, SUBSCRIBER_SHAPE_SHIFT = 11, SUBSCRIBER_POINT_STAMPED = 12 };

inline void AppendString(std::vector<uint8_t>& body, const std::string& text)
{
    const uint32_t size = static_cast<uint32_t>(text.size());
    const auto* p = reinterpret_cast<const uint8_t*>(&size);
    body.insert(body.end(), p, p + sizeof(size));
    body.insert(body.end(), text.begin(), text.end());
}

inline std::vector<uint8_t> Traits(const std::string& md5, const std::string& datatype,
    const std::string& definition, uint8_t hasHeader)
{
    std::vector<uint8_t> body;
    AppendString(body, md5);
    AppendString(body, datatype);
    AppendString(body, definition);
    body.push_back(hasHeader);
    return body;
}

template <typename M>
std::vector<uint8_t> TraitsOf(int hasHeader = -1)
{
    namespace mt = ros::message_traits;
    const uint8_t flag = hasHeader < 0 ? (mt::hasHeader<M>() ? 1 : 0) : static_cast<uint8_t>(hasHeader);
    return Traits(mt::md5sum<M>(), mt::datatype<M>(), mt::definition<M>(), flag);
}

// The message as a ROS publisher puts it on a connection: its byte count, then its fields.
template <typename M>
std::vector<uint8_t> Wire(const M& message)
{
    const ros::SerializedMessage serialized = ros::serialization::serializeMessage(message);
    return std::vector<uint8_t>(serialized.buf.get(), serialized.buf.get() + serialized.num_bytes);
}

// The fields only, as a subscription relay sends them back.
template <typename M>
std::vector<uint8_t> Fields(const M& message)
{
    std::vector<uint8_t> wire = Wire(message);
    return std::vector<uint8_t>(wire.begin() + 4, wire.end());
}

template <typename M>
M Decode(const std::vector<uint8_t>& fields)
{
    M message;
    ros::serialization::IStream stream(const_cast<uint8_t*>(fields.data()), static_cast<uint32_t>(fields.size()));
    ros::serialization::deserialize(stream, message);
    return message;
}

inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace relay_test

#endif
