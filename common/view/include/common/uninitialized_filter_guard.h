#ifndef TARN_COMMON_UNINITIALIZED_FILTER_GUARD_H
#define TARN_COMMON_UNINITIALIZED_FILTER_GUARD_H

#include <cstdint>
#include <string>

#include <ros/node_handle.h>
#include <tf2/buffer_core.h>
#include <tf2_ros/message_filter.h>

namespace tarnview {

// rviz's message-filter display creates its transform filter in onInitialize, but its
// destructor clears the filter unconditionally, so a display that the class loader
// made and that was never initialised (a host that deletes it early, or an initialisation
// that failed) would crash when deleted. The destructor of every display of ours derived
// from rviz::MessageFilterDisplay calls this first: it gives such a display an idle filter
// for the base destructor to clear and delete. A display that was initialised keeps its own.
template <class Message>
void GiveUninitializedDisplayAFilter(tf2_ros::MessageFilter<Message>*& filter, const ros::NodeHandle& nodeHandle)
{
    if (filter != nullptr) {
        return;
    }
    // Never destroyed: filters made here may outlive any one display.
    static tf2::BufferCore* idleBuffer = new tf2::BufferCore();
    filter = new tf2_ros::MessageFilter<Message>(*idleBuffer, std::string(), 1U, nodeHandle);
}

}  // namespace tarnview

#endif
