#include "record_video_data/vision_data_handler.h"

#include <exception>

#include <OgreImage.h>
#include <OgreResourceGroupManager.h>
#include <ros/time.h>

#include "record_video_data/encoder.h"
#include "common/frame_converter.h"
#include "record_video_data/recording_log.h"
#include "record_video_data/recording_names.h"

namespace tarnview {

namespace {


constexpr int kGreyFormat = 8;  // AV_PIX_FMT_GRAY8

} // namespace

VisionDataHandler::VisionDataHandler() = default;

VisionDataHandler::~VisionDataHandler()
{
    // Closing the subscription first stops callbacks from writing lastMsg while members are being
    // torn down.
    subscriber.shutdown();
    // The base stops the threads; they must not run a tick on members being destroyed.
    isActive = false;
    CloseRecordData();
    ShutDownTimerThread();
    ShutDownEncodingThread();
}

std::unique_ptr<DataRecorderBase> VisionDataHandler::CreateDataHandler()
{
    return std::make_unique<VisionDataHandler>();
}

bool VisionDataHandler::InitSubscriber(rviz::DisplayContext*)
{
    return StartSubscriber();
}

bool VisionDataHandler::StartSubscriber()
{
    try {
        // Queue of 30 messages; a failure to subscribe is logged and returned as false.
        subscriber = nodeHandle.subscribe<custom::AvFrameArray>(topic, 30, &VisionDataHandler::RecvFrameArrayMsg,
                                                               this);
        return true;
    } catch (const std::exception& exception) {
        LogRecording.Exception(&exception);
    } catch (...) {
        LogRecording.Exception(nullptr);
    }
    return false;
}

void VisionDataHandler::RecvFrameArrayMsg(const boost::shared_ptr<const custom::AvFrameArray>& msg)
{
    {
        std::lock_guard<std::mutex> lock(msgMutex);
        lastMsg = msg;
    }
    idleTicks = 0;
    // Only one preview conversion happens: after a success previewReady blocks further ones, and
    // ConvertImage closes the subscription.
    if (recordState == StatePreviewing && !previewReady) {
        try {
            ConvertImage();
        } catch (const std::exception& exception) {
            LogRecording.Exception(&exception);
        } catch (...) {
            LogRecording.Exception(nullptr);
        }
    }
}

bool VisionDataHandler::IsMsgReady() const
{
    std::lock_guard<std::mutex> lock(msgMutex);
    return lastMsg != nullptr && lastMsg->AvFrameArray.size() >= 2;
}

bool VisionDataHandler::IsNeedOverlayFrame(const custom::AvFrame& frame) const
{
    // An overlay with a negative format or a zero size counts as absent, and the frame is used
    // alone.
    return frame.format >= 0 && frame.width != 0 && frame.height != 0;
}

bool VisionDataHandler::CopyFrames(custom::AvFrame& frame, custom::AvFrame& overlay) const
{
    std::lock_guard<std::mutex> lock(msgMutex);
    // Checked again under this lock, because a newer message with fewer elements may have replaced
    // the one IsMsgReady saw.
    if (lastMsg == nullptr || lastMsg->AvFrameArray.size() < 2) {
        return false;
    }
    // Copied under the lock, so encoding and conversion then work without holding it.
    frame = lastMsg->AvFrameArray[0];
    overlay = lastMsg->AvFrameArray[1];
    return true;
}

void VisionDataHandler::ResetFilter(int pictureWidth, int pictureHeight)
{
    if (filter.GetIsInitialized()) {
        // A graph that is already set up is cleared first, so it is built again for the new size.
        filter.Clear();
    }
    filter.Initialize({pictureWidth, pictureHeight});
}

void VisionDataHandler::ConvertImage()
{
    if (!IsMsgReady()) {
        LogRecording(Tarn::Error, "Failed to Convert image: Message is empty.");
        return;
    }
    // One message makes the preview; the subscription opens again when recording starts.
    subscriber.shutdown();
    previewReady = false;
    custom::AvFrame frame;
    custom::AvFrame overlay;
    if (!CopyFrames(frame, overlay)) {
        return;
    }
    dataResolution = {frame.width, frame.height};
    bool converted = false;
    if (IsNeedOverlayFrame(overlay)) {
        ResetFilter(frame.width, frame.height);
        if (!filter.GetIsInitialized()) {
            LogRecording(Tarn::Error, "Failed to Convert image: Filter Initialize failed.");
            return;
        }
        if (!filter.OverlayMsg(frame, overlay)) {
            LogRecording(Tarn::Error, "Failed to Convert image: Message overlay failed.");
            return;
        }
        converted = FrameConverter(LogRecording).ConvertDataToQtImage(filter.GetOutputFrame(), previewImage);
    } else {
        converted = FrameConverter(LogRecording).ConvertDataToQtImage(frame, previewImage);
    }
    if (!converted) {
        LogRecording(Tarn::Error, "Failed to Convert image: Convert message to qt image failed.");
        return;
    }
    previewReady = true;
}

QString VisionDataHandler::GetExportTopicName()
{
    // The preview grid labels the topic's tile by the same rule.
    return RenameData::GetCameraFileName(CameraRecordingName(renameData, QString::fromStdString(topic)));
}

std::string VisionDataHandler::GetTimeStamp()
{
    custom::AvFrame frame;
    custom::AvFrame overlay;
    if (!CopyFrames(frame, overlay)) {
        return std::string();
    }
    // Example: sec 12 and nsec 345 give "-12-345"; with no usable message the suffix is empty.
    return "-" + std::to_string(frame.header.stamp.sec) + "-" + std::to_string(frame.header.stamp.nsec);
}

void VisionDataHandler::InitEmptyFrame()
{
    emptyFrame = custom::AvFrame();
    emptyFrame.format = kGreyFormat;
    try {
        Ogre::Image image;
        image.load("no_image.png", Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
        const int imageWidth = static_cast<int>(image.getWidth());
        const int imageHeight = static_cast<int>(image.getHeight());
        // One byte per pixel: a 64 by 48 picture needs 3072 bytes, and the image must hold at
        // least that many.
        const size_t bytes = static_cast<size_t>(imageWidth) * imageHeight;
        if (imageWidth > 0 && imageHeight > 0 && image.getSize() >= bytes) {
            emptyFrame.width = imageWidth;
            emptyFrame.height = imageHeight;
            emptyFrame.linesize = {imageWidth};
            emptyFrame.data.resize(1);
            emptyFrame.data[0].data.assign(image.getData(), image.getData() + bytes);
            return;
        }
    } catch (const std::exception& exception) {
        LogRecording.Exception(&exception);
    } catch (...) {
        LogRecording.Exception(nullptr);
    }
    // Without the engine's picture a plain grey one of the recording size stands in.
    emptyFrame.width = std::max(width, 2);
    emptyFrame.height = std::max(height, 2);
    emptyFrame.linesize = {emptyFrame.width};
    emptyFrame.data.resize(1);
    emptyFrame.data[0].data.assign(static_cast<size_t>(emptyFrame.width) * emptyFrame.height, 128);
}

bool VisionDataHandler::Start()
{
    // With no usable message the name is the export name alone; a refused file ends Start before
    // the encoder is touched.
    if (!ClaimFile(GetExportTopicName().toStdString() + GetTimeStamp())) {
        return false;
    }
    idleTicks = 0;
    InitEmptyFrame();
    ResetFilter(width, height);
    encoder->Initialize(filePath, width, height);
    encoder->InitWriteHeader();
    return encoder->GetIsInitialized();
}

void VisionDataHandler::OnTimeout()
{
    ++idleTicks;
}

void VisionDataHandler::Recording()
{
    if (recordState != StateRecording || !isActive) {
        return;
    }
    try {
        const ros::WallTime before = ros::WallTime::now();
        // Only pictures that were actually encoded add their duration in milliseconds.
        if (EncodeFrame(idleTicks > emptyFrameLimit)) {
            AddEncodingDuration((ros::WallTime::now() - before).toSec() * 1000.0);
        }
    } catch (const std::exception& exception) {
        LogRecording.Exception(&exception);
    } catch (...) {
        LogRecording.Exception(nullptr);
    }
}

bool VisionDataHandler::EncodeFrame(bool useEmptyFrame)
{
    if (useEmptyFrame) {
        const bool encoded = encoder->Encode(emptyFrame);
        if (!encoded) {
            ShutDown();
        }
        return encoded;
    }
    custom::AvFrame frame;
    custom::AvFrame overlay;
    if (!CopyFrames(frame, overlay)) {
        // With no usable message nothing is encoded, and the recording goes on.
        return false;
    }
    bool encoded = false;
    if (IsNeedOverlayFrame(overlay)) {
        // A failed overlay cleared the graph: build it again for this picture.
        if (!filter.GetIsInitialized()) {
            filter.Initialize({width, height});
        }
        if (!filter.GetIsInitialized() || !filter.OverlayMsg(frame, overlay)) {
            // A run of failures is logged once; the next success clears the flag.
            if (!overlayFailing) {
                LogRecording(Tarn::Error, "Failed to Convert image: Message overlay failed.");
            }
            overlayFailing = true;
            // A failed overlay skips this picture but, unlike an encoder failure, does not shut
            // down.
            return false;
        }
        overlayFailing = false;
        encoded = encoder->Encode(filter.GetOutputFrame());
    } else {
        encoded = encoder->Encode(frame);
    }
    if (!encoded) {
        LogRecording(Tarn::Error, "The frame of " + topic + " encode failed.");
        ShutDown();
        return false;
    }
    return true;
}

void VisionDataHandler::ShutDown()
{
    subscriber.shutdown();
    DataRecorderBase::ShutDown();
}

} // namespace tarnview
