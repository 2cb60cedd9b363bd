#ifndef TARNVIEW_QBX_VISION_DECODE_CUSTOM_AV_FRAME_DATA_H
#define TARNVIEW_QBX_VISION_DECODE_CUSTOM_AV_FRAME_DATA_H

#include <map>
#include <utility>
#include <vector>

#include <QString>
#include <custom/AvFrame.h>
#include <ros/publisher.h>

extern "C" {
#include <libavutil/frame.h>
}

namespace tarnview {

// The republishing record of one camera topic: the custom/AvFrame publisher on the
// topic + "_avFrame", the one message every decoded picture overwrites and the plane
// layout of the pixel formats the capture tool rebuilds.
//
// Thread contract: the message is written only by the decoding thread of the owner
// (inside Decode, then header/size and publish under the owner's republish mutex);
// `publisher` is guarded by the owner's republish mutex.
class CustomAvFrameData {
public:
    CustomAvFrameData();

    // Copies format, line sizes and the rows of every plane of `frame` into the
    // message. Vectors are reassigned in place, so a constant picture size allocates
    // nothing after the first picture.
    void SetCustomAvFrame(const AVFrame* frame);

    ros::Publisher publisher;
    QString topicSuffix = "_avFrame";
    custom::AvFramePtr avFrameMessage;
    // Per AVPixelFormat number, one (numerator, denominator) per plane: the plane
    // height is the picture height * numerator / denominator.
    std::map<int, std::vector<std::pair<int, int>>> planeHeightRatios;
};

} // namespace tarnview

#endif
