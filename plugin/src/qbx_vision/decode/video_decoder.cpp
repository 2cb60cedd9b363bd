/*
 * Receives video packets from a topic, decodes them on a thread of its own, hands each picture to
 * the registered IPP nodes and republishes it as an AvFrame message. RecvVideoMsg runs on rviz's
 * threaded callback queue: GetDecodingState filters each packet, and an accepted packet is
 * appended, with its receive stamp and arrival time, to three parallel queues under queueMutex,
 * which MaintainQueueLength then trims. ProcessVideoMsg pops one packet at a time, and DecodeFrame
 * runs the Decoder under decoderMutex, tagging each packet with a pts so that TakeHeaderOfPicture
 * can give the picture back its packet's header. Switching decoders stops the thread, clears the
 * queues, rebuilds the decoder and restarts the thread, which then waits for a key frame. Status
 * reaches the display only through the SetStatus and DeleteStatus signals.
 */
#include "qbx_vision/decode/video_decoder.h"

#include <cstring>
#include <exception>
#include <system_error>

#include <ros/exception.h>
#include <ros/transport_hints.h>
#include <rviz/display_context.h>

#include "common/logger.h"
#include "qbx_vision/decode/decoder_result_texts.h"
#include "qbx_vision/pipeline/ipp_node.h"
#include "qbx_vision/pipeline/texture_data.h"
#include "qbx_vision/qbx_vision_log.h"

namespace tarnview {
namespace {

const char* const kThreadFailed = "Fail to create a new thread for VideoDecoder. Release memory and restart Tarn.";
const char* const kTopicStatus = "Topic";
const char* const kDecoderStatus = "Decoder Status";
// Headers kept for pictures still inside libavcodec; far more than its reorder and
// thread delay, so only headers of packets that never become pictures fall out.
const size_t kMaxPendingHeaders = 64;
// Status name for the drop count: it turns Warn when the count grows and back to Ok after a quiet
// spell.
const char* const kDroppedStatus = "Dropped pictures";
// A camera the decoder cannot keep up with: once the oldest waiting packet has waited
// this long and a key frame is queued behind it, decoding skips to that key frame, so
// pictures are shown late by at most about this much instead of ever later.
const std::chrono::milliseconds kMaxPacketWait(500);

// The same text serves both the Warn and the Ok level, so the count stays visible after the
// warning ends.
QString DroppedPicturesText(uint64_t dropped)
{
    return QString::number(dropped) + " pictures dropped to keep up with the camera";
}

// The camera info crosses from rviz's callback thread to the GUI thread.
const int kDecoderMetaTypesRegistered = [] {
    // The int initialiser runs these registrations once, during static initialisation. The
    // constructor's void cast only keeps the constant referenced.
    qRegisterMetaType<sensor_msgs::CameraInfoConstPtr>("sensor_msgs::CameraInfoConstPtr");
    qRegisterMetaType<rviz::StatusProperty::Level>("rviz::StatusProperty::Level");
    qRegisterMetaType<int32_t>("int32_t");
    return 0;
}();

} // namespace

// statusLevels gives the display level for each DecoderInfo result code. UpdateDecoderStatus and
// OnUpdateCameraDecoder look a code up with at() in this map and in DecoderResultTexts, so a code
// missing from either throws std::out_of_range.
VideoDecoder::VideoDecoder()
    : statusLevels {
          {custom::DecoderInfo::INIT_NVIDIA_HARDWARE_DECODER_FAILURE, rviz::StatusProperty::Error},
          {custom::DecoderInfo::INIT_INTEL_HARDWARE_DECODER_FAILURE, rviz::StatusProperty::Error},
          {custom::DecoderInfo::INIT_SOFTWARE_DECODER_FAILURE, rviz::StatusProperty::Error},
          {custom::DecoderInfo::NO_DECODER_EXIST, rviz::StatusProperty::Ok},
          {custom::DecoderInfo::INIT_SOFTWARE_DECODER_SUCCESS, rviz::StatusProperty::Ok},
          {custom::DecoderInfo::INIT_INTEL_HARDWARE_DECODER_SUCCESS, rviz::StatusProperty::Ok},
          {custom::DecoderInfo::INIT_NVIDIA_HARDWARE_DECODER_SUCCESS, rviz::StatusProperty::Ok},
      }
{
    (void)kDecoderMetaTypesRegistered;
    // The callback is bound once here, but camera info only flows between
    // cameraInfoFilter.subscribe in Subscribe and unsubscribe.
    cameraInfoFilter.registerCallback(&VideoDecoder::RecvCameraInfoMsg, this);
}

// Shuts down in order. Receiving stops first, so no new packet arrives. The decoding thread is
// then joined, before the decoder, queues and headers it uses are released.
VideoDecoder::~VideoDecoder()
{
    streamSubscriber.shutdown();
    cameraInfoFilter.unsubscribe();
    StopDecodingThread();
    {
        std::lock_guard<std::mutex> lock(republishMutex);
        if (republishRecord) {
            republishRecord->publisher.shutdown();
        }
        republishing = false;
    }
    informationPublisher.shutdown();
    republishRecord.reset();
    {
        // nodeRegistry holds references to pointers owned elsewhere, so it is cleared under the
        // same lock that SendImage uses.
        std::lock_guard<std::mutex> lock(nodeMutex);
        nodeRegistry.clear();
    }
    // The receive-check callbacks capture this, so they are dropped before the members they touch.
    receiveCheck.reset();
    ClearCachedMsg(packetQueue);
    ClearCachedMsg(receiveStamps);
    ClearCachedMsg(arrivalTimes);
    decodedHeaders.clear();
    decoder.reset();
}

// Must run before Subscribe and before any decoding, because both dereference republishRecord
// without checking it.
void VideoDecoder::Initialize(const QString& topicName, rviz::DisplayContext* context, int32_t decodingMode)
{
    republishRecord = std::make_shared<CustomAvFrameData>();
    mode = decodingMode;
    topic = topicName;
    decoderInformation.decoderTopic.data = topic.toStdString();
    // Callbacks run on the display's threaded queue, not on the GUI thread, which is why every
    // status change goes out as a signal.
    nodeHandle.setCallbackQueue(context->getThreadedQueue());
    informationPublisher =
        nodeHandle.advertise<custom::DecoderInfo>("/decoder_information", informationQueueSize, false);
    decoderInformation.resultCode = custom::DecoderInfo::NO_DECODER_EXIST;
    const QString noDataText = ReceiveFailureText(QString());
    // The first callback feeds the receive count to ReceiveCheck. The second warns only while
    // subscribed and nothing was received, and on each call gives the dropped-picture warning a
    // chance to end.
    receiveCheck = std::make_unique<ReceiveCheck>(
        this, [this]() { return receivedCount.load(); },
        [this, noDataText](bool received) {
            if (subscribed && !received) {
                emit SetStatus(rviz::StatusProperty::Warn, kReceiveFailureName, noDataText);
            } else {
                emit DeleteStatus(kReceiveFailureName);
            }
            EndDroppedWarningAfterKeepingUp();
        });
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(decoderMutex);
        result = InitializeDecoder();
    }
    // On a failed decoder no thread starts, so running stays false and GetDecodingState refuses
    // every packet until OnUpdateCameraDecoder succeeds.
    if (result == -2) {
        return;
    }
    if (!StartDecodingThread()) {
        LogVision(Tarn::Error, kThreadFailed);
    }
}

// running is set before the thread exists, so the thread's first check sees it. If creation
// throws, running is reset so that incoming packets are refused.
bool VideoDecoder::StartDecodingThread()
{
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        running = true;
    }
    try {
        decodingThread = std::thread(&VideoDecoder::ProcessVideoMsg, this);
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(queueMutex);
        running = false;
        return false;
    }
    return true;
}

// notify_all wakes a thread waiting on an empty queue so it can see running is false. join then
// waits for any DecodeFrame in progress. With no thread, joinable is false and nothing blocks.
void VideoDecoder::StopDecodingThread()
{
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        running = false;
    }
    queueCondition.notify_all();
    if (decodingThread.joinable()) {
        decodingThread.join();
    }
}

// The caller holds decoderMutex. Any mode other than Intel or NVIDIA selects the software decoder.
// The decoder information is published only if it has not been sent since the last
// ResetDecoderInfoStatus.
int VideoDecoder::InitializeDecoder()
{
    if (mode == custom::DecoderInfo::INTEL_HARDWARE_DECODING_MODE) {
        CreateQsvDecoder();
    } else if (mode == custom::DecoderInfo::NVIDIA_HARDWARE_DECODING_MODE) {
        CreateNvDecoder();
    } else {
        CreateSoftwareDecoder();
    }
    OnSendDecoderInformation();
    return decoder->GetIsInitialized() ? 1 : -2;
}

// decoderReady is false while the decoder is replaced, so GetDecodingState refuses packets
// meanwhile. It becomes true only when Initialize succeeded. The Intel and NVIDIA variants below
// differ only in type and codes.
void VideoDecoder::CreateSoftwareDecoder()
{
    decoderType = custom::DecoderInfo::SOFTWARE_DECODER;
    decoderReady.store(false);
    decoder = std::make_unique<SoftwareDecoder>();
    decoder->Initialize();
    const bool ready = decoder->GetIsInitialized();
    decoderInformation.resultCode =
        ready ? custom::DecoderInfo::INIT_SOFTWARE_DECODER_SUCCESS : custom::DecoderInfo::INIT_SOFTWARE_DECODER_FAILURE;
    decoderReady.store(ready);
}

void VideoDecoder::CreateQsvDecoder()
{
    decoderType = custom::DecoderInfo::INTEL_DECODER;
    decoderReady.store(false);
    decoder = std::make_unique<QsvDecoder>();
    decoder->Initialize();
    const bool ready = decoder->GetIsInitialized();
    decoderInformation.resultCode = ready ? custom::DecoderInfo::INIT_INTEL_HARDWARE_DECODER_SUCCESS
                                          : custom::DecoderInfo::INIT_INTEL_HARDWARE_DECODER_FAILURE;
    decoderReady.store(ready);
}

void VideoDecoder::CreateNvDecoder()
{
    decoderType = custom::DecoderInfo::NVIDIA_DECODER;
    decoderReady.store(false);
    decoder = std::make_unique<NvDecoder>();
    decoder->Initialize();
    const bool ready = decoder->GetIsInitialized();
    decoderInformation.resultCode = ready ? custom::DecoderInfo::INIT_NVIDIA_HARDWARE_DECODER_SUCCESS
                                          : custom::DecoderInfo::INIT_NVIDIA_HARDWARE_DECODER_FAILURE;
    decoderReady.store(ready);
}

// Does nothing when already subscribed at the largest recorded queue size. Otherwise it
// resubscribes at that size, so a changed size record only takes effect on the next call.
// ResetVideoDecoder makes the new stream start at a key frame.
void VideoDecoder::Subscribe()
{
    if (subscribed && subscriptionQueueSize == GetMaxQueueSizeFromRecord()) {
        return;
    }
    Unsubscribe();
    ResetVideoDecoder();
    const int queueSize = GetMaxQueueSizeFromRecord();
    try {
        if (!topic.isEmpty()) {
            streamSubscriber = nodeHandle.subscribe(topic.toStdString(), static_cast<uint32_t>(queueSize),
                                                                   &VideoDecoder::RecvVideoMsg, this);
        }
        subscriptionQueueSize = queueSize;
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            droppedPictures = 0;
            reportedDroppedPictures = 0;
            droppedWarningShown = false;
        }
        emit DeleteStatus(kDroppedStatus);
        receivedCount.store(0);
        if (receiveCheck) {
            receiveCheck->Restart();
        }
        subscribed = true;
        // The relative name "camera_info" resolves in nodeHandle's namespace. A depth of 1 keeps
        // only the latest message.
        cameraInfoFilter.subscribe(nodeHandle, "camera_info", 1, ros::TransportHints(), nodeHandle.getCallbackQueue());
    } catch (const ros::Exception& error) {
        emit SetStatus(rviz::StatusProperty::Error, kTopicStatus, QString("Error subscribing: ") + error.what());
        return;
    }
    emit SetStatus(rviz::StatusProperty::Ok, kTopicStatus, "OK");
    try {
        // A failure to advertise is silent: republishing stays false and DecodeFrame simply skips
        // publishing.
        const std::string republishTopic = (topic + republishRecord->topicSuffix).toStdString();
        ros::Publisher publisher =
            nodeHandle.advertise<custom::AvFrame>(republishTopic, static_cast<uint32_t>(republishQueueSize), false);
        std::lock_guard<std::mutex> lock(republishMutex);
        republishRecord->publisher = publisher;
        republishing = true;
    } catch (const ros::Exception&) {
        return;
    }
}

// Neither stops the decoding thread nor clears the queue. Packets already queued are still
// decoded.
void VideoDecoder::Unsubscribe()
{
    streamSubscriber.shutdown();
    {
        std::lock_guard<std::mutex> lock(republishMutex);
        if (republishRecord) {
            republishRecord->publisher.shutdown();
        }
        republishing = false;
    }
    cameraInfoFilter.unsubscribe();
    subscribed = false;
}

// Keeps the records in descending order. A new size goes after equal values, and duplicates stay.
// Example: [10,5,5] plus 7 gives [10,7,5,5].
void VideoDecoder::AddQueueSizeRecord(int size)
{
    auto position = queueSizeRecords.begin();
    while (position != queueSizeRecords.end() && *position >= size) {
        ++position;
    }
    queueSizeRecords.insert(position, size);
}

// Because the list is descending, the search stops at the first smaller value. Only one copy of a
// duplicate is removed, and an absent size changes nothing. Example: removing 6 from [10,7,5]
// stops at 5.
void VideoDecoder::RemoveQueueSizeRecord(int size)
{
    for (auto position = queueSizeRecords.begin(); position != queueSizeRecords.end(); ++position) {
        if (*position < size) {
            return;
        }
        if (*position == size) {
            queueSizeRecords.erase(position);
            return;
        }
    }
}

int VideoDecoder::GetMaxQueueSizeFromRecord() const
{
    return queueSizeRecords.empty() ? defaultSubscriptionQueueSize : queueSizeRecords.front();
}

// Stores a reference to the caller's unique_ptr, so that pointer must outlive the entry or be
// removed with RemoveIppNode. emplace keeps an existing entry with the same number.
void VideoDecoder::AddIppNode(const std::unique_ptr<IppNode>& node)
{
    if (!node) {
        return;
    }
    std::lock_guard<std::mutex> lock(nodeMutex);
    nodeRegistry.emplace(node->GetIppNodeNo(), std::cref(node));
}

void VideoDecoder::RemoveIppNode(uint32_t number)
{
    std::lock_guard<std::mutex> lock(nodeMutex);
    nodeRegistry.erase(number);
}

void VideoDecoder::UpdateDecoderStatus()
{
    const int code = decoderInformation.resultCode;
    emit SetStatus(statusLevels.at(code), kDecoderStatus, qbx_vision::DecoderResultTexts().at(code));
}

void VideoDecoder::UpdateDecoderSelection()
{
    emit ChangeDecoderSelectionByDecoder(mode);
}

// Lets the next InitializeDecoder publish the decoder information again.
void VideoDecoder::ResetDecoderInfoStatus()
{
    informationSent = false;
}

int32_t VideoDecoder::GetDecoderType() const
{
    return decoderType;
}

void VideoDecoder::RecvVideoMsg(const boost::shared_ptr<custom::Video>& msg)
{
    try {
        // GetDecodingState takes queueMutex itself, so it is called before the lock here. Drops
        // counted while resuming after an overflow are still reported for refused packets.
        if (GetDecodingState(msg) != 0) {
            std::lock_guard<std::mutex> lock(queueMutex);
            ReportDroppedPictures();
            return;
        }
        std::unique_lock<std::mutex> lock(queueMutex);
        // The decoding thread may have stopped since GetDecodingState checked.
        if (!running) {
            return;
        }
        std_msgs::Header stamp;
        stamp.seq = 0;
        stamp.stamp = ros::Time::now();
        packetQueue.push_back(msg);
        receiveStamps.push_back(stamp);
        arrivalTimes.push_back(std::chrono::steady_clock::now());
        if (MaintainQueueLength()) {
            queueCondition.notify_one();
        }
        ReportDroppedPictures();
        lock.unlock();
        const uint32_t count = receivedCount.fetch_add(1) + 1;
        // fetch_add plus one is zero only after the 32-bit counter wraps.
        if (count != 0) {
            emit SetStatus(rviz::StatusProperty::Ok, kTopicStatus,
                           QString::number(count) + " data frames received");
        } else {
            emit SetStatus(rviz::StatusProperty::Warn, kTopicStatus, "No data frame received");
        }
    } catch (const std::exception& error) {
        // Exceptions are logged here and never escape into the ros callback.
        LogVision.Exception(&error);
    } catch (...) {
        LogVision.Exception(nullptr);
    }
}

void VideoDecoder::RecvCameraInfoMsg(const sensor_msgs::CameraInfoConstPtr& msg)
{
    emit SendCameraInfoMsg(msg);
}

// Returns 0 to queue the packet and -1 to refuse it. A payload equal to the reset payload in
// length and bytes starts a key-frame wait. Refusals are counted as drops only after an overflow
// emptied the queue, not after a resubscription or a decoder switch.
int VideoDecoder::GetDecodingState(const boost::shared_ptr<custom::Video>& msg)
{
    if (msg->data.size() == static_cast<size_t>(resetPayloadLength) &&
        std::memcmp(msg->data.data(), resetPayload.data(), resetPayload.size()) == 0) {
        ResetVideoDecoder();
        return -1;
    }
    std::lock_guard<std::mutex> lock(queueMutex);
    if (!running) {
        return -1;
    }
    if (!decoderReady.load()) {
        return -1;
    }
    if (!waitingForKeyFrame) {
        return 0;
    }
    if (IsReceivingKeyFrame(msg)) {
        waitingForKeyFrame = false;
        resumingAfterOverflow = false;
        return 0;
    }
    if (resumingAfterOverflow) {
        ++droppedPictures;
    }
    return -1;
}

bool VideoDecoder::IsReceivingKeyFrame(const boost::shared_ptr<custom::Video>& msg) const
{
    const std::vector<uint8_t>& data = msg->data;
    // Checks only the first NAL unit: a 4-byte start code followed by keyFrameByte. Reading
    // data[4] relies on keyFrameMinLength being at least 5.
    return data.size() >= keyFrameMinLength && data[0] == 0x00 && data[1] == 0x00 && data[2] == 0x00 &&
           data[3] == 0x01 && data[4] == static_cast<uint8_t>(keyFrameByte);
}

// Queued packets stay queued. Only later arrivals are refused until a key frame. The caller must
// not hold queueMutex.
void VideoDecoder::ResetVideoDecoder()
{
    std::lock_guard<std::mutex> lock(queueMutex);
    waitingForKeyFrame = true;
}

// Called with queueMutex held, just after a push. It returns whether to wake the thread. On
// overflow it drops from the front until a key frame leads a queue within the limit. Example: with
// a limit of 3, [P,P,K,P] loses two packets and becomes [K,P]. If no key frame remains, it empties
// the queue and returns false.
bool VideoDecoder::MaintainQueueLength()
{
    if (packetQueue.size() > maxQueueLength) {
        while (true) {
            if (IsReceivingKeyFrame(packetQueue.front()) && packetQueue.size() <= maxQueueLength) {
                return true;
            }
            DropFrontPacket();
            if (packetQueue.empty()) {
                waitingForKeyFrame = true;
                resumingAfterOverflow = true;
                return false;
            }
        }
    }
    // Fewer packets, but the oldest has waited too long: the decoder falls behind the
    // camera. Skip to the next queued key frame, if there is one.
    if (std::chrono::steady_clock::now() - arrivalTimes.front() <= kMaxPacketWait) {
        // The queue is never empty here, because a packet was just pushed.
        return true;
    }
    // The search starts at 1, since a leading key frame gives nothing to skip to. Example: [P old
    // by 600 ms, P, K, P] drops two packets. Without a later key frame nothing is dropped.
    size_t key = 1;
    while (key < packetQueue.size() && !IsReceivingKeyFrame(packetQueue[key])) {
        ++key;
    }
    if (key < packetQueue.size()) {
        for (size_t i = 0; i < key; ++i) {
            DropFrontPacket();
        }
    }
    return true;
}

// The three deques are always pushed and popped together, so their fronts describe the same
// packet.
void VideoDecoder::DropFrontPacket()
{
    packetQueue.pop_front();
    receiveStamps.pop_front();
    arrivalTimes.pop_front();
    ++droppedPictures;
}

// The caller holds queueMutex. It emits only when the count grew, and records the time that starts
// the keep-up window.
void VideoDecoder::ReportDroppedPictures()
{
    if (droppedPictures == reportedDroppedPictures) {
        return;
    }
    reportedDroppedPictures = droppedPictures;
    droppedWarningShown = true;
    lastDropReport = std::chrono::steady_clock::now();
    emit SetStatus(rviz::StatusProperty::Warn, kDroppedStatus, DroppedPicturesText(droppedPictures));
}

// Once droppedWarningKeepUp has passed without a new drop, the status returns to Ok and keeps the
// last count.
void VideoDecoder::EndDroppedWarningAfterKeepingUp()
{
    std::lock_guard<std::mutex> lock(queueMutex);
    if (!droppedWarningShown || std::chrono::steady_clock::now() - lastDropReport < droppedWarningKeepUp) {
        return;
    }
    droppedWarningShown = false;
    emit SetStatus(rviz::StatusProperty::Ok, kDroppedStatus, DroppedPicturesText(reportedDroppedPictures));
}

void VideoDecoder::SetDroppedWarningKeepUp(std::chrono::steady_clock::duration keepUp)
{
    droppedWarningKeepUp = keepUp;
}

// Body of the decoding thread. The wait loop rechecks running after every wake-up, including
// spurious ones.
void VideoDecoder::ProcessVideoMsg()
{
    try {
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            if (!running) {
                return;
            }
        }
        while (true) {
            boost::shared_ptr<custom::Video> packet;
            std_msgs::Header receiveStamp;
            {
                std::unique_lock<std::mutex> lock(queueMutex);
                if (!running) {
                    return;
                }
                while (packetQueue.empty()) {
                    queueCondition.wait(lock);
                    if (!running) {
                        return;
                    }
                }
                packet = packetQueue.front();
                packetQueue.pop_front();
                receiveStamp = receiveStamps.front();
                receiveStamps.pop_front();
                arrivalTimes.pop_front();
            }
            // Decoding runs without queueMutex, so packets keep arriving meanwhile. The check
            // after it lets a stop take effect between packets.
            DecodeFrame(packet, receiveStamp);
            std::lock_guard<std::mutex> lock(queueMutex);
            if (!running) {
                return;
            }
        }
    } catch (const std::exception& error) {
        LogVision.Exception(&error);
    } catch (...) {
        LogVision.Exception(nullptr);
    }
}

void VideoDecoder::DecodeFrame(const boost::shared_ptr<custom::Video>& msg, const std_msgs::Header& receiveStamp)
{
    // A fresh payload for each packet, since the nodes keep the one they receive.
    auto payload = std::make_shared<YuvTextureData>();
    payload->SetReceivedTime(receiveStamp);
    int result = -1;
    {
        std::lock_guard<std::mutex> lock(decoderMutex);
        if (!decoder) {
            return;
        }
        // Every packet is tagged with its position; the picture made from it carries
        // the tag out, whatever order pictures leave in and whichever packets fail.
        const int64_t pts = nextPacketPts++;
        decodedHeaders[pts] = msg->header;
        // Keeps the header map bounded by erasing from begin(). A header whose packet never became
        // a picture is removed there or by TakeHeaderOfPicture's fallback.
        while (decodedHeaders.size() > kMaxPendingHeaders) {
            decodedHeaders.erase(decodedHeaders.begin());
        }
        decoder->customAvFrameData = republishRecord;
        decoder->packetPts = pts;
        result = decoder->Decode(msg, payload);
    }
    // 2 means the packet is held inside libavcodec, and -1 a logged failure. Either way its header
    // waits for a later picture.
    if (result != 0) {
        return;
    }
    AVFrame* picture = payload->GetAvFrame();
    // The same header goes on the republished message and on the payload before the nodes receive
    // it.
    const std_msgs::Header header = TakeHeaderOfPicture(picture);
    republishRecord->avFrameMessage->header = header;
    payload->SetFrameHeader(header);
    SendImage(payload);
    republishRecord->avFrameMessage->height = picture->height;
    republishRecord->avFrameMessage->width = picture->width;
    std::lock_guard<std::mutex> lock(republishMutex);
    if (republishing) {
        // By value: serialised now, so the next picture cannot change what a
        // subscriber (also one in this process) has received.
        republishRecord->publisher.publish(*republishRecord->avFrameMessage);
    }
}

// Prefers the frame's pts and falls back to best_effort_timestamp. Each header is removed once
// taken. Example: with headers 7 and 8 waiting, a picture with pts 8 takes header 8 and leaves 7.
// An empty map yields a default header.
std_msgs::Header VideoDecoder::TakeHeaderOfPicture(const AVFrame* picture)
{
    const int64_t pts = picture->pts != AV_NOPTS_VALUE ? picture->pts : picture->best_effort_timestamp;
    auto found = decodedHeaders.find(pts);
    if (found == decodedHeaders.end()) {
        // A picture without its packet's tag: the oldest header waiting.
        found = decodedHeaders.begin();
    }
    if (found == decodedHeaders.end()) {
        return std_msgs::Header();
    }
    std_msgs::Header header = found->second;
    decodedHeaders.erase(found);
    return header;
}

void VideoDecoder::SendImage(const std::shared_ptr<YuvTextureData>& payload)
{
    std::lock_guard<std::mutex> lock(nodeMutex);
    // Every node receives the same payload pointer. Null entries are skipped, since a registered
    // pointer may be reset after AddIppNode.
    for (const auto& entry : nodeRegistry) {
        const std::unique_ptr<IppNode>& node = entry.second.get();
        if (node) {
            node->SaveImageToCache(payload);
        }
    }
}

// Ignores the current mode. The thread stops before the queues are cleared, because queued packets
// belong to the old decoder's stream. Headers are cleared because the old decoder will return no
// more pictures, while nextPacketPts keeps counting. The thread restarts only on success and then
// waits for a key frame.
void VideoDecoder::OnUpdateCameraDecoder(int32_t newSelection)
{
    if (newSelection == mode) {
        return;
    }
    mode = newSelection;
    StopDecodingThread();
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        ClearCachedMsg(packetQueue);
        ClearCachedMsg(receiveStamps);
        ClearCachedMsg(arrivalTimes);
    }
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(decoderMutex);
        decodedHeaders.clear();
        result = InitializeDecoder();
    }
    const int code = decoderInformation.resultCode;
    emit SetStatus(statusLevels.at(code), kDecoderStatus, qbx_vision::DecoderResultTexts().at(code));
    emit ChangeDecoderSelectionByDecoder(mode);
    if (result == 1) {
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            waitingForKeyFrame = true;
        }
        StartDecodingThread();
    }
}

// Publishes at most once until ResetDecoderInfoStatus. The publisher is not latched, so a later
// subscriber misses it.
void VideoDecoder::OnSendDecoderInformation()
{
    if (informationSent) {
        return;
    }
    informationPublisher.publish(decoderInformation);
    informationSent = true;
}

} // namespace tarnview
