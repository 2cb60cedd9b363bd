#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_DATA_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_DATA_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarnview {

// What the data handler extracted from one plot record's messages: table rows of an
// array, key-value pairs of plain fields, texts under flattened paths (captured array
// elements and header stamps), constants, and per-topic counters with frequencies.
// Numbers are kept as texts that read back to the same double. The handler is the only
// writer; GUI thread only.
class PlotData {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    using Table = std::vector<std::vector<std::string>>;

    const Table& GetTableData() const { return tableData; }
    const std::map<std::string, Pairs>& GetData() const { return constData; }
    const std::map<std::string, Pairs>& GetKeyValueData() const { return keyValueData; }
    const std::vector<std::string>& GetDisplayTitle() const { return displayTitle; }
    const std::map<std::string, std::pair<int32_t, int32_t>>& GetDataFrame() const { return dataFrame; }
    int32_t GetFrequency(const std::string& topic) const;
    std::string GetArrayData(const std::string& key) const;

    void InsertTableTitle(const std::string& title) { displayTitle.push_back(title); }
    void InsertRowData(const std::vector<std::string>& row) { tableData.push_back(row); }
    void InsertArrayData(const std::string& key, const std::string& value) { arrayData[key] = value; }
    // Stores the pair (value, name): value first.
    void InsertConstData(const std::string& topic, const std::string& name, const std::string& value);
    void InsertKeyValueData(const std::string& topic, const std::string& key, const std::string& value);
    void ClearTableData() { tableData.clear(); }
    void ClearTableTitle() { displayTitle.clear(); }
    void ClearFrequency() { frequency.clear(); }
    void ClearDataFrame() { dataFrame.clear(); }
    void ClearConstData(const std::string& topic);
    void ClearKeyValueData(const std::string& topic);
    void ClearArrayData(const std::string& key) { arrayData.erase(key); }
    void InitDataFrame(const std::string& topic, int n);
    // One more message of a topic with a counter; at 2147483647 the counter starts again at (0, 0).
    void CountDataFrame(const std::string& topic);
    // Frequency = messages since the last call, per topic.
    void UpdateDataFrequency();
    // Puts the columns into the order of the topic's selected fields (column name: the
    // field with every occurrence of the topic text removed). A row longer than the new
    // titles is cut to their number.
    void SortTableData(const std::string& topic, const std::vector<std::string>& fields);

private:
    std::map<std::string, int32_t> frequency;
    std::vector<std::string> displayTitle;
    std::map<std::string, Pairs> keyValueData;
    Table tableData;
    std::map<std::string, std::pair<int32_t, int32_t>> dataFrame;
    std::map<std::string, Pairs> constData;
    std::map<std::string, std::string> arrayData;
};

// Every occurrence of what in text removed.
std::string RemoveAll(const std::string& text, const std::string& what);

}  // namespace tarnview

#endif
