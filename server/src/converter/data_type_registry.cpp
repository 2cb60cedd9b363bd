/*
 * Keeps one process-wide map from data type id to name, which RegisterDataType fills. Name lookup
 * and the two checks read it. The checks report through LogComm, and only when they can name what
 * they found.
 */
#include "converter/data_type_registry.h"

#include <map>

#include "common/logger.h"
#include "server/log_texts.h"

namespace Tarn {

const char* const UNKNOWN_TYPE_NAME = "Unknown Type";

namespace {

std::map<uint32_t, std::string>& Registry()
{
    // A function-local static is built on its first call, so it exists before any registration
    // reaches it.
    static std::map<uint32_t, std::string> registry;
    return registry;
}

}  // namespace

void RegisterDataType(uint32_t id, const std::string& name)
{
    // emplace keeps the first name for an id, so registering the same id again changes nothing.
    Registry().emplace(id, name);
}

std::string GetDataTypeName(uint32_t id)
{
    const auto& registry = Registry();
    auto it = registry.find(id);
    return it == registry.end() ? std::string(UNKNOWN_TYPE_NAME) : it->second;
}

bool CheckDataType(uint32_t id)
{
    if (Registry().count(id) != 0) {
        return true;
    }
    // The id is printed as signed, so 4294967295 appears as -1.
    LogComm(Error,
        "Unknown type " + std::to_string(static_cast<int32_t>(id)) +
            ". Check whether jox-lib and Tarn versions are matched.");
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
    // When either id is unregistered, the mismatch is refused with no log line.
    if (receivedIt == registry.end() || expectedIt == registry.end()) {
        return false;
    }
    LogComm(Warn,
        "For topic " + topic + ", the data type expected is " + expectedIt->second +
            ", but the data type received is " + receivedIt->second +
            ". When using the same topic to send different data types, modify the topic or restart Tarn");
    return false;
}

}  // namespace Tarn
