#ifndef TARN_SERVER_CLIENT_CHANNEL_H
#define TARN_SERVER_CLIENT_CHANNEL_H

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "server/client_sockets.h"
#include "server/packet.h"

namespace Tarn {

// The way back to one client: what a relay uses to answer the client whose request it serves.
// It sends whole packets through the client table (so they never block and never reach a
// descriptor that was closed and handed out again) and asks for the client's removal. Copyable;
// any thread.
class ClientChannel {
public:
    ClientChannel() = default;
    ClientChannel(ClientSockets& sockets, int socket) : sockets_(&sockets), socket_(socket) {}

    // One packet of this type and topic, as ClientSockets::SendPacket sends it (same result and
    // errno); -1 with EBADF when the channel leads to no client.
    ssize_t SendPacket(WireType type, const std::string& topic, const uint8_t* body, uint32_t length,
                       std::shared_ptr<const void> owner = nullptr,
                       std::shared_ptr<const ClientSockets::DeliveryTexts> texts = nullptr) const;

    // The client is to be removed by the listening thread.
    void RequestRemoval() const;

    int Socket() const { return socket_; }

private:
    ClientSockets* sockets_ = nullptr;
    int socket_ = -1;
};

}  // namespace Tarn

#endif
