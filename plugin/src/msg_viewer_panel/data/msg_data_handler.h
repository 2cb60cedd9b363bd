#ifndef TARNVIEW_MSG_VIEWER_PANEL_DATA_MSG_DATA_HANDLER_H
#define TARNVIEW_MSG_VIEWER_PANEL_DATA_MSG_DATA_HANDLER_H

#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include "msg_viewer_panel/data/msg_data.h"
#include "msg_viewer_panel/data/msg_parsers.h"

namespace tarnview {

// Turns each parsed message of a display panel's topics into what the panel shows: the
// selected fields as key-value pairs or as table rows (one per element of the selected
// array), the constants of the topic's definition and the receive counts. The record
// writes the selection members; the views read msgData. GUI thread only.
class MsgDataHandler : public QObject {
    Q_OBJECT

public:
    MsgDataHandler() = default;

    void DisplaySelectedData(std::map<std::string, const MsgParsers::DeserializedMsg*>& msgs,
                             const std::string& topic, int maxArraySize);
    void UpdateDataFrame();
    void InitCountDataFrame();
    void SetLoadedTopicsFields(const std::map<std::string, std::vector<std::string>>& fields);
    void CountDataFrame(const std::string& topic);
    // Counts count messages of a shown topic that were received but not shown (a newer one was).
    void CountDataFrames(const std::string& topic, int count);

    // The key of a field: its full name with the topic removed once, at the front.
    static std::string ParsePropertiesName(const std::string& topic, const std::string& name);
    // The column title of a field of the current topic (the same rule).
    std::string ParseName(const std::string& name) const;
    // The name without the index behind its first "."; sets arrayIndex to that index.
    std::string ParseArrayProperties(const std::string& name);

    void StorageMsg(std::map<std::string, const MsgParsers::DeserializedMsg*>& msgs);
    void StorageMsgString(std::map<std::string, const MsgParsers::DeserializedMsg*>& msgs);
    void StorageMsgValue(std::map<std::string, const MsgParsers::DeserializedMsg*>& msgs);
    void StorageBlobData(std::map<std::string, const MsgParsers::DeserializedMsg*>& msgs);
    void StorageMsgConstant(std::map<std::string, const MsgParsers::DeserializedMsg*>& msgs);
    // Stores the seconds and nanoseconds of a selected time from the message's own integers.
    bool IsStampProperties(const std::string& name, const RosMsgParser::Variant& value);

    void ConstructKeyValueData();
    void ConstructTableData();
    void ConstructTableNotArrayData(std::vector<std::string>& row);
    void ConstructTableArrayStringData(std::vector<std::string>& row, int index);
    void ConstructTableArrayValueData(std::vector<std::string>& row, int index);

signals:
    void ExceededMaxLength(const QString& topic, const QString& message);

public:
    bool hasArrayField = false;
    std::string arrayName;
    int arrayIndex = 0;
    int rowCount = 0;
    int maxArraySize = 100;
    std::string topicName;
    MsgData msgData;
    std::map<std::string, std::vector<std::string>> topicsFields;
    std::map<std::string, std::map<std::string, std::string>> topicsFieldsTypes;
    std::map<int, std::vector<std::pair<std::string, std::string>>> arrayStringData;
    std::map<int, std::vector<std::pair<std::string, std::string>>> arrayValueData;
    std::map<std::string, std::string> notArrayData;
    std::map<std::string, std::vector<std::string>> loadedTopicsFields;

private:
    const MsgParsers::DeserializedMsg* CurrentMessage(
        std::map<std::string, const MsgParsers::DeserializedMsg*>& msgs) const;
    // Whether the selection filter drops name; indexed and inArray describe it.
    bool Dropped(const std::string& name, bool& indexed, bool& inArray) const;
    // Stores a text under name as the selection filter says.
    void Store(const std::string& name, const std::string& text, bool isString);
    bool IsTimeField(const std::string& name);
    // The names of the topic's time fields without their "/secs" or "/nsecs" (element
    // indexes cut out, as IsTimeField looks them up); false when the topic has no types.
    bool TimeFieldBases(std::unordered_set<std::string>& bases) const;
};

}  // namespace tarnview

#endif
