#include "converter/data_type_registry.h"

#include <map>

#include "common/logger.h"
#include "server/packet.h"

namespace Tarn {

const char* const UNKNOWN_TYPE_NAME = "Unknown Type";

namespace {

const std::string COMM_MODULE = "Comm";

std::map<uint32_t, std::string>& Registry()
{
    static std::map<uint32_t, std::string> registry;
    return registry;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsNameTail(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '/' || c == '_';
}

}  // namespace

void RegisterDataType(uint32_t id, const std::string& name)
{
    Registry().emplace(id, name);
}

std::string GetDataTypeName(uint32_t id)
{
    const auto& registry = Registry();
    auto it = registry.find(id);
    return it == registry.end() ? std::string(UNKNOWN_TYPE_NAME) : it->second;
}

bool CheckVersion(uint32_t version)
{
    if (version == kProtocolVersion) {
        return true;
    }
    Logger::GetInstance().WriteLog(COMM_MODULE, Error,
        "Unsupported version " + std::to_string(version) + ". Currently, only version " +
            std::to_string(kProtocolVersion) + " is supported.");
    return false;
}

bool CheckDataType(uint32_t id)
{
    if (Registry().count(id) != 0) {
        return true;
    }
    Logger::GetInstance().WriteLog(COMM_MODULE, Error,
        "Unknown type " + std::to_string(static_cast<int32_t>(id)) +
            ". Check whether jox-lib and Tarn versions are matched.");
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
    Logger::GetInstance().WriteLog(COMM_MODULE, Error,
        "Invalid topic name[" + topic +
            "]. A valid topic name must start with an English letter(a-z/A-Z) or / and consist of uppercase and "
            "lowercase letters,digits,slashes(/),or underscores(_)");
    return false;
}

bool CheckTopicDataType(uint32_t received, uint32_t expected, const std::string& topic)
{
    if (received == expected) {
        return true;
    }
    const auto& registry = Registry();
    auto receivedIt = registry.find(received);
    auto expectedIt = registry.find(expected);
    if (receivedIt == registry.end() || expectedIt == registry.end()) {
        return false;
    }
    Logger::GetInstance().WriteLog(COMM_MODULE, Warn,
        "For topic " + topic + ", the data type expected is " + expectedIt->second +
            ", but the data type received is " + receivedIt->second +
            ". When using the same topic to send different data types, modify the topic or restart Tarn");
    return false;
}

}  // namespace Tarn
