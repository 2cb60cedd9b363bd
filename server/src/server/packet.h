#ifndef TARN_SERVER_PACKET_H
#define TARN_SERVER_PACKET_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "converter/wire_types.h"

namespace Tarn {

// The wire constants, in one place for the transport and the relays.
constexpr size_t TOPIC_FIELD_SIZE = 64;
// Bound on a received body and on a message a relay sends back.
constexpr uint32_t MAX_PACKET_BODY_LENGTH = 83886080;  // 80 MiB
// The only protocol version spoken, in received headers and in the ones the server writes.
constexpr uint32_t PROTOCOL_VERSION = 1;

// Wire header in front of every packet body, in both directions. Multi-byte fields are
// little-endian, as the host: the bytes are copied in as they arrive, nothing is converted.
#pragma pack(push, 1)
struct PacketHeader {
    uint32_t type;
    uint32_t length;
    uint32_t version;
    char topic[TOPIC_FIELD_SIZE];
};
#pragma pack(pop)
static_assert(sizeof(PacketHeader) == 76, "the packet header is 76 bytes on the wire");

// Large blocks that the server fills and frees at a high rate (received bodies, serialized
// messages handed to ROS) come from here and return here, so that a steady stream reuses the same
// memory: no page faults, no zero-fill, no return of the memory to the system and back per packet.
// Blocks below MIN_POOLED_SIZE come from the allocator as usual. The pool keeps at most
// MAX_KEPT_BLOCKS free blocks and MAX_KEPT_BYTES in all; what it does not keep is freed. Any thread.
class BlockPool {
public:
    static constexpr size_t MIN_POOLED_SIZE = size_t(64) << 10;
    static constexpr size_t MAX_KEPT_BLOCKS = 32;
    static constexpr size_t MAX_KEPT_BYTES = size_t(128) << 20;

    static BlockPool& GetInstance();

    // A block of at least size bytes (contents undefined); capacity tells how many. Throws
    // std::bad_alloc as new does.
    uint8_t* Take(size_t size, size_t& capacity);
    // Gives back a block taken with that capacity.
    void Give(uint8_t* block, size_t capacity);

private:
    struct Free {
        uint8_t* block;
        size_t capacity;
    };
    std::mutex mutex_;
    std::vector<Free> free_;  // guarded by mutex_
    size_t keptBytes_ = 0;    // guarded by mutex_
};

// Gives a block back to the pool (a block of capacity 0 was allocated with new[]).
struct BlockDeleter {
    size_t capacity = 0;
    void operator()(uint8_t* block) const;
};
using BlockPtr = std::unique_ptr<uint8_t[], BlockDeleter>;

// A block of at least size bytes from the pool, returned there when the pointer lets it go.
BlockPtr TakeBlock(size_t size);

// One received packet. The body is owned: whoever ends the packet's life (the processor after
// conversion or when it drops it, the connection table when it rejects it, the reader when the
// body read fails) frees it by letting the record go.
struct Packet {
    int socket = -1;
    PacketHeader header {};
    BlockPtr body;
};

// The topic is the text of the field up to its first zero byte; a field without one is taken
// whole (64 bytes) and never read past its end.
std::string TopicOf(const PacketHeader& header);

// The header's own checks, made before a packet reaches a converter. Each logs its own line
// under "Comm" when it fails; the caller only drops the packet. (The data type is checked
// against the registry of the converters, converter/data_type_registry.h.)
bool CheckVersion(uint32_t version);
bool CheckTopicName(const std::string& topic);

// The topic/frame-id syntax without logging: an optional leading '/', a letter, then
// letters, digits, '/' and '_', matched against the whole text.
bool MatchesNamePattern(const std::string& name);

}  // namespace Tarn

#endif
