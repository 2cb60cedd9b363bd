#ifndef TARN_CONVERTER_OFFSET_CONVERTER_H
#define TARN_CONVERTER_OFFSET_CONVERTER_H

#include <cstdint>
#include <string>

#include <ros/ros.h>

#include "converter/pub_converter.h"

namespace Tarn {

// Data type 25 "CoordsOffset": a 16-byte body (x and y map offsets as float64) that sets the
// offsets the other converters subtract from the coordinates of listed topics. It publishes
// no message; it stores the offsets in the server's map-offset filter, mirrors them in the
// ROS parameters "offsetX" and "offsetY" for the display plug-ins, rereads the filter file
// and subscribes "TopicRefreshMap", on which the plug-ins ask for that reread.
//
// Threads: the constructor runs on the listening thread, Convert on the worker of the
// converter's processor, the reload callback on the main thread inside ros::spin. The filter
// locks itself; the offsets and the parameters are written together under one process-wide
// lock so that the parameters always show the offsets the server applies.
// Not a RecordConverter (record_converter.h): it publishes no message and logs under "MapOffset".
class OffsetConverter : public PubConverter {
public:
    explicit OffsetConverter(const ConverterSetup& setup = ConverterSetup());
    ~OffsetConverter() override;

    int Convert(const uint8_t*& buffer, uint32_t length) override;

    static constexpr uint32_t BODY_LENGTH = 16;

    // "map_offset_filter_setting.json" in "config" of the installation root, named from the
    // directory of the running executable.
    static std::string FilterFilePath();

private:
    // With a filter: points it at its file, publishes the offsets in force as the parameters and
    // subscribes "TopicRefreshMap". The file is not read here.
    void Init();
    // One Info record with the offsets and both lists.
    void LogOffsets() const;

    ros::NodeHandle nodeHandle_;
    ros::Subscriber refreshSubscriber_;
};

}  // namespace Tarn

#endif
