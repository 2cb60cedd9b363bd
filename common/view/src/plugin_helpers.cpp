/*
 * Utility functions shared by the rviz plugins. They find the Interact tool, save a property with
 * a value that overrides its own, cut text into pieces of fixed width, and list the topics the ROS
 * master knows as published. Each function stands alone and holds no state.
 */
#include "common/plugin_helpers.h"

#include <ros/master.h>
#include <ros/this_node.h>
#include <rviz/config.h>
#include <rviz/properties/property.h>
#include <rviz/tool.h>
#include <rviz/tool_manager.h>
#include <xmlrpcpp/XmlRpcValue.h>

namespace tarnview {

rviz::Tool* GetInteractToolButton(rviz::ToolManager* toolManager)
{
    if (toolManager == nullptr) {
        return nullptr;
    }
    const int count = toolManager->numTools();
    for (int i = 0; i < count; ++i) {
        rviz::Tool* tool = toolManager->getTool(i);
        // Matched by the tool's display name; the first match is returned.
        if (tool != nullptr && tool->getName() == QStringLiteral("Interact")) {
            return tool;
        }
    }
    return nullptr;
}

// Writes the given value instead of the property's own, then saves each child under its name. An
// invalid value writes no Value key.
void OverwritePropertySave(const rviz::Property* property, rviz::Config& config, const QVariant& value)
{
    if (value.isValid()) {
        config.mapSetValue(QStringLiteral("Value"), value);
    }
    const int children = property->numChildren();
    for (int i = 0; i < children; ++i) {
        const rviz::Property* child = property->childAt(i);
        if (child == nullptr) {
            continue;
        }
        child->save(config.mapMakeChild(child->getName()));
    }
}

std::vector<std::string> SplitStringToVector(std::string text, int32_t width)
{
    std::vector<std::string> pieces;
    if (text.empty()) {
        return pieces;
    }
    // A width below 1, or text shorter than the width, gives a single piece. Example: "abcdefg"
    // with width 3 gives "abc", "def" and "g".
    if (width < 1 || text.size() < static_cast<std::size_t>(width)) {
        pieces.push_back(std::move(text));
        return pieces;
    }
    const std::size_t step = static_cast<std::size_t>(width);
    pieces.reserve((text.size() + step - 1) / step);
    for (std::size_t pos = 0; pos < text.size(); pos += step) {
        pieces.push_back(text.substr(pos, step));
    }
    return pieces;
}

bool PublishedTopics(std::vector<std::pair<std::string, std::string>>& topics)
{
    XmlRpc::XmlRpcValue args;
    XmlRpc::XmlRpcValue result;
    XmlRpc::XmlRpcValue payload;
    args[0] = ros::this_node::getName();
    // An empty subgraph asks for topics in every namespace.
    args[1] = "";
    // false: the call does not wait for an absent master. On success the payload is an array of
    // [name, type] pairs.
    if (!ros::master::execute("getPublishedTopics", args, result, payload, false) ||
        payload.getType() != XmlRpc::XmlRpcValue::TypeArray) {
        return false;
    }
    for (int i = 0; i < payload.size(); ++i) {
        XmlRpc::XmlRpcValue& entry = payload[i];
        // Malformed entries are skipped. Results are appended, so topics is not cleared first.
        if (entry.getType() == XmlRpc::XmlRpcValue::TypeArray && entry.size() >= 2 &&
            entry[0].getType() == XmlRpc::XmlRpcValue::TypeString &&
            entry[1].getType() == XmlRpc::XmlRpcValue::TypeString) {
            topics.emplace_back(static_cast<std::string>(entry[0]), static_cast<std::string>(entry[1]));
        }
    }
    return true;
}

}  // namespace tarnview
