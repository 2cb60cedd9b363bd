/*
 * Builds and queries the field tree of a topic's message definition. Addfield stores a child and
 * links it back to this node, and the destructor deletes every stored child. GetTopicName and
 * GetFullName climb the parent links to the root, and GetFullType looks at the parent's type to
 * choose its form.
 */
#include "msg_viewer_panel/definition/topic_msg.h"

#include "msg_viewer_panel/data/column_kinds.h"

namespace tarnview {

TopicMsg::TopicMsg(const std::string& name, const std::string& type) : name(name), type(type)
{
    // A ROS time is shown as its two integer parts; nanoseconds come first.
    if (type == kTimeType) {
        Addfield(new TopicMsg(kTimeNanoseconds, "int32"));
        Addfield(new TopicMsg(kTimeSeconds, "int32"));
    }
}

TopicMsg::~TopicMsg()
{
    // Deleting a child runs its own destructor, so freeing one node frees its whole subtree.
    for (TopicMsg* child : fields) {
        delete child;
    }
    fields.clear();
}

void TopicMsg::SetParent(TopicMsg* node)
{
    if (node != nullptr) {
        parent = node;
    }
}

void TopicMsg::Addfield(TopicMsg* node)
{
    if (node == nullptr) {
        return;
    }
    fields.push_back(node);
    node->SetParent(this);
}

std::string TopicMsg::GetTopicName() const
{
    const TopicMsg* top = this;
    // Climbs the parent links until a node has none, so a root returns its own name.
    while (top->parent != nullptr) {
        top = top->parent;
    }
    return top->name;
}

std::string TopicMsg::GetFullName() const
{
    std::string fullName = name;
    // Each ancestor's name is put in front, so field "pose" under root "/odom" gives "/odom/pose".
    for (const TopicMsg* above = parent; above != nullptr; above = above->parent) {
        fullName = above->name + "/" + fullName;
    }
    return fullName;
}

std::string TopicMsg::GetFullType() const
{
    // For example, type "float64" gives "[float64]", or "[float64[]]" when the node is flagged as
    // an array.
    const std::string bracketed = isArray ? "[" + type + "[]]" : "[" + type + "]";
    if (parent == nullptr) {
        return bracketed;
    }
    // Both tests search the parent's type for a substring, and the color test runs first, so a
    // parent type that matches both gets the color suffix.
    if (parent->type.find(kColorMessageType) != std::string::npos) {
        return bracketed + kColorMemberMark;
    }
    if (parent->type.find(kTimeType) != std::string::npos) {
        return kTimeType;
    }
    return bracketed;
}

}  // namespace tarnview
