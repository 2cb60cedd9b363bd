#ifndef TARN_CONVERTER_KEY_OBJECT_CONVERTER_H
#define TARN_CONVERTER_KEY_OBJECT_CONVERTER_H

#include <cstdint>
#include <memory>
#include <string>

#include <custom/KeyObject.h>

#include "converter/pub_converter.h"
#include "converter/publisher.h"

namespace Tarn {

// Data type 22 "KeyObject": the 137-byte InternalKeyObject record (the obstacle that matters
// most to the driving function) as custom/KeyObject on the packet's topic.
class KeyObjectConverter : public PubConverter {
public:
    explicit KeyObjectConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
    ~KeyObjectConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

    static constexpr uint32_t RECORD_LENGTH = 137;

private:
    std::unique_ptr<Publisher<custom::KeyObject>> publisher_;
};

}  // namespace Tarn

#endif
