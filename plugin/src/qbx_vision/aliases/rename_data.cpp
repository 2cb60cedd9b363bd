/*
 * Implements the camera-alias store. InitRenameData fills topicAlias with the custom/Video topics
 * the ROS master publishes, overlays the aliases from the JSON file in the config directory under
 * the tarnPath parameter, clears aliases that are too long or shared, then rebuilds tableData and
 * signals UpdateDisplayModel. WriteRenameData saves topicAlias and defaultAlias back to that same
 * file. A row number in the duplicate helpers is a position in topicAlias's key order, so it only
 * holds while the set of keys does not change. The static helpers turn topic strings into file
 * names and display text.
 */
#include "qbx_vision/aliases/rename_data.h"

#include <QFontMetrics>
#include <ros/master.h>
#include <ros/node_handle.h>

#include "common/config_file_tool.h"
#include "common/file_handler.h"
#include "common/logger.h"
#include "common/plugin_helpers.h"
#include "qbx_vision/qbx_vision_log.h"

namespace tarnview {

namespace {

// Counted in QString (UTF-16) units, not bytes; see VerifyLengthValidity.
const int kMaxAliasLength = 30;

// The fallback for defaultAlias when the file's default_alias array holds no string.
std::vector<std::string> BuiltInNames()
{
    return {"Front-Left-Short Focus", "Front-Left-Medium Focus", "Front-Left-Long Focus",
            "Front-Center-Short Focus", "Front-Center-Medium Focus", "Front-Center-Long Focus",
            "Front-Right-Short Focus", "Front-Right-Medium Focus", "Front-Right-Long Focus",
            "Side-Left Front-Short Focus", "Side-Left Front-Medium Focus", "Side-Left Front-Long Focus",
            "Side-Right Front-Short Focus", "Side-Right Front-Medium Focus", "Side-Right Front-Long Focus",
            "Side-Left Rear-Short Focus", "Side-Left Rear-Medium Focus", "Side-Left Rear-Long Focus",
            "Side-Right Rear-Short Focus", "Side-Right Rear-Medium Focus", "Side-Right Rear-Long Focus",
            "Surround-Front-Fish Eye", "Surround-Rear-Fish Eye", "Surround-Left-Fish Eye",
            "Surround-Right-Fish Eye", "Rear-Left-Short Focus", "Rear-Left-Medium Focus",
            "Rear-Left-Long Focus", "Rear-Center-Short Focus", "Rear-Center-Medium Focus",
            "Rear-Center-Long Focus", "Rear-Right-Short Focus", "Rear-Right-Medium Focus",
            "Rear-Right-Long Focus"};
}

// JSON strings may hold zero bytes; names and values are taken up to the first one.
std::string UpToZero(const rapidjson::Value& value)
{
    return std::string(value.GetString());
}

} // namespace

// builtInDefaultAlias is const, so it is filled here once and never changes.
RenameData::RenameData() : builtInDefaultAlias(BuiltInNames()) {}

void RenameData::InitRenameData()
{
    // Order matters: the master step empties topicAlias, the file then overrides aliases of known
    // topics and also adds topics the master does not publish, and only then is the table built.
    ObtainRosMasterTopic();
    ReadAliasFromFile();
    SetTableData();
}

void RenameData::ObtainRosMasterTopic()
{
    topicAlias.clear();
    // roscpp's own topic query waits for the master without limit; ask without waiting.
    if (!ros::master::check()) {
        return;
    }
    std::vector<std::pair<std::string, std::string>> topics;
    // If the query fails, topicAlias stays empty and only the file can fill it.
    if (!PublishedTopics(topics)) {
        return;
    }
    for (const auto& [name, type] : topics) {
        if (type == "custom/Video" && !name.empty()) {
            // Drops the first character, the leading '/' of a master name: "/cam/front" becomes
            // key "cam/front". The alias starts empty.
            topicAlias[name.substr(1)] = std::string();
        }
    }
}

std::string RenameData::GetCurrentPath() const
{
    std::string path;
    ros::NodeHandle handle;
    // A missing parameter gives an empty prefix, so the alias file becomes the relative
    // "config/camera_topic_alias.json".
    if (!handle.getParam("tarnPath", path)) {
        return std::string();
    }
    return path;
}

std::string RenameData::AliasFilePath() const
{
    // No separator is inserted, so tarnPath is expected to end with '/': "/opt/tarn/" gives
    // "/opt/tarn/config/camera_topic_alias.json".
    return GetCurrentPath() + "config/" + aliasFileName;
}

void RenameData::ReadAliasFromFile()
{
    // The cleared record is emptied even if the read fails, but topicAlias is not: master entries
    // and earlier aliases stay.
    clearedFileAlias.clear();
    const std::string path = Tarn::FileHander::RelativePathToAbsolutePath(AliasFilePath());
    rapidjson::Document document;
    // A nonzero result is a failed read; defaultAlias then keeps its previous contents too.
    if (Tarn::ConfigFileTool::ReadJsonFile(path, document) != 0) {
        return;
    }
    ObtainTopicAlias(document);
    ObtainDefaultAlias(document);
    // Checks run only after both sections are read, on the merged map.
    VerifyContentFromFile();
}

void RenameData::ObtainTopicAlias(const rapidjson::Document& document)
{
    if (!document.IsObject()) {
        return;
    }
    const auto member = document.FindMember("topic_alias");
    if (member == document.MemberEnd() || !member->value.IsObject()) {
        return;
    }
    for (auto entry = member->value.MemberBegin(); entry != member->value.MemberEnd(); ++entry) {
        if (!entry->value.IsString()) {
            continue;
        }
        // Overwrites the master's empty alias for the same key; non-string values were skipped
        // above.
        topicAlias[UpToZero(entry->name)] = UpToZero(entry->value);
    }
}

void RenameData::ObtainDefaultAlias(const rapidjson::Document& document)
{
    // A missing or non-array default_alias leaves the list empty; only an array with no string
    // falls back to the built-in names.
    defaultAlias.clear();
    if (!document.IsObject()) {
        return;
    }
    const auto member = document.FindMember("default_alias");
    if (member == document.MemberEnd() || !member->value.IsArray()) {
        return;
    }
    for (const auto& element : member->value.GetArray()) {
        if (element.IsString()) {
            defaultAlias.push_back(UpToZero(element));
        }
    }
    if (defaultAlias.empty()) {
        defaultAlias = builtInDefaultAlias;
    }
}

void RenameData::VerifyContentFromFile()
{
    // Length first: a too-long alias is cleared to empty, and empty names are never counted as
    // duplicates.
    HandleWordsLengthFromFile();
    HandleDuplicateNameFromFile();
}

std::string RenameData::VerifyLengthValidity(const std::string& name) const
{
    // Empty result means valid: 30 units pass, 31 return the warning.
    if (QString::fromStdString(name).size() <= kMaxAliasLength) {
        return std::string();
    }
    return lengthWarning;
}

void RenameData::HandleWordsLengthFromFile()
{
    for (auto& entry : topicAlias) {
        if (VerifyLengthValidity(entry.second).empty()) {
            continue;
        }
        // The file's text is saved before clearing, so the dialog can show it again.
        clearedFileAlias[entry.first] = entry.second;
        entry.second.clear();
        LogVision(Tarn::Error, lengthWarning + " The corresponding topic is " + entry.first + ".");
    }
}

void RenameData::HandleDuplicateNameFromFile()
{
    // Two passes: all rows are checked against the unchanged map, then cleared. Clearing during
    // the first pass would leave the last member of a pair looking unique. Example: rows 0 and 2
    // both "front" are both warned and both cleared.
    const int32_t count = static_cast<int32_t>(topicAlias.size());
    if (count < 1) {
        return;
    }
    WarningMap warnings;
    DuplicateSets duplicates;
    int32_t row = 0;
    for (const auto& entry : topicAlias) {
        RecordCurrentItemDuplicateName(row, entry.second, warnings, duplicates);
        ++row;
    }
    row = 0;
    for (auto& entry : topicAlias) {
        const auto warning = warnings.find(row);
        if (warning != warnings.end() && !warning->second.isEmpty()) {
            LogVision(Tarn::Error,
                      warning->second.toStdString() +
                          " The corresponding topic and custom name are " + entry.first +
                          " and " + entry.second + ", respectively.");
            clearedFileAlias[entry.first] = entry.second;
            entry.second.clear();
        }
        ++row;
    }
}

void RenameData::RecordCurrentItemDuplicateName(int32_t row, const std::string& name, WarningMap& warnings,
                                                DuplicateSets& duplicates) const
{
    // Empty names never match, so topics without an alias never warn one another.
    if (name.empty() || topicAlias.empty()) {
        return;
    }
    int32_t index = 0;
    for (const auto& entry : topicAlias) {
        // Compares against every other row, so one call is linear and a full check quadratic. The
        // links are stored both ways; only the current row's warning is set here.
        if (index != row && entry.second == name) {
            warnings[row] = QString::fromStdString(duplicateWarning);
            duplicates[row].insert(index);
            duplicates[index].insert(row);
        }
        ++index;
    }
}

void RenameData::RemoveCorrespondItemDuplicateName(int32_t row, WarningMap& warnings,
                                                   DuplicateSets& duplicates) const
{
    // operator[] adds an empty entry for an unknown row. A row that still carries a warning keeps
    // its links; otherwise it is removed from every duplicate set.
    if (!warnings[row].isEmpty()) {
        return;
    }
    for (auto& set : duplicates) {
        set.second.erase(row);
    }
}

void RenameData::RefreshDuplicateNameRecord(WarningMap& warnings, DuplicateSets& duplicates) const
{
    // A row whose set became empty loses its warning; every row still listed in some set gets the
    // duplicate warning. Because the links are symmetric, both partners of a remaining pair stay
    // warned.
    for (const auto& set : duplicates) {
        if (set.second.empty()) {
            warnings[set.first] = QString();
        }
        for (const int32_t member : set.second) {
            warnings[member] = QString::fromStdString(duplicateWarning);
        }
    }
}

void RenameData::SetTableData()
{
    // One [topic, alias] row per map entry, in key order, matching the row numbers the helpers
    // use.
    tableData.clear();
    for (const auto& entry : topicAlias) {
        tableData.push_back({entry.first, entry.second});
    }
    emit UpdateDisplayModel();
}

void RenameData::WriteTopicAlias(rapidjson::Document& document) const
{
    if (!document.IsObject()) {
        return;
    }
    auto& allocator = document.GetAllocator();
    rapidjson::Value aliases(rapidjson::kObjectType);
    // Every entry is written, including empty aliases, so master-only topics appear in the file.
    for (const auto& entry : topicAlias) {
        aliases.AddMember(rapidjson::Value(entry.first.c_str(), allocator).Move(),
                          rapidjson::Value(entry.second.c_str(), allocator).Move(), allocator);
    }
    document.AddMember("topic_alias", aliases, allocator);
}

void RenameData::WriteDefaultAlias(rapidjson::Document& document) const
{
    if (!document.IsObject()) {
        return;
    }
    auto& allocator = document.GetAllocator();
    rapidjson::Value names(rapidjson::kArrayType);
    for (const auto& name : defaultAlias) {
        names.PushBack(rapidjson::Value(name.c_str(), allocator).Move(), allocator);
    }
    document.AddMember("default_alias", names, allocator);
}

bool RenameData::WriteRenameData()
{
    rapidjson::Document document;
    // Required: both writers return without adding anything unless the document is an object.
    document.SetObject();
    WriteTopicAlias(document);
    WriteDefaultAlias(document);
    const std::string path = Tarn::FileHander::RelativePathToAbsolutePath(AliasFilePath());
    return Tarn::ConfigFileTool::WriteJsonFile(path, document) == 0;
}

std::string RenameData::GetRealTopic(const std::string& text)
{
    // "/a/b/c" gives "c", text without a slash is returned as is, and a trailing slash gives "".
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos) {
        return text;
    }
    return text.substr(slash + 1);
}

QString RenameData::GetCameraTopicWidthAlias(QString& topic, const QString& suffix)
{
    if (!suffix.isEmpty()) {
        // Removes every occurrence of the suffix from the caller's string, not only a trailing
        // one.
        topic.remove(suffix, Qt::CaseSensitive);
    }
    // Rereads the file on each call, so aliases saved by another instance are seen. Master entries
    // already in the map stay.
    ReadAliasFromFile();
    // The same key as the master list and the file: the topic without its leading "/".
    std::string key = topic.toStdString();
    if (!key.empty() && key.front() == '/') {
        key.erase(0, 1);
    }
    const auto entry = topicAlias.find(key);
    if (entry == topicAlias.end()) {
        return topic;
    }
    // The alias is prepended with no separator: alias "front" and topic "/cam/x" give
    // "front/cam/x". An empty alias returns the topic unchanged.
    return QString::fromStdString(entry->second) + topic;
}

QString RenameData::GetCameraFileName(const QString& text)
{
    int leading = 0;
    // Only exactly one leading slash is dropped: "/cam/front" gives "cam-front", "//cam" gives
    // "--cam", and "/" alone gives "-".
    while (leading < text.size() && text[leading] == '/') {
        ++leading;
    }
    QString name = text;
    if (leading == 1 && text.size() > 1) {
        name.remove(0, 1);
    }
    name.replace('/', '-');
    return name;
}

QString RenameData::GetDisplayCameraName(const QString& name, const QFont& font, int width)
{
    // Elides in the middle to fit width pixels in the given font.
    return QFontMetrics(font).elidedText(name, Qt::ElideMiddle, width);
}

} // namespace tarnview
