#ifndef TARN_CONVERTER_OBJECT_ARRAY_CONVERTER_H
#define TARN_CONVERTER_OBJECT_ARRAY_CONVERTER_H

#include <cstdint>
#include <memory>
#include <string>

#include <custom/ObjectArray.h>

#include "converter/pub_converter.h"
#include "converter/publisher.h"

namespace Tarn {

// Data type 19 "ObjectArray": the variable-length InternalObjectArray record as
// custom/ObjectArray on the packet's topic, box centres and outlines shifted when the
// offset filter lists the topic.
class ObjectArrayConverter : public PubConverter {
public:
    explicit ObjectArrayConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
    ~ObjectArrayConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

private:
    std::unique_ptr<Publisher<custom::ObjectArray>> publisher_;
    std::string topic_;
};

}  // namespace Tarn

#endif
