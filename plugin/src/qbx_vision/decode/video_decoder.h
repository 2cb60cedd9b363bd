#ifndef TARNVIEW_QBX_VISION_DECODE_VIDEO_DECODER_H
#define TARNVIEW_QBX_VISION_DECODE_VIDEO_DECODER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <deque>
#include <queue>
#include <string>
#include <thread>
#include <utility>

#include <QObject>
#include <QString>
#include <custom/DecoderInfo.h>
#include <custom/Video.h>
#include <message_filters/subscriber.h>
#include <ros/node_handle.h>
#include <ros/publisher.h>
#include <ros/subscriber.h>
#include <rviz/properties/status_property.h>
#include <sensor_msgs/CameraInfo.h>
#include <std_msgs/Header.h>

#include "common/receive_check.h"
#include "qbx_vision/decode/custom_av_frame_data.h"
#include "qbx_vision/decode/decoder.h"

namespace rviz {
class DisplayContext;
}

namespace tarnview {

class IppNode;
class YuvTextureData;

// The decoder of one camera topic, shared by every vision item that shows it: takes
// the custom/Video stream on rviz's threaded callback queue, keeps a bounded packet
// queue that starts at a key frame, decodes on a thread of its own and hands every
// picture to the synchronisation node of each registered item; republishes the
// pictures as custom/AvFrame on the topic + "_avFrame".
class VideoDecoder : public QObject {
    Q_OBJECT
public:
    // The "Dropped pictures" warning falls back to Ok once no picture has been dropped for
    // this long: one slow spell must not mark the camera for the rest of the session.
    static constexpr std::chrono::seconds kDroppedWarningKeepUp {5};

    VideoDecoder();
    ~VideoDecoder() override;

    // GUI thread.
    void Initialize(const QString& topic, rviz::DisplayContext* context, int32_t mode);
    void Subscribe();
    void Unsubscribe();
    void AddQueueSizeRecord(int size);
    void RemoveQueueSizeRecord(int size);
    int GetMaxQueueSizeFromRecord() const;
    void AddIppNode(const std::unique_ptr<IppNode>& node);
    void RemoveIppNode(uint32_t number);
    void UpdateDecoderStatus();
    void UpdateDecoderSelection();
    void ResetDecoderInfoStatus();
    int32_t GetDecoderType() const;
    // Replaces kDroppedWarningKeepUp, so that tests need not wait for it.
    void SetDroppedWarningKeepUp(std::chrono::steady_clock::duration keepUp);

    // rviz's callback thread.
    void RecvVideoMsg(const boost::shared_ptr<custom::Video>& msg);
    void RecvCameraInfoMsg(const sensor_msgs::CameraInfoConstPtr& msg);

signals:
    void SetStatus(rviz::StatusProperty::Level level, QString name, QString text);
    void DeleteStatus(QString name);
    void ChangeDecoderSelectionByDecoder(int32_t currSelection);
    void SendCameraInfoMsg(sensor_msgs::CameraInfoConstPtr cameraInfoMsg);

public slots:
    void OnUpdateCameraDecoder(int32_t newSelection);
    void OnSendDecoderInformation();

private:
    int GetDecodingState(const boost::shared_ptr<custom::Video>& msg);
    bool IsReceivingKeyFrame(const boost::shared_ptr<custom::Video>& msg) const;
    void ResetVideoDecoder();
    bool MaintainQueueLength();
    // Drops the front packet with its stamps and counts it (queue mutex held).
    void DropFrontPacket();
    // Reports the count of dropped pictures as a warning when it moved since the last
    // report. Called on rviz's callback thread with the queue mutex held; emits under it
    // (below).
    void ReportDroppedPictures();
    // Watchdog tick, GUI thread: sets the warning back to Ok, count kept, once no picture
    // has been dropped for the keep-up period. It emits under the queue mutex, as
    // ReportDroppedPictures does: the two threads post to the items' queued connections
    // in the order they decide, so a drop right after the decision to clear is shown
    // after the Ok, never before it.
    void EndDroppedWarningAfterKeepingUp();
    void ProcessVideoMsg();
    void DecodeFrame(const boost::shared_ptr<custom::Video>& msg, const std_msgs::Header& receiveStamp);
    void SendImage(const std::shared_ptr<YuvTextureData>& payload);
    int InitializeDecoder();
    void CreateSoftwareDecoder();
    void CreateQsvDecoder();
    void CreateNvDecoder();
    // Starts the decoding thread with running set; false (running cleared) when the
    // system refuses a thread.
    bool StartDecodingThread();
    // Clears running, wakes the thread and joins it (outside the queue mutex).
    void StopDecodingThread();
    // Header of the packet a picture was made from, by the picture's pts (decoding thread).
    std_msgs::Header TakeHeaderOfPicture(const AVFrame* picture);

    template <typename Queue>
    static void ClearCachedMsg(Queue& queue)
    {
        queue = Queue();
    }

    const char keyFrameByte = 0x40;
    const unsigned int keyFrameMinLength = 5;
    const int resetPayloadLength = 46;
    const std::string resetPayload = "TcpConnectionIsBrokenResetCurrentCameraDecoder";
    const int defaultSubscriptionQueueSize = 5;
    const int republishQueueSize = 10;
    const int informationQueueSize = 30;
    const std::map<int, rviz::StatusProperty::Level> statusLevels;

    // Guarded by queueMutex: packetQueue, receiveStamps, arrivalTimes, running,
    // waitingForKeyFrame, resumingAfterOverflow, droppedPictures, reportedDroppedPictures,
    // droppedWarningShown, lastDropReport.
    bool running = false;
    bool waitingForKeyFrame = true;
    // The overflow emptied the queue: the packets refused until the next key frame are
    // dropped pictures as well.
    bool resumingAfterOverflow = false;
    // Pictures dropped by the queue's rules since the subscription; reported in the
    // items' status.
    uint64_t droppedPictures = 0;
    uint64_t reportedDroppedPictures = 0;
    // The items show the count at level Warn, raised at lastDropReport (steady clock: the
    // wall clock and ROS time may jump).
    bool droppedWarningShown = false;
    std::chrono::steady_clock::time_point lastDropReport;
    // Replaced on the GUI thread under decoderMutex with the decoding thread joined;
    // used by the decoding thread under decoderMutex.
    std::unique_ptr<Decoder> decoder;
    // Whether the decoder in place initialised; read on rviz's callback thread, set
    // only once the new decoder is in place and cleared before it is replaced.
    std::atomic<bool> decoderReady {false};
    std::deque<boost::shared_ptr<custom::Video>> packetQueue;
    std::condition_variable queueCondition;
    std::mutex queueMutex;
    std::thread decodingThread;
    ros::NodeHandle nodeHandle;
    ros::Subscriber streamSubscriber;
    ros::Publisher informationPublisher;
    message_filters::Subscriber<sensor_msgs::CameraInfo> cameraInfoFilter;
    QString topic;
    // GUI thread only.
    std::list<int> queueSizeRecords;
    int subscriptionQueueSize = 0;
    std::chrono::steady_clock::duration droppedWarningKeepUp = kDroppedWarningKeepUp;
    const size_t maxQueueLength = 30;
    // Decoding thread only (and the GUI thread while that thread is joined): headers of
    // packets handed to the decoder whose pictures have not come out, by packet pts.
    std::map<int64_t, std_msgs::Header> decodedHeaders;
    int64_t nextPacketPts = 0;
    std::deque<std_msgs::Header> receiveStamps;
    // When each queued packet arrived, on the steady clock (the receive stamps follow
    // ROS time, which may be simulated).
    std::deque<std::chrono::steady_clock::time_point> arrivalTimes;
    // Written on the callback thread, read by the receive check on the GUI thread; a
    // stale read only delays the warning by one period.
    std::atomic<uint32_t> receivedCount {0};
    // While subscribed, a silent second raises "Data receiving failure"; otherwise the
    // entry is removed at every tick. Made by Initialize.
    std::unique_ptr<ReceiveCheck> receiveCheck;
    bool subscribed = false;
    // Guarded by republishMutex: republishing and republishRecord->publisher.
    bool republishing = false;
    std::mutex republishMutex;
    // Guarded by nodeMutex.
    std::mutex nodeMutex;
    std::map<uint32_t, std::reference_wrapper<const std::unique_ptr<IppNode>>> nodeRegistry;
    int32_t mode = 0;
    int32_t decoderType = 0;
    bool informationSent = false;
    custom::DecoderInfo decoderInformation;
    std::mutex decoderMutex;
    std::shared_ptr<CustomAvFrameData> republishRecord;
};

} // namespace tarnview

#endif
