#include "offset_settings/topic_tf_utility.h"

#include <XmlRpcValue.h>
#include <ros/this_node.h>

#include "common/logger.h"
#include "offset_settings/offset_settings_log.h"

QString TopicTfUtility::ParseTopic(const QString& name)
{
    QString topic = name;
    const int bracket = topic.indexOf('[');
    if (bracket >= 0) {
        topic.truncate(bracket);
    }
    if (!topic.isEmpty() && topic.startsWith('/')) {
        topic.remove(0, 1);
    }
    return topic;
}

ros::master::V_TopicInfo TopicTfUtility::GetMasterTopics()
{
    ros::master::V_TopicInfo topics;
    XmlRpc::XmlRpcValue args;
    XmlRpc::XmlRpcValue result;
    XmlRpc::XmlRpcValue payload;
    args[0] = ros::this_node::getName();
    args[1] = "";
    // false: the GUI thread must not wait for a master that is down.
    if (!ros::master::execute("getPublishedTopics", args, result, payload, false)) {
        return topics;
    }
    if (payload.getType() != XmlRpc::XmlRpcValue::TypeArray) {
        return topics;
    }
    for (int i = 0; i < payload.size(); ++i) {
        XmlRpc::XmlRpcValue& entry = payload[i];
        if (entry.getType() != XmlRpc::XmlRpcValue::TypeArray || entry.size() < 2 ||
            entry[0].getType() != XmlRpc::XmlRpcValue::TypeString ||
            entry[1].getType() != XmlRpc::XmlRpcValue::TypeString) {
            continue;
        }
        topics.emplace_back(static_cast<std::string>(entry[0]), static_cast<std::string>(entry[1]));
    }
    return topics;
}

void TopicTfUtility::ReadJson(const std::string& path)
{
    file_.SetFilePath(path);
    if (!file_.ParseConfigFile()) {
        tarnview::LogOffsetSettings(Tarn::LogLevel::Error,
                                    "Failed to parse the JSON file. The file name is " + path);
    }
}
