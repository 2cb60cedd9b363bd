/*
 * Holds one display panel's selection and hands it to the panel's subscriber and data handler. A
 * selection comes either from the definition dialog or from a saved panel and is kept per topic
 * with full flattened field names. UpdateSelection then flattens it into topicsFields and
 * topicsFieldsTypes, copies these and the array name into the data handler, and restarts the
 * display subscriptions. The nickname methods take paths below the topic and match them against
 * stored full names through FieldPathOf.
 */
#include "msg_viewer_panel/data/msg_record.h"

#include "msg_viewer_panel/data/msg_path.h"

namespace tarnview {

// Built into locals and moved in, so the old selection stays until the new one is complete;
// hasArrayField is set later, by UpdateSelectTopicsFields, from the topics' flag.
void MsgRecord::UpdateSelectionDataFromDefinition(
    bool hasArray, const std::string& arrayName,
    const std::map<std::string, std::vector<std::pair<std::string, std::string>>>& selection)
{
    std::map<std::string, MsgRecordStruct::TopicSelection> topics;
    std::map<std::string, std::vector<MsgRecordStruct::FieldsSelection>> fields;
    for (const auto& entry : selection) {
        UpdateSelectionTopicFromDefinition(entry.first, hasArray, topics);
        UpdateSelectionFieldsFromDefinition(entry.first, entry.second, fields);
    }
    this->arrayName = arrayName;
    selectedTopics = std::move(topics);
    selectedFields = std::move(fields);
}

void MsgRecord::UpdateSelectionTopicFromDefinition(const std::string& topic, const bool& hasArray,
                                                   std::map<std::string, MsgRecordStruct::TopicSelection>& topics)
{
    // The first entry for a topic wins; from the loop over a map each topic arrives once.
    if (topics.count(topic) != 0) {
        return;
    }
    MsgRecordStruct::TopicSelection selection;
    selection.topicName = topic;
    selection.hasArrayField = hasArray;
    topics.emplace(topic, selection);
}

void MsgRecord::UpdateSelectionFieldsFromDefinition(
    const std::string& topic, const std::vector<std::pair<std::string, std::string>>& fields,
    std::map<std::string, std::vector<MsgRecordStruct::FieldsSelection>>& out)
{
    if (out.count(topic) != 0) {
        return;
    }
    std::vector<MsgRecordStruct::FieldsSelection> list;
    for (const auto& field : fields) {
        MsgRecordStruct::FieldsSelection selection;
        selection.fieldName = field.first;
        selection.fieldType = field.second;
        list.push_back(selection);
    }
    out.emplace(topic, std::move(list));
}

void MsgRecord::UpdateSelectTopicsFields()
{
    topicsFields.clear();
    topicsFieldsTypes.clear();
    for (const auto& entry : selectedTopics) {
        // Ends as the flag of the last topic in map order: topics /a (false) and /b (true) leave
        // it true.
        hasArrayField = entry.second.hasArrayField;
        std::vector<std::string> names;
        // operator[] adds an empty field list for a topic that has none, so such a topic still
        // maps to an empty list.
        for (const auto& field : selectedFields[entry.first]) {
            names.push_back(field.fieldName);
            topicsFieldsTypes[entry.first][field.fieldName] = field.fieldType;
        }
        topicsFields[entry.first] = std::move(names);
    }
}

void MsgRecord::UpdateSelection()
{
    // Fields and types must reach the handler before the subscriptions restart and deliver
    // messages.
    UpdateSelectTopicsFields();
    UpdateDataHandlerMsg();
    subscriber.dataHandler.SetLoadedTopicsFields(topicsFields);
    subscriber.UpdateMsgDisplaySubscriber(topicsFields);
}

void MsgRecord::UpdateDataHandlerMsg()
{
    MsgDataHandler& handler = subscriber.dataHandler;
    handler.topicsFields = topicsFields;
    handler.topicsFieldsTypes = topicsFieldsTypes;
    // The handler's array flag follows only whether arrayName is empty, not the record's
    // hasArrayField.
    handler.hasArrayField = false;
    handler.arrayName.clear();
    if (!arrayName.empty()) {
        handler.hasArrayField = true;
        handler.arrayName = arrayName;
    }
    handler.InitCountDataFrame();
}

void MsgRecord::ParsePanelData(MsgRecordStruct::PanelData* panel)
{
    if (panel == nullptr) {
        return;
    }
    if (panel->hasArrayField) {
        ParseArrayPanelData(panel);
    } else {
        ParseKeyValuePanelData(panel);
    }
}

void MsgRecord::ParseKeyValuePanelData(MsgRecordStruct::PanelData* panel)
{
    // A panel whose flag does not match its form is not read.
    auto* keyValue = dynamic_cast<MsgRecordStruct::KeyValuePanelData*>(panel);
    if (keyValue == nullptr) {
        return;
    }
    // Cleared only after the cast succeeded, so a mismatched panel leaves the old selection
    // intact.
    selectedTopics.clear();
    selectedFields.clear();
    hasArrayField = false;
    arrayName.clear();
    for (const MsgRecordStruct::TopicData& topicData : keyValue->topicList) {
        const std::string topic = topicData.topicName.toStdString();
        // operator[] merges repeated topic names: the later nickname wins and the fields are
        // appended.
        MsgRecordStruct::TopicSelection& selection = selectedTopics[topic];
        selection.topicName = topic;
        selection.nickName = topicData.topicNickName.toStdString();
        selection.hasArrayField = panel->hasArrayField;
        std::vector<MsgRecordStruct::FieldsSelection>& fields = selectedFields[topic];
        for (const MsgRecordStruct::FieldData& fieldData : topicData.fieldList) {
            MsgRecordStruct::FieldsSelection field;
            // Saved names are paths below the topic; prefixing restores the full name, /imu plus
            // /linear_acceleration/x giving /imu/linear_acceleration/x, which FieldPathOf takes
            // apart again.
            field.fieldName = topic + fieldData.fieldName.toStdString();
            field.fieldType = fieldData.fieldType.toStdString();
            field.nickName = fieldData.fieldNickName.toStdString();
            fields.push_back(field);
        }
    }
}

void MsgRecord::ParseArrayPanelData(MsgRecordStruct::PanelData* panel)
{
    auto* array = dynamic_cast<MsgRecordStruct::ArrayPanelData*>(panel);
    if (array == nullptr) {
        return;
    }
    const std::string topic = array->topicName.toStdString();
    selectedTopics.clear();
    selectedFields.clear();
    hasArrayField = true;
    arrayName = panel->selectedArrayName;
    MsgRecordStruct::TopicSelection& selection = selectedTopics[topic];
    selection.topicName = topic;
    // A table panel's topic nickname is the panel's name.
    selection.nickName = panel->panelName.toStdString();
    selection.hasArrayField = panel->hasArrayField;
    std::vector<MsgRecordStruct::FieldsSelection>& fields = selectedFields[topic];
    for (const MsgRecordStruct::FieldData& fieldData : array->fieldList) {
        MsgRecordStruct::FieldsSelection field;
        field.fieldName = topic + fieldData.fieldName.toStdString();
        field.fieldType = fieldData.fieldType.toStdString();
        field.nickName = fieldData.fieldNickName.toStdString();
        fields.push_back(field);
    }
}

void MsgRecord::ShutdownSubscriber()
{
    subscriber.ShutdownSubscriber();
}

std::string MsgRecord::GetTopicNickName(const std::string& topic) const
{
    auto found = selectedTopics.find(topic);
    if (found == selectedTopics.end()) {
        return topic;
    }
    // An empty nickname falls back to the topic name; an unknown topic comes back as given.
    return found->second.nickName.empty() ? found->second.topicName : found->second.nickName;
}

void MsgRecord::UpdateTopicNickName(const std::string& topic, const std::string& nickName)
{
    auto found = selectedTopics.find(topic);
    if (found != selectedTopics.end() && !nickName.empty()) {
        found->second.nickName = nickName;
    }
}

std::string MsgRecord::GetFieldsNickName(const std::string& topic, const std::string& field) const
{
    auto found = selectedFields.find(topic);
    if (found == selectedFields.end()) {
        return field;
    }
    for (const auto& selection : found->second) {
        // The first field whose path below the topic matches wins: /car/cartesian of topic /car
        // matches /cartesian.
        if (FieldPathOf(topic, selection.fieldName) == field) {
            return selection.nickName.empty() ? field : selection.nickName;
        }
    }
    return field;
}

void MsgRecord::UpdateFieldsNickName(const std::string& topic, const std::string& field, const std::string& nickName)
{
    auto found = selectedFields.find(topic);
    // An empty nickname is ignored, so a nickname cannot be cleared here.
    if (found == selectedFields.end() || nickName.empty()) {
        return;
    }
    for (auto& selection : found->second) {
        // Every matching entry is renamed, not only the first.
        if (FieldPathOf(topic, selection.fieldName) == field) {
            selection.nickName = nickName;
        }
    }
}

std::map<std::string, std::string> MsgRecord::GetFieldsTypes(const std::string& topic) const
{
    std::map<std::string, std::string> types;
    auto found = selectedFields.find(topic);
    if (found != selectedFields.end()) {
        for (const auto& selection : found->second) {
            // Keys are full names, unlike the field arguments of the nickname methods; emplace
            // keeps the first type of a repeated name.
            types.emplace(selection.fieldName, selection.fieldType);
        }
    }
    return types;
}

}  // namespace tarnview
