#ifndef TARNVIEW_MSG_PARSER_FLAT_MESSAGE_H
#define TARNVIEW_MSG_PARSER_FLAT_MESSAGE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "msg_parser/ros_message.h"
#include "msg_parser/variant.h"

namespace RosMsgParser {

// A read-only view of contiguous elements.
template <typename T>
class Span {
public:
    Span() = default;
    Span(const T* begin, std::size_t count) : begin_(begin), count_(count) {}
    template <typename Container>
    explicit Span(const Container& container) : begin_(container.data()), count_(container.size())
    {
    }

    const T* data() const { return begin_; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const T& operator[](std::size_t i) const { return begin_[i]; }
    const T* begin() const { return begin_; }
    const T* end() const { return begin_ + count_; }

private:
    const T* begin_ = nullptr;
    std::size_t count_ = 0;
};

// One place in the layout of a topic's message: the message itself (the root) or a
// field of it, below the field that contains it. A field used in several places has
// one node per place. Built once per parser.
struct FieldNode {
    const ROSField* field = nullptr;  // null for the root
    const FieldNode* parent = nullptr;
    // The topic name and the field names down to this node, each after a "/",
    // without array indices.
    std::string path;
    // Fields of a message-typed node, in definition order, constants left out.
    std::vector<const FieldNode*> children;
    BuiltinType type = OTHER;  // of one element
    bool isArray = false;
    int64_t fixedLength = -1;  // element count of a fixed-length array, -1 otherwise
    // Wire size of one element when every element has the same size; minimum size otherwise.
    uint64_t elementSize = 0;
    bool elementFixed = true;
    // Arrays on the path from the root down to and including this node.
    uint8_t arrayDepth = 0;
};

// Array indices of a value, outermost array first. Indices stay below the parser's
// maximum array size (at most 10000). Kept as three 64-bit words (four 16-bit slots
// each, the count in the last slot), so that the parser updates and copies whole words.
class IndexPath {
public:
    static constexpr std::size_t kCapacity = 11;

    std::size_t size() const { return static_cast<std::size_t>(words[2] >> 48); }
    uint16_t operator[](std::size_t i) const { return static_cast<uint16_t>(words[i >> 2] >> ((i & 3U) * 16)); }
    void push(uint16_t index)
    {
        const std::size_t at = size();
        setSlot(at, index);
        setSlot(kCapacity, static_cast<uint16_t>(at + 1));
    }
    void pop() { setSlot(kCapacity, static_cast<uint16_t>(size() - 1)); }
    void setLast(uint16_t index) { setSlot(size() - 1, index); }

    uint64_t words[3] = {0, 0, 0};

private:
    void setSlot(std::size_t i, uint16_t value)
    {
        const unsigned shift = static_cast<unsigned>((i & 3U) * 16);
        words[i >> 2] = (words[i >> 2] & ~(uint64_t(0xFFFF) << shift)) | (uint64_t(value) << shift);
    }
};

// Names one value of a flat message: its place in the layout and its array indices.
class FieldTreeLeaf {
public:
    FieldTreeLeaf() = default;
    FieldTreeLeaf(const FieldNode* leafNode, const IndexPath& leafIndices) : node(leafNode), indices(leafIndices) {}

    // The topic name and the field path: each level after "/", the element index after
    // a "." behind an array's name (/m/markers.3/points.7/x). A blob, which stands for
    // a whole array, has no index of its own.
    std::string toStr() const;
    // The same into out, reusing its capacity.
    void toStr(std::string& out) const;

    const FieldNode* node = nullptr;
    IndexPath indices;
};

// What a parser knows of a topic's message definition.
struct MessageSchema {
    std::string topicName;
    // The types in use: the topic's own type first, then each nested type in the order
    // of its first appearance (depth first, fields in definition order), with constants.
    std::vector<ROSMessage> types;
    // The topic's message, with one child per message-typed field in field order,
    // down through every level.
    details::TreeNode<const ROSMessage*> rootTree {nullptr, nullptr};
    // The message's layout; fieldNodes.front() is the root.
    std::deque<FieldNode> fieldNodes;
};

// One message taken apart into named values, in message order.
struct FlatMessage {
    std::shared_ptr<const MessageSchema> schema;
    std::vector<std::pair<FieldTreeLeaf, Variant>> values;
    std::vector<std::pair<FieldTreeLeaf, std::string>> strings;
    // Arrays of one-byte elements longer than the maximum array size, whole; each span
    // points into blobStorage, which this message owns.
    std::vector<std::pair<FieldTreeLeaf, Span<uint8_t>>> blobs;
    std::vector<std::vector<uint8_t>> blobStorage;
};

}  // namespace RosMsgParser

#endif
