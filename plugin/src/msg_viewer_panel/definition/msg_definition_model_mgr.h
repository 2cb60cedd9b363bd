#ifndef TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_DEFINITION_MODEL_MGR_H
#define TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_DEFINITION_MODEL_MGR_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QModelIndex>
#include <QObject>
#include <QString>

#include "msg_parser/ros_message.h"
#include "msg_viewer_panel/data/msg_parsers.h"
#include "msg_viewer_panel/definition/msg_definition_types.h"
#include "msg_viewer_panel/definition/topic_msg.h"

class QAbstractItemModel;
class QStandardItem;
class QStandardItemModel;

namespace tarnview {

// What the "Show in Panel" dialog shows and edits: a topic model (one checkable item
// per topic whose first message has been parsed), the field model of the topic being
// looked at, one definition tree per known topic, and the selection (the checked leaf
// fields per topic and at most one chosen array field), with the rules that keep the
// selection within what a display panel can show: at most 15 fields of the array's
// topic for a table, at most 50 fields without array for key-value pairs.
//
// Every state write and every clearing or rebuilding of the field model happens with
// state-change handling blocked, so that the selection page's item-changed handler,
// which asks IsBlockStateChangedEvent() first, does not take the manager's own writes
// for clicks. Operations that take a model and an index may be given a filter proxy
// over an item model: they visit only the rows it shows and write through it.
// GUI thread only; nothing is locked.
class MsgDefinitionModelMgr : public QObject {
    Q_OBJECT

public:
    using SavedItemMap = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;
    using FieldTypeMap = std::map<std::string, std::string>;

    explicit MsgDefinitionModelMgr(QObject* parent = nullptr);
    ~MsgDefinitionModelMgr() override;

    bool Initialize();
    // The field model for FieldModel, the topic model for any other value.
    QStandardItemModel* GetModel(DefinitionModelType type) const;

    // Forgets every topic and the selection; a saved selection (topic to its (full name,
    // full type) pairs) and array name are restored as their topics arrive.
    void ResetModel(const SavedItemMap& savedItemMap, const std::string& savedArrayName);
    // A new tree, owned by the caller, of a node of a parsed message's schema.
    TopicMsg* TraverseMsgTree(const std::string& name, const std::string& type,
                              const RosMsgParser::details::TreeNode<const RosMsgParser::ROSMessage*>* node);
    bool UpdateTopicModel(const std::map<std::string, TopicMsg*>& newTopics);
    QStandardItem* CreateTopicItem(const QString& name, const QString& type);
    void SetTopicItemInfo(QStandardItem* item, const QString& name, const QString& type);
    void SetFieldItemInfo(QStandardItem* item, TopicMsg* node, DefinitionDataType dataType);
    bool CreateFieldTree(const TopicMsg* node, QStandardItemModel* model, QStandardItem* parentItem);
    // A new field model of the topic (child of the manager), or null.
    QStandardItemModel* BuildFieldModel(const QString& topic);
    bool RebuildFieldModel(const QString& topic);
    void ResetFieldModel();
    void RecoverSelectedMap(TopicMsg* node, const std::shared_ptr<FieldTypeMap>& savedFields,
                            const std::string& savedArrayName);
    // The selection in the form ResetModel takes back.
    void GetSelectedItemMap(SavedItemMap& out) const;
    // Checked leaves of the topic; of all topics for "".
    int GetSelectedFieldCount(const QString& topic) const;
    std::size_t GetSelectedTopicCount() const { return selectedItemMap.size(); }
    void SetSelectedArray(const QString& topic, const QString& fullName);
    std::string GetSelectedArrayName() const { return selectedArrayName.toStdString(); }
    std::string GetSelectedArrayTopic() const { return selectedArrayTopic.toStdString(); }
    QStandardItem* GetItem(const QModelIndex& index) const;
    std::string GetItemFullName(const QModelIndex& index) const;
    std::string GetItemFullType(const QModelIndex& index) const;
    bool IsArray(const QModelIndex& index) const;
    bool IsArray(const QAbstractItemModel* model, const QModelIndex& index) const;
    bool IsTimeStamp(const QModelIndex& index) const;
    bool IsTimeStamp(const QAbstractItemModel* model, const QModelIndex& index) const;
    bool IsParentArrayFields(QStandardItem* item) const;
    QModelIndex GetSelectedArrayIdx(const QModelIndex& index) const;
    QModelIndex FindArrayIndex(QAbstractItemModel* model, const QModelIndex& index) const;
    // true: one block more; false: one released. Blocks nest.
    void BlockStateChangedEvent(bool block);
    bool IsBlockStateChangedEvent() const { return blockCounter < 0; }

    // Check states, edit modes and the user's check operations.
    static int MapState(DefinitionCheckState state);
    DefinitionCheckState GetCheckState(const QModelIndex& index) const;
    DefinitionCheckState GetCheckState(const QAbstractItemModel* model, const QModelIndex& index) const;
    void SetCheckState(QAbstractItemModel* model, const QModelIndex& index, DefinitionCheckState state);
    void SetCheckState(QStandardItem* item, DefinitionCheckState state);
    void SyncCheckState(QStandardItem* item);
    bool IsItemEnable(const QModelIndex& index) const;
    bool IsItemEnable(QStandardItem* item) const;
    bool IsItemEnable(const QAbstractItemModel* model, const QModelIndex& index) const;
    bool IsPartialCheck(QStandardItem* item) const;
    bool FindEnableItem(const QAbstractItemModel* model, const QModelIndex& index) const;
    void GetModelCount(int& checked, int& partial, int& total, const QAbstractItemModel* model,
                       const QModelIndex& index) const;
    static void AnalysisItemState(DefinitionCheckState state, bool& hasChecked, bool& hasUnchecked,
                                  int& disabledCount);
    static DefinitionCheckState DecideParentState(bool hasChecked, bool hasUnchecked, int rows, int disabledCount);
    DefinitionCheckState GetSiblingState(const QModelIndex& index) const;
    void UpdateParentState(const QModelIndex& index);
    DefinitionCheckState RecoverFields(QAbstractItemModel* model, const QModelIndex& index);
    void SetTopicItemState(const QModelIndex& topicIndex, DefinitionCheckState state);
    void SetTopicItemState(const QModelIndex& topicIndex, const QAbstractItemModel* fieldModel);
    DefinitionEditMode GetCurrentEditMode() const;
    DefinitionDisableType GetDisableType(const QString& topic) const;
    bool IsDisableArray(const QModelIndex& index, DefinitionDisableType type) const;
    void UpdateItemState(DefinitionDisableType type, QAbstractItemModel* model, const QModelIndex& index);
    void UpdateAllItemState(DefinitionDisableType type, QAbstractItemModel* model, const QModelIndex& index);
    void UpdateAllFieldStateForce(QAbstractItemModel* model);
    void UpdateAllFieldState(QAbstractItemModel* model, DefinitionEditMode lastMode);
    void UpdateAllTopicStateForce(QAbstractItemModel* model, const QModelIndex& topicIndex);
    void UpdateAllTopicState(QAbstractItemModel* model, DefinitionEditMode lastMode, const QModelIndex& topicIndex);
    // The user's click on a leaf field.
    DefinitionCheckState SetFieldState(const QString& topic, DefinitionCheckState state, QAbstractItemModel* model,
                                       const QModelIndex& index);
    // The user's click on a field with children.
    DefinitionCheckState SetSubFieldState(const QString& topic, DefinitionCheckState state,
                                          QAbstractItemModel* model, const QModelIndex& index);
    // The header check box of a topic's field tree: every top-level field.
    DefinitionCheckState SetAllSubFieldState(const QString& topic, DefinitionCheckState state,
                                             QAbstractItemModel* model);
    DefinitionCheckState SetFieldStateInner(const QString& topic, DefinitionCheckState state,
                                            QAbstractItemModel* model, const QModelIndex& index);
    DefinitionCheckState SetSubFieldStateInner(const QString& topic, DefinitionCheckState state,
                                               QAbstractItemModel* model, const QModelIndex& index);
    // Checks the leaves of a freshly built field model from the selection.
    void RecoverFieldItems(const QString& topic, DefinitionDisableType type, QAbstractItemModel* model,
                           const QModelIndex& index);

signals:
    // Topic rows first to last were appended under parent; topicName, when not empty, is
    // the first topic whose saved selection was restored.
    void SignalModelChanged(const QModelIndex& parent, int32_t first, int32_t last, const QString& topicName);

public slots:
    // Adds the topics not known yet; known topics stay as they are.
    void UpdateTopicMap(const TopicToDeserializedMsgType& topicToDeserializedMsg);

private:
    void DeleteTrees();
    // The walks below a node accept a valid index or exactly the default invalid index.
    static bool IsUsableParent(const QModelIndex& index);
    // The state a parent takes from the rows below index, read as they are.
    DefinitionCheckState DeriveState(const QAbstractItemModel* model, const QModelIndex& index) const;
    // Applies a user's check or uncheck to every enabled row below index; the parent rule
    // over the rows' resulting states.
    DefinitionCheckState ApplyToRows(const QString& topic, DefinitionCheckState state, QAbstractItemModel* model,
                                     const QModelIndex& index);
    // Whether the selection holds a field of the selected array.
    bool ArrayHasSelectedField() const;
    // Clears the selected array when arrayIndex is it and none of its fields stays selected.
    void ReleaseArrayIfEmpty(QAbstractItemModel* model, const QModelIndex& arrayIndex);

    QStandardItemModel* topicModel = nullptr;
    QStandardItemModel* fieldModel = nullptr;
    // Owns the trees of all topics seen since the last reset.
    std::map<std::string, TopicMsg*> topicMsgMap;
    // State-change handling is blocked while negative.
    int blockCounter = 0;
    // Both empty or both set.
    QString selectedArrayTopic;
    QString selectedArrayName;
    std::string recoverArrayName;
    QString recoverTopic;
    // The checked leaves: topic to (full name to full type); an entry holds at least one field.
    std::map<QString, std::shared_ptr<FieldTypeMap>> selectedItemMap;
    std::map<std::string, std::shared_ptr<FieldTypeMap>> recoverItemMap;
    int maxTableColumns = 15;
    int maxKeyValueCount = 50;
};

}  // namespace tarnview

#endif
