/*
 * Turns one deserialized message per call into the plot store. DisplaySelectedData counts the
 * message and records its time. It then gathers the message's strings, numbers, blob bytes and
 * schema constants into per-message buffers, and builds either key-value pairs or table rows from
 * them. StoreElement decides where each element goes: plain paths (no '.') go into values,
 * captured paths into the array data, and, with nothing captured, paths containing arrayName go
 * into rows keyed by their first index. ParseArrayProperties both strips an index and leaves it in
 * arrayIndex, so callers read arrayIndex right after calling it. A round ends when processedTopics
 * reaches the size of loadedTopicsFields; that stamps processedTime, and the next call starts a
 * new round.
 */
#include "plot_plugin/plot_data_handler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <QDateTime>
#include <ros/time.h>

#include "msg_parser/topic_inbox.h"
#include "msg_parser/variant.h"
#include "plot_plugin/plot_global.h"

namespace tarnview {

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

}  // namespace

std::string PlotDataHandler::NumberText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

void PlotDataHandler::DisplaySelectedData(PlotTopicToMsg& msgs, const std::string& topic, int maxArraySize)
{
    this->maxArraySize = maxArraySize;
    currentTopic = topic;
    // A finished round is cleared at the start of the next call, not at its end, so the finished
    // state stays visible between calls.
    if (HasProcessedAllSelectedTopic()) {
        processedTopics.clear();
    }
    // Unselected topics are neither counted nor stored, but the round check above still runs for
    // them.
    if (topicFields.find(topic) == topicFields.end()) {
        return;
    }
    processedTopics[topic] = true;
    // A topic's first message creates its counter at (0, 0) instead of counting.
    CountDataFrame(topic);
    // Reset before storing so the previous message's stamp is not taken as this one's;
    // IsStampProperties sets it when the message has a header stamp.
    currentStamp = 0.0;
    StorageMsg(msgs);
    if (CurrentMessage(msgs) != nullptr) {
        // The time used is the stamp when non-zero, else the preset arrival time when positive,
        // else the parser's arrival clock; e.g. stamp 0 and arrivalTime 12.5 give 12.5.
        messageTimes[topic] = currentStamp != 0.0 ? currentStamp : arrivalTime > 0.0 ? arrivalTime : RosMsgParser::ArrivalTime();
    }
    // Key-value view when there is no array field or anything is captured, since StoreElement
    // fills no rows while anything is captured; table view otherwise.
    if (!hasArrayField || !captureArray.empty()) {
        ConstructKeyValueData();
    } else {
        ConstructTableData();
    }
    if (HasProcessedAllSelectedTopic()) {
        // Wall-clock seconds at millisecond resolution, independent of the message times.
        processedTime = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    }
}

double PlotDataHandler::GetMsgTime(const std::string& topic) const
{
    auto found = messageTimes.find(topic);
    return found == messageTimes.end() ? 0.0 : found->second;
}

void PlotDataHandler::UpdateCaptureArray(const std::string& first, const std::string& second)
{
    std::vector<std::string> selected;
    for (const auto& entry : topicFields) {
        selected.push_back(entry.first);
    }
    for (const std::string* path : {&first, &second}) {
        if (path->empty()) {
            continue;
        }
        // Matching is only against selected topics (topicFields keys); a path under none falls
        // back to PlotGlobal::GetTopic.
        std::string topic = PlotGlobal::LongestTopicPrefix(selected, *path);
        if (topic.empty()) {
            topic = PlotGlobal::GetTopic(QString::fromStdString(*path));
        }
        // Captures add up across calls, and the same path given twice is one entry.
        captureArray[topic][*path] = true;
    }
}

void PlotDataHandler::InitCountDataFrame()
{
    // Counters and frequencies start again for the current selection.
    plotData.ClearDataFrame();
    plotData.ClearFrequency();
    for (const auto& entry : topicFields) {
        // The frame was just cleared, so each selected topic takes CountDataFrame's init branch
        // and restarts at (0, 0).
        CountDataFrame(entry.first);
    }
}

void PlotDataHandler::SetLoadedTopicsFields(const std::map<std::string, std::vector<std::string>>& fields)
{
    loadedTopicsFields = fields;
}

bool PlotDataHandler::HasProcessedAllSelectedTopic() const
{
    // Counts are compared, not topic names.
    return processedTopics.size() == loadedTopicsFields.size();
}

void PlotDataHandler::CountDataFrame(const std::string& topic)
{
    // Later messages go through PlotData's counter, which wraps at 2147483647.
    if (plotData.GetDataFrame().find(topic) == plotData.GetDataFrame().end()) {
        plotData.InitDataFrame(topic, 0);
    } else {
        plotData.CountDataFrame(topic);
    }
}

std::string PlotDataHandler::ParseName(const std::string& path) const
{
    // E.g. with current topic /odom, /odom/pose/x gives /pose/x.
    return RemoveAll(path, currentTopic);
}

std::string PlotDataHandler::ParsePropertiesName(const std::string& path)
{
    // The search starts at 1 to skip a leading slash, so /topic/speed keeps /speed; an empty or
    // one-char path, or one with no second slash, comes back unchanged.
    const std::size_t slash = path.find('/', 1);
    if (path.size() <= 1 || slash == std::string::npos) {
        return path;
    }
    return path.substr(slash);
}

std::string PlotDataHandler::ParseArrayProperties(const std::string& path)
{
    // E.g. /t/a.1/b.2/c: the index text is "1", so arrayIndex is 1, and /t/a plus /b.2/c is
    // returned. A path with no dot leaves arrayIndex unchanged.
    const std::size_t dot = path.find('.');
    if (dot == std::string::npos) {
        return path;
    }
    const std::size_t slash = path.find('/', dot);
    const std::string index = path.substr(dot + 1, slash == std::string::npos ? std::string::npos : slash - dot - 1);
    // A non-numeric index reads as 0; values beyond int are clamped to its limits.
    const long value = std::strtol(index.c_str(), nullptr, 10);
    arrayIndex = static_cast<int>(std::clamp<long>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
    return path.substr(0, dot) + (slash == std::string::npos ? std::string() : path.substr(slash));
}

const PlotParsers::DeserializedMsg* PlotDataHandler::CurrentMessage(PlotTopicToMsg& msgs) const
{
    auto found = msgs.find(currentTopic);
    return found == msgs.end() ? nullptr : found->second;
}

void PlotDataHandler::StorageMsg(PlotTopicToMsg& msgs)
{
    // Buffers and this topic's captured entries are emptied first, so an absent message or a
    // missing captured element leaves no stale value behind.
    stringRows.clear();
    valueRows.clear();
    values.clear();
    auto captured = captureArray.find(currentTopic);
    if (captured != captureArray.end()) {
        for (const auto& entry : captured->second) {
            plotData.ClearArrayData(entry.first);
        }
    }
    if (CurrentMessage(msgs) == nullptr) {
        return;
    }
    StorageMsgString(msgs);
    StorageMsgValue(msgs);
    // Blob bytes are appended to valueRows after the numeric elements, and they move arrayIndex.
    StorageBlobData(msgs);
    StorageMsgConstant(msgs);
    // String rows win over value rows; with neither, rowCount keeps the previous message's value.
    if (!stringRows.empty()) {
        rowCount = static_cast<int>(stringRows.size());
    } else if (!valueRows.empty()) {
        rowCount = static_cast<int>(valueRows.size());
    }
}

void PlotDataHandler::StoreElement(const std::string& path, const std::string& text, Rows& rows)
{
    // No '.' means no index: a plain field, kept by path for the key-value view.
    if (path.find('.') == std::string::npos) {
        values[path] = text;
        return;
    }
    auto captured = captureArray.find(currentTopic);
    if (captured != captureArray.end() && captured->second.count(path) != 0) {
        plotData.InsertArrayData(path, text);
    }
    // While any topic has a capture, no rows are built for any topic.
    if (!captureArray.empty()) {
        return;
    }
    // Elements of the selected array go into the row named by their first index, under their full
    // indexed path; e.g. /t/a.3/x goes into row 3.
    if (path.find(arrayName) != std::string::npos) {
        ParseArrayProperties(path);
        rows[arrayIndex].emplace_back(path, text);
    }
}

void PlotDataHandler::StorageMsgString(PlotTopicToMsg& msgs)
{
    const PlotParsers::DeserializedMsg* msg = CurrentMessage(msgs);
    std::string path;
    for (const auto& entry : msg->flatMsg.strings) {
        entry.first.toStr(path);
        StoreElement(path, entry.second, stringRows);
    }
}

void PlotDataHandler::StorageMsgValue(PlotTopicToMsg& msgs)
{
    const PlotParsers::DeserializedMsg* msg = CurrentMessage(msgs);
    const auto& named = msg->numericValues;
    // Names and exact values are matched by position only when both lists are the same length;
    // otherwise time parts come from the double.
    const bool paired = named.size() == msg->flatMsg.values.size();
    // With neither an array nor a captured element, only the selected plain fields are
    // ever read back: the others are not written out (most of a message, per message).
    const bool plainOnly = !hasArrayField && captureArray.empty();
    static const std::vector<std::string> kNone;
    auto fields = topicFields.find(currentTopic);
    const std::vector<std::string>& selected = fields == topicFields.end() ? kNone : fields->second;
    bool hasTimeFields = false;
    auto types = fieldTypes.find(currentTopic);
    if (types != fieldTypes.end()) {
        for (const auto& type : types->second) {
            // Any field typed "time" in this topic turns on the time check for every value;
            // otherwise only the header stamp path is checked.
            hasTimeFields = hasTimeFields || type.second == "time";
        }
    }
    const std::string stampPath = currentTopic + "/header/stamp";
    for (std::size_t i = 0; i < named.size(); ++i) {
        const std::string& name = named[i].first;
        if (hasTimeFields || name == stampPath) {
            std::string path = name;
            // currentVariant points into the message only for this one call and is cleared right
            // after.
            currentVariant = paired ? &msg->flatMsg.values[i].second : nullptr;
            const bool isTime = IsStampProperties(path, named[i].second);
            currentVariant = nullptr;
            // A time field was stored as its secs/nsecs parts, so its double is not stored as
            // well.
            if (isTime) {
                continue;
            }
        }
        // In the plain-only case, unselected numbers are dropped before being formatted.
        if (plainOnly && std::find(selected.begin(), selected.end(), name) == selected.end()) {
            continue;
        }
        StoreElement(name, NumberText(named[i].second), valueRows);
    }
}

bool PlotDataHandler::IsStampProperties(std::string& path, double value)
{
    // The header stamp is always kept as array data under its path, and as currentStamp only when
    // it is finite.
    if (path == currentTopic + "/header/stamp") {
        plotData.InsertArrayData(path, NumberText(value));
        currentStamp = std::isfinite(value) ? value : 0.0;
    }
    const auto types = fieldTypes.find(currentTopic);
    if (types == fieldTypes.end()) {
        return false;
    }
    // typeOf calls ParseArrayProperties, which overwrites arrayIndex; restoring it keeps the
    // element in its own row. Types are looked up by index-free paths, e.g. /t/a.2/stamp/secs as
    // /t/a/stamp/secs.
    const int keptIndex = arrayIndex;
    auto typeOf = [&](const std::string& part) {
        auto found = types->second.find(ParseArrayProperties(part));
        return found == types->second.end() ? std::string() : found->second;
    };
    const bool isTimeField = typeOf(path + "/secs") == "time" || typeOf(path + "/nsecs") == "time";
    arrayIndex = keptIndex;
    if (!isTimeField) {
        return false;
    }
    // Seconds and nanoseconds, both truncated toward zero; from the message's own integers
    // where they are at hand, so that no nanosecond is lost to the double.
    int64_t secs = 0;
    int64_t nsecs = 0;
    if (currentVariant != nullptr && currentVariant->isTime()) {
        const RosMsgParser::TimeValue time = currentVariant->asTime();
        // E.g. sec 5 and nsec 1500000000 give a total of 6500000000, so secs 6 and nsecs
        // 500000000.
        const int64_t total = time.sec * kNanosecondsPerSecond + time.nsec;
        secs = total / kNanosecondsPerSecond;
        nsecs = total % kNanosecondsPerSecond;
    } else if (std::isfinite(value) && std::fabs(value) < 9e18 / kNanosecondsPerSecond) {
        secs = static_cast<int64_t>(std::trunc(value));
        nsecs = static_cast<int64_t>(std::trunc((value - static_cast<double>(secs)) * 1e9));
    }
    StoreTimeParts(path, secs, nsecs);
    return true;
}

void PlotDataHandler::StoreTimeParts(const std::string& path, int64_t secs, int64_t nsecs)
{
    // The parts go through StoreElement, so they are placed by the same rule as other numbers.
    StoreElement(path + "/secs", std::to_string(secs), valueRows);
    StoreElement(path + "/nsecs", std::to_string(nsecs), valueRows);
}

void PlotDataHandler::StorageBlobData(PlotTopicToMsg& msgs)
{
    const PlotParsers::DeserializedMsg* msg = CurrentMessage(msgs);
    std::string path;
    for (const auto& blob : msg->flatMsg.blobs) {
        blob.first.toStr(path);
        // Never beyond the blob's own end.
        const std::size_t count = std::min<std::size_t>(blob.second.size(), std::max(maxArraySize, 0));
        for (std::size_t j = 0; j < count; ++j) {
            // Byte j is appended to row j as unsigned text, so a blob alone can set rowCount.
            valueRows[static_cast<int>(j)].emplace_back(path, std::to_string(static_cast<unsigned>(blob.second[j])));
        }
        if (count > 0) {
            // Left at the last stored byte's index; an empty blob leaves arrayIndex unchanged.
            arrayIndex = static_cast<int>(count) - 1;
        }
    }
}

void PlotDataHandler::StorageMsgConstant(PlotTopicToMsg& msgs)
{
    const PlotParsers::DeserializedMsg* msg = CurrentMessage(msgs);
    // Cleared even when there is no schema, so an earlier message's constants do not remain.
    plotData.ClearConstData(currentTopic);
    if (msg->flatMsg.schema == nullptr) {
        return;
    }
    for (const RosMsgParser::ROSMessage& type : msg->flatMsg.schema->types) {
        for (const RosMsgParser::ROSField& field : type.fields()) {
            // Constants whose value text is empty are skipped.
            if (field.isConstant() && !field.value().empty()) {
                plotData.InsertConstData(currentTopic, field.name(), field.value());
            }
        }
    }
}

void PlotDataHandler::ConstructKeyValueData()
{
    plotData.ClearKeyValueData(currentTopic);
    auto fields = topicFields.find(currentTopic);
    if (fields == topicFields.end()) {
        return;
    }
    for (const std::string& field : fields->second) {
        auto found = values.find(field);
        if (found != values.end()) {
            // The key is the path after the topic, whole topic names with several elements included.
            const bool underTopic = field.size() > currentTopic.size() &&
                                    field.compare(0, currentTopic.size(), currentTopic) == 0 &&
                                    field[currentTopic.size()] == '/';
            // E.g. topic /a/b with field /a/b/c/x gives the key /c/x, while /other/x gives /x.
            // Selected fields missing from values produce no pair.
            plotData.InsertKeyValueData(currentTopic,
                                        underTopic ? field.substr(currentTopic.size()) : ParsePropertiesName(field),
                                        found->second);
        }
    }
}

void PlotDataHandler::ConstructTableData()
{
    // Titles and rows are rebuilt for each message; titles gather in first-seen order, then
    // SortTableData reorders them.
    plotData.ClearTableTitle();
    plotData.ClearTableData();
    for (int i = 0; i < rowCount; ++i) {
        std::vector<std::string> row;
        // Only valueRows are read here, so string elements never reach the table, though string
        // rows can set rowCount.
        ConstructTableArrayValueData(row, i);
        plotData.InsertRowData(row);
    }
    auto loaded = loadedTopicsFields.find(currentTopic);
    // A topic missing from loadedTopicsFields is sorted against an empty field list.
    plotData.SortTableData(currentTopic, loaded == loadedTopicsFields.end() ? std::vector<std::string>()
                                                                           : loaded->second);
}

void PlotDataHandler::ConstructTableArrayValueData(std::vector<std::string>& row, int index)
{
    // An index with no numeric elements leaves the row empty; the caller still inserts it.
    auto rows = valueRows.find(index);
    if (rows == valueRows.end()) {
        return;
    }
    auto fields = topicFields.find(currentTopic);
    if (fields == topicFields.end()) {
        return;
    }
    for (const auto& pair : rows->second) {
        // Selection is checked by index-free path, e.g. /t/a.4/x compares as /t/a/x.
        const std::string treePath = ParseArrayProperties(pair.first);
        if (std::find(fields->second.begin(), fields->second.end(), treePath) == fields->second.end()) {
            continue;
        }
        row.push_back(pair.second);
        // The title is the index-free path with the topic removed, added once on its first
        // occurrence.
        const std::string title = ParseName(treePath);
        const auto& titles = plotData.GetDisplayTitle();
        if (std::find(titles.begin(), titles.end(), title) == titles.end()) {
            plotData.InsertTableTitle(title);
        }
    }
}

}  // namespace tarnview
