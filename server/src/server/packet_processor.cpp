/*
 * Gives each topic a worker thread that takes packets from a bounded queue and passes their bodies
 * to one converter. Push checks the data type, appends the packet and drops the oldest one once
 * the queue is over its limit. Run waits on the condition variable and converts outside the lock.
 * The destructor sets stop_, joins the worker, frees any packets still queued and then releases
 * the converter.
 */
#include "server/packet_processor.h"

#include <exception>
#include <system_error>

#include "common/logger.h"
#include "converter/data_type_registry.h"
#include "server/log_texts.h"

namespace Tarn {

PacketProcessor::PacketProcessor(size_t queueLimit) : queueLimit_(queueLimit) {}

PacketProcessor::~PacketProcessor()
{
    // There is no worker when Start failed or was never called; then only the queue and the
    // converter are released.
    if (worker_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        condition_.notify_one();
        worker_.join();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        while (!queue_.empty()) {
            PopFront();
        }
        if (converter_) {
            LogComm(Debug,
                "Removed packet processor from socket [" + std::to_string(converter_->GetSocket()) +
                    "]. The topic is [" + topic_ + "], The type is [" +
                    GetDataTypeName(converter_->GetDataType()) + "].");
        }
    }
    converter_.reset();
}

int PacketProcessor::Start(const std::string& topic, std::unique_ptr<PubConverter> converter)
{
    topic_ = topic;
    converter_ = std::move(converter);
    try {
        worker_ = std::thread(&PacketProcessor::Run, this);
    } catch (const std::system_error&) {
        LogComm(Error,
            "Failed to create the thread for " + topic_ +
                ". Reduce the number of topics, release memory and restart Tarn.");
        return -1;
    }
    LogComm(Debug,
        "Created new packet processor for socket [" + std::to_string(converter_->GetSocket()) +
            "]. The topic is [" + topic_ + "], The type is [" + GetDataTypeName(converter_->GetDataType()) +
            "].");
    return 0;
}

void PacketProcessor::Push(Packet& packet)
{
    // A type mismatch drops the packet here, and its body is freed before anything is queued.
    if (!CheckTopicDataType(packet.header.type, converter_->GetDataType(), topic_)) {
        packet.body.reset();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(packet));
        // For example, with a limit of 100 the 101st packet evicts the oldest, which keeps the
        // newest 100.
        if (queue_.size() > queueLimit_) {
            LogComm(Warn,
                "The data sending frequency is too fast for topic [" + topic_ +
                    "]. Lower the data sending frequency.");
            PopFront();
        }
    }
    condition_.notify_one();
}

void PacketProcessor::PopFront()
{
    queue_.pop_front();  // the record owns its body
}

void PacketProcessor::Run()
{
    while (true) {
        Packet packet;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            condition_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            // stop_ is checked before the queue, so packets still queued at shutdown are dropped
            // rather than converted.
            if (stop_) {
                return;
            }
            packet = std::move(queue_.front());
            queue_.pop_front();
        }
        // Conversion runs without the lock, so a slow converter never holds up Push; the body is
        // freed right after.
        ConvertOne(packet.body.get(), packet.header.length);
        packet.body.reset();
    }
}

// One bad packet must not end the service of the topic: whatever the converter throws is
// reported and the worker goes on with the next packet.
void PacketProcessor::ConvertOne(const uint8_t* body, uint32_t length)
{
    try {
        const uint8_t* buffer = body;
        (void)converter_->Convert(buffer, length);
    } catch (const std::exception& e) {
        LogComm(Error,
            std::string(EXCEPTION_TEXT) + " The exception information is as follows: " + e.what());
    } catch (...) {
        LogComm(Error, EXCEPTION_TEXT);
    }
}

}  // namespace Tarn
