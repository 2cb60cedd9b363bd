/*
 * Implements the test client of the packet protocol and the byte builders its packets use.
 * MakeHeader writes three little-endian uint32 values and a zero-padded 64-byte topic, 76 bytes in
 * all, and MakePacket appends the body. BodyWriter appends fields one by one and returns itself,
 * so calls chain. TestClient owns one socket descriptor: Connect opens it, SendRaw and SendPacket
 * write whole buffers, ReadPacket reads a header and then its body, and WaitClosed drains data
 * until the server ends the connection.
 */
#include "support/test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace tarn_test {

namespace {
using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline)
{
    // Clamps to 0 so a passed deadline makes poll return at once instead of waiting.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    // Lowest byte first: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}
}  // namespace

std::vector<uint8_t> MakeHeader(uint32_t type, uint32_t length, const std::string& topic, uint32_t version)
{
    std::vector<uint8_t> header;
    header.reserve(HEADER_SIZE);
    PutU32(header, type);
    PutU32(header, length);
    PutU32(header, version);
    std::vector<uint8_t> field(64, 0);
    std::copy_n(topic.begin(), std::min<size_t>(topic.size(), 64), field.begin());
    header.insert(header.end(), field.begin(), field.end());
    return header;
}

std::vector<uint8_t> MakePacket(uint32_t type, const std::string& topic, const std::vector<uint8_t>& body,
                                uint32_t version)
{
    std::vector<uint8_t> packet = MakeHeader(type, static_cast<uint32_t>(body.size()), topic, version);
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

BodyWriter& BodyWriter::U8(uint8_t v)
{
    bytes_.push_back(v);
    return *this;
}
BodyWriter& BodyWriter::U32(uint32_t v)
{
    PutU32(bytes_, v);
    return *this;
}
BodyWriter& BodyWriter::I32(int32_t v)
{
    return U32(static_cast<uint32_t>(v));
}
BodyWriter& BodyWriter::F32(float v)
{
    // Floating-point values are copied in the host's byte order, not converted.
    return Bytes(&v, sizeof(v));
}
BodyWriter& BodyWriter::F64(double v)
{
    return Bytes(&v, sizeof(v));
}
BodyWriter& BodyWriter::Text(const std::string& text, size_t fieldSize)
{
    std::vector<uint8_t> field(fieldSize, 0);
    std::copy_n(text.begin(), std::min(text.size(), fieldSize), field.begin());
    bytes_.insert(bytes_.end(), field.begin(), field.end());
    return *this;
}
BodyWriter& BodyWriter::Bytes(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    return *this;
}
BodyWriter& BodyWriter::RecordHeader(uint32_t seq, uint32_t sec, uint32_t nsec, const std::string& frameId)
{
    // Gives 12 bytes of numbers plus a 64-byte frame id, 76 bytes in all.
    return U32(seq).U32(sec).U32(nsec).Text(frameId, 64);
}

std::vector<uint8_t> PointBody(double x, double y, double z, const std::string& frameId, uint32_t seq)
{
    // Stamp is fixed at 1 s, 0 ns; the body is 76 header bytes plus 24 for x, y, z, 100 bytes.
    return BodyWriter().RecordHeader(seq, 1, 0, frameId).F64(x).F64(y).F64(z).Get();
}

TestClient::~TestClient()
{
    Close();
}

TestClient::TestClient(TestClient&& other) noexcept : fd_(other.fd_)
{
    // The moved-from client holds -1, so its destructor closes nothing.
    other.fd_ = -1;
}

TestClient& TestClient::operator=(TestClient&& other) noexcept
{
    // The self-assignment check keeps Close from shutting the descriptor that would then be kept.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool TestClient::Connect(const std::string& host, uint16_t port, int timeoutMs)
{
    // Any earlier connection is dropped first, so a failed Connect leaves the client unconnected.
    Close();
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // inet_pton accepts only a numeric IPv4 address, not a host name.
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        // A new socket on each attempt, since one whose connect failed is closed and not reused.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
            fd_ = fd;
            return true;
        }
        ::close(fd);
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool TestClient::SendRaw(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE;
        // partial sends advance the pointer and loop.
        const ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool TestClient::SendPacket(uint32_t type, const std::string& topic, const std::vector<uint8_t>& body,
                            uint32_t version)
{
    return SendRaw(MakePacket(type, topic, body, version));
}

bool TestClient::WaitClosed(int timeoutMs)
{
    if (fd_ < 0) {
        return true;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t scratch[4096];
    while (true) {
        pollfd p {fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A poll time-out means the connection stayed open for the whole time.
        if (ready <= 0) {
            return false;
        }
        const ssize_t n = ::recv(fd_, scratch, sizeof(scratch), 0);
        // End of stream or a hard error such as a reset counts as closed; received bytes are
        // thrown away and the loop continues. The descriptor itself stays open.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            return true;
        }
    }
}

bool TestClient::ReadExactly(uint8_t* buffer, size_t size, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (size > 0) {
        pollfd p {fd_, POLLIN, 0};
        // All pieces share one deadline, so the whole read fits in timeoutMs however the data is
        // split.
        const int ready = ::poll(&p, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        const ssize_t n = ::recv(fd_, buffer, size, 0);
        // recv of 0 means the server closed the connection before `size` bytes came.
        if (n <= 0) {
            return false;
        }
        buffer += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool TestClient::ReadPacket(ReceivedPacket& packet, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t header[HEADER_SIZE];
    if (!ReadExactly(header, sizeof(header), timeoutMs)) {
        return false;
    }
    // The header fields are copied in host byte order, the reverse of PutU32 on a little-endian
    // host.
    std::memcpy(&packet.type, header, 4);
    std::memcpy(&packet.length, header + 4, 4);
    std::memcpy(&packet.version, header + 8, 4);
    const char* topic = reinterpret_cast<const char*>(header + 12);
    // strnlen stops at 64, so a topic that fills the field without a terminator is still read
    // whole.
    packet.topic.assign(topic, strnlen(topic, 64));
    packet.body.resize(packet.length);
    // The body gets what is left of the same deadline; a length of 0 needs no further read.
    return packet.length == 0 || ReadExactly(packet.body.data(), packet.length, RemainingMs(deadline));
}

void TestClient::Close()
{
    // Safe to call repeatedly; the descriptor is closed once and then marked -1.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace tarn_test
