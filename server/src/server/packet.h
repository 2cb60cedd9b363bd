#ifndef TARN_SERVER_PACKET_H
#define TARN_SERVER_PACKET_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Tarn {

constexpr size_t kTopicFieldSize = 64;
constexpr uint32_t kMaxPacketBodyLength = 83886080;  // 80 MiB
constexpr uint32_t kProtocolVersion = 1;

// Wire header in front of every packet body, in both directions. Multi-byte fields are
// little-endian, as the host: the bytes are copied in as they arrive, nothing is converted.
#pragma pack(push, 1)
struct PacketHeader {
    uint32_t type;
    uint32_t length;
    uint32_t version;
    char topic[kTopicFieldSize];
};
#pragma pack(pop)
static_assert(sizeof(PacketHeader) == 76, "the packet header is 76 bytes on the wire");

// One received packet. The body is owned: whoever ends the packet's life (the processor after
// conversion or when it drops it, the connection table when it rejects it, the reader when the
// body read fails) frees it by letting the record go.
struct Packet {
    int socket = -1;
    PacketHeader header {};
    std::unique_ptr<uint8_t[]> body;
};

// The topic is the text of the field up to its first zero byte; a field without one is taken
// whole (64 bytes) and never read past its end.
std::string TopicOf(const PacketHeader& header);

}  // namespace Tarn

#endif
