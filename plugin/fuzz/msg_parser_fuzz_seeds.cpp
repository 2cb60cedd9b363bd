// Writes one roscpp-serialised message per fixture of the message parser fuzzer, each
// behind its selector byte, into the directory given as the only argument.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <ros/serialization.h>

#include "msg_parser_fuzz_common.h"

namespace {

// Sizes the buffer with serializationLength first, so serialize fills it exactly and the seed
// carries no trailing bytes.
template <typename T>
std::vector<uint8_t> Serialize(const T& message)
{
    std::vector<uint8_t> bytes(ros::serialization::serializationLength(message));
    ros::serialization::OStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ros::serialization::serialize(stream, message);
    return bytes;
}

// Writes the selector byte and then the body, the layout the fuzzer reads. It returns the stream's
// state after both writes, so a file that cannot be opened or written gives false.
bool Write(const std::string& path, uint8_t selector, const std::vector<uint8_t>& body)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(selector));
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: msg_parser_fuzz_seeds <directory>\n";
        return 2;
    }
    const std::string dir = argv[1];
    sensor_msgs::Imu imu;
    imu.header.frame_id = "imu";
    imu.header.stamp = ros::Time(1700000000, 123456789);
    imu.orientation.w = 1;
    nav_msgs::Odometry odom;
    odom.child_frame_id = "base_link";
    odom.pose.covariance[7] = 2.5;
    visualization_msgs::MarkerArray markers;
    markers.markers.resize(2);
    markers.markers[0].points.resize(3);
    markers.markers[1].colors.resize(2);
    markers.markers[1].text = "text";
    sensor_msgs::Image image;
    image.width = 8;
    image.height = 8;
    image.encoding = "mono8";
    image.data.resize(64, 7);
    custom::RoadInfo road;
    road.laneId = 1234567;
    custom::ObjectArray objects;
    objects.objectList.resize(2);
    objects.objectList[1].boxImagePolygon.resize(2);
    objects.objectList[0].textDisplay = "car";
    std_msgs::UInt8MultiArray bytes;
    bytes.layout.dim.resize(1);
    bytes.data.resize(120, 3);
    // Bytes for selector 7, the test/TimesAndEmpties fixture: sixteen bytes for the time and the
    // duration, then a four-byte count of three empty messages, a count of one string, and that
    // string's length and character.
    std::vector<uint8_t> times(16, 1);
    times.insert(times.end(), {3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'a'});
    // Selector 8 equals the fixture count (8 % 9 = 8), so the fuzzer reads this text up to the
    // zero byte as the definition and the bytes after it in field order; the constant K takes
    // none.
    std::string carried = "uint8 K = 3\nfloat32[2] f\nstring s\nPart[] parts\n=====\nMSG: fuzz/Part\nint16 v\n";
    std::vector<uint8_t> own(carried.begin(), carried.end());
    own.push_back(0);
    own.insert(own.end(), {0, 0, 128, 63, 0, 0, 0, 64, 2, 0, 0, 0, 'h', 'i', 1, 0, 0, 0, 5, 0});
    // The && chain stops at the first failed write. 0x42 picks the image again (66 % 9 = 3) with
    // bit 0x40 set, which limits arrays to 3, so the 64 pixel bytes exceed it.
    bool ok = Write(dir + "/imu", 0, Serialize(imu)) && Write(dir + "/odometry", 1, Serialize(odom)) &&
              Write(dir + "/markers", 2, Serialize(markers)) && Write(dir + "/image", 3, Serialize(image)) &&
              Write(dir + "/road", 4, Serialize(road)) && Write(dir + "/objects", 5, Serialize(objects)) &&
              Write(dir + "/bytes", 6, Serialize(bytes)) && Write(dir + "/times", 7, times) &&
              Write(dir + "/carried", 8, own) && Write(dir + "/image_small_arrays", 0x42, Serialize(image));
    return ok ? 0 : 1;
}
