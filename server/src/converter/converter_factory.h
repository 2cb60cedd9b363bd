#ifndef TARN_CONVERTER_CONVERTER_FACTORY_H
#define TARN_CONVERTER_CONVERTER_FACTORY_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "converter/pub_converter.h"
#include "server/client_channel.h"
#include "server/packet.h"

namespace Tarn {

// Turns a data type id of the protocol into a new converter. The constructor registers
// every data type: it stores the type's creator and records the type's name in the
// process-wide data-type registry. A type whose converter does not exist (yet) is
// registered with an empty creator, so packets of that type pass the type check but
// CreateConverter gives no converter.
class ConverterFactory {
public:
    // Takes the packet's topic and the channel back to the client it came from, returns the new
    // converter (never null).
    using Creator = std::function<std::unique_ptr<PubConverter>(const std::string& topic, const ClientChannel& channel)>;

    ConverterFactory();
    virtual ~ConverterFactory() = default;

    // A new converter for the data type, owned by the caller, or null when the type is
    // unknown or has no converter (both logged).
    // The relays answer through the channel; without one they answer no client.
    std::unique_ptr<PubConverter> CreateConverter(uint32_t dataType, const std::string& topic,
                                                  const ClientChannel& channel = ClientChannel()) const;

    // Creators for converter classes constructed with the topic / with the topic and the client
    // channel (the relays) / with neither.
    template <typename T>
    static Creator WithTopic()
    {
        return [](const std::string& topic, const ClientChannel&) -> std::unique_ptr<PubConverter> {
            return std::make_unique<T>(topic);
        };
    }
    template <typename T>
    static Creator WithChannel()
    {
        return [](const std::string& topic, const ClientChannel& channel) -> std::unique_ptr<PubConverter> {
            return std::make_unique<T>(topic, channel);
        };
    }
    template <typename T>
    static Creator WithoutTopic()
    {
        return [](const std::string&, const ClientChannel&) -> std::unique_ptr<PubConverter> {
            return std::make_unique<T>();
        };
    }

    ConverterFactory(const ConverterFactory&) = delete;
    ConverterFactory& operator=(const ConverterFactory&) = delete;

private:
    // Stores the creator (replacing an earlier one) and records the name in the registry
    // (where the first name of an id stays).
    void RegisterConverter(WireType type, const std::string& name, Creator creator);

    std::map<uint32_t, Creator> creators_;
};

}  // namespace Tarn

#endif
