/*
 * Starts a ROS node once per process under an anonymous name, leaving SIGINT to the test.
 */
#include "ros_wait.h"

namespace TarnTest {

void InitRos(const std::string& nodeBaseName)
{
    if (ros::isInitialized()) {
        return;
    }
    int argc = 0;
    ros::init(argc, nullptr, nodeBaseName,
        ros::init_options::AnonymousName | ros::init_options::NoSigintHandler);
    ros::start();
}

}  // namespace TarnTest
