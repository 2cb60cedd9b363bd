/*
 * Turns deserialized ROS message schemas into TopicMsg trees and shows them in two standard item
 * models: one row per topic, and one tree of fields for the current topic. UpdateTopicMap builds
 * trees only for topics it has not seen, restores saved selections for them and appends their
 * topic rows. RebuildFieldModel then fills the field model from one topic's tree. ResetModel
 * starts a new round: it drops the models' rows and the trees, and loads the saved selection that
 * later arriving topics are matched against. selectedItemMap holds, per topic, the selected leaf
 * fields with their full types.
 */
#include "msg_viewer_panel/definition/msg_definition_model_mgr.h"

#include <QAbstractProxyModel>
#include <QJsonObject>
#include <QStandardItem>
#include <QStandardItemModel>

#include "common/logger.h"
#include "msg_viewer_panel/data/msg_path.h"
#include "msg_viewer_panel/msg_viewer_log.h"

namespace tarnview {

namespace {

// Tool tip that replaces the usual name and type on an array field below another array.
const char* const kNestedArrayTip = "The selection of nested array fields is not supported at present.";

// The text a keyword search matches for a field: its path below the topic without the
// separators, so that a topic of several levels (/a/b) adds nothing to its fields' texts.
QString FieldFilterText(const TopicMsg* node)
{
    const std::string path = FieldPathOf(node->GetTopicName(), node->GetFullName());
    QString text;
    // For example, a path pose/position/x would yield posepositionx.
    for (const QString& piece : QString::fromStdString(path).split('/')) {
        text += piece;
    }
    return text;
}

}  // namespace

MsgDefinitionModelMgr::MsgDefinitionModelMgr(QObject* parent) : QObject(parent) {}

MsgDefinitionModelMgr::~MsgDefinitionModelMgr()
{
    // Only the TopicMsg roots are deleted here; both models are Qt children of this object and go
    // with it.
    DeleteTrees();
    selectedItemMap.clear();
    recoverItemMap.clear();
}

void MsgDefinitionModelMgr::DeleteTrees()
{
    for (auto& entry : topicMsgMap) {
        delete entry.second;
    }
    topicMsgMap.clear();
}

bool MsgDefinitionModelMgr::Initialize()
{
    // Repeated calls keep the models already made, and the result is always true.
    if (topicModel == nullptr) {
        topicModel = new QStandardItemModel(this);
        topicModel->setObjectName("topicModel");
    }
    if (fieldModel == nullptr) {
        fieldModel = new QStandardItemModel(this);
        fieldModel->setObjectName("fieldModel");
    }
    return true;
}

QStandardItemModel* MsgDefinitionModelMgr::GetModel(DefinitionModelType type) const
{
    // Any type other than FieldModel yields the topic model.
    return type == FieldModel ? fieldModel : topicModel;
}

void MsgDefinitionModelMgr::ResetModel(const SavedItemMap& savedItemMap, const std::string& savedArrayName)
{
    // Rows go first, then the trees they were built from. The saved selection is loaded last into
    // recoverItemMap, where UpdateTopicMap looks up each newly arriving topic by name.
    if (topicModel != nullptr) {
        topicModel->clear();
    }
    ResetFieldModel();
    DeleteTrees();
    recoverArrayName = savedArrayName;
    recoverTopic.clear();
    selectedItemMap.clear();
    // This clears the array choice too, so only RecoverSelectedMap can set it again for the saved
    // array name.
    SetSelectedArray(QString(), QString());
    recoverItemMap.clear();
    for (const auto& topic : savedItemMap) {
        auto fields = std::make_shared<FieldTypeMap>();
        for (const auto& field : topic.second) {
            fields->emplace(field.first, field.second);  // the first of duplicate names wins
        }
        recoverItemMap[topic.first] = fields;
    }
}

TopicMsg* MsgDefinitionModelMgr::TraverseMsgTree(
    const std::string& name, const std::string& type,
    const RosMsgParser::details::TreeNode<const RosMsgParser::ROSMessage*>* node)
{
    auto* tree = new TopicMsg(name, type);
    if (node == nullptr || node->value() == nullptr) {
        return tree;
    }
    // Child tree nodes are consumed in order: the next unused child is taken by the next data
    // field whose base type equals the child's message type, and any other field becomes a leaf.
    // With fields header (Header), x (float64) and pose (Pose) and children [Header, Pose], header
    // takes child 0, x stays a leaf, and pose takes child 1.
    const auto& children = node->children();
    std::size_t childCounter = 0;
    for (const RosMsgParser::ROSField& field : node->value()->fields()) {
        // Constants are no part of a message's data (an empty string constant is one too).
        if (field.isConstant() || !field.value().empty()) {
            continue;
        }
        const std::string& fieldType = field.type().baseName();
        TopicMsg* fieldNode = nullptr;
        if (childCounter < children.size() && children[childCounter].value() != nullptr &&
            children[childCounter].value()->type().baseName() == fieldType) {
            fieldNode = TraverseMsgTree(field.name(), fieldType, &children[childCounter]);
            ++childCounter;
        } else {
            fieldNode = new TopicMsg(field.name(), fieldType);
        }
        // Set for leaves and subtrees alike, from the field's own array flag.
        fieldNode->SetArray(field.isArray());
        tree->Addfield(fieldNode);
    }
    return tree;
}

void MsgDefinitionModelMgr::UpdateTopicMap(const TopicToDeserializedMsgType& topicToDeserializedMsg)
{
    std::map<std::string, TopicMsg*> newTopics;
    for (const auto& entry : topicToDeserializedMsg) {
        // Null entries and topics already in topicMsgMap are skipped, so each topic gets one tree
        // and one row however often it is reported.
        if (entry.second == nullptr || topicMsgMap.count(entry.first) != 0) {
            continue;
        }
        const auto& schema = entry.second->flatMsg.schema;
        if (!schema || schema->rootTree.value() == nullptr) {
            continue;
        }
        const auto& root = schema->rootTree;
        TopicMsg* tree = TraverseMsgTree(entry.first, root.value()->type().baseName(), &root);
        topicMsgMap[entry.first] = tree;
        newTopics[entry.first] = tree;
    }
    if (newTopics.empty()) {
        return;
    }
    // Saved fields are restored only for the topics new to this call, and before their rows exist,
    // so UpdateTopicModel can find them in selectedItemMap.
    if (!recoverItemMap.empty()) {
        for (const auto& entry : newTopics) {
            auto saved = recoverItemMap.find(entry.second->GetName());
            if (saved != recoverItemMap.end()) {
                RecoverSelectedMap(entry.second, saved->second, recoverArrayName);
            }
        }
    }
    if (!UpdateTopicModel(newTopics)) {
        LogMsgViewer(Tarn::Error, "Update topic model failed.");
    }
}

bool MsgDefinitionModelMgr::UpdateTopicModel(const std::map<std::string, TopicMsg*>& newTopics)
{
    if (topicModel == nullptr) {
        LogMsgViewer(Tarn::Error, "Invalid topic model");
        return false;
    }
    // Rows are appended after the existing ones: with 3 rows and 2 new topics, first is 3 and the
    // signal reports rows 3 to 4.
    const int first = topicModel->rowCount();
    QString reportedTopic;
    for (const auto& entry : newTopics) {
        const QString name = QString::fromStdString(entry.second->GetName());
        topicModel->appendRow(CreateTopicItem(name, QString::fromStdString(entry.second->GetType())));
        // Only the first topic with restored selections since the last ResetModel is reported.
        // recoverTopic stays set until ResetModel clears it, so later calls report an empty name.
        if (recoverTopic.isEmpty() && selectedItemMap.count(name) != 0) {
            recoverTopic = name;
            reportedTopic = name;
        }
    }
    emit SignalModelChanged(QModelIndex(), first, topicModel->rowCount() - 1, reportedTopic);
    return true;
}

QStandardItem* MsgDefinitionModelMgr::CreateTopicItem(const QString& name, const QString& type)
{
    auto* item = new QStandardItem();
    SetTopicItemInfo(item, name, type);
    item->setCheckable(true);
    item->setAutoTristate(true);
    return item;
}

void MsgDefinitionModelMgr::SetTopicItemInfo(QStandardItem* item, const QString& name, const QString& type)
{
    if (item == nullptr) {
        return;
    }
    // A type Pose becomes [Pose]. The tool tip joins name and bracketed type, as in pose[Pose],
    // while the filter text is the bare name.
    const QString bracketed = "[" + type + "]";
    QJsonObject object;
    object.insert("name", name);
    object.insert("type", bracketed);
    item->setData(object, Qt::EditRole);
    item->setData(name + bracketed, Qt::ToolTipRole);
    item->setData(name, DefinitionFilterRole);
}

void MsgDefinitionModelMgr::SetFieldItemInfo(QStandardItem* item, TopicMsg* node, DefinitionDataType dataType)
{
    if (item == nullptr || node == nullptr) {
        return;
    }
    const QString type = QString::fromStdString(node->GetType());
    // An array field's type gets an inner pair of brackets, so float64 becomes [float64[]].
    const QString bracketed = dataType == Array ? "[" + type + "[]]" : "[" + type + "]";
    const QString name = QString::fromStdString(node->GetName());
    QJsonObject object;
    // GetItemFullName and GetItemFullType read fullname and fulltype back; topic items lack these
    // keys and yield empty strings there.
    object.insert("top", QString::fromStdString(node->GetTopicName()));
    object.insert("name", name);
    object.insert("type", bracketed);
    object.insert("fullname", QString::fromStdString(node->GetFullName()));
    object.insert("fulltype", QString::fromStdString(node->GetFullType()));
    item->setData(object, Qt::EditRole);
    item->setData(name + bracketed, Qt::ToolTipRole);
    item->setData(static_cast<int>(dataType), DefinitionDataTypeRole);
    item->setData(FieldFilterText(node), DefinitionFilterRole);
}

bool MsgDefinitionModelMgr::CreateFieldTree(const TopicMsg* node, QStandardItemModel* model,
                                            QStandardItem* parentItem)
{
    if (node == nullptr || model == nullptr) {
        LogMsgViewer(Tarn::Error, "Invalid field message or model");
        return false;
    }
    for (TopicMsg* child : node->GetFields()) {
        if (child == nullptr) {
            LogMsgViewer(Tarn::Error, "Empty message");
            continue;
        }
        auto* item = new QStandardItem();
        SetFieldItemInfo(item, child, child->GetArrayProperty() ? Array : Normal);
        if (parentItem != nullptr) {
            parentItem->insertRow(parentItem->rowCount(), item);
        } else {
            model->appendRow(item);
        }
        // States are written through the model: the item is placed first.
        if (child->GetArrayProperty() && IsParentArrayFields(item)) {
            // An array nested in another array is shown as unsupported and not checkable, and its
            // subtree is not built.
            SetCheckState(item, Unsupported);
            item->setCheckable(false);
            item->setData(QString(kNestedArrayTip), Qt::ToolTipRole);
            continue;
        }
        SetCheckState(item, Unchecked);
        item->setCheckable(true);
        if (child->HasChildren()) {
            item->setAutoTristate(true);
            // A failing subtree is logged but not passed up; once node and model are valid, the
            // result is true.
            if (!CreateFieldTree(child, model, item)) {
                LogMsgViewer(Tarn::Error, "Failed to create sub field tree");
            }
        }
    }
    return true;
}

QStandardItemModel* MsgDefinitionModelMgr::BuildFieldModel(const QString& topic)
{
    auto found = topicMsgMap.find(topic.toStdString());
    if (found == topicMsgMap.end()) {
        LogMsgViewer(Tarn::Error, "Invalid topic name");
        return nullptr;
    }
    // The model is parented to this manager, so it lives as long as the manager unless the caller
    // deletes it.
    auto* model = new QStandardItemModel(this);
    if (!CreateFieldTree(found->second, model, nullptr)) {
        return nullptr;
    }
    return model;
}

bool MsgDefinitionModelMgr::RebuildFieldModel(const QString& topic)
{
    auto found = topicMsgMap.find(topic.toStdString());
    if (found == topicMsgMap.end()) {
        return false;
    }
    if (fieldModel == nullptr) {
        LogMsgViewer(Tarn::Error, "Field model hasn't yet initialized");
        return false;
    }
    // The clear and the rebuild run between a blocking and an unblocking call, so blockCounter
    // ends where it started.
    BlockStateChangedEvent(true);
    fieldModel->clear();
    const bool built = CreateFieldTree(found->second, fieldModel, nullptr);
    BlockStateChangedEvent(false);
    return built;
}

void MsgDefinitionModelMgr::ResetFieldModel()
{
    if (fieldModel == nullptr) {
        return;
    }
    BlockStateChangedEvent(true);
    fieldModel->clear();
    BlockStateChangedEvent(false);
}

void MsgDefinitionModelMgr::RecoverSelectedMap(TopicMsg* node, const std::shared_ptr<FieldTypeMap>& savedFields,
                                               const std::string& savedArrayName)
{
    if (node == nullptr || !savedFields) {
        return;
    }
    // Walks the whole tree. An array whose full name equals savedArrayName sets the selected
    // array, and only leaves are restored, each only when both its full name and its full type
    // match a saved entry.
    for (TopicMsg* child : node->GetFields()) {
        const std::string fullName = child->GetFullName();
        if (fullName == savedArrayName && child->GetArrayProperty()) {
            selectedArrayTopic = QString::fromStdString(child->GetTopicName());
            selectedArrayName = QString::fromStdString(savedArrayName);
        }
        // A node with children is never itself selected, only searched.
        if (child->HasChildren()) {
            RecoverSelectedMap(child, savedFields, savedArrayName);
            continue;
        }
        auto saved = savedFields->find(fullName);
        // A saved field whose type changed, for example saved as float32 but now float64, is
        // dropped.
        if (saved == savedFields->end() || saved->second != child->GetFullType()) {
            continue;
        }
        // A leaf of the saved array only comes back once the array itself was found (it is
        // met before its leaves); a field merely named like the array (/t/objs_count beside
        // /t/objs) is no part of it.
        if (!savedArrayName.empty() && selectedArrayTopic.isEmpty() && LiesInArray(fullName, savedArrayName)) {
            continue;
        }
        auto& fields = selectedItemMap[QString::fromStdString(child->GetTopicName())];
        if (!fields) {
            fields = std::make_shared<FieldTypeMap>();
        }
        // emplace keeps any entry already present for this full name.
        fields->emplace(fullName, child->GetFullType());
    }
}

void MsgDefinitionModelMgr::GetSelectedItemMap(SavedItemMap& out) const
{
    // out is emptied first; a topic with no field map still gets an empty entry.
    out.clear();
    for (const auto& entry : selectedItemMap) {
        auto& pairs = out[entry.first.toStdString()];
        if (entry.second) {
            pairs.assign(entry.second->begin(), entry.second->end());
        }
    }
}

int MsgDefinitionModelMgr::GetSelectedFieldCount(const QString& topic) const
{
    // An empty topic counts across all topics: maps of 2 and 3 fields give 5.
    if (topic.isEmpty()) {
        int count = 0;
        for (const auto& entry : selectedItemMap) {
            count += entry.second ? static_cast<int>(entry.second->size()) : 0;
        }
        return count;
    }
    auto found = selectedItemMap.find(topic);
    return found != selectedItemMap.end() && found->second ? static_cast<int>(found->second->size()) : 0;
}

void MsgDefinitionModelMgr::SetSelectedArray(const QString& topic, const QString& fullName)
{
    // ResetModel passes empty strings here, and RecoverSelectedMap tests selectedArrayTopic for
    // emptiness to know whether the array was found.
    selectedArrayTopic = topic;
    selectedArrayName = fullName;
}

QStandardItem* MsgDefinitionModelMgr::GetItem(const QModelIndex& index) const
{
    if (!index.isValid()) {
        LogMsgViewer(Tarn::Error, "Invalid index");
        return nullptr;
    }
    // Accepts an index of a standard model, or of a single proxy directly over one. Any other
    // model, including a chain of proxies, yields null.
    if (const auto* standard = qobject_cast<const QStandardItemModel*>(index.model())) {
        return standard->itemFromIndex(index);
    }
    if (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model())) {
        const QModelIndex sourceIndex = proxy->mapToSource(index);
        const auto* source = qobject_cast<const QStandardItemModel*>(proxy->sourceModel());
        if (source != nullptr && sourceIndex.isValid()) {
            return source->itemFromIndex(sourceIndex);
        }
        LogMsgViewer(Tarn::Error, "Invalid source model or index");
        return nullptr;
    }
    LogMsgViewer(Tarn::Error, "Invalid proxy model");
    return nullptr;
}

std::string MsgDefinitionModelMgr::GetItemFullName(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return std::string();
    }
    // The value is read from the EditRole JSON object; a missing key gives an empty string.
    return index.data(Qt::EditRole).toJsonObject().value("fullname").toString().toStdString();
}

std::string MsgDefinitionModelMgr::GetItemFullType(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return std::string();
    }
    return index.data(Qt::EditRole).toJsonObject().value("fulltype").toString().toStdString();
}

bool MsgDefinitionModelMgr::IsArray(const QModelIndex& index) const
{
    // This overload asks the index's own model; the overload below asks the model it is given.
    return index.isValid() && index.data(DefinitionDataTypeRole).toInt() == Array;
}

bool MsgDefinitionModelMgr::IsArray(const QAbstractItemModel* model, const QModelIndex& index) const
{
    return model != nullptr && index.isValid() && model->data(index, DefinitionDataTypeRole).toInt() == Array;
}

bool MsgDefinitionModelMgr::IsTimeStamp(const QModelIndex& index) const
{
    return index.isValid() && index.data(DefinitionDataTypeRole).toInt() == TimeStamp;
}

bool MsgDefinitionModelMgr::IsTimeStamp(const QAbstractItemModel* model, const QModelIndex& index) const
{
    return model != nullptr && index.isValid() && model->data(index, DefinitionDataTypeRole).toInt() == TimeStamp;
}

bool MsgDefinitionModelMgr::IsParentArrayFields(QStandardItem* item) const
{
    if (item == nullptr) {
        return false;
    }
    // The walk starts at the parent, so an array item with no array above it is not counted as
    // nested.
    for (QStandardItem* above = item->parent(); above != nullptr; above = above->parent()) {
        if (IsArray(above->index())) {
            return true;
        }
    }
    return false;
}

QModelIndex MsgDefinitionModelMgr::GetSelectedArrayIdx(const QModelIndex& index) const
{
    // Returns the index itself if it is an array, else its nearest array ancestor, else an invalid
    // index.
    if (IsArray(index)) {
        return index;
    }
    for (QModelIndex above = index.parent(); above.isValid(); above = above.parent()) {
        if (IsArray(above)) {
            return above;
        }
    }
    return QModelIndex();
}

QModelIndex MsgDefinitionModelMgr::FindArrayIndex(QAbstractItemModel* model, const QModelIndex& index) const
{
    if (model == nullptr || !index.isValid()) {
        return QModelIndex();
    }
    // The first comparison covers the start index. In the loop, children with children of their
    // own are searched recursively, and so compared at that level, while childless ones are
    // compared directly. The result is the first match in depth-first order.
    const QString wanted = selectedArrayName;
    if (QString::fromStdString(GetItemFullName(index)) == wanted) {
        return index;
    }
    const int rows = model->rowCount(index);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = model->index(row, 0, index);
        if (model->rowCount(child) > 0) {
            const QModelIndex found = FindArrayIndex(model, child);
            if (found.isValid()) {
                return found;
            }
        } else if (QString::fromStdString(GetItemFullName(child)) == wanted) {
            return child;
        }
    }
    return QModelIndex();
}

void MsgDefinitionModelMgr::BlockStateChangedEvent(bool block)
{
    blockCounter += block ? -1 : 1;
}

}  // namespace tarnview
