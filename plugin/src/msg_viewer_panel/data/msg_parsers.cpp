/*
 * Keeps one parser per topic, built from the topic's first message, and turns each later message
 * of that topic into its flat form plus named numeric values. registerParser must run before
 * deserializeMessage for a topic. deserializeMessage checks the message against the type and MD5
 * sum the parser was built for, copies its bytes into the shared buffer, parses into the entry's
 * scratch and swaps the result into the entry's msg.
 */
#include "msg_viewer_panel/data/msg_parsers.h"

#include <stdexcept>
#include <tuple>

void MsgParsers::registerParser(const std::string& topic, const RosMsgParser::ShapeShifter& msg, int maxArraySize)
{
    // A negative size widens to a huge one, which the parser refuses like any size above its limit.
    const std::size_t size = static_cast<std::size_t>(static_cast<int64_t>(maxArraySize));
    // An existing entry keeps its parser, type and MD5 sum; only its array limit changes, so a
    // later message of another type is caught by deserializeMessage rather than rebuilding the
    // parser.
    auto found = packs.find(topic);
    if (found != packs.end()) {
        found->second.parser.setMaxArrayPolicy(true, size);
        return;
    }
    // The constructor can throw for a refused definition before emplace runs, so no entry is left
    // behind.
    RosMsgParser::Parser parser(topic, RosMsgParser::ROSType(msg.getDataType()), msg.getMessageDefinition());
    parser.setMaxArrayPolicy(true, size);
    packs.emplace(std::piecewise_construct, std::forward_as_tuple(topic),
                  std::forward_as_tuple(std::move(parser), msg.getDataType(), msg.getMD5Sum()));
}

const MsgParsers::DeserializedMsg& MsgParsers::deserializeMessage(const std::string& topic,
                                                                  const RosMsgParser::ShapeShifter& msg)
{
    auto found = packs.find(topic);
    if (found == packs.end()) {
        throw std::runtime_error("topic " + topic + " has no parser");
    }
    CachedPack& pack = found->second;
    if (msg.getDataType() != pack.dataType || msg.getMD5Sum() != pack.md5Sum) {
        throw std::runtime_error("topic " + topic + " carries " + msg.getDataType() + " (" + msg.getMD5Sum() +
                                 ") but its parser was built for " + pack.dataType + " (" + pack.md5Sum + ")");
    }
    // One buffer serves all topics; its bytes are only needed until the parse below ends.
    RosMsgParser::copySerializedBytes(msg, buffer);
    pack.parser.deserializeIntoFlatMsg(RosMsgParser::Span<uint8_t>(buffer.data(), buffer.size()),
                                       &pack.scratch.flatMsg);
    RosMsgParser::CreateRenamedValues(pack.scratch.flatMsg, pack.scratch.numericValues);
    // Swapped only after parsing and naming both succeeded; the old values land in scratch and are
    // overwritten by the next message.
    std::swap(pack.msg.flatMsg, pack.scratch.flatMsg);
    std::swap(pack.msg.numericValues, pack.scratch.numericValues);
    return pack.msg;
}
