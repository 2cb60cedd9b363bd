#ifndef TARN_CONVERTER_PUB_CONVERTER_H
#define TARN_CONVERTER_PUB_CONVERTER_H

#include <cstdint>

namespace Tarn {

class MapOffsetFilterSettingFile;

// Data type id of a converter whose type has not been set yet: one past the last id.
constexpr uint32_t UNSET_DATA_TYPE = 31;

// Base of every converter. The factory creates one converter per (connection, topic);
// the packet processor of that pair sets the socket, the data type, the map-offset
// filter and the range-verification switch, then calls Convert for every packet body
// on its worker thread, one body at a time.
class PubConverter {
public:
    PubConverter() = default;
    virtual ~PubConverter() = default;

    // Turns one packet body into its ROS message and publishes it.
    // buffer points at the first byte of the body (owned by the caller, neither freed nor
    // advanced here); length is the body length from the packet header.
    // Returns 0 when a message was published, -1 when none was.
    virtual int Convert(const uint8_t*& buffer, uint32_t length) = 0;

    // Stores the server's filter (not owned). The offset converter overrides it.
    virtual void SetMapOffsetFilter(MapOffsetFilterSettingFile* filter) { mapOffsetFilter_ = filter; }
    MapOffsetFilterSettingFile* GetMapOffsetFilter() const { return mapOffsetFilter_; }

    void SetRangeCheck(bool enabled) { rangeCheck_ = enabled; }
    bool GetRangeCheck() const { return rangeCheck_; }

    void SetSocket(int32_t socket) { socket_ = socket; }
    int32_t GetSocket() const { return socket_; }

    void SetDataType(uint32_t dataType) { dataType_ = dataType; }
    uint32_t GetDataType() const { return dataType_; }

    PubConverter(const PubConverter&) = delete;
    PubConverter& operator=(const PubConverter&) = delete;

protected:
    MapOffsetFilterSettingFile* mapOffsetFilter_ = nullptr;
    bool rangeCheck_ = true;
    int32_t socket_ = -1;
    uint32_t dataType_ = UNSET_DATA_TYPE;
};

}  // namespace Tarn

#endif
