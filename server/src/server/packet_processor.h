#ifndef TARN_SERVER_PACKET_PROCESSOR_H
#define TARN_SERVER_PACKET_PROCESSOR_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "converter/pub_converter.h"
#include "server/packet.h"

namespace Tarn {

// Serves one topic of one client: a bounded queue of waiting packets and one worker thread that
// hands them, in arrival order, to the pair's converter. The listening thread only appends, so it
// never waits for a conversion; a client that sends faster than its converter publishes loses its
// oldest waiting packets.
class PacketProcessor {
public:
    explicit PacketProcessor(size_t queueLimit);
    // Stops and joins the worker (a conversion in progress is finished first), frees the packets
    // still waiting, then deletes the converter.
    ~PacketProcessor();

    // Takes the converter and starts the worker. 0, or -1 when the thread cannot be started.
    int Start(const std::string& topic, std::unique_ptr<PubConverter> converter);

    // Listening thread: queues the packet (taking its body), or drops it when its data type is not
    // the one of this topic's converter.
    void Push(Packet& packet);

    const std::string& GetTopic() const { return topic_; }
    const PubConverter* GetConverter() const { return converter_.get(); }

    PacketProcessor(const PacketProcessor&) = delete;
    PacketProcessor& operator=(const PacketProcessor&) = delete;

private:
    void PopFront();  // caller holds mutex_
    void Run();
    void ConvertOne(const uint8_t* body, uint32_t length);

    std::string topic_;
    bool stop_ = false;
    std::deque<Packet> queue_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable condition_;
    std::unique_ptr<PubConverter> converter_;
    size_t queueLimit_;
};

}  // namespace Tarn

#endif
