/*
 * Runs one vision item's synchronisation. SaveImageToCache and OnSendMessage append frames and
 * perception messages to per-input queues through Accept, which counts the arrival and wakes the
 * node's thread. ProcessImage, on that thread, waits for a frame, refreshes the settings, and
 * drops queue heads older than the newest head until every enabled input's head lies within
 * timeTolerance of the others. The matched frame and one element per enabled overlay are popped
 * under nodeMutex, then drawn, republished and handed to the renderer without the lock. Initialize
 * must build the queues before any intake, and the destructor stops and joins the thread.
 */
#include "qbx_vision/pipeline/ipp_node.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include <boost/make_shared.hpp>
#include <sensor_msgs/image_encodings.h>

#include "common/logger.h"
#include "qbx_vision/pipeline/image_render.h"
#include "qbx_vision/qbx_vision_log.h"

namespace tarnview {
namespace {

const QString kQueueStatusName = "Queue Status";
const QString kQueueNormalText = "Queue is normal.";
const QString kQueueFullText = "Queue full.";
const std::string kThreadFailedText = "Fail to create a new thread for IppNode. Release memory and restart Tarn.";
// While a frame waits for a message of an enabled input, the thread sleeps until the
// next arrival; the time-out only lets it notice a configuration change (an input
// switched off) while nothing arrives at all.
const std::chrono::milliseconds kMatchRetryInterval(100);

} // namespace

// Gives the header's OnSendMessage template access to the vision log; null stands for an exception
// that is not a std::exception.
void IppNode::LogException(const std::exception* e)
{
    LogVision.Exception(e);
}

// Starts at 0, and each constructor takes the current value and advances it, so the first node is
// number 0.
std::atomic<uint32_t> IppNode::ippCounter {0};

IppNode::IppNode(IppParameters& parameters, ImageRender* render)
    : ippNodeNo(ippCounter.fetch_add(1)), ippParameters(parameters), imageRender(render)
{
}

// Both stop flags are set under the lock, so a thread blocked in either wait of ProcessImage sees
// them when notified and returns at its next check, and join then waits for it. If Initialize
// started no thread, the join is skipped.
IppNode::~IppNode()
{
    {
        std::lock_guard<std::mutex> lock(nodeMutex);
        running = false;
        stopRequested = true;
    }
    condition.notify_one();
    if (thread.joinable()) {
        thread.join();
    }
}

void IppNode::Initialize()
{
    // Called before nodeMutex is taken, because the republisher's own mutex is never taken while
    // another lock of the node is held.
    frameArrayData.Initialize();
    std::unique_lock<std::mutex> lock(nodeMutex);
    running = true;
    imageQueue = std::make_shared<ImageQueue>();
    // The map holds the image queue under IMAGE and each overlay's queue under its kId, so
    // matching and OnClearQueue can reach every input by id.
    queues[IMAGE] = imageQueue;
    ForEachOverlay([this](auto tag) {
        using Overlay = typename decltype(tag)::type;
        auto& lane = std::get<OverlayLane<Overlay>>(lanes);
        lane.queue = std::make_shared<OverlayQueue<Overlay>>();
        queues[Overlay::kId] = lane.queue;
    });
    // This is the first copy of the settings. RefreshConfigLocked replaces it later, but only when
    // the record is marked changed.
    messageIds = ippParameters.messageIds;
    config = ippParameters.config;
    // The lock is released before the thread starts, because ProcessImage takes nodeMutex at once.
    lock.unlock();
    // std::thread throws std::system_error when no thread can be started. The catch leaves
    // `thread` non-joinable, which the check below reports.
    try {
        thread = std::thread(&IppNode::ProcessImage, this);
    } catch (const std::system_error&) {
        // Reported below, as a thread that does not exist.
    }
    // With no thread, the flags are set as in the destructor: OnSendMessage then ignores messages
    // and the destructor skips the join.
    if (!thread.joinable()) {
        LogVision(Tarn::Error, kThreadFailedText);
        std::lock_guard<std::mutex> lock(nodeMutex);
        running = false;
        stopRequested = true;
    }
}

// Once the returned size reaches the capacity, the node reports the queue as full. It also reports
// an empty input when some enabled input has nothing queued, and the status turns to Warn.
// Example: with syncQueueSize 30, sizes 1 to 29 report Ok and 30 reports full.
void IppNode::ReportQueueSize(MessageId id, uint32_t size, uint32_t capacity, bool enabledEmpty)
{
    if (size < capacity) {
        emit QueueStatusChanged(id, rviz::StatusProperty::Ok, kQueueStatusName, kQueueNormalText);
        return;
    }
    emit DetectedQueueFull();
    if (enabledEmpty) {
        emit DetectedQueueEmpty();
    }
    emit QueueStatusChanged(id, rviz::StatusProperty::Warn, kQueueStatusName, kQueueFullText);
}

void IppNode::SaveImageToCache(const std::shared_ptr<YuvTextureData>& frame)
{
    // With display off, frames are not queued and the image queue is emptied, so no old frame is
    // matched once display is turned on again. The overlay queues are left as they are.
    if (!displayEnabled.load()) {
        std::lock_guard<std::mutex> lock(nodeMutex);
        // imageQueue is null before Initialize.
        if (imageQueue && !imageQueue->Empty()) {
            imageQueue->Clear();
        }
        return;
    }
    // Accept reads the capacity from config and appends under nodeMutex, then reports the arrival
    // and wakes the thread.
    Accept(IMAGE, [&](uint32_t capacity) { return AppendToQueue(*imageQueue, frame, capacity); });
}

void IppNode::EnableDisplay()
{
    displayEnabled.store(true);
}

void IppNode::DisableDisplay()
{
    displayEnabled.store(false);
}

void IppNode::OnClearQueue(MessageId messageId)
{
    std::lock_guard<std::mutex> lock(nodeMutex);
    // Unknown ids are ignored. Before Initialize the map is empty, so every id is ignored.
    auto found = queues.find(messageId);
    if (found != queues.end()) {
        found->second->Clear();
    }
}

std::map<MessageId, uint32_t> IppNode::GetQueueSizes() const
{
    std::map<MessageId, uint32_t> sizes;
    std::lock_guard<std::mutex> lock(nodeMutex);
    for (const auto& entry : queues) {
        sizes[entry.first] = entry.second->Size();
    }
    return sizes;
}

// Called from Accept with nodeMutex held. at() throws std::out_of_range for an id that has no
// settings entry or no queue.
bool IppNode::IsExistEnabledMsgEmpty() const
{
    for (const MessageId id : messageIds) {
        if (config.messages.at(id).enabled && queues.at(id)->Empty()) {
            return true;
        }
    }
    return false;
}

// Collects the head time stamp of every enabled input. allPresent must come in true; it is cleared
// when an enabled queue is empty, and the stamps of the other inputs are still returned.
std::vector<ros::Time> IppNode::GetTimestampsFromInputMessages(bool& allPresent) const
{
    std::vector<ros::Time> stamps;
    for (const MessageId id : messageIds) {
        if (!config.messages.at(id).enabled) {
            continue;
        }
        const std::shared_ptr<MessageQueue>& queue = queues.at(id);
        if (queue->Empty()) {
            allPresent = false;
            continue;
        }
        stamps.push_back(queue->FrontTimestamp());
    }
    return stamps;
}

// The bound on the absolute difference is inclusive. Example: 10.000 s and 10.008 s differ by
// 0.008 and match with the 0.01 s tolerance; 10.000 s and 10.020 s do not.
bool IppNode::IsTimeStampEqual(const ros::Time& a, const ros::Time& b) const
{
    const ros::Duration difference = a > b ? a - b : b - a;
    const double seconds = static_cast<double>(difference.sec) + static_cast<double>(difference.nsec) * 1e-9;
    return seconds <= timeTolerance;
}

// A spread between newest and oldest within tolerance puts every pair within it. stamps must not
// be empty, because front() is read first.
bool IppNode::IsAllTimestampMatch(const std::vector<ros::Time>& stamps) const
{
    ros::Time newest = stamps.front();
    ros::Time oldest = stamps.front();
    for (const ros::Time& stamp : stamps) {
        newest = std::max(newest, stamp);
        oldest = std::min(oldest, stamp);
    }
    return IsTimeStampEqual(newest, oldest);
}

ros::Time IppNode::GetNewestTimestamp(const std::vector<ros::Time>& stamps) const
{
    // Starts from a default (zero) ros::Time, so an empty list gives zero.
    ros::Time newest;
    for (const ros::Time& stamp : stamps) {
        newest = std::max(newest, stamp);
    }
    return newest;
}

// Drops heads strictly older than newest; a head equal to it stays. Each drop counts as a frame
// for IMAGE and as a message for any other id.
void IppNode::PopOldMessageFromQueue(const MessageId& messageId, const ros::Time& newest,
                                     Discarded& discarded) const
{
    const std::shared_ptr<MessageQueue>& queue = queues.at(messageId);
    while (!queue->Empty() && queue->FrontTimestamp() < newest) {
        queue->Pop();
        if (messageId == IMAGE) {
            ++discarded.frames;
        } else {
            ++discarded.messages;
        }
    }
}

void IppNode::DiscardOldMessages(const std::vector<ros::Time>& stamps, Discarded& discarded) const
{
    const ros::Time newest = GetNewestTimestamp(stamps);
    // Runs over every input, disabled ones too, so their queues are trimmed as well. Example:
    // heads at 1.00, 1.05 and 1.20 s make 1.20 the newest, and every element before 1.20 is popped
    // from every queue.
    for (const MessageId id : messageIds) {
        PopOldMessageFromQueue(id, newest, discarded);
    }
}

void IppNode::ReportDiscarded(const Discarded& discarded) const
{
    for (uint32_t i = 0; i < discarded.frames; ++i) {
        emit DetectedDiscardImageData();
    }
    for (uint32_t i = 0; i < discarded.messages; ++i) {
        emit DetectedDiscardPerceptionData();
    }
}

// Each failed pass pops at least the oldest head, which lies more than the tolerance below the
// newest, so the loop ends. It ends either with a match or with an enabled queue run dry.
bool IppNode::IsTimestampAligned(Discarded& discarded) const
{
    while (true) {
        bool allPresent = true;
        const std::vector<ros::Time> stamps = GetTimestampsFromInputMessages(allPresent);
        // With no input enabled there is nothing to match a frame against.
        if (!allPresent || stamps.empty()) {
            return false;
        }
        if (IsAllTimestampMatch(stamps)) {
            return true;
        }
        DiscardOldMessages(stamps, discarded);
    }
}

void IppNode::RefreshConfig()
{
    std::lock_guard<std::mutex> lock(nodeMutex);
    RefreshConfigLocked();
}

IppConfig IppNode::GetConfig() const
{
    std::lock_guard<std::mutex> lock(nodeMutex);
    return config;
}

void IppNode::RefreshConfigLocked()
{
    // The version lets TakeDrawConfigLocked copy config into drawConfig only after a real change.
    if (tarnview::RefreshConfig(ippParameters, config)) {
        ++configVersion;
    }
}

void IppNode::TakeDrawConfigLocked()
{
    // drawConfigVersion starts at 0 and configVersion at 1, so the first matched frame always
    // takes a copy.
    if (drawConfigVersion != configVersion) {
        drawConfig = config;
        drawConfigVersion = configVersion;
    }
}

void IppNode::ProcessImage()
{
    // After a pass without a match, the next pass first waits up to kMatchRetryInterval for a new
    // arrival, so the thread does not spin on queues that cannot match yet.
    bool waitForArrival = false;
    uint64_t seenArrivals = 0;
    while (true) {
        std::shared_ptr<YuvTextureData> frame;
        std::shared_ptr<RgbaTextureData> overlay;
        bool matching = true;
        Discarded discarded;
        try {
            bool aligned = false;
            {
                std::unique_lock<std::mutex> lock(nodeMutex);
                if (!running || stopRequested) {
                    return;
                }
                if (waitForArrival) {
                    condition.wait_for(lock, kMatchRetryInterval,
                                       [&] { return stopRequested || arrivalCount != seenArrivals; });
                    waitForArrival = false;
                }
                // The loop covers spurious wake-ups, and a stop request ends it even while no
                // frame is queued.
                while (!stopRequested && imageQueue->Empty()) {
                    condition.wait(lock);
                }
                if (stopRequested) {
                    return;
                }
                // Recorded before matching, so the next wait looks for arrivals this matching has
                // not seen.
                seenArrivals = arrivalCount;
                RefreshConfigLocked();
                aligned = IsTimestampAligned(discarded);
                if (aligned) {
                    frame = imageQueue->queue.front();
                    imageQueue->Pop();
                    // Pops the head of each enabled overlay queue. The matching has just found all
                    // of them non-empty.
                    GetEnabledMessage();
                    TakeDrawConfigLocked();
                }
            }
            // What the matching dropped is reported with the lock released.
            ReportDiscarded(discarded);
            // Reset so that an exception later in this pass does not report the same counts a
            // second time.
            discarded = Discarded();
            if (!aligned) {
                waitForArrival = true;
                continue;
            }
            // From here on a failure concerns only the popped frame, and the catch retries at once
            // instead of waiting.
            matching = false;
            processStartTime = ros::Time::now();
            // Reads drawConfig: with no overlay input enabled in it, overlay stays null for the
            // publisher and the renderer.
            if (IsPerceptionDataExisted()) {
                overlay = GeneratePerceptionImage(frame);
                DrawToImage(overlay->GetSensorImage());
            }
            frameArrayData.PublishMsgByFrameArray(frame, overlay);
            SendImageTexture(frame, overlay);
            emit DetectedDataSend();
            processEndTime = ros::Time::now();
            const ros::Duration spent = processEndTime - processStartTime;
            const double seconds = static_cast<double>(spent.sec) + static_cast<double>(spent.nsec) * 1e-9;
            // Reported in milliseconds; for example, a 0.0125 s pass is reported as 12.5.
            emit DetectedSingleFrameProcessingTime(static_cast<float>(seconds * millisecondsPerSecond));
        } catch (const std::exception& e) {
            LogVision.Exception(&e);
            // A fault in the matching would repeat on the same queued data: wait
            // for something new before trying again. A frame that failed later is
            // already out of the queue.
            waitForArrival = matching;
            ReportDiscarded(discarded);
        } catch (...) {
            LogVision.Exception(nullptr);
            waitForArrival = matching;
            ReportDiscarded(discarded);
        }
    }
}

void IppNode::GetEnabledMessage()
{
    ForEachOverlay([this](auto tag) {
        using Overlay = typename decltype(tag)::type;
        // Uses config, the settings the matching just used; operator[] would insert a default
        // entry for a missing id. A disabled lane keeps its last element, which DrawToImage skips
        // while the lane stays disabled.
        if (config.messages[Overlay::kId].enabled) {
            auto& lane = std::get<OverlayLane<Overlay>>(lanes);
            lane.current = lane.queue->queue.front();
            lane.queue->Pop();
        }
    });
}

bool IppNode::IsPerceptionDataExisted() const
{
    bool enabled = false;
    ForEachOverlay([this, &enabled](auto tag) {
        // find keeps a missing id from counting as enabled.
        auto found = drawConfig.messages.find(decltype(tag)::type::kId);
        enabled = enabled || (found != drawConfig.messages.end() && found->second.enabled);
    });
    return enabled;
}

std::shared_ptr<RgbaTextureData> IppNode::GeneratePerceptionImage(const std::shared_ptr<YuvTextureData>& frame)
{
    // Builds a zero-filled BGRA8 image of the frame's size with a row step of 4 bytes per pixel. A
    // missing AVFrame or a non-positive size gives a 0 by 0 image. The stamp is zero and frame_id
    // is the frame's, which DrawToImage compares with each message's.
    auto image = boost::make_shared<sensor_msgs::Image>();
    image->header.seq = 0;
    image->header.stamp = ros::Time();
    image->header.frame_id = frame->GetFrameHeader().frame_id;
    const AVFrame* picture = frame->GetAvFrame();
    image->height = picture != nullptr && picture->height > 0 ? static_cast<uint32_t>(picture->height) : 0U;
    image->width = picture != nullptr && picture->width > 0 ? static_cast<uint32_t>(picture->width) : 0U;
    image->encoding = sensor_msgs::image_encodings::BGRA8;
    image->is_bigendian = 0;
    image->step = image->width * 4U;
    image->data.assign(static_cast<std::size_t>(image->step) * image->height, 0U);
    return std::make_shared<RgbaTextureData>(image);
}

void IppNode::DrawToImage(const boost::shared_ptr<sensor_msgs::Image>& image)
{
    // The cv::Mat wraps the message's own buffer, so drawing on surface writes into the image.
    cv::Mat surface(static_cast<int>(image->height), static_cast<int>(image->width), CV_8UC4, image->data.data(),
                    image->step);
    const std::string frameId = image->header.frame_id;
    ForEachOverlay([&](auto tag) {
        using Overlay = typename decltype(tag)::type;
        auto& lane = std::get<OverlayLane<Overlay>>(lanes);
        // Lanes are drawn in the table's order, later ones over earlier ones. A lane with no
        // element yet is skipped, and a frame_id mismatch is passed to the drawer rather than
        // stopping it.
        if (!drawConfig.messages.at(Overlay::kId).enabled || !lane.current) {
            return;
        }
        const bool matches = IsFrameIdMatch(frameId, Overlay::FrameId(lane.current));
        Overlay::Draw(lane.utils, surface, drawConfig, lane.current, matches);
    });
}

bool IppNode::IsFrameIdMatch(const std::string& imageFrameId, const std::string& messageFrameId) const
{
    // An empty id on either side counts as a match: "cam" against "" matches, "cam" against
    // "lidar" does not.
    return imageFrameId.empty() || messageFrameId.empty() || imageFrameId == messageFrameId;
}

void IppNode::SendImageTexture(std::shared_ptr<YuvTextureData> frame, std::shared_ptr<RgbaTextureData> overlay)
{
    // A vision item without a renderer (none created yet) only republishes.
    if (imageRender) {
        imageRender->UpdateImageTexture(frame, overlay);
    }
}

void IppNode::RegisterFrameArrayNode(const QString& topic, bool numbered)
{
    // An unnumbered registration passes -1 in place of the node's number.
    frameArrayData.RegisterPublishNode(topic, numbered ? static_cast<int>(ippNodeNo) : -1);
}

} // namespace tarnview
