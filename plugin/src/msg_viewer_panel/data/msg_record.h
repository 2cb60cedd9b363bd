#ifndef TARNVIEW_MSG_VIEWER_PANEL_DATA_MSG_RECORD_H
#define TARNVIEW_MSG_VIEWER_PANEL_DATA_MSG_RECORD_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "msg_viewer_panel/data/msg_record_struct.h"
#include "msg_viewer_panel/data/msg_subscriber.h"

namespace tarnview {

// The data side of one display panel of the message viewer: its selected topics and
// fields with their nicknames, whether it is a table panel, and its generic subscriber
// (with the panel's data handler and data). GUI thread only.
class MsgRecord {
public:
    MsgRecord() = default;

    // Replaces the selection by the definition dialog's: per topic, (full field name, type text) pairs.
    void UpdateSelectionDataFromDefinition(
        bool hasArray, const std::string& arrayName,
        const std::map<std::string, std::vector<std::pair<std::string, std::string>>>& selection);
    // Starts or restarts the panel with the current selection.
    void UpdateSelection();
    // Replaces the selection by a saved panel's; a null pointer does nothing.
    void ParsePanelData(MsgRecordStruct::PanelData* panel);
    void ShutdownSubscriber();

    std::string GetTopicNickName(const std::string& topic) const;
    void UpdateTopicNickName(const std::string& topic, const std::string& nickName);
    // field is a path below the topic (/linear_acceleration/x).
    std::string GetFieldsNickName(const std::string& topic, const std::string& field) const;
    void UpdateFieldsNickName(const std::string& topic, const std::string& field, const std::string& nickName);
    std::map<std::string, std::string> GetFieldsTypes(const std::string& topic) const;

    void UpdateSelectionTopicFromDefinition(const std::string& topic, const bool& hasArray,
                                            std::map<std::string, MsgRecordStruct::TopicSelection>& topics);
    void UpdateSelectionFieldsFromDefinition(
        const std::string& topic, const std::vector<std::pair<std::string, std::string>>& fields,
        std::map<std::string, std::vector<MsgRecordStruct::FieldsSelection>>& out);
    void UpdateSelectTopicsFields();
    void UpdateDataHandlerMsg();
    void ParseKeyValuePanelData(MsgRecordStruct::PanelData* panel);
    void ParseArrayPanelData(MsgRecordStruct::PanelData* panel);

    std::map<std::string, MsgRecordStruct::TopicSelection> selectedTopics;
    std::map<std::string, std::vector<MsgRecordStruct::FieldsSelection>> selectedFields;
    bool hasArrayField = false;
    std::string arrayName;
    std::map<std::string, std::vector<std::string>> topicsFields;
    std::map<std::string, std::map<std::string, std::string>> topicsFieldsTypes;
    MsgSubscriber subscriber;
};

}  // namespace tarnview

#endif
