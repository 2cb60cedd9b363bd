#ifndef TARNVIEW_QBX_VISION_PIPELINE_IPP_NODE_H
#define TARNVIEW_QBX_VISION_PIPELINE_IPP_NODE_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QObject>
#include <QString>
#include <opencv2/core.hpp>
#include <ros/time.h>
#include <rviz/properties/status_property.h>

#include "qbx_vision/pipeline/custom_frame_array_data.h"
#include "qbx_vision/pipeline/image_line_utils.h"
#include "qbx_vision/pipeline/image_mask_utils.h"
#include "qbx_vision/pipeline/image_object_utils.h"
#include "qbx_vision/pipeline/image_rectangle_utils.h"
#include "qbx_vision/pipeline/ipp_parameters.h"
#include "qbx_vision/pipeline/marker_array_utils.h"
#include "qbx_vision/pipeline/message_queue.h"
#include "qbx_vision/pipeline/texture_data.h"

namespace tarnview {

class ImageRender;

// The synchronisation node of one vision item: queues decoded frames and perception
// messages per input, matches them by time stamp on a thread of its own, draws the
// matched messages into a transparent overlay and hands frame and overlay on.
//
// Threads: the GUI thread builds, initialises and destroys the node and runs the
// slots; the camera topic's decoding thread calls SaveImageToCache; the node's own
// thread matches, draws, republishes and hands on. No signal is emitted while
// nodeMutex is held.
class IppNode : public QObject {
    Q_OBJECT
public:
    // The settings record and the renderer belong to the vision item and must outlive
    // the node; `render` may be null (the node then only republishes). The node's
    // number is taken here, once, from the process-wide counter.
    IppNode(IppParameters& parameters, ImageRender* render);
    ~IppNode() override;

    void Initialize();
    uint32_t GetIppNodeNo() const { return ippNodeNo; }

    // Decoding thread of the camera topic's decoder.
    void SaveImageToCache(const std::shared_ptr<YuvTextureData>& frame);

    void RegisterFrameArrayNode(const QString& topic, bool numbered);

    ImageUtils::ImageObjectUtils* GetImageObjectUtilsPtr() const { return &objectUtils; }
    ImageUtils::ImageRectangleUtils* GetImageRectangleUtilsPtr() const { return &rectangleUtils; }
    ImageUtils::ImageLineUtils* GetImageLineUtilsPtr() const { return &lineUtils; }
    ImageUtils::ImageFreespaceUtils* GetImageFreespaceUtilsPtr() const { return &freespaceUtils; }
    ImageUtils::ImageSemanticSegmentationUtils* GetImageSemanticSegmentationUtils() const
    {
        return &semanticSegmentationUtils;
    }
    ImageUtils::MarkerArrayUtils* GetMarkerArrayUtilsPtr() const { return &markerArrayUtils; }

    // The frame-array republisher (for inspection).
    const CustomFrameArrayData& GetFrameArrayData() const { return frameArrayData; }

    // Any thread (the vision item calls it on the GUI thread after a load): copies the
    // settings record into the node when it is marked changed. Takes nodeMutex; the
    // drawing works on a copy of its own, so the copy can change while a frame is drawn.
    void RefreshConfig();
    // Any thread: a copy of the node's settings, taken under nodeMutex (for inspection).
    IppConfig GetConfig() const;

    // Any thread: the size of every input's queue, read together under nodeMutex.
    // Empty before Initialize.
    std::map<MessageId, uint32_t> GetQueueSizes() const;

public slots:
    void OnSendObjectArray(const custom::ObjectArrayConstPtr& objectArray);
    void OnSendImgRectArray(const custom::ImageRectangleArrayConstPtr& imgRectArray);
    void OnSendImgLineArray(const custom::ImageLineArrayConstPtr& imgLineArray);
    void OnSendImgFreespace(const tarn_msgs::ImageFreespaceConstPtr& imgFreespace);
    void OnSendMarkerArray(const visualization_msgs::MarkerArrayConstPtr& markerArray);
    void OnSendSemanticSegmentation(const tarn_msgs::SemanticSegmentationConstPtr& semanticSegmentation);
    void EnableDisplay();
    void DisableDisplay();
    void OnClearQueue(MessageId messageId);

signals:
    void MessageReceived(MessageId messageId);
    void DetectedSingleFrameProcessingTime(float duration);
    void DetectedQueueFull();
    void DetectedDiscardPerceptionData() const;
    void DetectedDiscardImageData() const;
    void DetectedDataSend();
    void DetectedQueueEmpty();
    void ImageQueueStatusChanged(rviz::StatusProperty::Level level, const QString& name, const QString& text);
    void ObjectArrayQueueStatusChanged(rviz::StatusProperty::Level level, const QString& name, const QString& text);
    void ImageRectangleArrayQueueStatusChanged(rviz::StatusProperty::Level level, const QString& name,
                                               const QString& text);
    void ImageLineArrayQueueStatusChanged(rviz::StatusProperty::Level level, const QString& name,
                                          const QString& text);
    void ImageFreespaceQueueStatusChanged(rviz::StatusProperty::Level level, const QString& name,
                                          const QString& text);
    void MarkerArrayQueueStatusChanged(rviz::StatusProperty::Level level, const QString& name, const QString& text);
    void SetCroppingStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text);
    void DeleteCroppingStatus(const QString& name);
    void SemanticSegmentationQueueStatusChanged(rviz::StatusProperty::Level level, const QString& name,
                                                const QString& text);

private:
    // What the matching dropped; reported once nodeMutex is released.
    struct Discarded {
        uint32_t frames = 0;
        uint32_t messages = 0;
    };

    // Matching, with nodeMutex held.
    bool IsTimestampAligned(Discarded& discarded) const;
    std::vector<ros::Time> GetTimestampsFromInputMessages(bool& allPresent) const;
    bool IsAllTimestampMatch(const std::vector<ros::Time>& stamps) const;
    bool IsTimeStampEqual(const ros::Time& a, const ros::Time& b) const;
    ros::Time GetNewestTimestamp(const std::vector<ros::Time>& stamps) const;
    void DiscardOldMessages(const std::vector<ros::Time>& stamps, Discarded& discarded) const;
    void PopOldMessageFromQueue(const MessageId& messageId, const ros::Time& newest, Discarded& discarded) const;
    bool IsExistEnabledMsgEmpty() const;
    // Without nodeMutex.
    void ReportDiscarded(const Discarded& discarded) const;

    // The node's thread.
    void ProcessImage();
    // With nodeMutex held.
    void RefreshConfigLocked();
    void TakeDrawConfigLocked();
    void GetEnabledMessage();
    bool IsPerceptionDataExisted() const;
    std::shared_ptr<RgbaTextureData> GeneratePerceptionImage(const std::shared_ptr<YuvTextureData>& frame);
    void DrawToImage(const boost::shared_ptr<sensor_msgs::Image>& image);
    void DrawImgSemanticSegmentationToImage(cv::Mat& image, const std::string& frameId) const;
    void DrawImgFreespaceToImage(cv::Mat& image, const std::string& frameId) const;
    void DrawImgRectToImage(cv::Mat& image, const std::string& frameId) const;
    void DrawImgLineToImage(cv::Mat& image, const std::string& frameId) const;
    void DrawObjectToImage(cv::Mat& image, const std::string& frameId) const;
    void DrawMarkerArrayToImage(cv::Mat& image, const std::string& frameId);
    bool IsFrameIdMatch(const std::string& imageFrameId, const std::string& messageFrameId) const;
    void SendImageTexture(std::shared_ptr<YuvTextureData> frame, std::shared_ptr<RgbaTextureData> overlay);

    // Appends under the lock, then emits the arrival and the queue report and wakes
    // the thread. Shared by the six perception slots.
    template <typename T>
    void SavePerceptionMessage(SpecificMessageQueue<T>& queue, const T& element, MessageId id,
                               void (IppNode::*report)(rviz::StatusProperty::Level, const QString&,
                                                       const QString&));
    void ReportQueueSize(uint32_t size, uint32_t capacity, bool enabledEmpty,
                         void (IppNode::*report)(rviz::StatusProperty::Level, const QString&, const QString&));

    // The number the next node takes; numbers are never reused.
    static std::atomic<uint32_t> ippCounter;

    const uint32_t ippNodeNo;
    IppParameters& ippParameters;
    ImageRender* const imageRender;
    // Written by Initialize before the thread starts, read-only afterwards.
    std::vector<MessageId> messageIds;
    // The queues, made by Initialize before the thread starts; the map and the queue
    // contents are guarded by nodeMutex.
    std::map<MessageId, std::shared_ptr<MessageQueue>> queues;
    // Publishes on the node's thread and is registered on the GUI thread; guarded by a
    // mutex of its own, taken with no other lock of the node held.
    CustomFrameArrayData frameArrayData;
    std::shared_ptr<ImageQueue> imageQueue;
    std::shared_ptr<ObjectArrayQueue> objectArrayQueue;
    std::shared_ptr<ImageRectangleArrayQueue> imageRectangleArrayQueue;
    std::shared_ptr<ImageLineArrayQueue> imageLineArrayQueue;
    std::shared_ptr<ImageFreespaceQueue> imageFreespaceQueue;
    std::shared_ptr<SemanticSegmentationQueue> semanticSegmentationQueue;
    std::shared_ptr<MarkerArrayQueue> markerArrayQueue;
    double timeTolerance = 0.01;
    uint32_t millisecondsPerSecond = 1000;
    // Node's thread only.
    ros::Time processStartTime;
    ros::Time processEndTime;
    // Guards the queue contents, `config` while it is refreshed and read by the intake
    // and the matching, `running`, `stopRequested` and `arrivalCount`. Lock order of
    // the pipeline: the video decoder's mutex over its nodes, then nodeMutex, then the
    // mutex of `ippParameters` (taken by RefreshConfig). The renderer's mutex is never
    // taken while nodeMutex is held: drawing, republishing and the hand-off run
    // without it.
    mutable std::mutex nodeMutex;
    std::condition_variable condition;
    // Written under nodeMutex (and by Initialize before the thread starts); the GUI
    // thread, its only writer, also reads it without the lock.
    bool running = false;
    bool stopRequested = false;
    // Accepted arrivals so far (under nodeMutex): the thread, finding nothing to
    // match, sleeps until this moves instead of polling the queues.
    uint64_t arrivalCount = 0;
    std::thread thread;
    // The node's copy of the settings: written by RefreshConfig on the node's thread
    // under nodeMutex; read by the intake under nodeMutex and by the drawing on the
    // node's thread.
    IppConfig config;
    // Counts the refreshes of `config` (under nodeMutex).
    uint64_t configVersion = 1;
    // The node thread's copy of `config` for drawing, taken under nodeMutex when the
    // version moved and read without the lock while a frame is drawn. Node's thread only.
    IppConfig drawConfig;
    uint64_t drawConfigVersion = 0;
    mutable ImageUtils::ImageObjectUtils objectUtils;
    mutable ImageUtils::ImageRectangleUtils rectangleUtils;
    mutable ImageUtils::ImageLineUtils lineUtils;
    mutable ImageUtils::ImageFreespaceUtils freespaceUtils;
    mutable ImageUtils::ImageSemanticSegmentationUtils semanticSegmentationUtils;
    mutable ImageUtils::MarkerArrayUtils markerArrayUtils;
    // Node's thread only: the messages matched with the frame being drawn.
    custom::ObjectArrayConstPtr currentObjectArray;
    custom::ImageRectangleArrayConstPtr currentImgRectArray;
    custom::ImageLineArrayConstPtr currentImgLineArray;
    tarn_msgs::ImageFreespaceConstPtr currentImgFreespace;
    tarn_msgs::SemanticSegmentationConstPtr currentSemanticSegmentation;
    std::shared_ptr<MarkerArrayStamped> currentMarkerArray;
    std::atomic<bool> displayEnabled {true};
};

} // namespace tarnview

#endif
