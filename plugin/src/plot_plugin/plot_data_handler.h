#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_DATA_HANDLER_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_DATA_HANDLER_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QObject>

#include "plot_plugin/plot_data.h"
#include "plot_plugin/plot_parsers.h"

namespace RosMsgParser {
class Variant;
}

namespace tarnview {

// Turns each flattened message of a plot record's topics into its data store, for the
// fields the record selected: key-value pairs of plain fields and captured array
// elements, or one table row per element of the selected array. Values are written in
// the shortest text that reads back to the same double. Each message also leaves its
// own time: the header stamp when it has a non-zero one, else its arrival time
// (ros::Time::now(), which follows simulated time as header stamps do). The record
// writes the selection members directly; everything runs on the GUI thread.
class PlotDataHandler : public QObject {
    Q_OBJECT

public:
    PlotDataHandler() = default;

    void DisplaySelectedData(PlotTopicToMsg& msgs, const std::string& topic, int maxArraySize);
    // Marks up to two element paths (non-empty ones) as captured, under the longest
    // selected topic that prefixes each.
    void UpdateCaptureArray(const std::string& first, const std::string& second);
    // Forgets every captured path (the record marks again those still followed).
    void ClearCaptureArray() { captureArray.clear(); }
    // Per topic, the captured element paths stored from each message.
    const std::map<std::string, std::map<std::string, bool>>& GetCaptureArray() const { return captureArray; }
    void InitCountDataFrame();
    void SetLoadedTopicsFields(const std::map<std::string, std::vector<std::string>>& fields);
    bool HasProcessedAllSelectedTopic() const;
    // Seconds since 1970 at which every selected topic had last delivered a message.
    double GetProcessedTime() const { return processedTime; }
    // The time of the topic's last stored message: its header stamp, or its arrival time
    // when it carries no (or a zero) stamp; 0 before the first message.
    double GetMsgTime(const std::string& topic) const;
    // The arrival time of the next message handed on, when it arrived before it is handed on
    // (seconds; 0: the time it is handed on).
    void SetArrivalTime(double seconds) { arrivalTime = seconds; }
    void CountDataFrame(const std::string& topic);
    void UpdateDataFrame() { plotData.UpdateDataFrequency(); }
    const PlotData& GetPlotData() const { return plotData; }

    // The path with every occurrence of the current topic removed.
    std::string ParseName(const std::string& path) const;
    // The path without its first element (/topic/speed -> /speed).
    static std::string ParsePropertiesName(const std::string& path);
    // The path without its first index (/t/a.1/b.2/c -> /t/a/b.2/c); sets arrayIndex.
    std::string ParseArrayProperties(const std::string& path);

    void StorageMsg(PlotTopicToMsg& msgs);
    void StorageMsgString(PlotTopicToMsg& msgs);
    void StorageMsgValue(PlotTopicToMsg& msgs);
    void StorageBlobData(PlotTopicToMsg& msgs);
    void StorageMsgConstant(PlotTopicToMsg& msgs);
    // Stores the header stamp, or the parts of a selected time field; true for a time field.
    bool IsStampProperties(std::string& path, double value);

    void ConstructKeyValueData();
    void ConstructTableData();
    void ConstructTableArrayValueData(std::vector<std::string>& row, int index);

    // The shortest text that reads back as exactly this double.
    static std::string NumberText(double value);

    // Selection, written by the record.
    bool hasArrayField = false;
    std::string arrayName;
    std::map<std::string, std::vector<std::string>> topicFields;
    std::map<std::string, std::map<std::string, std::string>> fieldTypes;

    // Per message state.
    int arrayIndex = 0;
    int rowCount = 0;
    int maxArraySize = 100;
    std::string currentTopic;

private:
    using Rows = std::map<int, std::vector<std::pair<std::string, std::string>>>;

    const PlotParsers::DeserializedMsg* CurrentMessage(PlotTopicToMsg& msgs) const;
    // The element storing rule shared by strings, numbers and time parts.
    void StoreElement(const std::string& path, const std::string& text, Rows& rows);
    void StoreTimeParts(const std::string& path, int64_t secs, int64_t nsecs);

    PlotData plotData;
    Rows stringRows;
    Rows valueRows;
    std::map<std::string, std::string> values;
    std::map<std::string, std::vector<std::string>> loadedTopicsFields;
    std::map<std::string, bool> processedTopics;
    std::map<std::string, std::map<std::string, bool>> captureArray;
    double processedTime = 0.0;
    double arrivalTime = 0.0;
    // Per topic: the last message's time (stamp or arrival).
    std::map<std::string, double> messageTimes;
    // Set while StorageMsgValue handles a value: its exact form, for time parts.
    const RosMsgParser::Variant* currentVariant = nullptr;
    // The header stamp of the message being stored; 0 when it carries none.
    double currentStamp = 0.0;
};

}  // namespace tarnview

#endif
