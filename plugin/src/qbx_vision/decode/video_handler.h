#ifndef TARNVIEW_QBX_VISION_DECODE_VIDEO_HANDLER_H
#define TARNVIEW_QBX_VISION_DECODE_VIDEO_HANDLER_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include <QObject>
#include <QString>
#include <custom/DecoderInfo.h>
#include <ros/node_handle.h>
#include <ros/publisher.h>
#include <ros/subscriber.h>
#include <rviz/properties/status_property.h>
#include <sensor_msgs/CameraInfo.h>

#include "qbx_vision/aliases/rename_data.h"

namespace rviz {
class DisplayContext;
}

namespace tarnview {

class IppNode;
class VideoDecoder;

// Connects one vision item to the video decoder of the camera topic it shows. The
// decoders are shared through a process-wide table: one per resolved ROS topic name,
// with per topic the number of handlers holding it (references) and the number of
// items subscribed to it (subscribers). Every handler also answers the decoder
// switch's inquiries for the number of decoders in the process.
//
// Thread contract: every operation runs on the GUI thread (the inquiry arrives on the
// global callback queue, which rviz serves there); the tables are changed under
// decoderMapMutex, which is not recursive, so no slot reached from a signal emitted
// under it may subscribe or answer an inquiry again.
class VideoHandler : public QObject {
    Q_OBJECT
public:
    VideoHandler(const std::unique_ptr<IppNode>& node, rviz::DisplayContext* context);
    ~VideoHandler() override;

    void Initialize();

    // The ROS topic a combo-box text names: a text beginning with "/" as it stands; an
    // alias text (an alias directly followed by its topic) through the alias map; any
    // other text as a topic relative to the root. Empty for an empty text.
    static QString ResolveTopic(const QString& text);

    bool IsTopicSubscribed(const QString& topicName) const;
    void SendDecoderNumberInfo(const custom::DecoderInfo& msg);

    // For the vision item and its tests.
    const QString& GetTopic() const { return topic; }
    bool IsCounted() const { return counted; }
    int GetQueueSizeRecord() const { return queueSizeRecord; }
    int32_t GetCurrentSelection() const { return currentSelection; }

    // Shared by every handler of the process, guarded by decoderMapMutex.
    static std::map<QString, std::unique_ptr<VideoDecoder>> decoders;
    static std::map<QString, int> decoderRefNums;
    static std::map<QString, int> decoderSubNums;
    static std::mutex decoderMapMutex;

signals:
    void RequestDisplayReset();
    void RequestDisplayRenderContext();
    void ChangeTopicName(QString newName) const;
    void SetStatus(rviz::StatusProperty::Level level, QString name, QString text);
    void DeleteStatus(QString name);
    void ChangeDecoderSelectionInternal(int32_t currSelection);
    void UpdateCameraDecoder(int32_t newSelection);
    void SendDecoderInformation();
    void UpdateCameraInfo(sensor_msgs::CameraInfoConstPtr msg);

public slots:
    void OnSubscribe(QString newTopic, int queueSize);
    void OnUnsubscribe();
    void OnSetStatus(rviz::StatusProperty::Level level, QString name, QString text);
    void OnDeleteStatus(QString name);
    void OnSendDecoderSelectionMode(int32_t currSelection);
    void OnChangeDecoderSelectionByDecoder(int32_t currSelection);
    void OnSendDecoderInformation();
    void OnSendCameraInfoMsg(sensor_msgs::CameraInfoConstPtr msg);

private:
    VideoDecoder* FindDecoder(const QString& topicName) const;
    void InstantiationNewDecoder(const QString& topicName);
    void IncreaseDecoderRefNumber(const QString& topicName);
    void DecreaseDecoderRefNumber(const QString& topicName);
    void IncreaseDecoderSubNumber(const QString& topicName);
    void DecreaseDecoderSubNumber(const QString& topicName);
    void ConnectSlots(VideoDecoder& decoder);
    void DisconnectSlots(VideoDecoder& decoder);
    void AddQueueSizeRecords(VideoDecoder& decoder, int size);
    void RemoveQueueSizeRecords(VideoDecoder& decoder, int size);
    void RefreshSubscription(VideoDecoder& decoder);
    // Withdraws this item from its topic (record, subscription, reference); the topic
    // becomes empty. Called under decoderMapMutex.
    void ReleaseTopic();
    // Takes the item out of the topic's subscribers; the decoder's subscriptions are
    // shut down when no item is left subscribed.
    void Withdraw(VideoDecoder& decoder);
    void SubscribeLocked(const QString& newTopic, int queueSize);

    const int messageQueueSize = 30;
    // GUI thread only, like every member below.
    const std::unique_ptr<IppNode>& node;
    QString topic;
    rviz::DisplayContext* context;
    int32_t currentSelection = 0;
    // Whether this item is counted among its topic's subscribers and connected to
    // its decoder; every count and connection follows this flag.
    bool counted = false;
    // The one queue-size record this item keeps with its topic's decoder; -1 for none.
    int queueSizeRecord = -1;
    ros::NodeHandle nodeHandle;
    ros::Subscriber inquirySubscriber;
    ros::Publisher answerPublisher;
};

} // namespace tarnview

#endif
