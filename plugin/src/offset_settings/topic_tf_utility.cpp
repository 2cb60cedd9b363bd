/*
 * Gives the offset dialog three helpers: reducing a topic or row text to its bare topic name,
 * listing the master's topics without blocking, and loading the offset filter file into the held
 * file object. A failed parse is logged rather than returned, so callers read whatever the file
 * object holds afterwards.
 */
#include "offset_settings/topic_tf_utility.h"

#include <utility>
#include <vector>

#include "common/logger.h"
#include "common/plugin_helpers.h"
#include "offset_settings/offset_settings_log.h"

QString TopicTfUtility::ParseTopic(const QString& name)
{
    // Cutting at '[' removes a row's type suffix, and then one leading slash is dropped. For
    // example, "/radar/track[custom/RadarTrackArray]" becomes "radar/track".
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
    // Asked without waiting: the GUI thread must not wait for a master that is down.
    std::vector<std::pair<std::string, std::string>> listed;
    ros::master::V_TopicInfo topics;
    if (!tarnview::PublishedTopics(listed)) {
        return topics;
    }
    // The listed pairs are moved out because listed is not read again.
    for (auto& entry : listed) {
        topics.emplace_back(std::move(entry.first), std::move(entry.second));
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
