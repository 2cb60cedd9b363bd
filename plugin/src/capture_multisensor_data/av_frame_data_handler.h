#ifndef TARNVIEW_CAPTURE_MULTISENSOR_DATA_AV_FRAME_DATA_HANDLER_H
#define TARNVIEW_CAPTURE_MULTISENSOR_DATA_AV_FRAME_DATA_HANDLER_H

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <vector>

#include <QThread>
#include <custom/AvFrame.h>

#include "capture_multisensor_data/data_handler_base.h"
#include "qbx_vision/aliases/rename_data.h"

namespace tarnview {

// Writes the selected camera frames of one topic as PNG files. Works on its own copies;
// destroying it while it runs stops it after the file in progress and waits for it.
class AvFrameThread : public QThread {
    Q_OBJECT
public:
    AvFrameThread(std::vector<custom::AvFrameConstPtr> frames, QList<QImage> images, const QString& exportPath,
                  const QString& topic);
    ~AvFrameThread() override;
    void Dispose();

signals:
    void SaveFinished();
    void SaveFailed(SaveErrorType error, const QString& path);
    void SaveConflicting();

protected:
    void run() override;

private:
    QList<QImage> images;
    std::vector<custom::AvFrameConstPtr> frames;
    QString topic;
    QString exportPath;
    bool isConflictReported = false;  // writer thread only
    std::atomic<bool> stopRequested {false};
};

// Captures the decoded frames of one camera topic ("<camera>_avFrame").
class AvFrameDataHandler : public DataHandlerBase {
    Q_OBJECT
public:
    AvFrameDataHandler() = default;
    ~AvFrameDataHandler() override;

    static std::unique_ptr<DataHandlerBase> CreateHandler();

    int32_t Initialize(rviz::DisplayContext* context) override;
    void ShutDown() override;
    int32_t CaptureDataCount() override;
    std::vector<ros::Time> GetDataHeaderStamps() override;
    QList<QImage> GetImages(const std::vector<ros::Time>& stamps) override;
    void SaveData(const QString& path) override;
    bool IsTopicDisplayEnable() override { return isTopicDisplayEnable; }
    bool IsTopicDisplayEnable(rviz::DisplayContext*) { return true; }

    void RecvMsg(const custom::AvFrameConstPtr& frame);
    void CacheData(const custom::AvFrameConstPtr& frame);
    int32_t TransformQtImage(const custom::AvFrameConstPtr& frame, QImage& out);

    // True when the message's format is one the decoders publish and every plane holds the
    // rows swscale reads for its size and line size.
    static bool IsFrameConvertible(const custom::AvFrame& frame);

private:
    std::unique_ptr<AvFrameThread> saveThread;
    std::vector<custom::AvFrameConstPtr> cacheFrames;  // guarded by cacheMutex while capturing
    std::vector<custom::AvFrameConstPtr> selectedFrames;
    std::shared_mutex cacheMutex;
    int32_t channels = 3;
    bool isTopicDisplayEnable = false;
};

} // namespace tarnview

#endif
