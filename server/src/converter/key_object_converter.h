#ifndef TARN_CONVERTER_KEY_OBJECT_CONVERTER_H
#define TARN_CONVERTER_KEY_OBJECT_CONVERTER_H

#include <cstdint>
#include <string>

#include <custom/KeyObject.h>

#include "converter/record_converter.h"

namespace Tarn {

struct KeyObjectTraits : FixedRecordTraits<custom::KeyObject, 137> {
    static const ConverterTexts& Texts();
    static void Decode(const uint8_t* body, uint64_t length, custom::KeyObject& message);
};

// Data type 22 "KeyObject": the 137-byte InternalKeyObject record (the obstacle that matters
// most to the driving function) as custom/KeyObject on the packet's topic.
class KeyObjectConverter : public RecordConverter<KeyObjectTraits> {
public:
    explicit KeyObjectConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup())
        : RecordConverter(topic, setup)
    {
    }
};

}  // namespace Tarn

#endif
