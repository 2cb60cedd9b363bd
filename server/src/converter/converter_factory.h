#ifndef TARN_CONVERTER_CONVERTER_FACTORY_H
#define TARN_CONVERTER_CONVERTER_FACTORY_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "converter/pub_converter.h"

namespace Tarn {

// Turns a data type id of the protocol into a new converter. The constructor registers
// every data type: it stores the type's creator and records the type's name in the
// process-wide data-type registry. A type whose converter does not exist (yet) is
// registered with an empty creator, so packets of that type pass the type check but
// CreateConverter gives no converter.
class ConverterFactory {
public:
    // Takes the packet's topic, returns the new converter (never null).
    using Creator = std::function<std::unique_ptr<PubConverter>(const std::string& topic)>;

    ConverterFactory();
    virtual ~ConverterFactory() = default;

    // A new converter for the data type, owned by the caller, or null when the type is
    // unknown or has no converter (both logged).
    std::unique_ptr<PubConverter> CreateConverter(uint32_t dataType, const std::string& topic) const;

    // Creators for converter classes constructed with the topic / without it.
    template <typename T>
    static Creator WithTopic()
    {
        return [](const std::string& topic) -> std::unique_ptr<PubConverter> {
            return std::make_unique<T>(topic);
        };
    }
    template <typename T>
    static Creator WithoutTopic()
    {
        return [](const std::string&) -> std::unique_ptr<PubConverter> { return std::make_unique<T>(); };
    }

    ConverterFactory(const ConverterFactory&) = delete;
    ConverterFactory& operator=(const ConverterFactory&) = delete;

private:
    // Stores the creator (replacing an earlier one) and records the name in the registry
    // (where the first name of an id stays).
    void RegisterConverter(uint32_t id, const std::string& name, Creator creator);

    std::map<uint32_t, Creator> creators_;
};

}  // namespace Tarn

#endif
