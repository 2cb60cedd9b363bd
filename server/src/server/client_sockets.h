#ifndef TARN_SERVER_CLIENT_SOCKETS_H
#define TARN_SERVER_CLIENT_SOCKETS_H

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "server/packet.h"
#include "server/unique_fd.h"

namespace Tarn {

// The sockets of the connected clients, as seen by the code that writes to them.
//
// The listening thread reads the client sockets and alone opens and closes them. Converters that
// answer their client (the relays) write from ROS callbacks on the main thread, while the listening
// thread may be removing that very client. Every write therefore goes through this table: a write
// holds the socket's own lock, and the socket is closed under the same lock and forgotten, so no
// byte can go to a descriptor number that was closed and handed out again to a newer client.
//
// No write ever waits for a client. A packet goes out at once as far as the socket takes it; the
// rest waits in the client's bounded outgoing queue, which the listening thread drains whenever the
// socket can take more (WakeDescriptor wakes it when a queue starts to fill). A client whose queue
// has taken no byte for SEND_TIMEOUT_MILLISECONDS, or whose connection failed, is removed: its
// packets' delivery texts are logged and its removal is requested.
//
// A converter that finds its client unusable asks for its removal with RequestRemoval; the listening
// thread collects the requests on every pass and removes those clients itself, with their processors.
class ClientSockets {
public:
    using Clock = std::chrono::steady_clock;

    // The longest a client may take no byte of what waits for it.
    static constexpr int SEND_TIMEOUT_MILLISECONDS = 2000;
    // Bounds of one client's outgoing queue; an empty queue always takes one packet, whatever its size.
    static constexpr size_t QUEUE_PACKET_LIMIT = 256;
    static constexpr size_t QUEUE_BYTE_LIMIT = size_t(32) << 20;

    // What is logged (module "Converter", level Error) when a queued packet cannot be delivered:
    // failed when the connection broke, stalled when the client took no byte for the time-out.
    struct DeliveryTexts {
        std::vector<std::string> failed;
        std::vector<std::string> stalled;
    };

    static ClientSockets& GetInstance();

    // Listening thread: a client socket was accepted.
    void Add(int socket);

    // Any thread: sends a copy of data to the client, or queues what the socket does not take now.
    // Returns length; -1 with errno EBADF when the socket is no connected client (never was, already
    // removed, or its connection failed), ENOBUFS when its queue is full (nothing is sent), EPIPE when
    // the connection breaks now. Never blocks, never raises SIGPIPE.
    ssize_t Send(int socket, const void* data, size_t length);

    // Any thread: one packet (the 76-byte header with the protocol version, then the body), sent or
    // queued whole as Send does. With an owner the body is not copied: the owner keeps it alive until
    // it is out. A topic longer than 63 characters is refused (-1, EINVAL). Result as Send, counting
    // the header.
    ssize_t SendPacket(int socket, uint32_t type, const std::string& topic, const uint8_t* body, uint32_t length,
                       std::shared_ptr<const void> owner = nullptr,
                       std::shared_ptr<const DeliveryTexts> texts = nullptr);

    // Any thread: the client of this socket must be removed. Ignored for a socket that is no client.
    void RequestRemoval(int socket);

    // Listening thread: the sockets whose removal was requested since the last call.
    std::vector<int> TakeRemovalRequests();

    // Listening thread: readable when a queue has started to fill; Drain empties it.
    int WakeDescriptor() const { return wakeFd_.Get(); }
    void DrainWake();
    // Listening thread: whether packets wait for the socket.
    bool HasPending(int socket);
    // Listening thread: writes what waits as far as the socket takes it.
    void Flush(int socket);
    // Listening thread: the clients whose queue took no byte for the time-out are marked failed,
    // their texts logged and their removal requested.
    void CheckStalls(Clock::time_point now);

    // Listening thread: ends both directions of the connection, so that the relays' writes fail at
    // once; the descriptor stays open.
    void Shutdown(int socket);

    // Listening thread: closes the socket and forgets it, with what waits in its queue (and a removal
    // request for it).
    void Close(int socket);

    ClientSockets(const ClientSockets&) = delete;
    ClientSockets& operator=(const ClientSockets&) = delete;

private:
    struct Outgoing {
        uint8_t header[sizeof(PacketHeader)] {};  // the first headerSize bytes go out
        size_t headerSize = 0;
        const uint8_t* body = nullptr;
        size_t bodySize = 0;
        size_t sent = 0;  // of header and body together
        std::shared_ptr<const void> owner;
        std::shared_ptr<const DeliveryTexts> texts;
        size_t Size() const { return headerSize + bodySize; }
    };

    // One client. Everything in it is guarded by mutex.
    struct Entry {
        std::mutex mutex;
        int socket = -1;
        bool open = true;
        bool failed = false;  // the connection broke or stalled: nothing more is written
        std::deque<Outgoing> queue;
        size_t queuedBytes = 0;
        Clock::time_point lastProgress;  // of the queue: when it started to fill or last took bytes
    };

    ClientSockets();
    ~ClientSockets();
    std::shared_ptr<Entry> Find(int socket);
    ssize_t Enqueue(int socket, Outgoing outgoing);
    // Writes queued bytes until the socket takes no more; false (errno set) when the connection broke.
    static bool WriteQueued(Entry& entry);
    // Caller holds entry.mutex: marks the entry failed, logs the texts and asks for its removal.
    void FailLocked(Entry& entry, bool stalled);
    void Wake();

    std::mutex mutex_;  // guards entries_ and removalRequests_; never taken before an entry's mutex
    std::map<int, std::shared_ptr<Entry>> entries_;
    std::set<int> removalRequests_;
    UniqueFd wakeFd_;
};

}  // namespace Tarn

#endif
