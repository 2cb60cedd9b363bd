#ifndef TARN_SERVER_CLIENT_SOCKETS_H
#define TARN_SERVER_CLIENT_SOCKETS_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Tarn {

// The sockets of the connected clients, as seen by the code that writes to them.
//
// The listening thread reads the client sockets and alone opens and closes them. Converters that
// answer their client (the relays) write from ROS callbacks on the main thread, while the listening
// thread may be removing that very client. Every write therefore goes through this table: a write
// holds the socket's own lock, and the socket is closed under the same lock and forgotten, so no
// byte can go to a descriptor number that was closed and handed out again to a newer client.
//
// A converter that finds its client unusable asks for its removal with RequestRemoval; the listening
// thread collects the requests on every pass and removes those clients itself, with their processors.
class ClientSockets {
public:
    // The longest a write waits for a client that takes no byte.
    static constexpr int kSendTimeoutMilliseconds = 2000;

    static ClientSockets& GetInstance();

    // Listening thread: a client socket was accepted.
    void Add(int socket);

    // Any thread: writes all of data to the client socket. Returns the number of bytes sent, or the
    // last result of send() (0 or -1, errno set) when the peer is gone; -1 with errno EBADF when the
    // socket is no connected client (never was, or already removed); -1 with errno ETIMEDOUT when the
    // client took no byte for kSendTimeoutMilliseconds (part of the data may be out: the connection
    // is then unusable). Never raises SIGPIPE.
    ssize_t Send(int socket, const void* data, size_t length);

    // Any thread: writes one packet (the 76-byte header with version 1, then the body) in one Send.
    // A topic longer than 63 characters is refused (-1). Result as Send.
    ssize_t SendPacket(int socket, uint32_t type, const std::string& topic, const uint8_t* body,
                       uint32_t length);

    // Any thread: the client of this socket must be removed. Ignored for a socket that is no client.
    void RequestRemoval(int socket);

    // Listening thread: the sockets whose removal was requested since the last call.
    std::vector<int> TakeRemovalRequests();

    // Listening thread: ends both directions of the connection, so that a write blocked on a client
    // that reads nothing returns at once; the descriptor stays open.
    void Shutdown(int socket);

    // Listening thread: waits for a write in progress, then closes the socket and forgets it (and a
    // removal request for it).
    void Close(int socket);

    ClientSockets(const ClientSockets&) = delete;
    ClientSockets& operator=(const ClientSockets&) = delete;

private:
    struct Entry {
        std::mutex mutex;
        int socket = -1;
        bool open = true;
    };

    ClientSockets() = default;
    std::shared_ptr<Entry> Find(int socket);

    std::mutex mutex_;
    std::map<int, std::shared_ptr<Entry>> entries_;
    std::set<int> removalRequests_;
};

}  // namespace Tarn

#endif
