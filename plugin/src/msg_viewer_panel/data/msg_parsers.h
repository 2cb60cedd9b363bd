#ifndef TARNVIEW_MSG_VIEWER_PANEL_DATA_MSG_PARSERS_H
#define TARNVIEW_MSG_VIEWER_PANEL_DATA_MSG_PARSERS_H

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "msg_parser/parser.h"
#include "msg_parser/shape_shifter.h"

// The message viewer's parsers, one per topic, built from the topic's first message,
// and the parsed form of each topic's latest message. GUI thread only.
class MsgParsers {
public:
    // A topic's latest message: its flat form and one (flattened name, value) pair per
    // numeric value, pair i standing for flatMsg.values[i].
    struct DeserializedMsg {
        RosMsgParser::FlatMessage flatMsg;
        std::vector<std::pair<std::string, double>> numericValues;
    };

    struct CachedPack {
        CachedPack(RosMsgParser::Parser&& topicParser, std::string type, std::string md5)
            : parser(std::move(topicParser)), dataType(std::move(type)), md5Sum(std::move(md5))
        {
        }
        RosMsgParser::Parser parser;
        // Keeps its address for the cache's life: readers hold pointers to it.
        DeserializedMsg msg;
        // Type and MD5 sum of the first message; the parser only fits these.
        std::string dataType;
        std::string md5Sum;
        // Each message is parsed and named here first and swapped into msg on
        // success, so a failed parse leaves msg as it was.
        DeserializedMsg scratch;
    };

    // Makes sure the topic has an entry (a parser built from msg's type and definition)
    // and sets its array policy: keep large arrays, maxArraySize at most. Throws
    // std::runtime_error for a size above 10000 or below 0, or a definition the
    // parser refuses; no entry is made then.
    void registerParser(const std::string& topic, const RosMsgParser::ShapeShifter& msg, int maxArraySize);

    // Parses msg with the topic's parser (registerParser first) into the entry's msg and
    // returns it. A message whose type or MD5 sum differs from the first message's
    // throws std::runtime_error before parsing; a parse error throws std::runtime_error,
    // a value without exact double RosMsgParser::RangeException; the entry's msg then
    // stays as it was.
    const DeserializedMsg& deserializeMessage(const std::string& topic, const RosMsgParser::ShapeShifter& msg);

    std::unordered_map<std::string, CachedPack> packs;

private:
    std::vector<uint8_t> buffer;
};

// Per topic, the parsed form of its latest message (pointers into a MsgParsers).
using TopicToDeserializedMsgType = std::map<std::string, const MsgParsers::DeserializedMsg*>;

#endif
