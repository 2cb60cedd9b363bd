/*
 * Forwards each send and removal request to the client table for this channel's one socket; a
 * default-built channel has no table, so it refuses sends with EBADF and ignores removal.
 */
#include "server/client_channel.h"

#include <cerrno>

namespace Tarn {

ssize_t ClientChannel::SendPacket(WireType type, const std::string& topic, const uint8_t* body, uint32_t length,
                                  std::shared_ptr<const void> owner,
                                  std::shared_ptr<const ClientSockets::DeliveryTexts> texts) const
{
    if (sockets_ == nullptr) {
        errno = EBADF;
        return -1;
    }
    return sockets_->SendPacket(socket_, WireId(type), topic, body, length, std::move(owner), std::move(texts));
}

void ClientChannel::RequestRemoval() const
{
    if (sockets_ != nullptr) {
        sockets_->RequestRemoval(socket_);
    }
}

}  // namespace Tarn
