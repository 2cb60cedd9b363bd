#ifndef TARNVIEW_MSG_VIEWER_PANEL_DATA_MSG_RECORD_STRUCT_H
#define TARNVIEW_MSG_VIEWER_PANEL_DATA_MSG_RECORD_STRUCT_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QPair>
#include <QRect>
#include <QString>
#include <QVector>

// A display panel of the message viewer, as saved in the rviz configuration
// (PanelData and its two forms) and as selected live in a record (TopicSelection,
// FieldsSelection). Plain values: members are read and written directly.
namespace MsgRecordStruct {

// One saved field of a panel.
struct FieldData {
    QString fieldName;      // path below the topic, beginning with "/"
    QString fieldType;      // full type text of the definition tree
    QString fieldNickName;  // shown instead of the name; empty when none
    QVector<QPair<int, QString>> constantList;  // (constant value, constant name) chosen for conversion
};

// One saved topic of a key-value panel.
struct TopicData {
    QString topicName;
    QString topicNickName;
    QVector<FieldData> fieldList;
};

// The common part of a saved panel; hasArrayField says which of the two forms below
// the object is. Panels are kept and deleted through pointers to this part.
struct PanelData {
    virtual ~PanelData() = default;

    bool isChecked = false;
    QString panelName;
    bool hasArrayField = false;
    QRect widgetPosition;
    // Per topic, the (full flattened field name, type text) pairs of the definition dialog.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> selectedItemMap;
    std::map<QString, QString> fieldSearchResult;
    std::string selectedArrayName;  // full flattened name; empty for a key-value panel
};

// hasArrayField false.
struct KeyValuePanelData : PanelData {
    QVector<TopicData> topicList;
};

// hasArrayField true.
struct ArrayPanelData : PanelData {
    QString topicName;
    int showStatus = 0;
    int sortIndex = -1;
    QVector<FieldData> fieldList;
};

// The live selection of one topic in a record.
struct TopicSelection {
    std::string topicName;
    std::string nickName;
    bool hasArrayField = false;
};

// The live selection of one field: its full flattened name without element indices.
struct FieldsSelection {
    std::string fieldName;
    std::string fieldType;
    std::string nickName;
};

}  // namespace MsgRecordStruct

#endif
