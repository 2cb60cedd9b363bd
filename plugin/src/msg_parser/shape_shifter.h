#ifndef TARNVIEW_MSG_PARSER_SHAPE_SHIFTER_H
#define TARNVIEW_MSG_PARSER_SHAPE_SHIFTER_H

#include <cstdint>
#include <vector>

#include <ros/serialization.h>
#include <topic_tools/shape_shifter.h>

namespace RosMsgParser {

// A message of any type as received: type name, MD5 sum, full definition and bytes.
using ShapeShifter = topic_tools::ShapeShifter;

// The message's serialized bytes into buffer, reusing its capacity.
inline void copySerializedBytes(const ShapeShifter& msg, std::vector<uint8_t>& buffer)
{
    buffer.resize(msg.size());
    ros::serialization::OStream stream(buffer.data(), static_cast<uint32_t>(buffer.size()));
    msg.write(stream);
}

}  // namespace RosMsgParser

#endif
