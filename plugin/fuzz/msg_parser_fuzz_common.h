// The definitions the message parser fuzzer chooses among, shared with its seed writer.
#ifndef TARNVIEW_FUZZ_MSG_PARSER_FUZZ_COMMON_H
#define TARNVIEW_FUZZ_MSG_PARSER_FUZZ_COMMON_H

#include <string>
#include <vector>

#include <custom/ObjectArray.h>
#include <custom/RoadInfo.h>
#include <nav_msgs/Odometry.h>
#include <sensor_msgs/Image.h>
#include <sensor_msgs/Imu.h>
#include <std_msgs/UInt8MultiArray.h>
#include <visualization_msgs/MarkerArray.h>

namespace msg_parser_fuzz {

struct Fixture {
    std::string type;
    std::string definition;
};

template <typename T>
Fixture FixtureOf()
{
    return Fixture {ros::message_traits::DataType<T>::value(), ros::message_traits::Definition<T>::value()};
}

// Selector byte i (modulo the table's size plus one) picks entry i; the last value
// means the input carries its own definition up to a zero byte.
inline const std::vector<Fixture>& Fixtures()
{
    static const std::vector<Fixture> fixtures = {
        FixtureOf<sensor_msgs::Imu>(),
        FixtureOf<nav_msgs::Odometry>(),
        FixtureOf<visualization_msgs::MarkerArray>(),
        FixtureOf<sensor_msgs::Image>(),
        FixtureOf<custom::RoadInfo>(),
        FixtureOf<custom::ObjectArray>(),
        FixtureOf<std_msgs::UInt8MultiArray>(),
        Fixture {"test/TimesAndEmpties", "time t\nduration d\nstd_msgs/Empty[] e\nstring[] s\n"
                                         "=====\nMSG: std_msgs/Empty\n"},
    };
    return fixtures;
}

}  // namespace msg_parser_fuzz

#endif
