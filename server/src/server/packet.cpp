#include "server/packet.h"

#include "common/logger.h"
#include "server/log_texts.h"

namespace Tarn {

namespace {

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsNameTail(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '/' || c == '_';
}

}  // namespace

std::string TopicOf(const PacketHeader& header)
{
    size_t length = 0;
    while (length < sizeof(header.topic) && header.topic[length] != '\0') {
        ++length;
    }
    return std::string(header.topic, length);
}

bool CheckVersion(uint32_t version)
{
    if (version == PROTOCOL_VERSION) {
        return true;
    }
    LogComm(Error,
        "Unsupported version " + std::to_string(version) + ". Currently, only version " +
            std::to_string(PROTOCOL_VERSION) + " is supported.");
    return false;
}

// The whole-text match of "/?[a-zA-Z]([a-zA-Z0-9]|/|_)*", written out by hand: the
// pattern is this simple, and a backtracking regex engine recurses once per character,
// which a long name from the network could turn into a stack overflow.
bool MatchesNamePattern(const std::string& name)
{
    size_t i = 0;
    if (i < name.size() && name[i] == '/') {
        ++i;
    }
    if (i >= name.size() || !IsAsciiLetter(name[i])) {
        return false;
    }
    for (++i; i < name.size(); ++i) {
        if (!IsNameTail(name[i])) {
            return false;
        }
    }
    return true;
}

bool CheckTopicName(const std::string& topic)
{
    if (MatchesNamePattern(topic)) {
        return true;
    }
    LogComm(Error,
        "Invalid topic name[" + topic +
            "]. A valid topic name must start with an English letter(a-z/A-Z) or / and consist of uppercase and "
            "lowercase letters,digits,slashes(/),or underscores(_)");
    return false;
}

}  // namespace Tarn
