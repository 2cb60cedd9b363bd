/*
 * Keeps the selection behind one plot data source in two topic-keyed maps: topic entries with
 * their array flag and nick name, and per-topic field lists with types and nick names. It also
 * counts users for each (topic, field) and for each captured element path.
 * UpdateSelectionDataFromDefinition merges topics and fields and adds users, and ReleaseSelection
 * takes users back and drops whatever is left without any. Either path ends in ApplySelection,
 * which rebuilds the flat topic→names and topic→field→type maps, pushes them with the array name
 * and held captures into the subscriber's data handler, and makes the subscriber follow the new
 * topic fields.
 */
#include "plot_plugin/plot_record.h"

#include <algorithm>

namespace tarnview {

PlotRecord::PlotRecord(QObject* parent) : QObject(parent) {}

PlotRecord::~PlotRecord() = default;

void PlotRecord::UpdateSelectionDataFromDefinition(bool isArray, const std::string& arrayName,
                                                   const Selection& selection)
{
    // Every listed field adds one user, even when it is already selected. A field picked twice
    // therefore needs two ReleaseSelection calls before it is dropped.
    for (const auto& entry : selection) {
        UpdateSelectionTopicFromDefinition(entry.first, isArray, topicSelections);
        UpdateSelectionFieldsFromDefinition(entry.first, entry.second, fieldSelections);
        for (const auto& field : entry.second) {
            ++fieldUsers[{entry.first, field.first}];
        }
    }
    // Only the first non-empty array name is kept; a later selection with another name leaves it
    // unchanged.
    if (this->arrayName.empty()) {
        this->arrayName = arrayName;
    }
}

void PlotRecord::UpdateSelectionTopicFromDefinition(const std::string& topic, const bool& isArray,
                                                    std::map<std::string, PlotRecordStruct::PlotTopicSelection>& topics)
{
    auto found = topics.find(topic);
    if (found == topics.end()) {
        PlotRecordStruct::PlotTopicSelection selection;
        selection.topicName = topic;
        selection.isArray = isArray;
        topics.emplace(topic, selection);
        return;
    }
    // A topic selected again keeps its entry and nick name; its array flag can turn on but never
    // back off while the entry lives.
    found->second.isArray = found->second.isArray || isArray;
}

void PlotRecord::UpdateSelectionFieldsFromDefinition(
    const std::string& topic, const std::vector<std::pair<std::string, std::string>>& fields,
    std::map<std::string, std::vector<PlotRecordStruct::PlotFieldsSelection>>& selections)
{
    // operator[] creates an empty list for a topic seen for the first time. A field name already
    // listed keeps the type it was first given.
    std::vector<PlotRecordStruct::PlotFieldsSelection>& list = selections[topic];
    for (const auto& field : fields) {
        const bool known = std::any_of(list.begin(), list.end(), [&](const PlotRecordStruct::PlotFieldsSelection& s) {
            return s.fieldName == field.first;
        });
        if (known) {
            continue;
        }
        PlotRecordStruct::PlotFieldsSelection selection;
        selection.fieldName = field.first;
        selection.fieldType = field.second;
        list.push_back(selection);
    }
}

void PlotRecord::UpdateSelection(const std::string& first, const std::string& second)
{
    // Empty paths take no user, so calling with two empty strings only reapplies the selection.
    for (const std::string* path : {&first, &second}) {
        if (!path->empty()) {
            ++captureUsers[*path];
        }
    }
    ApplySelection(first, second);
}

void PlotRecord::ApplySelection(const std::string& first, const std::string& second)
{
    // The maps must be rebuilt first, because UpdateDataHandlerMsg copies topicFields and
    // fieldTypes into the handler.
    UpdateSelectTopicsFields();
    UpdateDataHandlerMsg(first, second);
    subscriber.dataHandler.SetLoadedTopicsFields(topicFields);
    subscriber.UpdateMsgDisplaySubscriber(topicFields);
}

void PlotRecord::UpdateSelectTopicsFields()
{
    // Both maps are rebuilt from scratch, so released fields disappear from them. A topic with no
    // field list still gets an empty name vector.
    topicFields.clear();
    fieldTypes.clear();
    for (const auto& topic : topicSelections) {
        isArray = topic.second.isArray;
        std::vector<std::string> names;
        auto selections = fieldSelections.find(topic.first);
        if (selections != fieldSelections.end()) {
            for (const auto& field : selections->second) {
                if (std::find(names.begin(), names.end(), field.fieldName) == names.end()) {
                    names.push_back(field.fieldName);
                }
                fieldTypes[topic.first][field.fieldName] = field.fieldType;
            }
        }
        topicFields[topic.first] = names;
    }
}

void PlotRecord::UpdateDataHandlerMsg(const std::string& first, const std::string& second)
{
    PlotDataHandler& handler = subscriber.dataHandler;
    handler.topicFields = topicFields;
    handler.fieldTypes = fieldTypes;
    // Reset before setting, so an empty arrayName leaves the handler with no array field rather
    // than the previous one.
    handler.hasArrayField = false;
    handler.arrayName.clear();
    if (!arrayName.empty()) {
        handler.hasArrayField = true;
        handler.arrayName = arrayName;
    }
    // The handler stores the elements that lines follow now: the captures still held.
    handler.ClearCaptureArray();
    for (const auto& capture : captureUsers) {
        // Each path still held is passed again with an empty second part before this call's own
        // pair is added.
        handler.UpdateCaptureArray(capture.first, std::string());
    }
    handler.UpdateCaptureArray(first, second);
    handler.InitCountDataFrame();
}

void PlotRecord::ShutdownSubscriber()
{
    subscriber.ShutdownSubscriber();
}

void PlotRecord::ReleaseSelection(const std::map<std::string, std::vector<std::string>>& fields,
                                  const std::vector<std::string>& captures)
{
    for (const std::string& path : captures) {
        auto users = captureUsers.find(path);
        // A path that is not held is ignored; once its count reaches zero it is erased and is not
        // passed to the handler again.
        if (users != captureUsers.end() && --users->second <= 0) {
            captureUsers.erase(users);
        }
    }
    for (const auto& entry : fields) {
        for (const std::string& field : entry.second) {
            auto users = fieldUsers.find({entry.first, field});
            // A field that was never counted is skipped, so a repeated release cannot push a count
            // below zero or drop a field another user holds.
            if (users == fieldUsers.end()) {
                continue;
            }
            if (--users->second > 0) {
                continue;
            }
            fieldUsers.erase(users);
            auto selections = fieldSelections.find(entry.first);
            if (selections != fieldSelections.end()) {
                auto& list = selections->second;
                list.erase(std::remove_if(list.begin(), list.end(),
                                          [&](const PlotRecordStruct::PlotFieldsSelection& s) {
                                              return s.fieldName == field;
                                          }),
                           list.end());
                // When a topic's last field goes, its topic entry goes too, so it drops out of
                // topicFields and the subscriber stops following it.
                if (list.empty()) {
                    fieldSelections.erase(selections);
                    topicSelections.erase(entry.first);
                }
            }
        }
    }
    // Reapplied with no new captured paths, so only the paths still held reach the handler.
    ApplySelection(std::string(), std::string());
}

void PlotRecord::UpdateTopicNickName(const std::string& topic, const std::string& nick)
{
    // An empty nick is ignored, so a nick name cannot be cleared through this call; an unknown
    // topic is ignored as well.
    if (nick.empty()) {
        return;
    }
    auto found = topicSelections.find(topic);
    if (found != topicSelections.end()) {
        found->second.nickName = nick;
    }
}

std::string PlotRecord::GetTopicNickName(const std::string& topic) const
{
    auto found = topicSelections.find(topic);
    if (found == topicSelections.end()) {
        return topic;
    }
    // Example: topic "/odom" with no nick returns "/odom", and with nick "wheel" returns "wheel";
    // an unselected topic returns the argument.
    return found->second.nickName.empty() ? found->second.topicName : found->second.nickName;
}

void PlotRecord::UpdateFieldsNickName(const std::string& topic, const std::string& field, const std::string& nick)
{
    if (nick.empty()) {
        return;
    }
    auto found = fieldSelections.find(topic);
    if (found == fieldSelections.end()) {
        return;
    }
    for (auto& selection : found->second) {
        // The argument is the parsed property name, while stored names keep the topic in front.
        // Every entry whose parsed name matches gets the nick.
        if (PlotDataHandler::ParsePropertiesName(selection.fieldName) == field) {
            selection.nickName = nick;
        }
    }
}

std::string PlotRecord::GetFieldsNickName(const std::string& topic, const std::string& field) const
{
    auto found = fieldSelections.find(topic);
    if (found == fieldSelections.end()) {
        return field;
    }
    for (const auto& selection : found->second) {
        if (PlotDataHandler::ParsePropertiesName(selection.fieldName) == field) {
            // The first entry whose parsed name matches decides; with no nick, the argument itself
            // is returned.
            return selection.nickName.empty() ? field : selection.nickName;
        }
    }
    return field;
}

std::map<std::string, std::string> PlotRecord::GetFieldsTypes(const std::string& topic) const
{
    std::map<std::string, std::string> types;
    auto found = fieldSelections.find(topic);
    if (found == fieldSelections.end()) {
        return types;
    }
    for (const auto& selection : found->second) {
        // Keys are the stored full names (topic in front), not the parsed names used by the nick
        // name methods.
        types.emplace(selection.fieldName, selection.fieldType);
    }
    return types;
}

}  // namespace tarnview
