#ifndef TARNVIEW_OFFSET_SETTINGS_TOPIC_TF_UTILITY_H
#define TARNVIEW_OFFSET_SETTINGS_TOPIC_TF_UTILITY_H

#include <string>
#include <vector>

#include <QString>

#include <ros/master.h>

#include "common/map_offset_filter_setting_file.h"

// Reads the offset filter file for the dialog and normalises topic names.
class TopicTfUtility {
public:
    // Cuts the name at its first '[' and removes one leading '/'.
    static QString ParseTopic(const QString& name);
    // The master's published topics with their types. Never waits for a master that
    // is not there: an unreachable master gives an empty list at once.
    static ros::master::V_TopicInfo GetMasterTopics();

    void ReadJson(const std::string& path);
    const Tarn::MapOffsetFilterSettingFile& GetTopicTfInJson() const { return file_; }

private:
    Tarn::MapOffsetFilterSettingFile file_;
};

#endif
