#ifndef TARN_CONVERTER_PUB_CONVERTER_H
#define TARN_CONVERTER_PUB_CONVERTER_H

#include <cstdint>

#include "converter/wire_types.h"

namespace Tarn {

class MapOffsetFilterSettingFile;

// What a converter is given when it is made: the client and the data type it serves (the
// processor's log lines name them), the server's map-offset filter (not owned; it outlives every
// converter; null: nothing is shifted) and the range-verification switch. The defaults are those
// of a converter made outside the connection table.
struct ConverterSetup {
    int32_t socket = -1;
    uint32_t dataType = UNSET_DATA_TYPE;
    MapOffsetFilterSettingFile* mapOffsetFilter = nullptr;
    bool rangeCheck = true;
};

// Base of every converter. The factory creates one converter per (connection, topic) with its
// setup; the packet processor of that pair calls Convert for every packet body on its worker
// thread, one body at a time.
class PubConverter {
public:
    explicit PubConverter(const ConverterSetup& setup = ConverterSetup())
        : mapOffsetFilter_(setup.mapOffsetFilter),
          rangeCheck_(setup.rangeCheck),
          socket_(setup.socket),
          dataType_(setup.dataType)
    {
    }
    virtual ~PubConverter() = default;

    // Turns one packet body into its ROS message and publishes it.
    // buffer points at the first byte of the body (owned by the caller, neither freed nor
    // advanced here); length is the body length from the packet header.
    // Returns 0 when a message was published, -1 when none was.
    virtual int Convert(const uint8_t*& buffer, uint32_t length) = 0;

    MapOffsetFilterSettingFile* GetMapOffsetFilter() const { return mapOffsetFilter_; }
    bool GetRangeCheck() const { return rangeCheck_; }
    int32_t GetSocket() const { return socket_; }
    uint32_t GetDataType() const { return dataType_; }

    PubConverter(const PubConverter&) = delete;
    PubConverter& operator=(const PubConverter&) = delete;

protected:
    MapOffsetFilterSettingFile* const mapOffsetFilter_;
    const bool rangeCheck_;
    const int32_t socket_;
    const uint32_t dataType_;
};

}  // namespace Tarn

#endif
