#ifndef TARNVIEW_MSG_VIEWER_PANEL_DATA_MSG_SUBSCRIBER_H
#define TARNVIEW_MSG_VIEWER_PANEL_DATA_MSG_SUBSCRIBER_H

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>
#include <ros/node_handle.h>
#include <ros/subscriber.h>

#include "msg_viewer_panel/data/msg_data_handler.h"
#include "msg_parser/inbox_pacer.h"
#include "msg_parser/topic_inbox.h"
#include "msg_viewer_panel/data/msg_parsers.h"

namespace tarnview {

// Subscribes topics of any type ("*"), parses messages with the topic's cached parser
// and keeps a pointer to each topic's latest parsed message. Serves the definition dialog
// (every topic on the master; callbacks from the global callback queue, which rviz serves
// on the GUI thread) and a panel's record (its selected topics, handed on to the data
// handler). A panel's topics are received by an inbox on a thread of its own, which only
// counts them and keeps each topic's newest message; the GUI thread takes them at most
// once per refresh interval, counts them all and parses and shows the newest, so a fast
// topic costs the GUI thread the same as one at the refresh rate. Everything but the inbox
// runs on the GUI thread. Nothing a publisher sends and no topic name leaves an exception
// to ROS or Qt.
class MsgSubscriber : public QObject {
    Q_OBJECT

public:
    MsgSubscriber();
    ~MsgSubscriber() override;

    // Subscribes every topic the master publishes; without a master, nothing (never waits).
    void UpdateMsgDefinitionSubscriber();
    // Replaces every subscription by one per topic of topicsFields.
    void UpdateMsgDisplaySubscriber(const std::map<std::string, std::vector<std::string>>& topicsFields);
    void TopicCallbackSelect(const RosMsgParser::ShapeShifter& msg, const std::string& topic);
    void TopicCallbackDisplay(const RosMsgParser::ShapeShifter& msg, const std::string& topic);
    // Ends every subscription; the parsed messages stay.
    void ShutdownSubscriber();
    TopicToDeserializedMsgType& GetDeserializedMsg() { return topicToDeserializedMsg; }
    // Shows what the inbox holds now (counted, newest parsed), whatever the interval.
    void TakeArrivals();

signals:
    void UpdateDisplayModel();
    void SignalErrorCatched(const QString& topic, const QString& message);

public:
    MsgDataHandler dataHandler;
    ros::NodeHandle nodeHandle;
    MsgParsers parsers;
    std::map<std::string, ros::Subscriber> subscribers;
    TopicToDeserializedMsgType topicToDeserializedMsg;
    int maxArraySize = 100;

private:
    ros::Subscriber Subscribe(const std::string& topic, bool display);
    // Logs an exception that no step expects, once per topic.
    void ReportUnexpected(const std::string& topic, const char* what);

    // Between the inbox's thread and this object: a queued call to the pacer, dropped with this object.
    RosMsgParser::InboxPacer pacer;
    std::unique_ptr<RosMsgParser::TopicInbox> inbox;

    // Topics whose parser cannot be built: their messages are skipped.
    std::set<std::string> failedTopics;
    // Topics whose unexpected exception, and (topic, type) pairs whose type change, are logged.
    std::set<std::string> reportedTopics;
    std::set<std::pair<std::string, std::string>> reportedTypeChanges;
};

}  // namespace tarnview

#endif
