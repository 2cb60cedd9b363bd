/*
 * Ties one vision item to a decoder shared through the static per-topic tables. OnSubscribe and
 * OnUnsubscribe take decoderMapMutex and run the steps below it. SubscribeLocked resolves the text
 * to a topic, then either only replaces the queue-size record on the topic already held, or
 * releases the old topic and finds or creates the new topic's decoder, connecting signals and
 * counting the item. ReleaseTopic and Withdraw undo this in reverse. The reference count decides
 * how long a decoder lives, and the subscriber count decides whether its subscriptions stay open.
 */
#include "qbx_vision/decode/video_handler.h"

#include <exception>

#include <rviz/display_context.h>

#include "common/logger.h"
#include "qbx_vision/decode/video_decoder.h"
#include "qbx_vision/pipeline/ipp_node.h"
#include "qbx_vision/qbx_vision_log.h"

namespace tarnview {

namespace {
// Emitted as the topic name when the text resolves to nothing.
const char* const kHandlerNoImageTopic = "No Image Topic";
} // namespace

std::map<QString, std::unique_ptr<VideoDecoder>> VideoHandler::decoders;
std::map<QString, int> VideoHandler::decoderRefNums;
std::map<QString, int> VideoHandler::decoderSubNums;
std::mutex VideoHandler::decoderMapMutex;

VideoHandler::VideoHandler(const std::unique_ptr<IppNode>& ippNode, rviz::DisplayContext* displayContext)
    : node(ippNode), context(displayContext)
{
}

VideoHandler::~VideoHandler()
{
    // A throwing destructor would end the process, so every failure while releasing is only
    // logged.
    try {
        std::lock_guard<std::mutex> lock(decoderMapMutex);
        ReleaseTopic();
    } catch (...) {
        LogVision(Tarn::Error, Tarn::kUnexpectedException);
    }
    answerPublisher.shutdown();
    inquirySubscriber.shutdown();
}

void VideoHandler::Initialize()
{
    // The answer publisher is not latched, so only subscribers present at publish time get an
    // answer.
    inquirySubscriber = nodeHandle.subscribe("/inquire_decoder_number", static_cast<uint32_t>(messageQueueSize),
                                             &VideoHandler::SendDecoderNumberInfo, this);
    answerPublisher =
        nodeHandle.advertise<custom::DecoderInfo>("/decoder_number", static_cast<uint32_t>(messageQueueSize), false);
}

// Example: an alias entry {"camera_1", "Front"} turns "Front/camera_1" into "/camera_1", and "cam"
// becomes "/cam". The alias file is read again on every call that gets this far.
QString VideoHandler::ResolveTopic(const QString& text)
{
    if (text.isEmpty() || text.startsWith('/')) {
        return text;
    }
    if (!text.contains('/')) {
        return "/" + text;
    }
    const std::string utf8 = text.toStdString();
    RenameData aliases;
    aliases.ReadAliasFromFile();
    for (const auto& entry : aliases.topicAlias) {
        // An entry with an empty alias is skipped, since it would match a plain "/topic" text.
        if (!entry.second.empty() && utf8 == entry.second + "/" + entry.first) {
            return QString::fromStdString("/" + entry.first);
        }
    }
    // An alias the file no longer knows: the topic is the part behind the last "/".
    const std::string real = RenameData::GetRealTopic(utf8);
    // An empty result makes SubscribeLocked release the topic and create no decoder.
    return real.empty() ? QString() : QString::fromStdString("/" + real);
}

bool VideoHandler::IsTopicSubscribed(const QString& topicName) const
{
    // Reads the shared table; every caller in this file holds decoderMapMutex.
    return decoders.count(topicName) != 0;
}

VideoDecoder* VideoHandler::FindDecoder(const QString& topicName) const
{
    const auto entry = decoders.find(topicName);
    return entry == decoders.end() ? nullptr : entry->second.get();
}

void VideoHandler::SendDecoderNumberInfo(const custom::DecoderInfo& msg)
{
    // Only inquiries are answered; any other DecoderInfo is ignored.
    if (!msg.isInquiring) {
        return;
    }
    try {
        std::lock_guard<std::mutex> lock(decoderMapMutex);
        for (auto& entry : decoders) {
            entry.second->ResetDecoderInfoStatus();
        }
        custom::DecoderInfo answer;
        // decoderNum holds 8 bits, so the count is taken modulo 256.
        answer.decoderNum = static_cast<uint8_t>(decoders.size());
        answerPublisher.publish(answer);
    } catch (const std::exception& error) {
        LogVision(Tarn::Error,
                  std::string(Tarn::kUnexpectedExceptionWithInfo) + error.what());
    } catch (...) {
        LogVision(Tarn::Error, Tarn::kUnexpectedException);
    }
}

void VideoHandler::OnSubscribe(QString newTopic, int queueSize)
{
    try {
        std::lock_guard<std::mutex> lock(decoderMapMutex);
        // The mutex is not recursive, so nothing reached from SubscribeLocked may call OnSubscribe
        // again.
        SubscribeLocked(newTopic, queueSize);
    } catch (const std::exception& error) {
        LogVision(Tarn::Error,
                  std::string(Tarn::kUnexpectedExceptionWithInfo) + error.what());
    } catch (...) {
        LogVision(Tarn::Error, Tarn::kUnexpectedException);
    }
}

void VideoHandler::SubscribeLocked(const QString& newTopic, int queueSize)
{
    const QString real = ResolveTopic(newTopic);
    if (real.isEmpty()) {
        // Nothing to show: let go of the old topic and create no decoder.
        ReleaseTopic();
        emit ChangeTopicName(kHandlerNoImageTopic);
        return;
    }
    // Looks up the topic held now, not the new one; the replace-only branch needs both to name the
    // same decoder.
    VideoDecoder* decoder = FindDecoder(topic);
    if (decoder != nullptr && topic == real) {
        // A repeated request for the topic the item holds replaces its record only.
        if (queueSizeRecord >= 0) {
            RemoveQueueSizeRecords(*decoder, queueSizeRecord);
        }
        AddQueueSizeRecords(*decoder, queueSize);
        queueSizeRecord = queueSize;
        // counted is false here after OnUnsubscribe: the item still holds its reference, so it
        // reconnects and recounts without taking a second reference.
        if (!counted) {
            ConnectSlots(*decoder);
            IncreaseDecoderSubNumber(real);
            counted = true;
        }
    } else {
        // The old topic is released first, so its last reference may destroy its decoder before
        // the new one is found or created.
        ReleaseTopic();
        const bool existed = IsTopicSubscribed(real);
        if (!existed) {
            // A new decoder starts with reference count 0 and this handler's selection;
            // IncreaseDecoderRefNumber below takes the count to 1.
            InstantiationNewDecoder(real);
        }
        if (node) {
            // existed tells the node whether the decoder was already serving other items.
            node->RegisterFrameArrayNode(real, existed);
        }
        decoder = FindDecoder(real);
        AddQueueSizeRecords(*decoder, queueSize);
        queueSizeRecord = queueSize;
        ConnectSlots(*decoder);
        IncreaseDecoderSubNumber(real);
        counted = true;
        IncreaseDecoderRefNumber(real);
    }
    RefreshSubscription(*decoder);
    // The item is shown the text as given, while topic keeps the resolved name.
    emit ChangeTopicName(newTopic);
    topic = real;
    decoder->UpdateDecoderSelection();
    decoder->UpdateDecoderStatus();
}

void VideoHandler::ReleaseTopic()
{
    if (topic.isEmpty()) {
        return;
    }
    VideoDecoder* decoder = FindDecoder(topic);
    if (decoder != nullptr) {
        if (queueSizeRecord >= 0) {
            RemoveQueueSizeRecords(*decoder, queueSizeRecord);
        }
        // A counted item leaves the subscribers too; an uncounted one only lowers the records.
        if (counted) {
            Withdraw(*decoder);
        } else if (decoderSubNums.count(topic) != 0 && decoderSubNums[topic] > 0) {
            // Items still subscribed follow the largest record left.
            decoder->Subscribe();
        }
    }
    counted = false;
    queueSizeRecord = -1;
    // The name is kept because topic is cleared before the reference is dropped, and that drop may
    // erase the decoder.
    const QString old = topic;
    topic.clear();
    DecreaseDecoderRefNumber(old);
}

void VideoHandler::Withdraw(VideoDecoder& decoder)
{
    DisconnectSlots(decoder);
    // A subscriber count that reaches zero is erased, so an absent key means no item is left
    // subscribed.
    DecreaseDecoderSubNumber(topic);
    counted = false;
    if (decoderSubNums.count(topic) == 0) {
        decoder.Unsubscribe();
    } else {
        // Subscribing again applies the largest queue-size record that is left.
        decoder.Subscribe();
    }
}

void VideoHandler::OnUnsubscribe()
{
    try {
        std::lock_guard<std::mutex> lock(decoderMapMutex);
        VideoDecoder* decoder = FindDecoder(topic);
        if (decoder != nullptr && counted) {
            Withdraw(*decoder);
        }
    } catch (const std::exception& error) {
        LogVision(Tarn::Error,
                  std::string(Tarn::kUnexpectedExceptionWithInfo) + error.what());
    } catch (...) {
        LogVision(Tarn::Error, Tarn::kUnexpectedException);
    }
}

void VideoHandler::InstantiationNewDecoder(const QString& topicName)
{
    // The table owns the decoder before Initialize runs; the reference stays valid because the map
    // moves only the unique_ptr.
    auto decoder = std::make_unique<VideoDecoder>();
    VideoDecoder& created = *decoder;
    decoders[topicName] = std::move(decoder);
    created.Initialize(topicName, context, currentSelection);
    // emplace leaves any existing count untouched.
    decoderRefNums.emplace(topicName, 0);
}

void VideoHandler::IncreaseDecoderRefNumber(const QString& topicName)
{
    ++decoderRefNums[topicName];
}

void VideoHandler::IncreaseDecoderSubNumber(const QString& topicName)
{
    ++decoderSubNums[topicName];
}

void VideoHandler::DecreaseDecoderSubNumber(const QString& topicName)
{
    int& count = decoderSubNums[topicName];
    // The count never goes below zero; a missing topic is inserted with 0 by operator[] and stays
    // at 0.
    if (count > 0 && --count == 0) {
        decoderSubNums.erase(topicName);
    }
}

void VideoHandler::DecreaseDecoderRefNumber(const QString& topicName)
{
    int& count = decoderRefNums[topicName];
    if (count > 0 && --count == 0) {
        // Erasing the last reference destroys the decoder while decoderMapMutex is held.
        decoders.erase(topicName);
        decoderRefNums.erase(topicName);
    }
}

void VideoHandler::ConnectSlots(VideoDecoder& decoder)
{
    // The decoder keeps a reference to this item's node and hands it each picture.
    decoder.AddIppNode(node);
    // Status signals are queued because the decoder also emits them off the GUI thread, for
    // example under its queue mutex.
    connect(&decoder, &VideoDecoder::SetStatus, this, &VideoHandler::OnSetStatus, Qt::QueuedConnection);
    connect(&decoder, &VideoDecoder::DeleteStatus, this, &VideoHandler::OnDeleteStatus, Qt::QueuedConnection);
    connect(&decoder, &VideoDecoder::ChangeDecoderSelectionByDecoder, this,
            &VideoHandler::OnChangeDecoderSelectionByDecoder);
    connect(&decoder, &VideoDecoder::SendCameraInfoMsg, this, &VideoHandler::OnSendCameraInfoMsg);
    connect(this, &VideoHandler::UpdateCameraDecoder, &decoder, &VideoDecoder::OnUpdateCameraDecoder);
    connect(this, &VideoHandler::SendDecoderInformation, &decoder, &VideoDecoder::OnSendDecoderInformation);
}

void VideoHandler::DisconnectSlots(VideoDecoder& decoder)
{
    // The node may be null; its registration is removed by number only when it exists.
    if (node) {
        decoder.RemoveIppNode(node->GetIppNodeNo());
    }
    disconnect(&decoder, &VideoDecoder::SetStatus, this, &VideoHandler::OnSetStatus);
    disconnect(&decoder, &VideoDecoder::DeleteStatus, this, &VideoHandler::OnDeleteStatus);
    disconnect(&decoder, &VideoDecoder::ChangeDecoderSelectionByDecoder, this,
               &VideoHandler::OnChangeDecoderSelectionByDecoder);
    disconnect(&decoder, &VideoDecoder::SendCameraInfoMsg, this, &VideoHandler::OnSendCameraInfoMsg);
    disconnect(this, &VideoHandler::UpdateCameraDecoder, &decoder, &VideoDecoder::OnUpdateCameraDecoder);
    disconnect(this, &VideoHandler::SendDecoderInformation, &decoder, &VideoDecoder::OnSendDecoderInformation);
}

void VideoHandler::AddQueueSizeRecords(VideoDecoder& decoder, int size)
{
    decoder.AddQueueSizeRecord(size);
}

void VideoHandler::RemoveQueueSizeRecords(VideoDecoder& decoder, int size)
{
    decoder.RemoveQueueSizeRecord(size);
}

void VideoHandler::RefreshSubscription(VideoDecoder& decoder)
{
    // The display is reset before the decoder subscribes, and the render context is requested
    // after.
    emit RequestDisplayReset();
    decoder.Subscribe();
    emit RequestDisplayRenderContext();
}

void VideoHandler::OnSetStatus(rviz::StatusProperty::Level level, QString name, QString text)
{
    emit SetStatus(level, name, text);
}

void VideoHandler::OnDeleteStatus(QString name)
{
    emit DeleteStatus(name);
}

void VideoHandler::OnSendDecoderSelectionMode(int32_t currSelection)
{
    // Stored so that a decoder this handler creates later starts in this mode; the signal reaches
    // only a connected decoder.
    currentSelection = currSelection;
    if (!topic.isEmpty()) {
        emit UpdateCameraDecoder(currSelection);
    }
}

void VideoHandler::OnChangeDecoderSelectionByDecoder(int32_t currSelection)
{
    // A decoder's own change is stored the same way and forwarded to the item.
    currentSelection = currSelection;
    emit ChangeDecoderSelectionInternal(currSelection);
}

void VideoHandler::OnSendDecoderInformation()
{
    emit SendDecoderInformation();
}

void VideoHandler::OnSendCameraInfoMsg(sensor_msgs::CameraInfoConstPtr msg)
{
    emit UpdateCameraInfo(msg);
}

} // namespace tarnview
