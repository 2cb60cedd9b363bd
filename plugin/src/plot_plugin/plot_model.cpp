/*
 * Turns the parser's schema tree of each topic into a tree of PlotTopicMsg nodes and collects the
 * full names of the plottable leaves. UpdateTopicMsg decides whether to rebuild. TraverseMsgTree
 * builds one tree. SaveField fills allFields and fieldIndex from it, and GetTopicMsg looks leaves
 * up by full name. Each node deletes its children, so deleting a root frees its whole tree. Every
 * PlotModel lists itself in a process-wide list from construction to destruction.
 */
#include "plot_plugin/plot_model.h"

#include <algorithm>

#include "common/logger.h"
#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_log.h"

namespace tarnview {

PlotTopicMsg::PlotTopicMsg(const std::string& name, const std::string& type) : name(name), type(type) {}

// Each child's destructor deletes its own children in turn, so this frees the whole subtree.
PlotTopicMsg::~PlotTopicMsg()
{
    for (PlotTopicMsg* child : fields) {
        delete child;
    }
    fields.clear();
}

// The parts are added before any schema field, so a "time" node is never a leaf and is plotted
// through its "nsecs" and "secs" leaves.
void PlotTopicMsg::Init()
{
    if (type != "time") {
        return;
    }
    auto* nsecs = new PlotTopicMsg("nsecs", "int32");
    nsecs->Init();
    Addfield(nsecs);
    auto* secs = new PlotTopicMsg("secs", "int32");
    secs->Init();
    Addfield(secs);
}

// Because null is ignored, a parent, once set, can never be cleared.
void PlotTopicMsg::SetParent(PlotTopicMsg* value)
{
    if (value != nullptr) {
        parent = value;
    }
}

void PlotTopicMsg::Addfield(PlotTopicMsg* child)
{
    if (child == nullptr) {
        return;
    }
    fields.push_back(child);
    child->SetParent(this);
}

std::string PlotTopicMsg::GetTopicName() const
{
    const PlotTopicMsg* node = this;
    while (node->parent != nullptr) {
        node = node->parent;
    }
    return node->name;
}

// Example: a root named "/imu" with child "header" and leaf "stamp" gives "/imu/header/stamp".
std::string PlotTopicMsg::GetFullName() const
{
    if (parent == nullptr) {
        return name;
    }
    return parent->GetFullName() + "/" + name;
}

namespace {
std::vector<const PlotModel*>& Models()
{
    // A function-local static exists before the first PlotModel registers, whatever order static
    // objects start in.
    static std::vector<const PlotModel*> models;
    return models;
}
}  // namespace

PlotModel::PlotModel()
{
    Models().push_back(this);
}

PlotModel::~PlotModel()
{
    // The model leaves the list before its trees are deleted, so LiveModels never offers a model
    // that is half torn down.
    auto& models = Models();
    models.erase(std::remove(models.begin(), models.end(), this), models.end());
    DeleteTrees();
}

const std::vector<const PlotModel*>& PlotModel::LiveModels()
{
    return Models();
}

void PlotModel::DeleteTrees()
{
    for (auto& entry : topicTrees) {
        delete entry.second;
    }
    topicTrees.clear();
}

bool PlotModel::SetupModelData(const PlotTopicToMsg& messages)
{
    return UpdateTopicMsg(messages);
}

// Only topics that have no tree yet count; a topic that vanished or changed its schema does not.
bool PlotModel::IsSendTopicChanged(const PlotTopicToMsg& messages)
{
    for (const auto& entry : messages) {
        if (topicTrees.find(entry.first) == topicTrees.end()) {
            return true;
        }
    }
    return false;
}

// Returns true whenever the trees were rebuilt, even if no tree results. Entries skipped below get
// no tree, so the next call sees them as new again and rebuilds everything once more.
bool PlotModel::UpdateTopicMsg(const PlotTopicToMsg& messages)
{
    if (!topicTrees.empty()) {
        if (!IsSendTopicChanged(messages)) {
            return false;
        }
        DeleteTrees();
    }
    allFields.clear();
    fieldIndex.clear();
    for (const auto& entry : messages) {
        if (entry.second == nullptr || entry.second->flatMsg.schema == nullptr) {
            continue;
        }
        const auto& root = entry.second->flatMsg.schema->rootTree;
        const std::string type = root.value() != nullptr ? root.value()->type().baseName() : std::string();
        PlotTopicMsg* tree = TraverseMsgTree(entry.first, type, &root);
        // On a duplicate topic name the first tree is kept and the later one is freed.
        if (!topicTrees.emplace(entry.first, tree).second) {
            delete tree;
            continue;
        }
        SaveField(tree);
    }
    return true;
}

// Walks the message's fields in order, skipping constants, and consumes the schema node's children
// in step. A field recurses into the next child only when their base types match; any other field
// becomes a leaf. Example: fields header (std_msgs/Header) and x (float64): header matches the
// first child and recurses, while x does not match the next child and stays a leaf.
PlotTopicMsg* PlotModel::TraverseMsgTree(const std::string& name, const std::string& type,
                                         const RosMsgParser::details::TreeNode<const RosMsgParser::ROSMessage*>* node)
{
    auto* result = new PlotTopicMsg(name, type);
    result->Init();
    if (node == nullptr || node->value() == nullptr) {
        return result;
    }
    std::size_t childIndex = 0;
    const auto& children = node->children();
    for (const RosMsgParser::ROSField& field : node->value()->fields()) {
        if (field.isConstant()) {
            continue;
        }
        const std::string& base = field.type().baseName();
        PlotTopicMsg* child = nullptr;
        if (childIndex < children.size() && children[childIndex].value() != nullptr &&
            children[childIndex].value()->type().baseName() == base) {
            child = TraverseMsgTree(field.name(), base, &children[childIndex]);
            ++childIndex;
        } else {
            child = new PlotTopicMsg(field.name(), base);
            child->Init();
        }
        // The array flag is set after the subtree is built and marks the field node itself.
        child->SetArray(field.isArray());
        result->Addfield(child);
    }
    return result;
}

// Depth-first: inner nodes are descended into, and never listed themselves. Only leaves that are
// not "string" and lie under fewer than two arrays are listed. The first leaf with a given full
// name wins.
void PlotModel::SaveField(PlotTopicMsg* node)
{
    if (node == nullptr) {
        LogPlot(Tarn::Error, "Invalid node");
        return;
    }
    for (PlotTopicMsg* child : node->GetFields()) {
        if (child->HasChild()) {
            SaveField(child);
            continue;
        }
        if (HasParentArray(child) || child->GetType() == "string") {
            continue;
        }
        const std::string fullName = child->GetFullName();
        if (fieldIndex.emplace(fullName, child).second) {
            allFields.append(QString::fromStdString(fullName));
        }
    }
}

bool PlotModel::HasParentArray(PlotTopicMsg* node)
{
    if (node == nullptr || node->GetParent() == nullptr) {
        return false;
    }
    int arrays = 0;
    // The count includes the node itself. Example: x inside points[] counts 1 and stays plottable;
    // x inside b[] inside a[] counts 2 and is excluded.
    for (const PlotTopicMsg* at = node; at != nullptr; at = at->GetParent()) {
        arrays += at->GetArrayProperty() ? 1 : 0;
    }
    if (arrays < 2) {
        return false;
    }
    LogPlot(Tarn::Debug,
            "Nest array not support, field name:" + node->GetFullName());
    return true;
}

PlotTopicMsg* PlotModel::GetTopicMsg(const std::string& fullName)
{
    auto found = fieldIndex.find(fullName);
    if (found != fieldIndex.end()) {
        return found->second;
    }
    // An empty name yields null without a log line.
    if (!fullName.empty()) {
        LogPlot(Tarn::Error, "Invalid field name:" + fullName);
    }
    return nullptr;
}

}  // namespace tarnview
