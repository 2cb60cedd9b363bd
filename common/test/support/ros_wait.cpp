#include "support/ros_wait.h"

#include <gtest/gtest.h>

namespace TarnTest {

namespace {

// Left to roscpp's exit handler, the shutdown would run while the program's statics are
// being destroyed, with roscpp's own threads still locking its mutexes; done here, it runs
// after the last suite's tear-down and before the test program returns from main.
class RosShutdown : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (ros::isStarted()) {
            ros::shutdown();
        }
    }
};

const ::testing::Environment* const ROS_SHUTDOWN = ::testing::AddGlobalTestEnvironment(new RosShutdown);

}  // namespace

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
