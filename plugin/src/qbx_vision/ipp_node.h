/*
 * Declares IppNode, which keeps one queue per input (the image plus six perception kinds) in
 * `queues`, keyed by MessageId. SaveImageToCache and the six perception slots fill those queues.
 * The node's own thread matches their time stamps under nodeMutex, draws the matched messages into
 * an RGBA overlay through the six utility objects, and passes frame and overlay to
 * SendImageTexture. The thread sleeps on `condition` until arrivalCount moves or stopRequested is
 * set. Parameters and renderer are reached through references to the owner's unique_ptrs, not
 * owned here.
 */
#ifndef TARNVIEW_QBX_VISION_IPP_NODE_H
#define TARNVIEW_QBX_VISION_IPP_NODE_H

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

#include "qbx_vision/custom_frame_array_data.h"
#include "qbx_vision/image_line_utils.h"
#include "qbx_vision/image_mask_utils.h"
#include "qbx_vision/image_object_utils.h"
#include "qbx_vision/image_rectangle_utils.h"
#include "qbx_vision/ipp_parameters.h"
#include "qbx_vision/marker_array_utils.h"
#include "qbx_vision/message_queue.h"
#include "qbx_vision/texture_data.h"

namespace tarnview {

// Only a forward declaration is needed, because the node holds nothing but a reference to a
// unique_ptr of it.
class ImageRender;

// The synchronisation node of one vision item: queues decoded frames and perception
// messages per input, matches them by time stamp on a thread of its own, draws the
// matched messages into a transparent overlay and hands frame and overlay on.
class IppNode : public QObject {
    Q_OBJECT
public:
    // Both arguments are kept by reference, so the owner's unique_ptrs must outlive the node. A
    // pointer later reset in them is also what the node then sees.
    IppNode(const std::unique_ptr<IppParameters>& parameters, const std::unique_ptr<ImageRender>& render);
    ~IppNode() override;

    void Initialize();
    uint32_t GetIppNodeNo() const { return ippNodeNo; }

    // Decoding thread of the camera topic's decoder.
    void SaveImageToCache(const std::shared_ptr<YuvTextureData>& frame);

    void RegisterFrameArrayNode(const QString& topic, bool numbered);

    // These const getters hand out non-const pointers because the utility members are mutable.
    // Callers can change drawing state through a const node, and the pointers stay valid only
    // while the node lives.
    ImageUtils::ImageObjectUtils* GetImageObjectUtilsPtr() const { return &objectUtils; }
    ImageUtils::ImageRectangleUtils* GetImageRectangleUtilsPtr() const { return &rectangleUtils; }
    ImageUtils::ImageLineUtils* GetImageLineUtilsPtr() const { return &lineUtils; }
    ImageUtils::ImageFreespaceUtils* GetImageFreespaceUtilsPtr() const { return &freespaceUtils; }
    // Unlike its neighbours this getter has no Ptr suffix, but it returns a pointer in the same
    // way.
    ImageUtils::ImageSemanticSegmentationUtils* GetImageSemanticSegmentationUtils() const
    {
        return &semanticSegmentationUtils;
    }
    ImageUtils::MarkerArrayUtils* GetMarkerArrayUtilsPtr() const { return &markerArrayUtils; }

    // The frame-array republisher (for inspection).
    const CustomFrameArrayData& GetFrameArrayData() const { return frameArrayData; }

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
    // Returns the node's own map by reference, not a copy, and takes no lock itself.
    std::map<MessageId, std::shared_ptr<MessageQueue>>& GetQueues();

signals:
    void MessageReceived(MessageId messageId);
    void DetectedSingleFrameProcessingTime(float duration);
    void DetectedQueueFull();
    // These two are declared const so that const members, such as the const discard helpers, can
    // emit them.
    void DetectedDiscardPerceptionData() const;
    void DetectedDiscardImageData() const;
    void DetectedDataSend();
    void DetectedQueueEmpty();
    // One status signal per queue kind, each carrying an rviz status level, an entry name and a
    // text. ReportQueueSize is handed a pointer to one of them.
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
    // Matching, with nodeMutex held.
    bool IsTimestampAligned() const;
    std::vector<ros::Time> GetTimestampsFromInputMessages(bool& allPresent) const;
    bool IsAllTimestampMatch(const std::vector<ros::Time>& stamps) const;
    bool IsTimeStampEqual(const ros::Time& a, const ros::Time& b) const;
    ros::Time GetNewestTimestamp(const std::vector<ros::Time>& stamps) const;
    void DiscardOldMessages(const std::vector<ros::Time>& stamps) const;
    // Being const does not stop these from popping, because the queues are reached through
    // shared_ptr members and only the pointers are const.
    void PopOldMessageFromQueue(const MessageId& messageId, const ros::Time& newest) const;
    bool IsExistEnabledMsgEmpty() const;

    // The node's thread.
    void ProcessImage();
    void RefreshConfig();
    void GetEnabledMessage();
    bool IsPerceptionDataExisted() const;
    // Returns a separate RGBA overlay, leaving the YUV frame untouched, so that both can be handed
    // on together.
    std::shared_ptr<RgbaTextureData> GeneratePerceptionImage(const std::shared_ptr<YuvTextureData>& frame);
    void DrawToImage(const boost::shared_ptr<sensor_msgs::Image>& image);
    void DrawImgSemanticSegmentationToImage(cv::Mat& image, const std::string& frameId) const;
    void DrawImgFreespaceToImage(cv::Mat& image, const std::string& frameId) const;
    void DrawImgRectToImage(cv::Mat& image, const std::string& frameId) const;
    void DrawImgLineToImage(cv::Mat& image, const std::string& frameId) const;
    void DrawObjectToImage(cv::Mat& image, const std::string& frameId) const;
    void DrawMarkerArrayToImage(cv::Mat& image, const std::string& frameId);
    bool IsFrameIdMatch(const std::string& imageFrameId, const std::string& messageFrameId) const;
    // Takes both pointers by value, so the frame and overlay stay alive while this call runs.
    void SendImageTexture(std::shared_ptr<YuvTextureData> frame, std::shared_ptr<RgbaTextureData> overlay);

    // Appends under the lock, then emits the arrival and the queue report and wakes
    // the thread. Shared by the six perception slots.
    template <typename T>
    void SavePerceptionMessage(SpecificMessageQueue<T>& queue, const T& element, MessageId id,
                               void (IppNode::*report)(rviz::StatusProperty::Level, const QString&,
                                                       const QString&));
    // The member-function pointer lets one routine turn any queue's size and capacity into the
    // matching status signal.
    void ReportQueueSize(uint32_t size, uint32_t capacity, bool enabledEmpty,
                         void (IppNode::*report)(rviz::StatusProperty::Level, const QString&, const QString&));

    // A single counter shared by every IppNode in the process.
    static uint32_t ippCounter;

    uint32_t ippNodeNo;
    uint32_t threadStartDelay = 2000;
    const std::unique_ptr<IppParameters>& ippParameters;
    const std::unique_ptr<ImageRender>& imageRender;
    std::vector<MessageId> messageIds;
    // The typed queues below are shared_ptrs, so the same object can also sit in this map under
    // its base MessageQueue type.
    std::map<MessageId, std::shared_ptr<MessageQueue>> queues;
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
    ros::Time processStartTime;
    ros::Time processEndTime;
    // Declared mutable so that const members can lock it.
    mutable std::mutex nodeMutex;
    std::condition_variable condition;
    bool running = false;
    bool stopRequested = false;
    // Accepted arrivals so far (under nodeMutex): the thread, finding nothing to
    // match, sleeps until this moves instead of polling the queues.
    uint64_t arrivalCount = 0;
    // A std::thread that is still joinable when destroyed calls std::terminate, so it has to be
    // joined before the node is torn down. It is declared after the mutex, condition and flags it
    // uses, so those are destroyed after it.
    std::thread thread;
    IppConfig config;
    // Declared mutable so that the const Draw helpers and the const getters above can use and hand
    // out the utilities.
    mutable ImageUtils::ImageObjectUtils objectUtils;
    mutable ImageUtils::ImageRectangleUtils rectangleUtils;
    mutable ImageUtils::ImageLineUtils lineUtils;
    mutable ImageUtils::ImageFreespaceUtils freespaceUtils;
    mutable ImageUtils::ImageSemanticSegmentationUtils semanticSegmentationUtils;
    mutable ImageUtils::MarkerArrayUtils markerArrayUtils;
    custom::ObjectArrayConstPtr currentObjectArray;
    custom::ImageRectangleArrayConstPtr currentImgRectArray;
    custom::ImageLineArrayConstPtr currentImgLineArray;
    tarn_msgs::ImageFreespaceConstPtr currentImgFreespace;
    tarn_msgs::SemanticSegmentationConstPtr currentSemanticSegmentation;
    std::shared_ptr<MarkerArrayStamped> currentMarkerArray;
    // Atomic, so EnableDisplay and DisableDisplay can flip it without taking nodeMutex while the
    // node's thread reads it.
    std::atomic<bool> displayEnabled {true};
};

} // namespace tarnview

#endif
