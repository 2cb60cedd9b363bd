#include "qbx_vision/pipeline/message_queue.h"

#include <rviz/properties/status_property.h>

namespace tarnview {
namespace {

// The node's signals carry these types across threads (queued connections), so they
// are known to Qt's meta-type system from the moment the library is loaded.
const int kMetaTypesRegistered = [] {
    qRegisterMetaType<tarnview::MessageId>("MessageId");
    qRegisterMetaType<tarnview::MessageId>("tarnview::MessageId");
    qRegisterMetaType<rviz::StatusProperty::Level>("rviz::StatusProperty::Level");
    return 0;
}();

} // namespace

std::shared_ptr<MarkerArrayStamped> MakeMarkerArrayStamped(const visualization_msgs::MarkerArrayConstPtr& array)
{
    if (!array || array->markers.empty()) {
        return nullptr;
    }
    auto stamped = std::make_shared<MarkerArrayStamped>();
    const std_msgs::Header& first = array->markers.front().header;
    stamped->header.seq = first.seq;
    stamped->header.stamp = first.stamp;
    stamped->header.frame_id = first.frame_id;
    stamped->markers = array;
    return stamped;
}

} // namespace tarnview
