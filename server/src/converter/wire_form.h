#ifndef TARN_CONVERTER_WIRE_FORM_H
#define TARN_CONVERTER_WIRE_FORM_H

// The wire form of messages whose one large byte array is still in the packet body: every other
// field is serialized from the message, the array is copied once, straight from the body into the
// buffer ROS sends. The buffer comes from the server's block pool and returns there when ROS has
// sent it. The bytes are exactly those ros::serialization makes of the whole message.

#include <cstdint>

#include <custom/Video.h>
#include <ros/serialized_message.h>
#include <sensor_msgs/PointCloud2.h>

namespace Tarn {

// cloud.data is ignored: the size bytes at data take its place.
ros::SerializedMessage CloudWireForm(const sensor_msgs::PointCloud2& cloud, const uint8_t* data, uint32_t size);
// video.data is ignored: the size bytes at data take its place.
ros::SerializedMessage VideoWireForm(const custom::Video& video, const uint8_t* data, uint32_t size);

}  // namespace Tarn

#endif
