/*
 * Turns the deserialized message of one selected topic into what MsgData shows: a key-value list
 * when the topic has no array field, otherwise a table with a row per array element.
 * DisplaySelectedData records the topic and array limit in members and counts the message for the
 * frequency. StorageMsg then fills three per-message stores (notArrayData for plain fields, and
 * arrayStringData and arrayValueData keyed by element index) from the flat message's strings,
 * numeric values and blobs. One Construct method then reads those stores against topicsFields.
 * Several helpers share the arrayIndex member, which ParseArrayProperties overwrites whenever it
 * strips an element index, so the order of these calls matters.
 */
#include "msg_viewer_panel/data/msg_data_handler.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "msg_viewer_panel/data/column_kinds.h"
#include "msg_viewer_panel/data/msg_path.h"

namespace tarnview {

namespace {
// A double as a default standard stream writes it (six significant digits, "%g" in the
// classic locale), without the cost of a stream per value.
std::string DefaultText(double value)
{
    // Precision 6 in general format matches %g: 0.1 gives "0.1", and 1234567 gives "1.23457e+06".
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, written.ptr);
}

// name without its element index (".N" up to the next "/"), as ParseArrayProperties makes it,
// into base (reused); whether it has one, and then the index.
bool SplitElement(const std::string& name, std::string& base, int& index)
{
    // Only the first dot counts: "/points.3/x" gives base "/points/x" and index 3. A name without
    // a dot is copied whole, and index is left unchanged.
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) {
        base.assign(name);
        return false;
    }
    std::size_t slash = name.find('/', dot);
    if (slash == std::string::npos) {
        slash = name.size();
    }
    // atoi stops at the "/" (a non-digit) as it stops at the end of the cut-out index.
    index = std::atoi(name.c_str() + dot + 1);
    base.assign(name, 0, dot);
    base.append(name, slash, std::string::npos);
    return true;
}

// Integers exactly, floats and durations as the default stream text.
std::string ValueText(const RosMsgParser::Variant& value)
{
    // The integer branches come first, so convertToDouble only sees floats, times and other types,
    // none of which it throws for.
    if (value.isSignedInteger()) {
        return std::to_string(value.asInt64());
    }
    if (value.isUnsignedInteger()) {
        return std::to_string(value.asUInt64());
    }
    return DefaultText(value.convertToDouble());
}
}  // namespace

void MsgDataHandler::DisplaySelectedData(std::map<std::string, const MsgParsers::DeserializedMsg*>& msgs,
                                         const std::string& topic, int maxArraySize)
{
    // Both are kept in members because the Storage and Construct methods read them instead of
    // taking parameters.
    this->maxArraySize = maxArraySize;
    topicName = topic;
    // An unselected topic is neither counted nor stored.
    if (topicsFields.find(topic) == topicsFields.end()) {
        return;
    }
    CountDataFrame(topic);
    StorageMsg(msgs);
    if (hasArrayField) {
        ConstructTableData();
    } else {
        ConstructKeyValueData();
    }
}

void MsgDataHandler::UpdateDataFrame()
{
    msgData.UpdateDataFrequency();
}

void MsgDataHandler::InitCountDataFrame()
{
    // With dataFrame emptied, CountDataFrame opens every selected topic at (0, 0).
    msgData.ClearDataFrame();
    msgData.ClearFrequency();
    for (const auto& entry : topicsFields) {
        CountDataFrame(entry.first);
    }
}

void MsgDataHandler::SetLoadedTopicsFields(const std::map<std::string, std::vector<std::string>>& fields)
{
    loadedTopicsFields = fields;
}

void MsgDataHandler::CountDataFrame(const std::string& topic)
{
    // The first call for a topic only opens its counts at (0, 0); each later call adds one.
    if (msgData.GetDataFrame().find(topic) == msgData.GetDataFrame().end()) {
        msgData.InitDataFrame(topic, 0);
    } else {
        msgData.CountDataFrame(topic);
    }
}

void MsgDataHandler::CountDataFrames(const std::string& topic, int count)
{
    if (topicsFields.find(topic) == topicsFields.end()) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        CountDataFrame(topic);
    }
}

std::string MsgDataHandler::ParsePropertiesName(const std::string& topic, const std::string& name)
{
    return FieldPathOf(topic, name);
}

std::string MsgDataHandler::ParseName(const std::string& name) const
{
    return FieldPathOf(topicName, name);
}

std::string MsgDataHandler::ParseArrayProperties(const std::string& name)
{
    std::size_t dot = name.find('.');
    if (dot == std::string::npos) {
        return name;
    }
    std::size_t slash = name.find('/', dot);
    if (slash == std::string::npos) {
        slash = name.size();
    }
    // Sets arrayIndex as a side effect, which callers rely on: "/points.3/x" gives "/points/x" and
    // arrayIndex 3.
    arrayIndex = std::atoi(name.substr(dot + 1, slash - dot - 1).c_str());
    return name.substr(0, dot) + name.substr(slash);
}

const MsgParsers::DeserializedMsg* MsgDataHandler::CurrentMessage(
    std::map<std::string, const MsgParsers::DeserializedMsg*>& msgs) const
{
    auto found = msgs.find(topicName);
    return found == msgs.end() ? nullptr : found->second;
}

void MsgDataHandler::StorageMsg(std::map<std::string, const MsgParsers::DeserializedMsg*>& msgs)
{
    // The stores hold one message only, so they are emptied before each fill.
    arrayStringData.clear();
    arrayValueData.clear();
    notArrayData.clear();
    if (CurrentMessage(msgs) != nullptr) {
        StorageMsgString(msgs);
        StorageMsgValue(msgs);
        StorageBlobData(msgs);
        StorageMsgConstant(msgs);
    }
    // The rows of this message: one per element index, one when it has none.
    if (!arrayStringData.empty()) {
        rowCount = static_cast<int>(arrayStringData.size());
    } else {
        rowCount = static_cast<int>(arrayValueData.size());
    }
    if (rowCount == 0 && hasArrayField) {
        rowCount = 1;
    }
}

bool MsgDataHandler::Dropped(const std::string& name, bool& indexed, bool& inArray) const
{
    // A name is indexed when it has a dot. In a table, a plain name lying in the array is dropped;
    // in a key-value list, an indexed name outside the array is dropped.
    indexed = name.find('.') != std::string::npos;
    inArray = LiesInArray(name, arrayName);
    if (!indexed && hasArrayField && inArray) {
        return true;
    }
    return indexed && !hasArrayField && !inArray;
}

void MsgDataHandler::Store(const std::string& name, const std::string& text, bool isString)
{
    bool indexed = false;
    bool inArray = false;
    if (Dropped(name, indexed, inArray)) {
        return;
    }
    // A later value under the same plain name replaces the earlier one. In a table, an indexed
    // name outside the array is stored nowhere.
    if (!indexed) {
        notArrayData[name] = text;
    } else if (inArray) {
        // Called only for its arrayIndex; the pair keeps the indexed name, which AddArrayCells
        // strips again.
        ParseArrayProperties(name);
        (isString ? arrayStringData : arrayValueData)[arrayIndex].emplace_back(name, text);
    }
}

void MsgDataHandler::StorageMsgString(std::map<std::string, const MsgParsers::DeserializedMsg*>& msgs)
{
    const MsgParsers::DeserializedMsg* msg = CurrentMessage(msgs);
    if (msg == nullptr) {
        return;
    }
    std::string name;
    for (const auto& entry : msg->flatMsg.strings) {
        entry.first.toStr(name);
        Store(name, entry.second, true);
    }
}

void MsgDataHandler::StorageMsgValue(std::map<std::string, const MsgParsers::DeserializedMsg*>& msgs)
{
    const MsgParsers::DeserializedMsg* msg = CurrentMessage(msgs);
    if (msg == nullptr) {
        return;
    }
    // What the names are looked up in, made once per message instead of per value.
    std::unordered_set<std::string> timeBases;
    // False when the topic has no field types, which turns off the time handling below.
    const bool typesKnown = TimeFieldBases(timeBases);
    // A table shows only the selected fields of its elements: the texts of the others are
    // never made, though every element still counts as a row.
    std::unordered_set<std::string> selected;
    if (hasArrayField) {
        auto fields = topicsFields.find(topicName);
        if (fields != topicsFields.end()) {
            selected.insert(fields->second.begin(), fields->second.end());
        }
    }
    std::string base;
    // Pair i of numericValues and value i of the flat message are the same value; the
    // latter holds it exactly.
    const bool exact = msg->numericValues.size() == msg->flatMsg.values.size();
    for (std::size_t i = 0; i < msg->numericValues.size(); ++i) {
        const std::string& name = msg->numericValues[i].first;
        bool indexed = false;
        bool inArray = false;
        if (Dropped(name, indexed, inArray)) {
            continue;
        }
        int index = 0;
        const bool hasIndex = SplitElement(name, base, index);
        if (exact && typesKnown) {
            // The time look-up of IsStampProperties leaves a named element's index behind.
            if (hasIndex) {
                arrayIndex = index;
            }
            // A time field's value is replaced by its secs and nsecs parts, which
            // IsStampProperties stores itself, so the value is not stored again.
            if (timeBases.count(base) != 0 && IsStampProperties(name, msg->flatMsg.values[i].second)) {
                continue;
            }
        }
        // In a table, an unselected element field makes no text. Touching arrayValueData at its
        // index still creates the element, so it adds a row through StorageMsg's count.
        if (hasArrayField && selected.count(base) == 0) {
            if (indexed && inArray) {
                arrayIndex = index;
                arrayValueData[arrayIndex];
            }
            continue;
        }
        Store(name, exact ? ValueText(msg->flatMsg.values[i].second) : DefaultText(msg->numericValues[i].second),
              false);
    }
}

bool MsgDataHandler::TimeFieldBases(std::unordered_set<std::string>& bases) const
{
    auto topic = topicsFieldsTypes.find(topicName);
    if (topic == topicsFieldsTypes.end()) {
        return false;
    }
    for (const auto& type : topic->second) {
        if (type.second != kTimeType) {
            continue;
        }
        for (const char* name : {kTimeSeconds, kTimeNanoseconds}) {
            const std::string part = std::string("/") + name;
            const std::size_t length = part.size();
            // A field typed time whose path ends in /secs or /nsecs adds its parent:
            // "/header/stamp/secs" adds "/header/stamp".
            if (type.first.size() >= length && type.first.compare(type.first.size() - length, length, part) == 0) {
                bases.insert(type.first.substr(0, type.first.size() - length));
            }
        }
    }
    // True even when no time field was found; false only for a topic without types.
    return true;
}

void MsgDataHandler::StorageBlobData(std::map<std::string, const MsgParsers::DeserializedMsg*>& msgs)
{
    const MsgParsers::DeserializedMsg* msg = CurrentMessage(msgs);
    if (msg == nullptr) {
        return;
    }
    std::string name;
    for (const auto& blob : msg->flatMsg.blobs) {
        blob.first.toStr(name);
        bool indexed = false;
        bool inArray = false;
        if (Dropped(name, indexed, inArray)) {
            continue;
        }
        // Never beyond the blob, whatever size the caller passed.
        const std::size_t count =
            std::min(blob.second.size(), static_cast<std::size_t>(std::max(maxArraySize, 0)));
        for (std::size_t i = 0; i < count; ++i) {
            // Entry i goes to element i under the blob's own name, and arrayIndex is left at the
            // last element written.
            arrayValueData[static_cast<int>(i)].emplace_back(name, std::to_string(blob.second[i]));
        }
        if (count > 0) {
            arrayIndex = static_cast<int>(count) - 1;
        }
    }
}

void MsgDataHandler::StorageMsgConstant(std::map<std::string, const MsgParsers::DeserializedMsg*>& msgs)
{
    // Cleared first, so a missing message or schema leaves the topic with no constants.
    msgData.ClearConstData(topicName);
    const MsgParsers::DeserializedMsg* msg = CurrentMessage(msgs);
    if (msg == nullptr || msg->flatMsg.schema == nullptr) {
        return;
    }
    for (const auto& type : msg->flatMsg.schema->types) {
        for (const auto& field : type.fields()) {
            // Constants of every type the schema lists are collected, so the same name can appear
            // more than once.
            if (field.isConstant() && !field.value().empty()) {
                msgData.InsertConstData(topicName, field.name(), field.value());
            }
        }
    }
}

bool MsgDataHandler::IsTimeField(const std::string& name)
{
    auto topic = topicsFieldsTypes.find(topicName);
    if (topic == topicsFieldsTypes.end()) {
        return false;
    }
    // The index is stripped before the lookup, since types are keyed by plain path; this also sets
    // arrayIndex.
    auto type = topic->second.find(ParseArrayProperties(name));
    return type != topic->second.end() && type->second == kTimeType;
}

bool MsgDataHandler::IsStampProperties(const std::string& name, const RosMsgParser::Variant& value)
{
    const std::string secsName = name + "/" + kTimeSeconds;
    const std::string nsecsName = name + "/" + kTimeNanoseconds;
    // name is the time field itself, such as "/header/stamp"; it counts as a time when either part
    // is typed time.
    if (!IsTimeField(secsName) && !IsTimeField(nsecsName)) {
        return false;
    }
    // Both parts from the message's own integers: exact, and seconds beyond 2^31 too.
    RosMsgParser::TimeValue time;
    if (value.isTime()) {
        time = value.asTime();
    } else {
        // Otherwise the seconds are split off a double, truncating toward zero: 12.25 gives 12 and
        // 250000000, and -1.5 gives -1 and -500000000.
        const double seconds = value.convertToDouble();
        time.sec = static_cast<int64_t>(seconds);
        time.nsec = static_cast<int64_t>((seconds - static_cast<double>(time.sec)) * 1e9);
    }
    bool indexed = false;
    bool inArray = false;
    // Called only for its indexed and inArray flags; its result is not used.
    Dropped(name, indexed, inArray);
    const std::pair<std::string, std::string> parts[] = {{secsName, std::to_string(time.sec)},
                                                         {nsecsName, std::to_string(time.nsec)}};
    for (const auto& part : parts) {
        if (!indexed) {
            notArrayData[part.first] = part.second;
        } else if (inArray) {
            // Sets arrayIndex from the part's own name, so each part lands in its element.
            ParseArrayProperties(part.first);
            arrayValueData[arrayIndex].push_back(part);
        }
    }
    // Returns true even when the parts were stored nowhere, so the caller still skips the value.
    return true;
}

void MsgDataHandler::ConstructKeyValueData()
{
    msgData.ClearKeyValueData(topicName);
    auto fields = topicsFields.find(topicName);
    if (fields == topicsFields.end()) {
        return;
    }
    // Pairs follow the selection order, keyed by the field's full path; a selected field without a
    // value in this message is left out.
    for (const std::string& field : fields->second) {
        auto value = notArrayData.find(field);
        if (value != notArrayData.end()) {
            msgData.InsertKeyValueData(topicName, ParsePropertiesName(topicName, field), value->second);
        }
    }
}

void MsgDataHandler::ConstructTableData()
{
    // Titles and rows are rebuilt for every message, so the table shows only the latest one.
    msgData.ClearTableTitle();
    msgData.ClearTableData();
    // Each row starts with the plain fields, repeated in every row, then the element's string
    // fields, then its numeric fields. A title is added when its column first appears.
    for (int r = 0; r < rowCount; ++r) {
        std::vector<std::string> row;
        ConstructTableNotArrayData(row);
        ConstructTableArrayStringData(row, r);
        ConstructTableArrayValueData(row, r);
        msgData.InsertRowData(row);
    }
    // A loaded field order reorders the columns and drops those it does not name.
    auto loaded = loadedTopicsFields.find(topicName);
    if (loaded != loadedTopicsFields.end()) {
        msgData.SortTableData(topicName, loaded->second);
    }
}

void MsgDataHandler::ConstructTableNotArrayData(std::vector<std::string>& row)
{
    auto fields = topicsFields.find(topicName);
    if (fields == topicsFields.end()) {
        return;
    }
    for (const std::string& field : fields->second) {
        auto value = notArrayData.find(field);
        if (value == notArrayData.end()) {
            continue;
        }
        row.push_back(value->second);
        const std::string title = ParseName(field);
        const auto& titles = msgData.GetDisplayTitle();
        if (std::find(titles.begin(), titles.end(), title) == titles.end()) {
            msgData.InsertTableTitle(title);
        }
    }
}

namespace {
template <typename Handler>
void AddArrayCells(Handler& handler, const std::map<int, std::vector<std::pair<std::string, std::string>>>& data,
                   std::vector<std::string>& row, int index)
{
    auto element = data.find(index);
    if (element == data.end()) {
        return;
    }
    for (const auto& entry : element->second) {
        // This also overwrites arrayIndex. Strings and blobs are filtered by selection only here;
        // numeric values were already filtered while stored.
        const std::string base = handler.ParseArrayProperties(entry.first);
        auto fields = handler.topicsFields.find(handler.topicName);
        if (fields == handler.topicsFields.end() ||
            std::find(fields->second.begin(), fields->second.end(), base) == fields->second.end()) {
            continue;
        }
        row.push_back(entry.second);
        const std::string title = handler.ParseName(base);
        const auto& titles = handler.msgData.GetDisplayTitle();
        if (std::find(titles.begin(), titles.end(), title) == titles.end()) {
            handler.msgData.InsertTableTitle(title);
        }
    }
}
}  // namespace

void MsgDataHandler::ConstructTableArrayStringData(std::vector<std::string>& row, int index)
{
    AddArrayCells(*this, arrayStringData, row, index);
}

void MsgDataHandler::ConstructTableArrayValueData(std::vector<std::string>& row, int index)
{
    AddArrayCells(*this, arrayValueData, row, index);
}

}  // namespace tarnview
