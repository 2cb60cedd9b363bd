/*
 * Holds the connected clients with one packet processor per topic, and creates a processor on a
 * topic's first packet. AddNode enters a socket both here and in ClientSockets. Dispatch checks a
 * packet's header and passes it to the processor of its topic, or builds one through
 * CreateProcessor, counting processors against MAX_PROCESSORS. RemoveNode shuts the socket down,
 * destroys the client's processors and then closes the socket; the destructor removes every node
 * before releasing the factory and the filter.
 */
#include "server/node_manager.h"

#include "common/logger.h"
#include "common/map_offset_filter_setting_file.h"
#include "converter/converter_factory.h"
#include "converter/data_type_registry.h"
#include "server/client_channel.h"
#include "server/client_sockets.h"
#include "server/log_texts.h"

namespace Tarn {

namespace {

}  // namespace

NodeManager::NodeManager()
    : mapOffsetFilter_(std::make_unique<MapOffsetFilterSettingFile>()),
      factory_(std::make_unique<ConverterFactory>())
{
}

NodeManager::~NodeManager()
{
    // Converters point at the filter: none may outlive it.
    while (!nodes_.empty()) {
        RemoveNode(nodes_.begin()->first);
    }
    factory_.reset();
    mapOffsetFilter_.reset();
}

NodeManager::Processors* NodeManager::FindNode(int socket)
{
    const auto it = nodes_.find(socket);
    return it == nodes_.end() ? nullptr : &it->second;
}

int NodeManager::AddNode(int socket)
{
    // At MAX_NODES (100) clients, the socket is entered neither here nor in ClientSockets.
    if (nodes_.size() < MAX_NODES) {
        nodes_.emplace(socket, Processors());
        ClientSockets::GetInstance().Add(socket);
        LogComm(Info, "Add a visual application node socket [" + std::to_string(socket) +
                      "]. The number of connected visual application nodes is [" + std::to_string(nodes_.size()) +
                      "].");
        return 0;
    }
    LogComm(Info, "The number of connected visual application nodes reaches the maximum value " +
                  std::to_string(MAX_NODES) + ". Disconnect idle nodes and restart the visual application node.");
    return -1;
}

void NodeManager::RemoveNode(int socket)
{
    ClientSockets& sockets = ClientSockets::GetInstance();
    // Makes the relays' writes to this client fail at once while their converters are destroyed
    // (which waits for a running callback).
    sockets.Shutdown(socket);
    // A socket that is not in the table is still closed by ClientSockets::Close.
    const auto it = nodes_.find(socket);
    if (it != nodes_.end()) {
        // Lowering the count by this client's processors frees room under CreateProcessor's limit.
        processorCount_ -= it->second.size();
        nodes_.erase(it);  // stops the workers and deletes the converters, in creation order
    }
    // Close runs after the converters are gone, so none of this client's converters can write once
    // the descriptor number is released.
    sockets.Close(socket);
    LogComm(Info, "The visual application node socket [" + std::to_string(socket) +
                  "] exits. The number of connected visual application nodes is [" + std::to_string(nodes_.size()) +
                  "].");
}

void NodeManager::RemoveAllNodes()
{
    while (!nodes_.empty()) {
        RemoveNode(nodes_.begin()->first);
    }
}

int NodeManager::Dispatch(Packet& packet, Processors& processors)
{
    // Each rejection frees the body here, because the table owns it from the call on.
    if (!CheckVersion(packet.header.version)) {
        packet.body.reset();
        return -1;
    }
    const std::string topic = TopicOf(packet.header);
    if (!CheckTopicName(topic) || !CheckDataType(packet.header.type)) {
        packet.body.reset();
        return -1;
    }
    // The search is linear by topic, because a client has at most one processor per topic.
    for (const auto& processor : processors) {
        if (processor->GetTopic() == topic) {
            processor->Push(packet);
            return 0;
        }
    }
    std::unique_ptr<PacketProcessor> processor = CreateProcessor(packet, topic);
    if (!processor) {
        packet.body.reset();
        return -1;
    }
    // Push may still drop the packet when its data type differs from the converter's; the
    // processor is kept either way.
    processor->Push(packet);
    processors.push_back(std::move(processor));
    ++processorCount_;
    return 0;
}

std::unique_ptr<PacketProcessor> NodeManager::CreateProcessor(Packet& packet, const std::string& topic)
{
    // The limit counts processors across all clients: once there are 400 in total, a new topic
    // from any client is refused.
    if (processorCount_ >= MAX_PROCESSORS) {
        LogComm(Error, "The number of converter in Tarn has reached the upper limit of " + std::to_string(MAX_PROCESSORS) +
                       ". New data cannot be processed. Reduce the number of topics.");
        return nullptr;
    }
    ConverterSetup setup;
    setup.socket = packet.socket;
    setup.dataType = packet.header.type;
    setup.mapOffsetFilter = mapOffsetFilter_.get();
    setup.rangeCheck = rangeCheck_;
    // A creator set by SetConverterCreator takes precedence and gets no ClientChannel; the factory
    // path gets a channel to the packet's socket so that its converter can answer the client.
    std::unique_ptr<PubConverter> converter =
        creator_ ? creator_(packet.header.type, topic, setup)
                 : factory_->CreateConverter(packet.header.type, topic, setup,
                                             ClientChannel(ClientSockets::GetInstance(), packet.socket));
    if (!converter) {
        LogComm(Error, "Create converter failed for " + topic + ". Check whether jox-lib and Tarn version are matched.");
        return nullptr;
    }
    auto processor = std::make_unique<PacketProcessor>(QUEUE_LIMIT);
    // When Start fails, the processor and the converter moved into it are destroyed on return.
    if (processor->Start(topic, std::move(converter)) != 0) {
        LogComm(Error, "Failed to initialize the PacketProcessor for " + topic + ". Release memory and restart Tarn.");
        return nullptr;
    }
    return processor;
}

}  // namespace Tarn
