#ifndef TARN_CONVERTER_DATA_TYPE_REGISTRY_H
#define TARN_CONVERTER_DATA_TYPE_REGISTRY_H

#include <cstdint>
#include <string>

namespace Tarn {

// Process-wide table from data type id to name. It is filled once, by RegisterDataTypes
// (converter_factory.h), on the main thread before the TCP server starts and only read
// afterwards, so the look-ups take no lock.

// Records the name of an id; an id that is already present keeps its first name.
void RegisterDataType(uint32_t id, const std::string& name);

// The registered name, or "Unknown Type".
std::string GetDataTypeName(uint32_t id);

// The checks of a packet's data type against the table (the header's own checks are the
// transport's, server/packet.h). Each logs its own line under "Comm" when it fails; the caller
// only drops the packet.
bool CheckDataType(uint32_t id);
bool CheckTopicDataType(uint32_t received, uint32_t expected, const std::string& topic);

extern const char* const UNKNOWN_TYPE_NAME;  // "Unknown Type"

}  // namespace Tarn

#endif
