#include "server/client_sockets.h"

#include <safe_mem_lib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/logger.h"
#include "server/packet.h"

namespace Tarn {

namespace {
const char* const kCommModule = "Comm";
}

ClientSockets& ClientSockets::GetInstance()
{
    static ClientSockets instance;
    return instance;
}

void ClientSockets::Add(int socket)
{
    auto entry = std::make_shared<Entry>();
    entry->socket = socket;
    std::lock_guard<std::mutex> lock(mutex_);
    entries_[socket] = entry;
    removalRequests_.erase(socket);
}

std::shared_ptr<ClientSockets::Entry> ClientSockets::Find(int socket)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(socket);
    return it == entries_.end() ? nullptr : it->second;
}

ssize_t ClientSockets::Send(int socket, const void* data, size_t length)
{
    const std::shared_ptr<Entry> entry = Find(socket);
    if (!entry) {
        errno = EBADF;
        return -1;
    }
    std::lock_guard<std::mutex> lock(entry->mutex);
    if (!entry->open) {
        errno = EBADF;
        return -1;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    while (sent < length) {
        // Non-blocking, so that a client that reads nothing cannot hold the writer (the thread that
        // runs every ROS callback) for longer than the time-out.
        const ssize_t n = ::send(entry->socket, bytes + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable {entry->socket, POLLOUT, 0};
            const int ready = ::poll(&writable, 1, kSendTimeoutMilliseconds);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready == 0) {
                errno = ETIMEDOUT;  // no byte could be written for the whole time-out
                return -1;
            }
            if (ready < 0) {
                return -1;
            }
            continue;
        }
        if (n <= 0) {
            return n;
        }
        sent += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(sent);
}

ssize_t ClientSockets::SendPacket(int socket, uint32_t type, const std::string& topic, const uint8_t* body,
                                  uint32_t length)
{
    if (topic.size() >= kTopicFieldSize || (length > 0 && body == nullptr)) {
        errno = EINVAL;
        return -1;
    }
    PacketHeader header;
    errno_t rc = memset_s(&header, sizeof(header), 0, sizeof(header));
    if (rc != 0) {
        Logger::GetInstance().WriteLog(kCommModule, Error,
            "Failed to clear the packet header. Error code:" + std::to_string(rc) + ".");
        return -1;
    }
    header.type = type;
    header.length = length;
    header.version = kProtocolVersion;
    if (!topic.empty()) {
        rc = memcpy_s(header.topic, sizeof(header.topic), topic.data(), topic.size());
        if (rc != 0) {
            Logger::GetInstance().WriteLog(kCommModule, Error,
                "Failed to copy the topic into the packet header. Error code:" + std::to_string(rc) + ".");
            return -1;
        }
    }
    std::unique_ptr<uint8_t[]> packet(new uint8_t[sizeof(header) + length]);
    rc = memcpy_s(packet.get(), sizeof(header) + length, &header, sizeof(header));
    if (rc == 0 && length > 0) {
        rc = memcpy_s(packet.get() + sizeof(header), length, body, length);
    }
    if (rc != 0) {
        Logger::GetInstance().WriteLog(kCommModule, Error,
            "Failed to copy the packet to be sent. Error code:" + std::to_string(rc) + ".");
        return -1;
    }
    return Send(socket, packet.get(), sizeof(header) + length);
}

void ClientSockets::RequestRemoval(int socket)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.count(socket) != 0) {
        removalRequests_.insert(socket);
    }
}

std::vector<int> ClientSockets::TakeRemovalRequests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> requests(removalRequests_.begin(), removalRequests_.end());
    removalRequests_.clear();
    return requests;
}

void ClientSockets::Shutdown(int socket)
{
    if (Find(socket)) {
        ::shutdown(socket, SHUT_RDWR);
    }
}

void ClientSockets::Close(int socket)
{
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = entries_.find(socket);
        if (it != entries_.end()) {
            entry = it->second;
            entries_.erase(it);
        }
        removalRequests_.erase(socket);
    }
    if (!entry) {
        ::close(socket);
        return;
    }
    std::lock_guard<std::mutex> lock(entry->mutex);
    entry->open = false;
    ::close(socket);
}

}  // namespace Tarn
