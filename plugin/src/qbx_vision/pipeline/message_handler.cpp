/*
 * Implements the untyped half of a topic subscriber, turning subscription attempts and incoming
 * messages into rviz status entries and display requests. OnSubscribe first reports and requests a
 * reset, then asks the derived HasSubscribed; on success it resets the counters through Subscribed
 * before requesting the render context. CountMsg runs for each message, and Guarded wraps callback
 * work so that exceptions are logged instead of propagated.
 */
#include "qbx_vision/pipeline/message_handler.h"

#include <exception>

#include "common/logger.h"
#include "qbx_vision/qbx_vision_log.h"

namespace tarnview {

namespace {
const QString kTopicEntry = "Topic";
const QString kNoFrameText = "No data frame received";
const QString kSubscribedText = "OK";
const QString kSubscribeErrorText = "Error subscribing: ";
const QString kFramesReceivedText = " data frames received";
} // namespace

MessageHandler::MessageHandler() : QObject(nullptr), nodeHandle("") {}

MessageHandler::~MessageHandler() = default;

void MessageHandler::Initialize()
{
    // The text is built once and captured by value, so every tick reuses the same string.
    const QString noDataText = ReceiveFailureText(QString());
    receiveCheck = std::make_unique<ReceiveCheck>(
        this, [this]() { return frameCount; },
        [this, noDataText](bool received) {
            // It warns only while subscribed and silent; after Unsubscribed, the entry is deleted
            // at the next tick.
            if (isSubscribed && !received) {
                emit SetStatus(rviz::StatusProperty::Warn, kReceiveFailureName, noDataText);
            } else {
                emit DeleteStatus(kReceiveFailureName);
            }
        });
}

void MessageHandler::OnSubscribe(const QString& topic, int32_t queueSize)
{
    emit SetStatus(rviz::StatusProperty::Ok, kTopicEntry, kNoFrameText);
    emit RequestDisplayReset();
    QString errorText;
    if (HasSubscribed(topic, queueSize, errorText)) {
        emit SetStatus(rviz::StatusProperty::Ok, kTopicEntry, kSubscribedText);
        Subscribed();
        emit RequestDisplayRenderContext();
        return;
    }
    emit SetStatus(rviz::StatusProperty::Error, kTopicEntry, kSubscribeErrorText + errorText);
}

void MessageHandler::CountMsg()
{
    ++frameCount;
    // frameCount is uint32_t, so it reads zero here only after wrapping past 4294967295; the
    // status then falls back to the no-frame warning.
    if (frameCount != 0) {
        emit SetStatus(rviz::StatusProperty::Ok, kTopicEntry, QString::number(frameCount, 10) + kFramesReceivedText);
    } else {
        emit SetStatus(rviz::StatusProperty::Warn, kTopicEntry, kNoFrameText);
    }
}

void MessageHandler::Subscribed()
{
    isSubscribed = true;
    // Zeroing the count and restarting the check together keeps a new subscription from inheriting
    // an earlier frame total.
    frameCount = 0;
    if (receiveCheck) {
        receiveCheck->Restart();
    }
}

void MessageHandler::Unsubscribed()
{
    isSubscribed = false;
}

void MessageHandler::Guarded(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& exception) {
        LogVision(Tarn::Error,
                  std::string(Tarn::kUnexpectedExceptionWithInfo) + exception.what());
    } catch (...) {
        LogVision(Tarn::Error, Tarn::kUnexpectedException);
    }
}

} // namespace tarnview
