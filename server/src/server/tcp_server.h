#ifndef TARN_SERVER_TCP_SERVER_H
#define TARN_SERVER_TCP_SERVER_H

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "server/node_manager.h"
#include "server/packet.h"
#include "server/unique_fd.h"

namespace Tarn {

// The network side of the data server: one listening socket and one listening thread that accepts
// the visual application nodes, reads every client incrementally, without ever waiting for one,
// hands each whole packet to the connection table, and writes out what the relays queued for
// their clients (ClientSockets).
//
// Fairness: every pass accepts at most ACCEPTS_PER_PASS new clients and reads at most
// PACKETS_PER_READ packets or BYTES_PER_READ bytes from one client, so that neither a storm of new
// connections nor one fast sender holds up the others. A client that stops in the middle of a
// packet is removed RECEIVE_TIMEOUT after its last byte, whatever the others do, and only for its
// own silence: bytes that wait in the kernel are read before a client is judged. When descriptors
// run out, accepting pauses for ACCEPT_BACK_OFF at a time while the connected clients are served.
class TcpServer {
public:
    TcpServer();
    ~TcpServer();

    // Opens the listening socket and starts the listening thread. 0, or -1 (logged).
    int Start(const std::string& address, uint16_t port, bool rangeVerification);
    // Stops the listening thread, which removes every client, then closes the listening socket.
    void Stop();

    // Called on the listening thread when it has to give up serving (its wait on the sockets
    // failed, or an exception left it); main uses it to end the process with an error.
    void SetFailureHandler(std::function<void()> handler) { failureHandler_ = std::move(handler); }
    bool HasFailed() const { return failed_.load(); }

    // Valid from construction; tests use it to plug in converters of their own before Start.
    NodeManager& GetNodeManager() { return nodeManagerStorage_; }

    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    static constexpr int ACCEPTS_PER_PASS = 16;
    static constexpr int PACKETS_PER_READ = 16;
    static constexpr size_t BYTES_PER_READ = size_t(16) << 20;
    static constexpr std::chrono::milliseconds RECEIVE_TIMEOUT {500};
    // How long accepting pauses when the process is out of descriptors (or memory for a socket).
    static constexpr std::chrono::milliseconds ACCEPT_BACK_OFF {100};

private:
    using Clock = std::chrono::steady_clock;

    // What has arrived of a client's current packet. Listening thread only.
    struct ReadState {
        PacketHeader header {};
        size_t headerBytes = 0;  // 0: between packets
        BlockPtr body;
        size_t bodyBytes = 0;
        Clock::time_point lastByte;
    };

    void SetNodeManager(NodeManager* manager) { nodeManager_ = manager; }
    int Listen(const std::string& address, uint16_t port);
    void ListenLoop();
    void Serve();
    // Accepts up to ACCEPTS_PER_PASS waiting connections.
    void AcceptNodes();
    // false when the listening socket has nothing more to accept now.
    bool AcceptNode();
    // Reads what the client has sent, dispatching every whole packet. false when it must go.
    bool ReadNode(int socket, ReadState& state);
    // Removes the clients whose packet stopped for RECEIVE_TIMEOUT, after reading what the kernel
    // holds for them; the time until the next such deadline, at most the poll wait, in ms.
    int RemoveTimedOut();
    void RemoveClient(int socket);
    void Fail();

    NodeManager* nodeManager_ = nullptr;
    std::map<int, ReadState> reads_;  // listening thread only
    Clock::time_point acceptResume_ {};  // listening thread only: accepting pauses until then
    bool acceptShortage_ = false;        // listening thread only: the shortage has been logged
    std::atomic<bool> stop_ {false};
    std::atomic<bool> failed_ {false};
    UniqueFd listenSocket_;
    std::thread listenThread_;
    std::function<void()> failureHandler_;
    NodeManager nodeManagerStorage_;
};

// Stream (or other) IPv4 socket bound to address:port with SO_REUSEADDR. Descriptor, or -1 (logged).
int CreateSocket(int socketType, const in_addr& address, uint16_t port);
// 0, or -1 after logging the first option that could not be set.
int SetKeepAlive(int socket, int idleSeconds, int probeCount, int intervalSeconds);

}  // namespace Tarn

#endif
