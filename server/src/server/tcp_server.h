#ifndef TARN_SERVER_TCP_SERVER_H
#define TARN_SERVER_TCP_SERVER_H

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "server/node_manager.h"
#include "server/packet.h"

namespace Tarn {

// The network side of the data server: one listening socket and one listening thread that accepts
// the visual application nodes, reads one packet at a time from each client that has data and
// hands it to the connection table.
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

private:
    void SetNodeManager(NodeManager* manager) { nodeManager_ = manager; }
    int Listen(const std::string& address, uint16_t port);
    void ListenLoop();
    void Serve();
    void AcceptNode();
    void ReadNodes(const std::vector<int>& readable);
    void Fail();

    NodeManager* nodeManager_ = nullptr;
    std::atomic<bool> stop_ {false};
    std::atomic<bool> failed_ {false};
    int listenSocket_ = -1;
    std::thread listenThread_;
    std::function<void()> failureHandler_;
    NodeManager nodeManagerStorage_;
};

// Stream (or other) IPv4 socket bound to address:port with SO_REUSEADDR. Descriptor, or -1 (logged).
int CreateSocket(int socketType, const in_addr& address, uint16_t port);
// 0, or -1 after logging the first option that could not be set.
int SetKeepAlive(int socket, int idleSeconds, int probeCount, int intervalSeconds);
// Receives exactly size bytes: 0, -2 on a receive error or time-out, -3 when the peer closed.
int RecvAll(int socket, uint8_t* buffer, size_t size);
// Reads header and body of one packet from packet.socket: 0, -2 (bad packet or receive error, the
// client must go) or -3 (peer closed).
int ReadPacket(Packet& packet);

}  // namespace Tarn

#endif
