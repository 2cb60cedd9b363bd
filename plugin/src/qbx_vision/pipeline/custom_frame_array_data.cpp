/*
 * Republishes a vision item's current frame and overlay on a ROS topic as a two-element
 * custom::AvFrameArray. RegisterPublishNode builds and resolves the topic name and advertises it.
 * Initialize must run to create the message, because publication is skipped while there is none.
 * Each PublishMsgByFrameArray call runs only while this process itself subscribes the topic: it
 * empties both elements, copies the frame's planes into element 0 and the overlay's pixels into
 * element 1, then publishes. One mutex guards the name, the publisher and the message across the
 * registering and publishing threads.
 */
#include "qbx_vision/pipeline/custom_frame_array_data.h"

#include <algorithm>
#include <exception>

#include <boost/make_shared.hpp>
#include <ros/names.h>
#include <ros/topic_manager.h>

#include "common/logger.h"
#include "qbx_vision/qbx_vision_log.h"

namespace tarnview {
namespace {

// Outgoing message queue length given to advertise.
constexpr uint32_t kQueueSize = 10;
// The overlay element is described as BGRA, with four bytes per pixel.
constexpr int32_t kOverlayFormat = AV_PIX_FMT_BGRA;
constexpr int32_t kOverlayBytesPerPixel = 4;

// An empty exception text gets the generic message; any other text is appended to the message that
// carries info.
void LogException(const std::string& info)
{
    if (info.empty()) {
        LogVision(Tarn::Error, Tarn::kUnexpectedException);
    } else {
        LogVision(Tarn::Error,
                  std::string(Tarn::kUnexpectedExceptionWithInfo) + info);
    }
}

} // namespace

// For each supported pixel format there is one (numerator, divisor) pair per plane, and a plane
// holds height * numerator / divisor rows of linesize bytes. Frames in any other format are sent
// with their header and size but no planes.
CustomFrameArrayData::CustomFrameArrayData()
    : planeTable {{AV_PIX_FMT_YUV420P, {{1, 1}, {1, 2}, {1, 2}}},
                  {AV_PIX_FMT_YUVJ420P, {{1, 1}, {1, 2}, {1, 2}}},
                  {AV_PIX_FMT_NV12, {{1, 1}, {1, 2}}}}
{
}

CustomFrameArrayData::~CustomFrameArrayData()
{
    std::lock_guard<std::mutex> lock(mutex);
    // The publisher is shut down under the lock, so no publish can run on it at the same time.
    publisher.shutdown();
}

void CustomFrameArrayData::Initialize()
{
    std::lock_guard<std::mutex> lock(mutex);
    message = boost::make_shared<custom::AvFrameArray>();
    // Element 0 holds the frame and element 1 the overlay.
    message->AvFrameArray.resize(2);
}

void CustomFrameArrayData::RegisterPublishNode(const QString& topic, int nodeNumber)
{
    try {
        // A name containing "..." is not registered, and the previous topic and publisher stay in
        // place.
        if (topic.contains("...")) {
            return;
        }
        const std::string suffix =
            nodeNumber == -1 ? std::string("_frameArray") : "_frameArray_" + std::to_string(nodeNumber);
        const std::string name = "/" + topic.toUtf8().toStdString() + suffix;
        // ROS reports subscribed topics by their resolved names ("//a" is "/a"), so
        // the name is kept resolved: the subscription test then compares like with like.
        const std::string resolved = nodeHandle.resolveName(name);
        std::lock_guard<std::mutex> lock(mutex);
        topicName = resolved;
        // The topic is not latched, so a late subscriber gets only the messages sent after it
        // joins.
        publisher = nodeHandle.advertise<custom::AvFrameArray>(resolved, kQueueSize, false);
    } catch (const std::exception& exception) {
        LogException(exception.what());
    } catch (...) {
        LogException(std::string());
    }
}

std::string CustomFrameArrayData::GetTopicName() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return topicName;
}

bool CustomFrameArrayData::IsSubscribedInProcess() const
{
    ros::V_string subscribed;
    ros::TopicManager::instance()->getSubscribedTopics(subscribed);
    // topicName is read without locking; the only caller here already holds the mutex.
    return std::find(subscribed.begin(), subscribed.end(), topicName) != subscribed.end();
}

void CustomFrameArrayData::PublishMsgByFrameArray(std::shared_ptr<YuvTextureData> frame,
                                                  std::shared_ptr<RgbaTextureData> overlay)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Nothing is copied while the name is unset, the message is missing, or no subscriber exists
    // in this process.
    if (topicName.empty() || !message || !IsSubscribedInProcess()) {
        return;
    }
    // SetFrameArray takes no lock of its own; the one held here covers it.
    SetFrameArray(std::move(frame), std::move(overlay));
    publisher.publish(*message);
}

void CustomFrameArrayData::Reset()
{
    if (!message) {
        return;
    }
    // Both elements are replaced by default parts, so nothing from the last frame survives when
    // the new frame lacks a picture or an overlay.
    message->AvFrameArray.assign(2, emptyPart);
}

void CustomFrameArrayData::SetFrameArray(std::shared_ptr<YuvTextureData> frame,
                                         std::shared_ptr<RgbaTextureData> overlay)
{
    if (!message) {
        return;
    }
    Reset();
    // A payload whose frame could not be allocated carries no picture: its element
    // stays empty.
    const AVFrame* f = frame ? frame->GetAvFrame() : nullptr;
    if (f != nullptr) {
        custom::AvFrame& framePart = message->AvFrameArray[0];
        const std_msgs::Header& header = frame->GetFrameHeader();
        framePart.header.seq = header.seq;
        framePart.header.stamp = header.stamp;
        framePart.header.frame_id = header.frame_id;
        framePart.height = f->height;
        framePart.width = f->width;
        framePart.format = f->format;
        const auto planes = planeTable.find(static_cast<AVPixelFormat>(f->format));
        if (planes != planeTable.end()) {
            const std::size_t count = planes->second.size();
            // Line sizes are copied for as many planes as the format has, even when a plane's data
            // is skipped below.
            framePart.linesize.assign(f->linesize, f->linesize + count);
            framePart.data.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                const int numerator = planes->second[i].first;
                const int divisor = planes->second[i].second;
                // Example: a YUV420P frame 480 rows high with a chroma line size of 320 gives 480
                // * 1 * 320 / 2 = 76800 bytes for planes 1 and 2. The product is taken in 64 bits.
                const int64_t bytes = static_cast<int64_t>(f->height) * numerator * f->linesize[i] / divisor;
                // A plane without data or with rows stored bottom-up (negative line
                // size) is not copied: its byte count would not describe its buffer.
                if (f->data[i] != nullptr && bytes > 0) {
                    framePart.data[i].data.assign(f->data[i], f->data[i] + bytes);
                }
            }
        }
    }
    const boost::shared_ptr<sensor_msgs::Image> image = overlay ? overlay->GetSensorImage() : nullptr;
    if (image) {
        custom::AvFrame& overlayPart = message->AvFrameArray[1];
        overlayPart.format = kOverlayFormat;
        overlayPart.height = static_cast<int32_t>(image->height);
        overlayPart.width = static_cast<int32_t>(image->width);
        overlayPart.linesize.assign(1, static_cast<int32_t>(image->width) * kOverlayBytesPerPixel);
        overlayPart.data.resize(1);
        // The overlay's pixel bytes are copied into the message, and each row is described as
        // width * 4 bytes.
        overlayPart.data[0].data = image->data;
    }
}

} // namespace tarnview
