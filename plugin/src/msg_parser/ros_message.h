#ifndef TARNVIEW_MSG_PARSER_ROS_MESSAGE_H
#define TARNVIEW_MSG_PARSER_ROS_MESSAGE_H

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "msg_parser/ros_type.h"

namespace RosMsgParser {

// One line of a message definition: a field or a constant.
class ROSField {
public:
    ROSField(std::string name, ROSType type, bool isArray, int64_t arraySize, bool isConstant, std::string value)
        : fieldName(std::move(name)), fieldType(std::move(type)), array(isArray), size(arraySize),
          constant(isConstant), constValue(std::move(value))
    {
    }

    const std::string& name() const { return fieldName; }
    const ROSType& type() const { return fieldType; }
    bool isArray() const { return array; }
    // Element count of a fixed-length array; -1 for a variable-length array, 1 otherwise.
    int64_t arraySize() const { return size; }
    // A constant keeps its value text; an empty string constant is still a constant.
    bool isConstant() const { return constant; }
    // The constant's value text as written; empty unless a constant.
    const std::string& value() const { return constValue; }

private:
    std::string fieldName;
    ROSType fieldType;
    bool array;
    int64_t size;
    bool constant;
    std::string constValue;
};

// A message type with its fields and constants in definition order.
class ROSMessage {
public:
    ROSMessage() = default;
    explicit ROSMessage(ROSType messageType) : msgType(std::move(messageType)) {}

    const ROSType& type() const { return msgType; }
    const std::vector<ROSField>& fields() const { return msgFields; }
    std::vector<ROSField>& fields() { return msgFields; }

private:
    ROSType msgType;
    std::vector<ROSField> msgFields;
};

namespace details {

// A node of a tree whose children keep their addresses while siblings are added.
template <typename T>
class TreeNode {
public:
    TreeNode(const TreeNode* parentNode, T nodeValue) : parentNode(parentNode), nodeValue(std::move(nodeValue)) {}
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    const T& value() const { return nodeValue; }
    T& value() { return nodeValue; }
    const TreeNode* parent() const { return parentNode; }
    const std::deque<TreeNode>& children() const { return childNodes; }
    std::deque<TreeNode>& children() { return childNodes; }

    TreeNode* addChild(T childValue)
    {
        childNodes.emplace_back(this, std::move(childValue));
        return &childNodes.back();
    }

private:
    const TreeNode* parentNode;
    T nodeValue;
    std::deque<TreeNode> childNodes;
};

}  // namespace details

}  // namespace RosMsgParser

#endif
