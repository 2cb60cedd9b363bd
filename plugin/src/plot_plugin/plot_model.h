#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_MODEL_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_MODEL_H

#include <map>
#include <string>
#include <vector>

#include <QList>
#include <QObject>
#include <QString>

#include "msg_parser/ros_message.h"
#include "plot_plugin/plot_parsers.h"

namespace tarnview {

// One node of a topic's field tree: the topic (root) or a field, with its base type
// name ("float64", "time", "geometry_msgs/Vector3"). A node owns its children.
class PlotTopicMsg {
public:
    PlotTopicMsg(const std::string& name, const std::string& type);
    ~PlotTopicMsg();
    PlotTopicMsg(const PlotTopicMsg&) = delete;
    PlotTopicMsg& operator=(const PlotTopicMsg&) = delete;

    // A "time" node gets its parts "nsecs" and "secs" (int32), in this order.
    void Init();

    const std::string& GetName() const { return name; }
    const std::string& GetType() const { return type; }
    const bool& GetArrayProperty() const { return isArray; }
    const std::vector<PlotTopicMsg*>& GetFields() const { return fields; }
    PlotTopicMsg* GetParent() const { return parent; }
    bool HasChild() const { return !fields.empty(); }
    void SetName(const std::string& value) { name = value; }
    void SetType(const std::string& value) { type = value; }
    void SetArray(const bool& value) { isArray = value; }
    // A null parent is ignored.
    void SetParent(PlotTopicMsg* value);
    // Takes ownership; a null child is ignored.
    void Addfield(PlotTopicMsg* child);
    std::string GetTopicName() const;
    // The names from the root down joined with "/" (/topic/header/stamp/secs).
    std::string GetFullName() const;

private:
    std::string name;
    std::string type;
    PlotTopicMsg* parent = nullptr;
    std::vector<PlotTopicMsg*> fields;
    bool isArray = false;
};

// The field trees of every parsed topic and the list of plottable fields: leaves that are
// not "string" and lie under at most one array. Trees are rebuilt, all together, only when
// a topic appears that has no tree yet; node pointers handed out before such a rebuild
// are then invalid. GUI thread only.
class PlotModel : public QObject {
    Q_OBJECT

public:
    PlotModel();
    ~PlotModel() override;

    bool SetupModelData(const PlotTopicToMsg& messages);
    bool UpdateTopicMsg(const PlotTopicToMsg& messages);
    bool IsSendTopicChanged(const PlotTopicToMsg& messages);
    PlotTopicMsg* TraverseMsgTree(const std::string& name, const std::string& type,
                                  const RosMsgParser::details::TreeNode<const RosMsgParser::ROSMessage*>* node);
    void SaveField(PlotTopicMsg* node);
    bool HasParentArray(PlotTopicMsg* node);
    // The leaf of a plottable field; null (logged unless the name is empty) otherwise.
    PlotTopicMsg* GetTopicMsg(const std::string& fullName);
    const QList<QString>& GetAllFields() const { return allFields; }

    // Whether the model holds a tree of this topic (no log line).
    bool HasTopic(const std::string& topic) const { return topicTrees.count(topic) != 0; }
    const std::map<std::string, PlotTopicMsg*>& GetTopicTrees() const { return topicTrees; }
    // Every model alive (field texts find their topic through them).
    static const std::vector<const PlotModel*>& LiveModels();

private:
    void DeleteTrees();

    std::map<std::string, PlotTopicMsg*> topicTrees;
    QList<QString> allFields;
    std::map<std::string, PlotTopicMsg*> fieldIndex;
};

}  // namespace tarnview

#endif
