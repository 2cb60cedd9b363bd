#ifndef TARNVIEW_QBX_VISION_PIPELINE_IPP_NODE_H
#define TARNVIEW_QBX_VISION_PIPELINE_IPP_NODE_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include <QObject>
#include <QString>
#include <opencv2/core.hpp>
#include <ros/time.h>
#include <rviz/properties/status_property.h>

#include "qbx_vision/pipeline/custom_frame_array_data.h"
#include "qbx_vision/pipeline/ipp_parameters.h"
#include "qbx_vision/pipeline/message_queue.h"
#include "qbx_vision/pipeline/overlay_inputs.h"
#include "qbx_vision/pipeline/texture_data.h"

namespace tarnview {

class ImageRender;

// The synchronisation node of one vision item: queues decoded frames and perception
// messages per input, matches them by time stamp on a thread of its own, draws the
// matched messages into a transparent overlay and hands frame and overlay on.
//
// Threads: the GUI thread builds, initialises and destroys the node and runs the
// slots and OnSendMessage; the camera topic's decoding thread calls SaveImageToCache; the node's own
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

    // The drawing of one overlay type (its status signals are connected on the GUI thread).
    template <typename Overlay>
    typename Overlay::Utils* GetOverlayUtils() const
    {
        return &std::get<OverlayLane<Overlay>>(lanes).utils;
    }

    // GUI thread (the perception handlers' hand-off): queues a message of any overlay
    // type of the table, matches it on the node's thread and reports its arrival and
    // its queue.
    template <typename M>
    void OnSendMessage(const boost::shared_ptr<M>& message);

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
    // The queue report of one input after each arrival ("Queue Status").
    void QueueStatusChanged(MessageId messageId, rviz::StatusProperty::Level level, const QString& name,
                            const QString& text);
    void SetCroppingStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text);
    void DeleteCroppingStatus(const QString& name);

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
    bool IsFrameIdMatch(const std::string& imageFrameId, const std::string& messageFrameId) const;
    void SendImageTexture(std::shared_ptr<YuvTextureData> frame, std::shared_ptr<RgbaTextureData> overlay);

    // One overlay type's part of the node: its queue, the element matched with the
    // frame being drawn and its drawing.
    template <typename Overlay>
    struct OverlayLane {
        // Made by Initialize before the thread starts; its contents are guarded by nodeMutex.
        std::shared_ptr<OverlayQueue<Overlay>> queue;
        // Node's thread only: the element matched with the frame being drawn.
        typename Overlay::Element current;
        // Draws on the node's thread.
        typename Overlay::Utils utils;
    };

    // `append(capacity)` appends under nodeMutex and returns the queue's size; then
    // the arrival and the queue report are emitted and the thread is woken. Shared by
    // the camera frames and every overlay type.
    template <typename Append>
    void Accept(MessageId id, Append&& append);
    void ReportQueueSize(MessageId id, uint32_t size, uint32_t capacity, bool enabledEmpty);
    static void LogException(const std::exception* exception);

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
    // One lane per overlay type, in the table's (drawing) order.
    mutable PerOverlay<OverlayLane> lanes;
    std::atomic<bool> displayEnabled {true};
};

template <typename M>
void IppNode::OnSendMessage(const boost::shared_ptr<M>& message)
{
    using Overlay = OverlayOf<std::remove_const_t<M>>;
    if (!running) {
        return;
    }
    try {
        const typename Overlay::Element element = Overlay::ToElement(message);
        if (!element) {
            return;
        }
        OverlayQueue<Overlay>& queue = *std::get<OverlayLane<Overlay>>(lanes).queue;
        Accept(Overlay::kId, [&](uint32_t capacity) { return AppendToQueue(queue, element, capacity); });
    } catch (const std::exception& e) {
        LogException(&e);
    } catch (...) {
        LogException(nullptr);
    }
}

template <typename Append>
void IppNode::Accept(MessageId id, Append&& append)
{
    uint32_t size = 0;
    uint32_t capacity = 0;
    bool enabledEmpty = false;
    {
        std::lock_guard<std::mutex> lock(nodeMutex);
        capacity = config.syncQueueSize;
        size = append(capacity);
        enabledEmpty = IsExistEnabledMsgEmpty();
        ++arrivalCount;
    }
    emit MessageReceived(id);
    ReportQueueSize(id, size, capacity, enabledEmpty);
    condition.notify_one();
}

} // namespace tarnview

#endif
