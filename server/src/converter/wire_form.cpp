/*
 * Builds ROS serialized messages by hand. Allocate takes a pooled block and writes the 4-byte
 * length prefix, and FieldStream opens a stream over the bytes after it. Each wire-form function
 * then serializes the fields in message order, with WriteBlock writing the byte array as a count
 * followed by the bytes. The length each function computes must equal what its serialize calls
 * write.
 */
#include "converter/wire_form.h"

#include <cstring>

#include <boost/shared_array.hpp>
#include <ros/serialization.h>

#include "server/packet.h"

namespace Tarn {

namespace {

namespace ser = ros::serialization;

// A buffer for a message of fieldsLength bytes behind its 4-byte length, from the block pool.
ros::SerializedMessage Allocate(uint32_t fieldsLength)
{
    ros::SerializedMessage message;
    message.num_bytes = static_cast<size_t>(fieldsLength) + 4;
    // The raw block is released to shared_array together with its deleter, so it goes back to the
    // pool only when the last copy of the message buffer is dropped.
    BlockPtr block = TakeBlock(message.num_bytes);
    const BlockDeleter deleter = block.get_deleter();
    message.buf = boost::shared_array<uint8_t>(block.release(), deleter);
    std::memcpy(message.buf.get(), &fieldsLength, sizeof(fieldsLength));
    message.message_start = message.buf.get() + 4;
    return message;
}

ser::OStream FieldStream(const ros::SerializedMessage& message)
{
    return ser::OStream(message.buf.get() + 4, static_cast<uint32_t>(message.num_bytes - 4));
}

void WriteBlock(ser::OStream& stream, const uint8_t* data, uint32_t size)
{
    ser::serialize(stream, size);
    // Skipping memcpy for an empty array means a null data pointer with size 0 is never passed to
    // it.
    if (size > 0) {
        std::memcpy(stream.advance(size), data, size);
    }
}

}  // namespace

ros::SerializedMessage CloudWireForm(const sensor_msgs::PointCloud2& cloud, const uint8_t* data, uint32_t size)
{
    // The fields in the order of sensor_msgs/PointCloud2; data is the one but last.
    const uint32_t length = ser::serializationLength(cloud.header) + 4 + 4 + ser::serializationLength(cloud.fields) +
                            1 + 4 + 4 + 4 + size + 1;
    ros::SerializedMessage message = Allocate(length);
    ser::OStream stream = FieldStream(message);
    ser::serialize(stream, cloud.header);
    ser::serialize(stream, cloud.height);
    ser::serialize(stream, cloud.width);
    ser::serialize(stream, cloud.fields);
    ser::serialize(stream, cloud.is_bigendian);
    ser::serialize(stream, cloud.point_step);
    ser::serialize(stream, cloud.row_step);
    WriteBlock(stream, data, size);
    ser::serialize(stream, cloud.is_dense);
    return message;
}

ros::SerializedMessage VideoWireForm(const custom::Video& video, const uint8_t* data, uint32_t size)
{
    const uint32_t length = ser::serializationLength(video.header) + 4 + size;
    ros::SerializedMessage message = Allocate(length);
    ser::OStream stream = FieldStream(message);
    ser::serialize(stream, video.header);
    WriteBlock(stream, data, size);
    return message;
}

}  // namespace Tarn
