#ifndef TARN_CONVERTER_CONVERTER_FACTORY_H
#define TARN_CONVERTER_CONVERTER_FACTORY_H

#include <cstdint>
#include <memory>
#include <string>

#include "converter/pub_converter.h"
#include "server/client_channel.h"

namespace Tarn {

// Records the name of every data type of the protocol (converter/wire_types.h) in the process-wide
// data-type registry. Called once at start-up, on the main thread before the TCP server starts;
// a second call changes nothing.
void RegisterDataTypes();

// Turns a data type id of the protocol into a new converter of the class its row of
// TARN_WIRE_TYPES (converter/wire_types.h) names.
class ConverterFactory {
public:
    ConverterFactory() = default;
    virtual ~ConverterFactory() = default;

    // A new converter for the data type with its setup, owned by the caller, or null (logged) when
    // the type is unknown.
    // The relays answer through the channel; without one they answer no client.
    std::unique_ptr<PubConverter> CreateConverter(uint32_t dataType, const std::string& topic,
                                                  const ConverterSetup& setup = ConverterSetup(),
                                                  const ClientChannel& channel = ClientChannel()) const;

    ConverterFactory(const ConverterFactory&) = delete;
    ConverterFactory& operator=(const ConverterFactory&) = delete;
};

}  // namespace Tarn

#endif
