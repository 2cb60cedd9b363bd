/*
 * Keeps one entry per client socket, with a table lock and a lock in each entry, so writers on any
 * thread and the listening thread that closes sockets take turns on the entry. Send and SendPacket
 * build an Outgoing record and pass it to Enqueue. When the queue was empty, Enqueue writes the
 * record at once with a non-blocking sendmsg; otherwise it queues the record within the packet and
 * byte bounds. Flush drains what stays queued from the listening thread, which the eventfd wakes.
 * A failed write or a stall goes through FailLocked, which clears the queue and files a removal
 * request, and Close marks the entry closed under its lock before closing the descriptor.
 */
#include "server/client_sockets.h"

#include <safe_mem_lib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/logger.h"
#include "converter/converter_helpers.h"
#include "server/log_texts.h"

namespace Tarn {

ClientSockets& ClientSockets::GetInstance()
{
    static ClientSockets instance;
    return instance;
}

// The eventfd is non-blocking, so Wake and DrainWake never wait, and its counter adds up writes,
// so one read clears any number of wakes.
ClientSockets::ClientSockets() : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ClientSockets::~ClientSockets() = default;

void ClientSockets::Add(int socket)
{
    auto entry = std::make_shared<Entry>();
    entry->socket = socket;
    std::lock_guard<std::mutex> lock(mutex_);
    // A reused descriptor number replaces any older entry, and a removal request left over from
    // the old client is dropped so that the new client is not removed.
    entries_[socket] = entry;
    removalRequests_.erase(socket);
}

std::shared_ptr<ClientSockets::Entry> ClientSockets::Find(int socket)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(socket);
    return it == entries_.end() ? nullptr : it->second;
}

bool ClientSockets::WriteQueued(Entry& entry)
{
    while (!entry.queue.empty()) {
        Outgoing& out = entry.queue.front();
        iovec parts[2];
        int count = 0;
        if (out.sent < out.headerSize) {
            parts[count++] = {out.header + out.sent, out.headerSize - out.sent};
        }
        // For example, with headerSize 76 and sent 100, the header part is skipped and bodySent is
        // 24, so the body resumes at its byte 24; Send's records have headerSize 0.
        const size_t bodySent = out.sent > out.headerSize ? out.sent - out.headerSize : 0;
        if (bodySent < out.bodySize) {
            parts[count++] = {const_cast<uint8_t*>(out.body) + bodySent, out.bodySize - bodySent};
        }
        msghdr message {};
        message.msg_iov = parts;
        message.msg_iovlen = static_cast<size_t>(count);
        // count is 0 only for an empty record (Send with length 0); n is then 0, and such a record
        // counts as complete and is popped.
        const ssize_t n = count == 0 ? 0 : ::sendmsg(entry.socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;  // the socket is full: the rest waits
        }
        if (n < 0) {
            return false;
        }
        if (n > 0) {
            entry.lastProgress = Clock::now();
        }
        out.sent += static_cast<size_t>(n);
        if (out.sent >= out.Size()) {
            entry.queuedBytes -= out.Size();
            entry.queue.pop_front();
        }
    }
    return true;
}

void ClientSockets::FailLocked(Entry& entry, bool stalled)
{
    entry.failed = true;
    // Only the front packet's texts are logged; the texts of packets behind it are discarded with
    // the queue.
    if (!entry.queue.empty() && entry.queue.front().texts) {
        const DeliveryTexts& texts = *entry.queue.front().texts;
        for (const auto& text : stalled ? texts.stalled : texts.failed) {
            LogConverterError(text);
        }
    }
    // A packet that did not go out whole leaves the connection without a packet boundary.
    entry.queue.clear();
    entry.queuedBytes = 0;
    // This takes the table lock while the entry lock is held, which is the allowed order, because
    // Find releases the table lock before any entry is locked.
    RequestRemoval(entry.socket);
}

ssize_t ClientSockets::Enqueue(int socket, Outgoing outgoing)
{
    // The shared_ptr keeps the entry alive through a concurrent Close; open, read under the entry
    // lock, tells whether Close came first.
    const std::shared_ptr<Entry> entry = Find(socket);
    if (!entry) {
        errno = EBADF;
        return -1;
    }
    const size_t size = outgoing.Size();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(entry->mutex);
        if (!entry->open || entry->failed) {
            errno = EBADF;
            return -1;
        }
        // An empty queue accepts a packet of any size; otherwise 256 packets queued, or for
        // example 30 MiB queued plus a 4 MiB packet, gives ENOBUFS and nothing is queued.
        if (!entry->queue.empty() &&
            (entry->queue.size() >= QUEUE_PACKET_LIMIT || entry->queuedBytes + size > QUEUE_BYTE_LIMIT)) {
            errno = ENOBUFS;
            return -1;
        }
        const bool wasEmpty = entry->queue.empty();
        entry->queue.push_back(std::move(outgoing));
        entry->queuedBytes += size;
        if (wasEmpty) {
            entry->lastProgress = Clock::now();
            // Straight out as far as the socket takes it, from the caller's memory.
            if (!WriteQueued(*entry)) {
                // errno is saved before FailLocked logs. EBADF from sendmsg is turned into EPIPE,
                // since EBADF from here means the socket is no connected client.
                const int code = errno;
                FailLocked(*entry, false);
                errno = code == EBADF ? EPIPE : code;
                return -1;
            }
        }
        if (!entry->queue.empty()) {
            Outgoing& last = entry->queue.back();
            // Bytes already sent stay counted in sent, and the copy holds the whole body, so the
            // same offsets still apply.
            if (!last.owner && last.bodySize > 0) {
                // The caller's memory is gone after the return: what waits is copied.
                auto copy = std::shared_ptr<uint8_t>(new uint8_t[last.bodySize], std::default_delete<uint8_t[]>());
                std::memcpy(copy.get(), last.body, last.bodySize);
                last.body = copy.get();
                last.owner = std::move(copy);
            }
            // The listening thread is woken only when this packet started the queue, since an
            // already filling queue woke it before.
            wake = wasEmpty;
        }
    }
    if (wake) {
        Wake();
    }
    // The whole size is returned even when part or all of it is still queued.
    return static_cast<ssize_t>(size);
}

ssize_t ClientSockets::Send(int socket, const void* data, size_t length)
{
    Outgoing out;
    out.body = static_cast<const uint8_t*>(data);
    out.bodySize = length;
    return Enqueue(socket, std::move(out));
}

ssize_t ClientSockets::SendPacket(int socket, uint32_t type, const std::string& topic, const uint8_t* body,
                                  uint32_t length, std::shared_ptr<const void> owner,
                                  std::shared_ptr<const DeliveryTexts> texts)
{
    // The header was zeroed and one byte of the 64-byte field stays free for the terminating zero,
    // so topics of 64 characters or more are refused.
    if (topic.size() >= TOPIC_FIELD_SIZE || (length > 0 && body == nullptr)) {
        errno = EINVAL;
        return -1;
    }
    PacketHeader header;
    errno_t rc = memset_s(&header, sizeof(header), 0, sizeof(header));
    if (rc != 0) {
        LogComm(Error,
            "Failed to clear the packet header. Error code:" + std::to_string(rc) + ".");
        return -1;
    }
    header.type = type;
    header.length = length;
    header.version = PROTOCOL_VERSION;
    if (!topic.empty()) {
        rc = memcpy_s(header.topic, sizeof(header.topic), topic.data(), topic.size());
        if (rc != 0) {
            LogComm(Error,
                "Failed to copy the topic into the packet header. Error code:" + std::to_string(rc) + ".");
            return -1;
        }
    }
    Outgoing out;
    std::memcpy(out.header, &header, sizeof(header));
    out.headerSize = sizeof(header);
    out.body = body;
    out.bodySize = length;
    out.owner = std::move(owner);
    out.texts = std::move(texts);
    return Enqueue(socket, std::move(out));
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

void ClientSockets::Wake()
{
    // A failed write is ignored: eventfd refuses a write only when its counter is already above
    // zero, and then it is readable anyway.
    const uint64_t one = 1;
    (void)!::write(wakeFd_.Get(), &one, sizeof(one));
}

void ClientSockets::DrainWake()
{
    uint64_t count = 0;
    (void)!::read(wakeFd_.Get(), &count, sizeof(count));
}

bool ClientSockets::HasPending(int socket)
{
    const std::shared_ptr<Entry> entry = Find(socket);
    if (!entry) {
        return false;
    }
    std::lock_guard<std::mutex> lock(entry->mutex);
    return entry->open && !entry->failed && !entry->queue.empty();
}

void ClientSockets::Flush(int socket)
{
    const std::shared_ptr<Entry> entry = Find(socket);
    if (!entry) {
        return;
    }
    std::lock_guard<std::mutex> lock(entry->mutex);
    if (entry->open && !entry->failed && !WriteQueued(*entry)) {
        FailLocked(*entry, false);
    }
}

void ClientSockets::CheckStalls(Clock::time_point now)
{
    // Entries are copied out under the table lock and then locked one at a time, so the table lock
    // is never held while an entry is locked.
    std::vector<std::shared_ptr<Entry>> entries;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries.reserve(entries_.size());
        for (const auto& item : entries_) {
            entries.push_back(item.second);
        }
    }
    for (const auto& entry : entries) {
        std::lock_guard<std::mutex> lock(entry->mutex);
        if (entry->open && !entry->failed && !entry->queue.empty() &&
            now - entry->lastProgress >= std::chrono::milliseconds(SEND_TIMEOUT_MILLISECONDS)) {
            FailLocked(*entry, true);
        }
    }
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
    // open turns false under the entry lock before close, so a writer holding the old entry gets
    // EBADF instead of writing to a descriptor number that a new client may receive.
    entry->open = false;
    entry->queue.clear();
    entry->queuedBytes = 0;
    ::close(socket);
}

}  // namespace Tarn
