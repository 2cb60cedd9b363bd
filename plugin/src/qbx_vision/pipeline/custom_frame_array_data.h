#ifndef TARNVIEW_QBX_VISION_PIPELINE_CUSTOM_FRAME_ARRAY_DATA_H
#define TARNVIEW_QBX_VISION_PIPELINE_CUSTOM_FRAME_ARRAY_DATA_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <custom/AvFrame.h>
#include <custom/AvFrameArray.h>
#include <ros/node_handle.h>
#include <ros/publisher.h>

#include "qbx_vision/pipeline/texture_data.h"

namespace tarnview {

// Republishes a vision item's frame and overlay as one custom/AvFrameArray (element
// 0 the frame, element 1 the overlay), and only while this process itself
// subscribes the topic.
class CustomFrameArrayData {
public:
    CustomFrameArrayData();
    ~CustomFrameArrayData();
    CustomFrameArrayData(const CustomFrameArrayData&) = delete;
    CustomFrameArrayData& operator=(const CustomFrameArrayData&) = delete;

    void Initialize();
    // "/" + topic + "_frameArray" (nodeNumber -1) or + "_frameArray_<nodeNumber>",
    // resolved as ROS resolves it; a topic containing "..." changes nothing.
    void RegisterPublishNode(const QString& topic, int nodeNumber);
    void PublishMsgByFrameArray(std::shared_ptr<YuvTextureData> frame, std::shared_ptr<RgbaTextureData> overlay);
    void SetFrameArray(std::shared_ptr<YuvTextureData> frame, std::shared_ptr<RgbaTextureData> overlay);
    void Reset();

    // The resolved name the topic is advertised and compared under.
    std::string GetTopicName() const;
    // The message as last filled (for inspection; shared with the publisher).
    boost::shared_ptr<custom::AvFrameArray> GetMessage() const { return message; }

private:
    bool IsSubscribedInProcess() const;

    ros::NodeHandle nodeHandle;
    ros::Publisher publisher;
    std::string topicName;
    boost::shared_ptr<custom::AvFrameArray> message;
    const custom::AvFrame emptyPart;
    std::map<AVPixelFormat, std::vector<std::pair<int, int>>> planeTable;
    // Registration runs on the GUI thread and publication on the node's thread: both
    // use the name, the publisher and the message.
    mutable std::mutex mutex;
};

} // namespace tarnview

#endif
