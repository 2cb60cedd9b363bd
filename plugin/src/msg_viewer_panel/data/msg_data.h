#ifndef TARNVIEW_MSG_VIEWER_PANEL_DATA_MSG_DATA_H
#define TARNVIEW_MSG_VIEWER_PANEL_DATA_MSG_DATA_H

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarnview {

// What one display panel of the message viewer shows: table titles and rows, key-value
// pairs and constants per topic, and receive counts turned into frequencies. Written by
// the panel's data handler, read by its views; GUI thread only.
class MsgData {
public:
    int GetFrequency(const std::string& topic) const;
    const std::vector<std::string>& GetDisplayTitle() const { return displayTitle; }
    const std::vector<std::vector<std::string>>& GetTableData() const { return tableData; }
    const std::map<std::string, std::vector<std::pair<std::string, std::string>>>& GeKeyValueData() const
    {
        return keyValueData;
    }
    // Per topic, (value text, name) of each constant of its message definition.
    const std::map<std::string, std::vector<std::pair<std::string, std::string>>>& GetData() const
    {
        return constData;
    }
    const std::map<std::string, std::pair<int, int>>& GetDataFrame() const { return dataFrame; }

    void ClearTableTitle() { displayTitle.clear(); }
    void ClearTableData() { tableData.clear(); }
    void ClearFrequency() { frequency.clear(); }
    void ClearDataFrame() { dataFrame.clear(); }
    void ClearKeyValueData(const std::string& topic);
    void ClearConstData(const std::string& topic);
    void InsertTableTitle(const std::string& title) { displayTitle.push_back(title); }
    void InsertRowData(const std::vector<std::string>& row) { tableData.push_back(row); }
    void InsertKeyValueData(const std::string& topic, const std::string& key, const std::string& value);
    void InsertConstData(const std::string& topic, const std::string& name, const std::string& value);
    void InitDataFrame(const std::string& topic, int count);
    void CountDataFrame(const std::string& topic);
    void UpdateDataFrequency();
    // Puts the columns into the order of fieldOrder (full names of topic's fields); columns
    // no name gives are dropped.
    void SortTableData(const std::string& topic, const std::vector<std::string>& fieldOrder);

private:
    std::map<std::string, int> frequency;
    std::vector<std::string> displayTitle;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> keyValueData;
    std::vector<std::vector<std::string>> tableData;
    // Per topic: count at the last frequency update, running count.
    std::map<std::string, std::pair<int, int>> dataFrame;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> constData;
};

}  // namespace tarnview

#endif
