#ifndef TARNVIEW_RECORD_VIDEO_DATA_VISION_DATA_HANDLER_H
#define TARNVIEW_RECORD_VIDEO_DATA_VISION_DATA_HANDLER_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <QString>
#include <custom/AvFrame.h>
#include <custom/AvFrameArray.h>
#include <ros/node_handle.h>
#include <ros/subscriber.h>

#include "qbx_vision/aliases/rename_data.h"
#include "record_video_data/data_recorder_base.h"
#include "record_video_data/ffmpeg_filter.h"

namespace tarnview {

// The recorder of one camera stream as the vision display shows it: a
// custom/AvFrameArray topic whose messages carry the decoded frame (element 0) and
// its drawn overlay (element 1), composed and encoded at 30 pictures a second.
//
// Threads: messages arrive on the GUI thread (the global ROS queue that rviz spins);
// only the newest is kept, swapped under msgMutex, and the encoding thread copies
// its two frames under the same lock and works on the copies.
class VisionDataHandler : public DataRecorderBase {
    Q_OBJECT
public:
    VisionDataHandler();
    ~VisionDataHandler() override;

    static std::unique_ptr<DataRecorderBase> CreateDataHandler();

    void ShutDown() override;
    QImage GetPreviewImage() override { return previewImage; }
    std::pair<int, int> GetDataResolution() override { return dataResolution; }
    bool GetIsInitFilter() const override { return filter.GetIsInitialized(); }
    bool GetIsPreviewImageReady() const override { return previewReady; }

    void RecvFrameArrayMsg(const boost::shared_ptr<const custom::AvFrameArray>& msg);
    // The file name's parts: the camera's export name and "-<sec>-<nsec>".
    QString GetExportTopicName();
    std::string GetTimeStamp();

public slots:
    void Recording() override;
    void OnTimeout() override;

protected:
    bool InitSubscriber(rviz::DisplayContext* context) override;
    bool Start() override;
    bool StartSubscriber() override;
    // One picture: the empty picture, or the newest message composed; false when
    // nothing was encoded.
    virtual bool EncodeFrame(bool useEmptyFrame);

    void ConvertImage();
    void InitEmptyFrame();
    void ResetFilter(int pictureWidth, int pictureHeight);
    bool IsMsgReady() const;
    bool IsNeedOverlayFrame(const custom::AvFrame& frame) const;
    // Copies of the newest message's two frames; false when there is no usable message.
    bool CopyFrames(custom::AvFrame& frame, custom::AvFrame& overlay) const;

    ros::Subscriber subscriber;
    ros::NodeHandle nodeHandle;
    mutable std::mutex msgMutex;
    std::atomic<int> idleTicks{0};
    int emptyFrameLimit = 30;
    std::atomic<bool> previewReady{false};
    boost::shared_ptr<const custom::AvFrameArray> lastMsg;  // guarded by msgMutex
    custom::AvFrame emptyFrame;
    FfmpegFilter filter;  // GUI thread before the threads run, encoding thread while they do
    std::pair<int, int> dataResolution{0, 0};
    RenameData renameData;
    bool overlayFailing = false;  // encoding thread: a run of overlay failures is logged once
};

} // namespace tarnview

#endif
