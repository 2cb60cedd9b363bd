#ifndef TARN_CONVERTER_DATA_TYPE_REGISTRY_H
#define TARN_CONVERTER_DATA_TYPE_REGISTRY_H

#include <cstdint>
#include <string>

namespace Tarn {

// Process-wide table from data type id to name. It is filled by the converter factory
// on the main thread before the TCP server starts and only read afterwards, so the
// look-ups take no lock.

// Records the name of an id; an id that is already present keeps its first name.
void RegisterDataType(uint32_t id, const std::string& name);

// The registered name, or "Unknown Type".
std::string GetDataTypeName(uint32_t id);

// Packet checks. Each logs its own line under "Comm" when it fails; the caller only
// drops the packet.
bool CheckVersion(uint32_t version);
bool CheckDataType(uint32_t id);
bool CheckTopicName(const std::string& topic);
bool CheckTopicDataType(uint32_t received, uint32_t expected, const std::string& topic);

// The topic/frame-id syntax without logging: an optional leading '/', a letter, then
// letters, digits, '/' and '_', matched against the whole text.
bool MatchesNamePattern(const std::string& name);

extern const char* const UNKNOWN_TYPE_NAME;  // "Unknown Type"

}  // namespace Tarn

#endif
