#ifndef TARN_SERVER_NODE_MANAGER_H
#define TARN_SERVER_NODE_MANAGER_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "converter/pub_converter.h"
#include "server/packet.h"
#include "server/packet_processor.h"

namespace Tarn {

class ConverterFactory;
class MapOffsetFilterSettingFile;

// The connection table: every connected client with the packet processors of its topics, and the
// two objects all converters share (the converter factory and the map-offset filter). Used by the
// listening thread only, so it takes no lock; the sockets it closes go through ClientSockets, which
// is what other threads write through.
class NodeManager {
public:
    using Processors = std::vector<std::unique_ptr<PacketProcessor>>;
    using NodeTable = std::map<int, Processors>;
    // Makes the converter of a new (client, topic) pair from the packet's data type and topic, with
    // the setup the table gives it.
    using ConverterCreator =
        std::function<std::unique_ptr<PubConverter>(uint32_t, const std::string&, const ConverterSetup&)>;

    static constexpr uint32_t MAX_NODES = 100;
    static constexpr uint32_t MAX_PROCESSORS = 400;
    static constexpr size_t QUEUE_LIMIT = 100;

    // The data types are looked up in the registry, which RegisterDataTypes (converter_factory.h)
    // fills at start-up.
    NodeManager();
    ~NodeManager();

    void SetRangeCheck(bool enabled) { rangeCheck_ = enabled; }
    const NodeTable& GetNodes() const { return nodes_; }
    // The processors of a connected client, or null.
    Processors* FindNode(int socket);
    size_t GetProcessorCount() const { return processorCount_; }

    // Replaces the converter factory as the source of new converters (tests plug in their own;
    // theirs get no client channel).
    void SetConverterCreator(ConverterCreator creator) { creator_ = std::move(creator); }

    // 0 when the client was entered, -1 when the table is full (the caller closes the socket).
    int AddNode(int socket);
    // Destroys the client's processors (joining their workers), then closes its socket.
    void RemoveNode(int socket);
    void RemoveAllNodes();

    // Checks the packet and queues it to the processor of its (client, topic) pair, creating that
    // processor on first use. 0 when queued, -1 when rejected. The body belongs to the table from
    // the call on.
    int Dispatch(Packet& packet, Processors& processors);

    NodeManager(const NodeManager&) = delete;
    NodeManager& operator=(const NodeManager&) = delete;

private:
    std::unique_ptr<PacketProcessor> CreateProcessor(Packet& packet, const std::string& topic);

    NodeTable nodes_;
    size_t processorCount_ = 0;
    bool rangeCheck_ = true;
    std::unique_ptr<MapOffsetFilterSettingFile> mapOffsetFilter_;
    std::unique_ptr<ConverterFactory> factory_;
    ConverterCreator creator_;  // empty: the factory, with the channel back to the packet's client
};

}  // namespace Tarn

#endif
