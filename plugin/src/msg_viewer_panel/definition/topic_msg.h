#ifndef TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_TOPIC_MSG_H
#define TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_TOPIC_MSG_H

#include <string>
#include <vector>

namespace tarnview {

// One node of the tree that mirrors a topic's message definition in the "Show in Panel"
// dialog: the root is the topic (its message type as type), every other node a field
// (its type without array brackets). A node owns its children; deleting a root frees
// the whole tree.
class TopicMsg {
public:
    // A node of type "time" gets the children "nsecs" then "secs", both "int32".
    TopicMsg(const std::string& name, const std::string& type);
    ~TopicMsg();
    TopicMsg(const TopicMsg&) = delete;
    TopicMsg& operator=(const TopicMsg&) = delete;

    const std::string& GetName() const { return name; }
    const std::string& GetType() const { return type; }
    void SetName(const std::string& text) { name = text; }
    void SetType(const std::string& text) { type = text; }
    bool GetArrayProperty() const { return isArray; }
    void SetArray(bool flag) { isArray = flag; }
    TopicMsg* GetParent() const { return parent; }
    // A null node is ignored: the parent stays.
    void SetParent(TopicMsg* node);
    const std::vector<TopicMsg*>& GetFields() const { return fields; }
    bool HasChildren() const { return !fields.empty(); }
    // Appends the node and takes ownership of it; a null node is ignored.
    void Addfield(TopicMsg* node);

    // The name of the top-most ancestor; a root's own name.
    std::string GetTopicName() const;
    // The names from the root down to this node joined by "/" (/odom/pose/pose/position/x).
    std::string GetFullName() const;
    // "[type]" or "[type[]]" for an array; "(color)" behind it below a ColorRGBA; just
    // "time" below a type whose name contains "time".
    std::string GetFullType() const;

private:
    std::string name;
    std::string type;
    TopicMsg* parent = nullptr;  // not owning
    std::vector<TopicMsg*> fields;  // owning, in definition order
    bool isArray = false;
};

}  // namespace tarnview

#endif
