#ifndef TARN_CONVERTER_POSE_CONVERTER_H
#define TARN_CONVERTER_POSE_CONVERTER_H

#include <cstdint>
#include <memory>
#include <string>

#include <geometry_msgs/PoseStamped.h>

#include "converter/pub_converter.h"
#include "converter/publisher.h"

namespace Tarn {

// Data type 7 "Pose": the 132-byte InternalPoseStamped record as geometry_msgs/PoseStamped on
// the packet's topic.
class PoseConverter : public PubConverter {
public:
    explicit PoseConverter(const std::string& topic, const ConverterSetup& setup = ConverterSetup());
    ~PoseConverter() override = default;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

    static constexpr uint32_t RECORD_LENGTH = 132;

private:
    std::unique_ptr<Publisher<geometry_msgs::PoseStamped>> publisher_;
    std::string topic_;
};

}  // namespace Tarn

#endif
