#include "server/tcp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <safe_mem_lib.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>

#include "common/logger.h"
#include "converter/data_type_registry.h"
#include "server/client_sockets.h"
#include "server/log_texts.h"

namespace Tarn {

namespace {
constexpr int LISTEN_BACKLOG = 1024;
constexpr int WAIT_MILLISECONDS = 100;
constexpr int KEEP_ALIVE_IDLE_SECONDS = 10;
constexpr int KEEP_ALIVE_PROBES = 3;
constexpr int KEEP_ALIVE_INTERVAL_SECONDS = 1;
constexpr long RECEIVE_TIMEOUT_MICROSECONDS = 500000;

// Rounded up, so that a deadline has passed when a wait of this length ends.
int CeilMilliseconds(std::chrono::steady_clock::duration duration)
{
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(duration).count());
}

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline, std::chrono::steady_clock::time_point now)
{
    return deadline > now ? CeilMilliseconds(deadline - now) : 0;
}

std::string ErrnoText()
{
    return std::to_string(errno);
}

void LogHeaderFailure(int socket)
{
    LogComm(Error, "Receiving PacketHeader from socket [" + std::to_string(socket) +
                   "] failed. Check whether jox-lib and Tarn versions are matched.");
}

void LogBodyFailure(int socket)
{
    LogComm(Error, "Receiving binary data from socket [" + std::to_string(socket) +
                   "] failed. Check whether jox-lib and Tarn versions are matched.");
}

// A receive error or time-out inside a packet: the same two records as a failed blocking receive.
void LogReceiveFailure(int socket, bool inHeader)
{
    LogComm(Debug, "Socket [" + std::to_string(socket) + "] recv failed.");
    if (inHeader) {
        LogHeaderFailure(socket);
    } else {
        LogBodyFailure(socket);
    }
}

// Interrupts are meant for the main thread, where ROS handles them; the listening thread and the
// workers it starts keep them blocked so that a Ctrl-C never cuts a receive short.
void BlockStopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGQUIT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}
}  // namespace

int CreateSocket(int socketType, const in_addr& address, uint16_t port)
{
    UniqueFd fd(::socket(AF_INET, socketType, 0));
    if (!fd.Valid()) {
        LogComm(Error, "Failed to create the socket. Error code:" + ErrnoText() +
                       ". Restart Tarn and fix the error based on the error code.");
        return -1;
    }
    const int on = 1;
    if (::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) < 0) {
        LogComm(Error, "Failed to set the socket reuse address. Error code:" + ErrnoText() + ".");
        return -1;
    }
    sockaddr_in socketAddress;
    const errno_t rc = memset_s(&socketAddress, sizeof(socketAddress), 0, sizeof(socketAddress));
    if (rc != 0) {
        LogComm(Error, "Failed to clear the socket address. Error code:" + std::to_string(rc) + ".");
        return -1;
    }
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    socketAddress.sin_addr = address;
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&socketAddress), sizeof(socketAddress)) < 0) {
        const std::string code = ErrnoText();
        LogComm(Error, "Failed to bind the socket. Error code:" + code + ". Check whether any other Tarn is running.");
        return -1;
    }
    return fd.Release();
}

int SetKeepAlive(int socket, int idleSeconds, int probeCount, int intervalSeconds)
{
    const int on = 1;
    if (::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) < 0) {
        LogComm(Error, "Failed to set the socket keep-alive flag. Error code:" + ErrnoText() + ".");
        return -1;
    }
    if (::setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof(idleSeconds)) < 0) {
        LogComm(Error, "Failed to set the period to start keepalives. Error code:" + ErrnoText() + ".");
        return -1;
    }
    if (::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probeCount, sizeof(probeCount)) < 0) {
        LogComm(Error, "Failed to set the number of keepalives before death. Error code:" + ErrnoText() + ".");
        return -1;
    }
    if (::setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof(intervalSeconds)) < 0) {
        LogComm(Error, "Failed to set the interval between keepalives. Error code:" + ErrnoText() + ".");
        return -1;
    }
    return 0;
}

TcpServer::TcpServer() = default;

TcpServer::~TcpServer()
{
    if (listenThread_.joinable()) {
        Stop();
    }
}

int TcpServer::Start(const std::string& address, uint16_t port, bool rangeVerification)
{
    nodeManagerStorage_.SetRangeCheck(rangeVerification);
    SetNodeManager(&nodeManagerStorage_);
    if (Listen(address, port) == -1) {
        LogComm(Error, "Failed to start the TCP server(IP address: " + address + "; port: " + std::to_string(port) +
                       ").");
        return -1;
    }
    return 0;
}

void TcpServer::Stop()
{
    stop_ = true;
    if (!listenThread_.joinable()) {
        return;
    }
    listenThread_.join();
    // The thread removes every client when it ends normally; after a failure this closes what is left.
    nodeManager_->RemoveAllNodes();
    reads_.clear();
    listenSocket_.Reset();
    LogComm(Info, "The listening thread is stopped.");
}

int TcpServer::Listen(const std::string& address, uint16_t port)
{
    in_addr binary {};
    if (::inet_aton(address.c_str(), &binary) == 0) {
        LogComm(Error, "Invalid IP address: " + address);
        return -1;
    }
    listenSocket_.Reset(CreateSocket(SOCK_STREAM, binary, port));
    if (!listenSocket_.Valid()) {
        return -1;
    }
    // Accepting stops when nothing more waits, so that one pass never accepts without end.
    const int flags = ::fcntl(listenSocket_.Get(), F_GETFL, 0);
    if (flags < 0 || ::fcntl(listenSocket_.Get(), F_SETFL, flags | O_NONBLOCK) < 0 ||
        ::listen(listenSocket_.Get(), LISTEN_BACKLOG) < 0) {
        listenSocket_.Reset();
        return -1;
    }
    try {
        listenThread_ = std::thread(&TcpServer::ListenLoop, this);
    } catch (const std::system_error&) {
        LogComm(Error, "Failed to start the listening thread. Release memory and restart Tarn.");
        listenSocket_.Reset();
        return -1;
    }
    LogComm(Info, "TCP listening port[" + std::to_string(port) + "]");
    return 0;
}

void TcpServer::ListenLoop()
{
    BlockStopSignals();
    try {
        Serve();
    } catch (const std::exception& e) {
        LogComm(Error, std::string(EXCEPTION_TEXT) + " The exception information is as follows: " + e.what());
        Fail();
    } catch (...) {
        LogComm(Error, EXCEPTION_TEXT);
        Fail();
    }
}

// A listening thread that cannot go on must not leave a process that looks alive but serves
// nobody: the failure handler ends the process with an error.
void TcpServer::Fail()
{
    failed_ = true;
    if (failureHandler_) {
        failureHandler_();
    }
}

void TcpServer::Serve()
{
    std::vector<pollfd> watched;
    ClientSockets& sockets = ClientSockets::GetInstance();
    int wait = WAIT_MILLISECONDS;
    while (!stop_) {
        for (const int socket : sockets.TakeRemovalRequests()) {
            if (nodeManager_->FindNode(socket) != nullptr) {
                RemoveClient(socket);
            }
        }
        // poll has no limit on descriptor numbers (select stops at FD_SETSIZE). While the process is
        // out of descriptors the listening socket stays readable without anything being accepted:
        // it is left out (a negative descriptor is skipped by poll) until the back-off has passed.
        const Clock::time_point passStart = Clock::now();
        const bool accepting = passStart >= acceptResume_;
        if (!accepting) {
            wait = std::min(wait, MillisecondsUntil(acceptResume_, passStart));
        }
        watched.clear();
        watched.push_back({accepting ? listenSocket_.Get() : -1, POLLIN, 0});
        watched.push_back({sockets.WakeDescriptor(), POLLIN, 0});
        for (const auto& node : nodeManager_->GetNodes()) {
            const short events = static_cast<short>(POLLIN | (sockets.HasPending(node.first) ? POLLOUT : 0));
            watched.push_back({node.first, events, 0});
        }
        const int ready = ::poll(watched.data(), watched.size(), wait);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            LogComm(Error, "Select file descriptors failed. Error code: " + ErrnoText() + ".");
            Fail();
            break;
        }
        if (stop_) {
            break;  // the clients are removed below without a read
        }
        if ((watched[1].revents & POLLIN) != 0) {
            sockets.DrainWake();
        }
        for (size_t i = 2; i < watched.size(); ++i) {
            const int socket = watched[i].fd;
            const short revents = watched[i].revents;
            if (revents == 0) {
                continue;
            }
            if ((revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
                sockets.Flush(socket);
            }
            if ((revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
                const auto state = reads_.find(socket);
                if (state != reads_.end() && !ReadNode(socket, state->second)) {
                    RemoveClient(socket);
                }
            }
        }
        // New clients after the known ones: a storm of connections never starves the reads.
        if ((watched[0].revents & POLLIN) != 0) {
            AcceptNodes();
        }
        sockets.CheckStalls(Clock::now());
        wait = RemoveTimedOut();
    }
    nodeManager_->RemoveAllNodes();
    reads_.clear();
    LogComm(Info, "TCP listening quit.");
}

void TcpServer::AcceptNodes()
{
    for (int i = 0; i < ACCEPTS_PER_PASS; ++i) {
        if (!AcceptNode()) {
            return;
        }
    }
}

bool TcpServer::AcceptNode()
{
    sockaddr_in peer;
    socklen_t peerLength = sizeof(peer);
    (void)memset_s(&peer, sizeof(peer), 0, sizeof(peer));
    UniqueFd accepted(::accept(listenSocket_.Get(), reinterpret_cast<sockaddr*>(&peer), &peerLength));
    if (!accepted.Valid()) {
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) {
            acceptShortage_ = false;
            return false;  // nothing more waits (the listening socket does not block)
        }
        // Out of descriptors or memory the connection stays queued and the listening socket readable:
        // accepting pauses, the clients already connected are served meanwhile, and the shortage is
        // logged once, however many retries it takes.
        const bool shortage = error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
        if (shortage) {
            acceptResume_ = Clock::now() + ACCEPT_BACK_OFF;
            if (acceptShortage_) {
                return false;
            }
            acceptShortage_ = true;
        }
        LogComm(Error, "Failed to accept the connection request from a visual application node. Socket error code:" +
                       std::to_string(error) + ". Restart the visual application node.");
        return false;
    }
    acceptShortage_ = false;
    const int client = accepted.Get();
    // The protocol does not authenticate its peers; the log keeps who connected.
    char peerAddress[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, peerAddress, sizeof(peerAddress));
    LogComm(Info, "Accepted a visual application node from " + std::string(peerAddress) + ":" +
                  std::to_string(ntohs(peer.sin_port)) + " on socket [" + std::to_string(client) + "].");
    if (SetKeepAlive(client, KEEP_ALIVE_IDLE_SECONDS, KEEP_ALIVE_PROBES, KEEP_ALIVE_INTERVAL_SECONDS) == -1) {
        LogComm(Error, "Failed to set socket keep-alive parameters.");
        return true;
    }
    timeval timeout {};
    timeout.tv_sec = 0;
    timeout.tv_usec = RECEIVE_TIMEOUT_MICROSECONDS;
    if (::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) < 0) {
        LogComm(Error, "Failed to set the socket receive timeout. Error code:" + ErrnoText() + ".");
        return true;
    }
    if (nodeManager_->AddNode(client) == -1) {
        return true;
    }
    accepted.Release();  // the client table owns it now
    reads_[client] = ReadState();
    return true;
}

bool TcpServer::ReadNode(int socket, ReadState& state)
{
    NodeManager::Processors* node = nodeManager_->FindNode(socket);
    if (node == nullptr) {
        return false;
    }
    int packets = 0;
    size_t bytes = 0;
    while (packets < PACKETS_PER_READ && bytes < BYTES_PER_READ) {
        const bool inHeader = state.headerBytes < sizeof(PacketHeader);
        uint8_t* target = inHeader ? reinterpret_cast<uint8_t*>(&state.header) + state.headerBytes
                                   : state.body.get() + state.bodyBytes;
        const size_t wanted = inHeader ? sizeof(PacketHeader) - state.headerBytes
                                       : state.header.length - state.bodyBytes;
        const ssize_t n = ::recv(socket, target, wanted, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;  // the rest comes later
        }
        if (n < 0) {
            LogReceiveFailure(socket, inHeader);
            return false;
        }
        if (n == 0) {
            LogComm(Debug, "Socket [" + std::to_string(socket) + "] disconnected.");
            return false;
        }
        state.lastByte = Clock::now();
        bytes += static_cast<size_t>(n);
        if (inHeader) {
            state.headerBytes += static_cast<size_t>(n);
            if (state.headerBytes < sizeof(PacketHeader)) {
                continue;
            }
            const std::string socketText = std::to_string(socket);
            const uint32_t length = state.header.length;
            if (length == 0) {
                LogComm(Error, "Invalid length [" + std::to_string(length) + "] in PacketHeader from socket [" +
                               socketText + "]. Check whether jox-lib and Tarn versions are matched.");
                return false;
            }
            if (length > MAX_PACKET_BODY_LENGTH) {
                LogComm(Error, "Invalid length [" + std::to_string(length) + "] in PacketHeader from socket [" +
                               socketText + "], value should be in the range of 1 to " +
                               std::to_string(MAX_PACKET_BODY_LENGTH));
                return false;
            }
            if (Logger::GetInstance().IsEnabled(Verbose)) {
                LogComm(Verbose, "Read data header from socket [" + socketText + "]: version [" +
                                 std::to_string(state.header.version) + "], length [" + std::to_string(length) +
                                 "], topic [" + TopicOf(state.header) + "], type [" +
                                 GetDataTypeName(state.header.type) + "].");
            }
            state.body = TakeBlock(length);
            state.bodyBytes = 0;
            continue;
        }
        state.bodyBytes += static_cast<size_t>(n);
        if (state.bodyBytes < state.header.length) {
            continue;
        }
        Packet packet;
        packet.socket = socket;
        packet.header = state.header;
        packet.body = std::move(state.body);
        state.headerBytes = 0;
        state.bodyBytes = 0;
        ++packets;
        (void)nodeManager_->Dispatch(packet, *node);
    }
    return true;
}

int TcpServer::RemoveTimedOut()
{
    Clock::duration wait = std::chrono::milliseconds(WAIT_MILLISECONDS);
    std::vector<int> overdue;
    const Clock::time_point now = Clock::now();
    for (const auto& item : reads_) {
        const ReadState& state = item.second;
        if (state.headerBytes == 0) {
            continue;  // between packets a client may be silent as long as it likes
        }
        const Clock::duration left = state.lastByte + RECEIVE_TIMEOUT - now;
        if (left <= Clock::duration::zero()) {
            overdue.push_back(item.first);
        } else {
            wait = std::min(wait, left);
        }
    }
    for (const int socket : overdue) {
        // The time may have passed in this server rather than in the client: a slow pass (a master
        // call while a processor was made, a loaded machine) or a stopped process. What the client
        // sent meanwhile waits in the kernel; it is read before the client is judged, and the client
        // goes only when even then nothing has come for the whole time-out.
        const auto state = reads_.find(socket);
        if (state == reads_.end()) {
            continue;
        }
        if (!ReadNode(socket, state->second)) {
            RemoveClient(socket);
            continue;
        }
        if (state->second.headerBytes == 0) {
            continue;  // its packet is complete
        }
        const Clock::duration left = state->second.lastByte + RECEIVE_TIMEOUT - Clock::now();
        if (left > Clock::duration::zero()) {
            wait = std::min(wait, left);
            continue;
        }
        LogReceiveFailure(socket, state->second.headerBytes < sizeof(PacketHeader));
        RemoveClient(socket);
    }
    return CeilMilliseconds(wait);
}

void TcpServer::RemoveClient(int socket)
{
    reads_.erase(socket);
    if (nodeManager_->FindNode(socket) != nullptr) {
        nodeManager_->RemoveNode(socket);
    }
}

}  // namespace Tarn
