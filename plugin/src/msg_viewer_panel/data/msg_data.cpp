/*
 * Holds and reshapes what a message viewer panel shows. Receive counts live per topic in dataFrame
 * as (count at last update, running count). UpdateDataFrequency turns their difference into
 * frequency and moves the mark, so frequency holds the messages counted between two of its calls.
 * SortTableData reorders columns of titles and rows together so they stay aligned.
 */
#include "msg_viewer_panel/data/msg_data.h"

#include <algorithm>
#include <limits>

#include "msg_viewer_panel/data/msg_path.h"

namespace tarnview {

int MsgData::GetFrequency(const std::string& topic) const
{
    auto found = frequency.find(topic);
    return found == frequency.end() ? 0 : found->second;
}

void MsgData::ClearKeyValueData(const std::string& topic)
{
    auto found = keyValueData.find(topic);
    if (found != keyValueData.end()) {
        found->second.clear();
    }
}

void MsgData::ClearConstData(const std::string& topic)
{
    auto found = constData.find(topic);
    if (found != constData.end()) {
        found->second.clear();
    }
}

void MsgData::InsertKeyValueData(const std::string& topic, const std::string& key, const std::string& value)
{
    keyValueData[topic].emplace_back(key, value);
}

void MsgData::InsertConstData(const std::string& topic, const std::string& name, const std::string& value)
{
    // Stored as (value, name), the reverse of the argument order, which is the pair order GetData
    // hands out.
    constData[topic].emplace_back(value, name);
}

void MsgData::InitDataFrame(const std::string& topic, int count)
{
    // Both counts start equal, so the first frequency update reads zero for this topic.
    dataFrame[topic] = std::make_pair(count, count);
}

void MsgData::CountDataFrame(const std::string& topic)
{
    auto found = dataFrame.find(topic);
    if (found == dataFrame.end()) {
        return;
    }
    ++found->second.second;
    // Before the running count can overflow, both counts restart at zero; that period's frequency
    // then counts only messages after the restart.
    if (found->second.second == std::numeric_limits<int>::max()) {
        found->second = std::make_pair(0, 0);
    }
}

void MsgData::UpdateDataFrequency()
{
    for (auto& entry : dataFrame) {
        // Example: (10, 25) gives frequency 15 and becomes (25, 25).
        frequency[entry.first] = entry.second.second - entry.second.first;
        entry.second.first = entry.second.second;
    }
}

void MsgData::SortTableData(const std::string& topic, const std::vector<std::string>& fieldOrder)
{
    std::vector<std::string> titles;
    for (const std::string& name : fieldOrder) {
        std::string title = FieldPathOf(topic, name);
        if (std::find(displayTitle.begin(), displayTitle.end(), title) != displayTitle.end()) {
            titles.push_back(title);
        }
    }
    std::vector<std::size_t> order;
    for (const std::string& title : titles) {
        // order[j] is the old column of new column j. Titles [a, b, c] with fieldOrder naming c
        // then a give order [2, 0], and row [1, 2, 3] becomes [3, 1].
        order.push_back(static_cast<std::size_t>(std::find(displayTitle.begin(), displayTitle.end(), title) -
                                                 displayTitle.begin()));
    }
    std::vector<std::vector<std::string>> rows;
    rows.reserve(tableData.size());
    for (const auto& row : tableData) {
        std::vector<std::string> sorted;
        for (std::size_t j = 0; j < row.size() && j < order.size(); ++j) {
            if (order[j] < row.size()) {
                sorted.push_back(row[order[j]]);
            }
        }
        rows.push_back(std::move(sorted));
    }
    displayTitle = std::move(titles);
    tableData = std::move(rows);
}

}  // namespace tarnview
