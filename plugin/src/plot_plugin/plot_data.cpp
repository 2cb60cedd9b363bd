/*
 * Keeps per-topic data for the plot panel: constant and key/value lists, frame counters, the
 * frequencies derived from them and a table whose columns follow a field list. CountDataFrame is
 * called for each frame of a topic after InitDataFrame; each UpdateDataFrequency call then stores
 * the frames counted since the previous call and starts a new interval.
 */
#include "plot_plugin/plot_data.h"

#include <algorithm>
#include <limits>

namespace tarnview {

// Removes non-overlapping matches from left to right: RemoveAll("/t/a/t", "/t") gives "/a", and
// RemoveAll("aaa", "aa") gives "a". An empty pattern returns the text unchanged, because find
// would otherwise match at the same position every time and never advance.
std::string RemoveAll(const std::string& text, const std::string& what)
{
    if (what.empty()) {
        return text;
    }
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (;;) {
        const std::size_t found = text.find(what, at);
        if (found == std::string::npos) {
            out.append(text, at, std::string::npos);
            return out;
        }
        out.append(text, at, found - at);
        at = found + what.size();
    }
}

int32_t PlotData::GetFrequency(const std::string& topic) const
{
    auto found = frequency.find(topic);
    // An unknown topic reports 0.
    return found == frequency.end() ? 0 : found->second;
}

std::string PlotData::GetArrayData(const std::string& key) const
{
    auto found = arrayData.find(key);
    return found == arrayData.end() ? std::string() : found->second;
}

void PlotData::InsertConstData(const std::string& topic, const std::string& name, const std::string& value)
{
    // The stored pair holds the value first and the name second; repeated names are appended, not
    // merged.
    constData[topic].emplace_back(value, name);
}

void PlotData::InsertKeyValueData(const std::string& topic, const std::string& key, const std::string& value)
{
    keyValueData[topic].emplace_back(key, value);
}

void PlotData::ClearConstData(const std::string& topic)
{
    // The topic's entry is kept but emptied; an unknown topic adds no entry.
    auto found = constData.find(topic);
    if (found != constData.end()) {
        found->second.clear();
    }
}

void PlotData::ClearKeyValueData(const std::string& topic)
{
    auto found = keyValueData.find(topic);
    if (found != keyValueData.end()) {
        found->second.clear();
    }
}

void PlotData::InitDataFrame(const std::string& topic, int n)
{
    // The pair is {count at the last update, current count}; both start at n, so the first update
    // reports only frames counted after this call.
    dataFrame[topic] = {n, n};
}

void PlotData::CountDataFrame(const std::string& topic)
{
    auto found = dataFrame.find(topic);
    // Frames of a topic are not counted until InitDataFrame has been called for it.
    if (found == dataFrame.end()) {
        return;
    }
    found->second.second += 1;
    // When the count reaches INT32_MAX, both values are reset to 0 so the next increment cannot
    // overflow and the difference stays non-negative.
    if (found->second.second == std::numeric_limits<int32_t>::max()) {
        found->second = {0, 0};
    }
}

void PlotData::UpdateDataFrequency()
{
    for (auto& entry : dataFrame) {
        // Example: a stored pair of {100, 130} gives a frequency of 30 and becomes {130, 130}.
        frequency[entry.first] = entry.second.second - entry.second.first;
        entry.second.first = entry.second.second;
    }
}

void PlotData::SortTableData(const std::string& topic, const std::vector<std::string>& fields)
{
    std::vector<std::string> titles;
    std::vector<std::size_t> oldColumns;
    // Titles follow the order of fields, keeping only names already in displayTitle. Example:
    // topic "t", displayTitle {"b", "a"} and fields {"ta", "tb"} give titles {"a", "b"} and old
    // columns {1, 0}, so a row {B, A} becomes {A, B}. Fields not shown are left out, and their
    // columns are dropped.
    for (const std::string& field : fields) {
        const std::string name = RemoveAll(field, topic);
        auto found = std::find(displayTitle.begin(), displayTitle.end(), name);
        if (found == displayTitle.end()) {
            continue;
        }
        titles.push_back(name);
        oldColumns.push_back(static_cast<std::size_t>(found - displayTitle.begin()));
    }
    for (auto& row : tableData) {
        std::vector<std::string> rebuilt;
        // A row longer than the titles (two fields whose names collide once the topic text
        // is removed) keeps only as many cells as there are titles.
        const std::size_t length = std::min(row.size(), titles.size());
        for (std::size_t j = 0; j < length; ++j) {
            // A row too short for an old column loses that cell.
            if (oldColumns[j] < row.size()) {
                rebuilt.push_back(row[oldColumns[j]]);
            }
        }
        row.swap(rebuilt);
    }
    displayTitle.swap(titles);
}

}  // namespace tarnview
