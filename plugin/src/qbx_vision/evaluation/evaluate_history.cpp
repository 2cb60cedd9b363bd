/*
 * Reads and updates the stored channel counts, a map from decoder type to format type to count, in
 * a JSON file under the root's config folder. Parsing needs a non-empty array under every decoder
 * name in the table and stops at the first gap, leaving whatever was loaded before it in records.
 * Writing re-reads the file and overwrites only members that already exist, addressing each array
 * element by the format's numeric value, so the file's shape is never changed.
 */
#include "qbx_vision/evaluation/evaluate_history.h"

#include "common/config_file_tool.h"
#include "common/file_handler.h"

namespace tarnview {

void EvaluateHistory::Initialize(const std::string& root)
{
    // An empty root leaves isInitialized false, so ParseConfigFile and WriteConfigFile both return
    // false without touching any file.
    if (root.empty()) {
        return;
    }
    // When the file cannot be resolved the joined path stays (the helper logs why).
    filePath = Tarn::FileHander::RelativePathToAbsolutePath(root + "config/" + fileName);
    isInitialized = true;
}

bool EvaluateHistory::ParseConfigFile()
{
    if (!isInitialized) {
        return false;
    }
    rapidjson::Document document;
    if (Tarn::ConfigFileTool::ReadJsonFile(filePath, document) != 0 || !document.IsObject()) {
        return false;
    }
    // Any decoder missing from the file fails the whole parse, but records already filled for
    // earlier decoders stay.
    for (const auto& decoder : tables.decoderNames) {
        const auto member = document.FindMember(decoder.second.c_str());
        if (member == document.MemberEnd() || !member->value.IsArray() || member->value.Empty()) {
            return false;
        }
        if (!LoadDataToRecords(decoder.first, member->value)) {
            return false;
        }
    }
    return true;
}

bool EvaluateHistory::LoadDataToRecords(int decoderType, const rapidjson::Value& array)
{
    for (const rapidjson::Value& element : array.GetArray()) {
        // An element that is no object counts as one without the two members.
        if (!element.IsObject()) {
            continue;
        }
        // Elements missing a member, or holding the wrong type, are skipped; an unknown format
        // string instead fails the whole parse.
        const auto format = element.FindMember(formatKey.c_str());
        const auto channels = element.FindMember(channelsKey.c_str());
        if (format == element.MemberEnd() || channels == element.MemberEnd() || !format->value.IsString() ||
            !channels->value.IsInt()) {
            continue;
        }
        const auto type = tables.formatTypes.find(
            std::string(format->value.GetString(), format->value.GetStringLength()));
        if (type == tables.formatTypes.end()) {
            return false;
        }
        const int value = channels->value.GetInt();
        // A repeated format overwrites the earlier count. Negative counts are stored but do not
        // mark the history as evaluated.
        records[decoderType][type->second] = value;
        if (value >= 0) {
            isEvaluated = true;
        }
    }
    return true;
}

bool EvaluateHistory::WriteConfigFile()
{
    if (!isInitialized) {
        return false;
    }
    rapidjson::Document document;
    // Re-reading keeps the rest of the file as it is; if the file cannot be read nothing is
    // written.
    if (Tarn::ConfigFileTool::ReadJsonFile(filePath, document) != 0) {
        return false;
    }
    // SaveRecordsToFile leaves a non-object document unchanged, yet that document is still written
    // back and isEvaluated set.
    SaveRecordsToFile(document);
    if (Tarn::ConfigFileTool::WriteJsonFile(filePath, document) != 0) {
        return false;
    }
    isEvaluated = true;
    return true;
}

void EvaluateHistory::SaveRecordsToFile(rapidjson::Document& document)
{
    if (!document.IsObject()) {
        return;
    }
    auto& allocator = document.GetAllocator();
    for (const auto& decoder : records) {
        // Decoder keys with no name in the table are skipped.
        const auto name = tables.decoderNames.find(static_cast<DecoderType>(decoder.first));
        if (name == tables.decoderNames.end()) {
            continue;
        }
        const auto member = document.FindMember(name->second.c_str());
        if (member == document.MemberEnd() || !member->value.IsArray() || member->value.Empty()) {
            continue;
        }
        rapidjson::Value& array = member->value;
        for (const auto& format : tables.formatTexts) {
            const auto stored = decoder.second.find(format.first);
            // A format with no record for this decoder is written as STATE_NOT_EVALUATED.
            const int value = stored != decoder.second.end() ? stored->second : STATE_NOT_EVALUATED;
            // The array position is the format's numeric value: format 2 needs an array of at
            // least 3 elements, otherwise that format is skipped.
            if (static_cast<rapidjson::SizeType>(format.first) >= array.Size()) {
                continue;
            }
            rapidjson::Value& element = array[static_cast<rapidjson::SizeType>(format.first)];
            if (!element.IsObject()) {
                continue;
            }
            const auto formatMember = element.FindMember(formatKey.c_str());
            const auto channelsMember = element.FindMember(channelsKey.c_str());
            if (formatMember == element.MemberEnd() || channelsMember == element.MemberEnd()) {
                continue;
            }
            // The format member is rewritten with the table's text for that position.
            formatMember->value.SetString(format.second.c_str(), static_cast<rapidjson::SizeType>(format.second.size()),
                                          allocator);
            channelsMember->value.SetInt(value);
        }
    }
}

} // namespace tarnview
