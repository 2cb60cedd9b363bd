#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_RECORD_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_RECORD_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QObject>

#include "plot_plugin/plot_subscriber.h"

namespace tarnview {

namespace PlotRecordStruct {

struct PlotTopicSelection {
    std::string topicName;
    std::string secondText;  // left empty by the plot
    std::string nickName;
    int32_t firstNumber = 0;  // left 0 by the plot
    int32_t secondNumber = 0;
    bool isArray = false;
};

struct PlotFieldsSelection {
    std::string fieldName;  // full name, topic in front
    std::string fieldType;
    std::string nickName;
    int32_t number = 0;                  // left 0 by the plot
    std::map<int32_t, std::string> map;  // left empty by the plot
};

}  // namespace PlotRecordStruct

// The selection behind one data source of a plot: the chosen topics and fields, the
// per-topic field lists and types derived from them, handed to the display subscriber's
// data handler, and the subscriber made to follow the selection. Each field counts its
// users: every selection of a field is one user, and ReleaseSelection takes users back;
// a field without users is dropped and a topic without fields unsubscribed. GUI thread.
class PlotRecord : public QObject {
    Q_OBJECT

public:
    using Selection = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

    explicit PlotRecord(QObject* parent = nullptr);
    ~PlotRecord() override;

    void UpdateSelectionDataFromDefinition(bool isArray, const std::string& arrayName, const Selection& selection);
    void UpdateSelectionTopicFromDefinition(const std::string& topic, const bool& isArray,
                                            std::map<std::string, PlotRecordStruct::PlotTopicSelection>& topics);
    void UpdateSelectionFieldsFromDefinition(
        const std::string& topic, const std::vector<std::pair<std::string, std::string>>& fields,
        std::map<std::string, std::vector<PlotRecordStruct::PlotFieldsSelection>>& selections);
    // Applies the selection; first and second are captured element paths (may be empty),
    // each taking one user of its path.
    void UpdateSelection(const std::string& first, const std::string& second);
    void UpdateSelectTopicsFields();
    void UpdateDataHandlerMsg(const std::string& first, const std::string& second);
    void ShutdownSubscriber();
    // Takes one user from each given field (topic -> field full names); fields left without
    // users are dropped, topics left without fields lose their selection, and the selection
    // is applied again. Each given captured path loses one user; a path left without users
    // is no longer stored.
    void ReleaseSelection(const std::map<std::string, std::vector<std::string>>& fields,
                          const std::vector<std::string>& captures = {});

    void UpdateTopicNickName(const std::string& topic, const std::string& nick);
    std::string GetTopicNickName(const std::string& topic) const;
    void UpdateFieldsNickName(const std::string& topic, const std::string& field, const std::string& nick);
    std::string GetFieldsNickName(const std::string& topic, const std::string& field) const;
    std::map<std::string, std::string> GetFieldsTypes(const std::string& topic) const;

    const std::map<std::string, PlotRecordStruct::PlotTopicSelection>& GetTopicSelections() const
    {
        return topicSelections;
    }
    const std::map<std::string, std::vector<PlotRecordStruct::PlotFieldsSelection>>& GetFieldSelections() const
    {
        return fieldSelections;
    }
    const std::map<std::string, std::vector<std::string>>& GetTopicFields() const { return topicFields; }
    const std::map<std::string, std::map<std::string, std::string>>& GetFieldTypes() const { return fieldTypes; }
    bool IsArray() const { return isArray; }
    const std::string& GetArrayName() const { return arrayName; }
    PlotSubscriber& Subscriber() { return subscriber; }
    PlotDataHandler& DataHandler() { return subscriber.dataHandler; }

signals:
    void SignalUpdateData();

private:
    void ApplySelection(const std::string& first, const std::string& second);

    std::map<std::string, PlotRecordStruct::PlotTopicSelection> topicSelections;
    std::map<std::string, std::vector<PlotRecordStruct::PlotFieldsSelection>> fieldSelections;
    bool isArray = false;
    std::string arrayName;
    std::map<std::string, std::vector<std::string>> topicFields;
    std::map<std::string, std::map<std::string, std::string>> fieldTypes;
    // Users of each (topic, field).
    std::map<std::pair<std::string, std::string>, int> fieldUsers;
    // Users of each captured element path: each UpdateSelection adds one to its paths,
    // ReleaseSelection takes them back; the data handler stores the paths still used.
    std::map<std::string, int> captureUsers;
    PlotSubscriber subscriber;
};

}  // namespace tarnview

#endif
