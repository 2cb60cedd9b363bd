#ifndef TARN_CONVERTER_OBJECT_ARRAY_CONVERTER_H
#define TARN_CONVERTER_OBJECT_ARRAY_CONVERTER_H

#include <cstdint>
#include <string>

#include <custom/ObjectArray.h>

#include "converter/perception_records.h"
#include "converter/record_converter.h"

namespace Tarn {

struct ObjectArrayTraits : RecordTraits<custom::ObjectArray> {
    static constexpr MapOffsetRule MAP_OFFSET = MapOffsetRule::Topic;
    // The length is found by walking the counts before anything is allocated.
    static constexpr auto ExpectedLength = &ObjectArrayExpectedLength;
    static constexpr auto Decode = &ReadObjectArray;
    static const ConverterTexts& Texts();
};

// Data type 19 "ObjectArray": the variable-length InternalObjectArray record as
// custom/ObjectArray on the packet's topic, box centres and outlines shifted when the
// offset filter lists the topic.
class ObjectArrayConverter : public RecordConverter<ObjectArrayTraits> {
public:
    explicit ObjectArrayConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup())
        : RecordConverter(topic, setup)
    {
    }
};

}  // namespace Tarn

#endif
