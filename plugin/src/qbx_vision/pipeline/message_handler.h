#ifndef TARNVIEW_QBX_VISION_PIPELINE_MESSAGE_HANDLER_H
#define TARNVIEW_QBX_VISION_PIPELINE_MESSAGE_HANDLER_H

#include <cstdint>
#include <string>

#include <QObject>
#include <QString>
#include <custom/ImageLineArray.h>
#include <custom/ImageRectangleArray.h>
#include <custom/ObjectArray.h>
#include <message_filters/subscriber.h>
#include <ros/node_handle.h>
#include <rviz/properties/status_property.h>
#include <tarn_msgs/ImageFreespace.h>
#include <tarn_msgs/SemanticSegmentation.h>
#include <visualization_msgs/MarkerArray.h>

class QTimer;

namespace tarnview {

// The subscriber of one perception input of a vision item: subscribes the input's
// topic when asked, counts the messages, hands each one on (SendMsg of the typed
// subclass) and reports the subscription as the input's status entries "Topic" and,
// for every silent second, "Data receiving failure".
// GUI thread only: the subscription callbacks come from ROS's global queue, which
// rviz serves on its GUI thread, and the watchdog is a GUI-thread timer; so the
// counters and the flag take no lock.
class MessageHandler : public QObject {
    Q_OBJECT
public:
    MessageHandler();
    ~MessageHandler() override;

    // Starts the one-second watchdog.
    void Initialize();

    bool IsSubscribed() const { return isSubscribed; }
    uint32_t GetFrameCount() const { return frameCount; }

    // Makes the typed subscription; false with errorText set when ROS refuses it.
    virtual bool HasSubscribed(const QString& topic, int queueSize, QString& errorText) = 0;

signals:
    void SetStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text);
    void DeleteStatus(const QString& name);
    void RequestDisplayReset();
    void RequestDisplayRenderContext();

public slots:
    void OnSubscribe(const QString& topic, int32_t queueSize);
    virtual void OnUnsubscribe() = 0;

private slots:
    void CheckIfRecvFrameInSecond();

protected:
    void CountMsg();
    void Subscribed();
    void Unsubscribed();
    // Subscribes `subscriber` on the handler's node handle (ROS's global queue);
    // an empty topic subscribes nothing and is no error.
    template <typename Message>
    bool SubscribeTyped(message_filters::Subscriber<Message>& subscriber, const QString& topic, int queueSize,
                        QString& errorText);
    // Runs a subscription callback's work; nothing may leave a ROS callback.
    template <typename Function>
    void Guarded(Function&& work);

    ros::NodeHandle nodeHandle;

private:
    uint32_t frameCount = 0;
    uint32_t lastFrameCount = 0;
    bool isSubscribed = false;
    QTimer* checkTimer = nullptr;
};

// "Objects": custom/ObjectArray.
class ObjectArrayMessageHandler : public MessageHandler {
    Q_OBJECT
public:
    ObjectArrayMessageHandler();
    ~ObjectArrayMessageHandler() override;
    bool HasSubscribed(const QString& topic, int queueSize, QString& errorText) override;
    void RecvMsg(const custom::ObjectArrayConstPtr& msg);
signals:
    void SendMsg(const custom::ObjectArrayConstPtr& msg);
public slots:
    void OnUnsubscribe() override;

private:
    message_filters::Subscriber<custom::ObjectArray> subscriber;
};

// "Traffic Lights": custom/ImageRectangleArray.
class ImageRectangleArrayMessageHandler : public MessageHandler {
    Q_OBJECT
public:
    ImageRectangleArrayMessageHandler();
    ~ImageRectangleArrayMessageHandler() override;
    bool HasSubscribed(const QString& topic, int queueSize, QString& errorText) override;
    void RecvMsg(const custom::ImageRectangleArrayConstPtr& msg);
signals:
    void SendMsg(const custom::ImageRectangleArrayConstPtr& msg);
public slots:
    void OnUnsubscribe() override;

private:
    message_filters::Subscriber<custom::ImageRectangleArray> subscriber;
};

// "Road Lines": custom/ImageLineArray.
class ImageLineArrayMessageHandler : public MessageHandler {
    Q_OBJECT
public:
    ImageLineArrayMessageHandler();
    ~ImageLineArrayMessageHandler() override;
    bool HasSubscribed(const QString& topic, int queueSize, QString& errorText) override;
    void RecvMsg(const custom::ImageLineArrayConstPtr& msg);
signals:
    void SendMsg(const custom::ImageLineArrayConstPtr& msg);
public slots:
    void OnUnsubscribe() override;

private:
    message_filters::Subscriber<custom::ImageLineArray> subscriber;
};

// "Freespace": tarn_msgs/ImageFreespace.
class ImageFreespaceMessageHandler : public MessageHandler {
    Q_OBJECT
public:
    ImageFreespaceMessageHandler();
    ~ImageFreespaceMessageHandler() override;
    bool HasSubscribed(const QString& topic, int queueSize, QString& errorText) override;
    void RecvMsg(const tarn_msgs::ImageFreespaceConstPtr& msg);
signals:
    void SendMsg(const tarn_msgs::ImageFreespaceConstPtr& msg);
public slots:
    void OnUnsubscribe() override;

private:
    message_filters::Subscriber<tarn_msgs::ImageFreespace> subscriber;
};

// "MarkerArray": visualization_msgs/MarkerArray.
class MarkerArrayMessageHandler : public MessageHandler {
    Q_OBJECT
public:
    MarkerArrayMessageHandler();
    ~MarkerArrayMessageHandler() override;
    bool HasSubscribed(const QString& topic, int queueSize, QString& errorText) override;
    void RecvMsg(const visualization_msgs::MarkerArrayConstPtr& msg);
signals:
    void SendMsg(const visualization_msgs::MarkerArrayConstPtr& msg);
public slots:
    void OnUnsubscribe() override;

private:
    message_filters::Subscriber<visualization_msgs::MarkerArray> subscriber;
};

// "Semantic Segmentation": tarn_msgs/SemanticSegmentation.
class SemanticSegmentationMessageHandler : public MessageHandler {
    Q_OBJECT
public:
    SemanticSegmentationMessageHandler();
    ~SemanticSegmentationMessageHandler() override;
    bool HasSubscribed(const QString& topic, int queueSize, QString& errorText) override;
    void RecvMsg(const tarn_msgs::SemanticSegmentationConstPtr& msg);
signals:
    void SendMsg(const tarn_msgs::SemanticSegmentationConstPtr& msg);
public slots:
    void OnUnsubscribe() override;

private:
    message_filters::Subscriber<tarn_msgs::SemanticSegmentation> subscriber;
};

} // namespace tarnview

#endif
