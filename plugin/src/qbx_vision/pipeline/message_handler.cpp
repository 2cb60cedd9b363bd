#include "qbx_vision/pipeline/message_handler.h"

#include <exception>

#include <QTimer>
#include <ros/exception.h>
#include <ros/transport_hints.h>

#include "common/logger.h"

namespace tarnview {

namespace {
const char* const kModule = "QbxVision";
const QString topicEntry = "Topic";
const QString failureEntry = "Data receiving failure";
const QString noFrameText = "No data frame received";
const QString subscribedText = "OK";
const QString subscribeErrorText = "Error subscribing: ";
const QString framesReceivedText = " data frames received";
const QString noDataText = "No data was received in the last 1 second.";
constexpr int watchdogMilliseconds = 1000;
} // namespace

MessageHandler::MessageHandler() : QObject(nullptr), nodeHandle("") {}

MessageHandler::~MessageHandler()
{
    delete checkTimer;
    checkTimer = nullptr;
}

void MessageHandler::Initialize()
{
    delete checkTimer;
    checkTimer = new QTimer(this);
    connect(checkTimer, &QTimer::timeout, this, &MessageHandler::CheckIfRecvFrameInSecond);
    checkTimer->start(watchdogMilliseconds);
}

void MessageHandler::OnSubscribe(const QString& topic, int32_t queueSize)
{
    emit SetStatus(rviz::StatusProperty::Ok, topicEntry, noFrameText);
    emit RequestDisplayReset();
    QString errorText;
    if (HasSubscribed(topic, queueSize, errorText)) {
        emit SetStatus(rviz::StatusProperty::Ok, topicEntry, subscribedText);
        Subscribed();
        emit RequestDisplayRenderContext();
        return;
    }
    emit SetStatus(rviz::StatusProperty::Error, topicEntry, subscribeErrorText + errorText);
}

void MessageHandler::CountMsg()
{
    ++frameCount;
    if (frameCount != 0) {
        emit SetStatus(rviz::StatusProperty::Ok, topicEntry, QString::number(frameCount, 10) + framesReceivedText);
    } else {
        emit SetStatus(rviz::StatusProperty::Warn, topicEntry, noFrameText);
    }
}

void MessageHandler::Subscribed()
{
    isSubscribed = true;
    frameCount = 0;
    lastFrameCount = 0;
}

void MessageHandler::Unsubscribed()
{
    isSubscribed = false;
}

void MessageHandler::CheckIfRecvFrameInSecond()
{
    if (!isSubscribed) {
        emit DeleteStatus(failureEntry);
        return;
    }
    if (frameCount == lastFrameCount) {
        emit SetStatus(rviz::StatusProperty::Warn, failureEntry, noDataText);
    } else {
        emit DeleteStatus(failureEntry);
    }
    lastFrameCount = frameCount;
}

template <typename Message>
bool MessageHandler::SubscribeTyped(message_filters::Subscriber<Message>& subscriber, const QString& topic,
                                    int queueSize, QString& errorText)
{
    const std::string topicText = topic.toUtf8().toStdString();
    try {
        subscriber.subscribe(nodeHandle, topicText, static_cast<uint32_t>(queueSize), ros::TransportHints(),
                             nullptr);
    } catch (const ros::Exception& exception) {
        errorText = QString::fromUtf8(exception.what());
        return false;
    }
    return true;
}

template <typename Function>
void MessageHandler::Guarded(Function&& work)
{
    try {
        work();
    } catch (const std::exception& exception) {
        Tarn::Logger::GetInstance().WriteLog(kModule, Tarn::Error,
                                             std::string(Tarn::kUnexpectedExceptionWithInfo) + exception.what());
    } catch (...) {
        Tarn::Logger::GetInstance().WriteLog(kModule, Tarn::Error, Tarn::kUnexpectedException);
    }
}

// The six typed handlers differ only in their message type.
#define TARNVIEW_MESSAGE_HANDLER(Handler, MessageType)                                                               \
    Handler::Handler()                                                                                               \
    {                                                                                                                \
        subscriber.registerCallback(&Handler::RecvMsg, this);                                                        \
    }                                                                                                                \
    Handler::~Handler() { subscriber.unsubscribe(); }                                                                \
    bool Handler::HasSubscribed(const QString& topic, int queueSize, QString& errorText)                             \
    {                                                                                                                \
        return SubscribeTyped(subscriber, topic, queueSize, errorText);                                              \
    }                                                                                                                \
    void Handler::RecvMsg(const MessageType::ConstPtr& msg)                                                          \
    {                                                                                                                \
        Guarded([this, &msg]() {                                                                                     \
            CountMsg();                                                                                              \
            emit SendMsg(msg);                                                                                       \
        });                                                                                                          \
    }                                                                                                                \
    void Handler::OnUnsubscribe()                                                                                    \
    {                                                                                                                \
        subscriber.unsubscribe();                                                                                    \
        Unsubscribed();                                                                                              \
    }

TARNVIEW_MESSAGE_HANDLER(ObjectArrayMessageHandler, custom::ObjectArray)
TARNVIEW_MESSAGE_HANDLER(ImageRectangleArrayMessageHandler, custom::ImageRectangleArray)
TARNVIEW_MESSAGE_HANDLER(ImageLineArrayMessageHandler, custom::ImageLineArray)
TARNVIEW_MESSAGE_HANDLER(ImageFreespaceMessageHandler, tarn_msgs::ImageFreespace)
TARNVIEW_MESSAGE_HANDLER(MarkerArrayMessageHandler, visualization_msgs::MarkerArray)
TARNVIEW_MESSAGE_HANDLER(SemanticSegmentationMessageHandler, tarn_msgs::SemanticSegmentation)

#undef TARNVIEW_MESSAGE_HANDLER

} // namespace tarnview
