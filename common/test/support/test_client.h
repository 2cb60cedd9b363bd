#ifndef TARN_TEST_SUPPORT_TEST_CLIENT_H
#define TARN_TEST_SUPPORT_TEST_CLIENT_H

// A small client of the data server's packet protocol, standing in for a vehicle application:
// it connects over TCP, sends packets (76-byte header, then the body) or any raw bytes, and reads
// the packets a relay sends back.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarn_test {

constexpr size_t HEADER_SIZE = 76;

struct ReceivedPacket {
    uint32_t type = 0;
    uint32_t length = 0;
    uint32_t version = 0;
    std::string topic;
    std::vector<uint8_t> body;
};

// The header as the server reads it: type, length, version (little-endian uint32 each), then the
// topic in a 64-byte field padded with zero bytes (a topic of 64 bytes or more fills the field
// without a terminator; longer ones are cut).
std::vector<uint8_t> MakeHeader(uint32_t type, uint32_t length, const std::string& topic, uint32_t version = 1);
std::vector<uint8_t> MakePacket(uint32_t type, const std::string& topic, const std::vector<uint8_t>& body,
                                uint32_t version = 1);

// Little-endian body building.
class BodyWriter {
public:
    BodyWriter& U8(uint8_t v);
    BodyWriter& U32(uint32_t v);
    BodyWriter& I32(int32_t v);
    BodyWriter& F32(float v);
    BodyWriter& F64(double v);
    BodyWriter& Text(const std::string& text, size_t fieldSize);  // zero-padded fixed field
    BodyWriter& Bytes(const void* data, size_t size);
    // The stamped-record header of most bodies: seq, stamp seconds, stamp nanoseconds, frame id (64).
    BodyWriter& RecordHeader(uint32_t seq, uint32_t sec, uint32_t nsec, const std::string& frameId);
    const std::vector<uint8_t>& Get() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Body of a "Point" packet (type 4): record header, then x, y, z.
std::vector<uint8_t> PointBody(double x, double y, double z, const std::string& frameId = "map", uint32_t seq = 0);

class TestClient {
public:
    TestClient() = default;
    ~TestClient();
    TestClient(TestClient&& other) noexcept;
    TestClient& operator=(TestClient&& other) noexcept;
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    // Connects to host:port, retrying until timeoutMs while the server is not yet listening.
    bool Connect(const std::string& host, uint16_t port, int timeoutMs = 5000);
    bool IsConnected() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    bool SendRaw(const void* data, size_t size);
    bool SendRaw(const std::vector<uint8_t>& bytes) { return SendRaw(bytes.data(), bytes.size()); }
    bool SendPacket(uint32_t type, const std::string& topic, const std::vector<uint8_t>& body, uint32_t version = 1);

    // True when the server closes the connection (end of stream or reset) within timeoutMs.
    // Any data that arrives meanwhile is discarded.
    bool WaitClosed(int timeoutMs);
    // Reads one whole packet within timeoutMs.
    bool ReadPacket(ReceivedPacket& packet, int timeoutMs);
    void Close();

private:
    bool ReadExactly(uint8_t* buffer, size_t size, int timeoutMs);
    int fd_ = -1;
};

}  // namespace tarn_test

#endif
