#ifndef TARN_CONVERTER_TF_CONVERTER_H
#define TARN_CONVERTER_TF_CONVERTER_H

#include <cstdint>
#include <memory>
#include <string>

#include <tf2_msgs/TFMessage.h>

#include "converter/pub_converter.h"
#include "converter/publisher.h"

namespace Tarn {

// Data type 8 "Tf": the 196-byte InternalTf record as a tf2_msgs/TFMessage holding one
// transform, always on "/tf". The map offset is applied when the filter lists the
// transform's child frame id.
class TfConverter : public PubConverter {
public:
    explicit TfConverter(const ConverterSetup& setup = ConverterSetup());
    ~TfConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

    static constexpr uint32_t RECORD_LENGTH = 196;

private:
    std::unique_ptr<Publisher<tf2_msgs::TFMessage>> publisher_;
};

}  // namespace Tarn

#endif
