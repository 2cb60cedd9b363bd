#ifndef TARNVIEW_QBX_VISION_PIPELINE_MESSAGE_QUEUE_H
#define TARNVIEW_QBX_VISION_PIPELINE_MESSAGE_QUEUE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include <QMetaType>
#include <ros/time.h>
#include <std_msgs/Header.h>
#include <visualization_msgs/MarkerArray.h>

#include "qbx_vision/pipeline/texture_data.h"

namespace tarnview {

// The inputs of a synchronisation node; also the keys of its queues. The overlays
// among them are listed in overlay_inputs.h.
enum MessageId : int32_t {
    IMAGE = 0,
    OBJECT_ARRAY = 1,
    IMAGE_RECTANGLE_ARRAY = 2,
    IMAGE_LINE_ARRAY = 3,
    IMAGE_FREESPACE = 4,
    SEMANTIC_SEGMENTATION = 5,
    MARKER_ARRAY = 6,
};

// Per-input record of the overlay configuration; only the enabled flag is used.
class Message {
public:
    Message() = default;
    Message(const Message&) = default;
    Message& operator=(const Message&) = default;
    virtual ~Message() = default;

    std::string text;
    bool enabled = false;
    uint32_t count = 30;
};

// A marker array with the header of its first marker, so that it can be queued
// and matched by time stamp like the perception messages that carry one.
struct MarkerArrayStamped {
    std_msgs::Header header;
    visualization_msgs::MarkerArrayConstPtr markers;
};

// Builds the stamped record of a received array; null for an array without markers,
// which is never queued.
std::shared_ptr<MarkerArrayStamped> MakeMarkerArrayStamped(const visualization_msgs::MarkerArrayConstPtr& array);

// The queue interface through which the owning node tests, times, pops and clears
// all of its queues alike. No operation locks: the owner's mutex guards them.
class MessageQueue {
public:
    virtual ~MessageQueue() = default;
    virtual uint32_t Size() const = 0;
    virtual bool Empty() const = 0;
    // Requires a non-empty queue.
    virtual ros::Time FrontTimestamp() const = 0;
    // Requires a non-empty queue.
    virtual void Pop() = 0;
    virtual void Clear() = 0;
};

// Where each element type keeps its time stamp.
inline const ros::Time& GetElementStamp(const std::shared_ptr<YuvTextureData>& frame)
{
    return frame->GetFrameHeader().stamp;
}
inline const ros::Time& GetElementStamp(const std::shared_ptr<MarkerArrayStamped>& markers)
{
    return markers->header.stamp;
}
template <typename M>
inline const ros::Time& GetElementStamp(const boost::shared_ptr<const M>& message)
{
    return message->header.stamp;
}

template <typename T>
class SpecificMessageQueue : public MessageQueue {
public:
    uint32_t Size() const override { return static_cast<uint32_t>(queue.size()); }
    bool Empty() const override { return queue.empty(); }
    ros::Time FrontTimestamp() const override { return GetElementStamp(queue.front()); }
    void Pop() override { queue.pop_front(); }
    // Swaps in a fresh container so that its storage goes together with the elements.
    void Clear() override
    {
        std::deque<T> empty;
        queue.swap(empty);
    }

    // Arrival order: front is the oldest element. The owner appends directly.
    std::deque<T> queue;
};

// The owner's append rule: an element older than the newest queued one restarts the
// queue; a queue at or above the capacity loses its oldest element (only one per
// append); the new element goes to the back. Returns the size afterwards.
template <typename T>
uint32_t AppendToQueue(SpecificMessageQueue<T>& target, const T& element, uint32_t capacity)
{
    if (!target.queue.empty() && GetElementStamp(target.queue.back()) > GetElementStamp(element)) {
        target.Clear();
    }
    if (!target.queue.empty() && target.queue.size() >= capacity) {
        target.Pop();
    }
    target.queue.push_back(element);
    return target.Size();
}

// The camera input's queue; the overlays' queues are OverlayQueue<Overlay> (overlay_inputs.h).
using ImageQueue = SpecificMessageQueue<std::shared_ptr<YuvTextureData>>;

} // namespace tarnview

Q_DECLARE_METATYPE(tarnview::MessageId)

#endif
