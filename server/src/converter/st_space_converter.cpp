#include "converter/st_space_converter.h"

#include <array>
#include <utility>
#include <vector>

namespace Tarn {

namespace {

constexpr uint64_t COUNT_SIZE = sizeof(uint32_t);
constexpr uint64_t POINT_TYPE_OFFSET = 0;
constexpr uint64_t POINT_ID_OFFSET = 4;
constexpr uint64_t POINT_ID_SIZE = 64;
constexpr uint64_t POINT_S_OFFSET = 68;

const ConverterTexts& StTexts()
{
    static const ConverterTexts texts{
        std::string("The input parameter \"const uint8_t *buffer\" in StSpaceConverter is null. Check whether jox-lib "
                    "has sent data.") + NBSP,
        "Publisher<custom::StSpace> in StSpaceConverter is not initialized. Memory may be insufficient. Release "
        "memory and restart Tarn",
        "An incomplete InternalStSpace buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        std::string(LENGTH_SUFFIX) + NBSP,
    };
    return texts;
}

const ConverterTexts& SltTexts()
{
    static const ConverterTexts texts{
        std::string("The input parameter \"const uint8_t *buffer\" in SltSpaceConverter is null. Check whether "
                    "jox-lib has sent data.") + NBSP,
        "Publisher<custom::SltSpace> in SltSpaceConverter is not initialized. Memory may be insufficient. Release "
        "memory and restart Tarn",
        "An incomplete InternalSltSpace buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        std::string(LENGTH_SUFFIX) + NBSP,
    };
    return texts;
}

// The counts at the start of the body, one per list.
template <size_t N>
std::array<uint32_t, N> ReadCounts(const RecordReader& record)
{
    std::array<uint32_t, N> counts{};
    for (size_t i = 0; i < N; ++i) {
        record.Read(i * COUNT_SIZE, counts[i]);
    }
    return counts;
}

template <size_t N>
uint64_t ExpectedLength(const RecordReader& record, uint64_t fixedPartLength, uint64_t pointSize)
{
    if (!record.Contains(0, N * COUNT_SIZE)) {
        return fixedPartLength;
    }
    uint64_t points = 0;
    for (const uint32_t count : ReadCounts<N>(record)) {
        points = AddLength(points, count);
    }
    return AddLength(fixedPartLength, MulLength(points, pointSize));
}

// Fields common to both point records: type, id (up to its first zero byte, kept as sent,
// leading '/' included) and the s coordinate.
template <typename P>
void ReadPointStart(const RecordReader& record, uint64_t offset, P& point)
{
    record.Read(offset + POINT_TYPE_OFFSET, point.type);
    record.ReadText(offset + POINT_ID_OFFSET, POINT_ID_SIZE, point.id);
    record.Read(offset + POINT_S_OFFSET, point.sValue);
}

// Walks the point records in order and appends each to its list: the first counts[0]
// records to the first list, the next counts[1] to the second, and so on.
template <typename P, size_t N, typename ReadPoint>
void DistributePoints(const RecordReader& record, uint64_t fixedPartLength, uint64_t pointSize,
    const std::array<std::vector<P>*, N>& lists, ReadPoint readPoint)
{
    const std::array<uint32_t, N> counts = ReadCounts<N>(record);
    uint64_t offset = fixedPartLength;
    for (size_t list = 0; list < N; ++list) {
        lists[list]->reserve(counts[list]);
        for (uint32_t i = 0; i < counts[list]; ++i) {
            P point;
            readPoint(offset, point);
            lists[list]->push_back(std::move(point));
            offset += pointSize;
        }
    }
}

}  // namespace

StSpaceConverter::StSpaceConverter(const std::string& topic, const ConverterSetup& setup)
    : PubConverter(setup), publisher_(std::make_unique<Publisher<custom::StSpace>>(topic, DEFAULT_QUEUE_SIZE))
{
}

uint64_t StSpaceConverter::ComputeExpectedLength(const RecordReader& record) const
{
    return ExpectedLength<4>(record, fixedPartLength_, pointSize_);
}

void StSpaceConverter::FillMessage(const RecordReader& record, custom::StSpace& message) const
{
    const std::array<std::vector<custom::StPoint>*, 4> lists = {
        &message.firstStTrack, &message.optimizedStTrack, &message.stSpeedLimit, &message.stObjects};
    DistributePoints(record, fixedPartLength_, pointSize_, lists, [&record](uint64_t offset, custom::StPoint& point) {
        ReadPointStart(record, offset, point);
        record.Read(offset + 76, point.tValue);
    });
}

int StSpaceConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    const ConverterTexts& texts = StTexts();
    if (!CheckBuffer(buffer, texts) || !CheckPublisher(publisher_.get(), texts)) {
        return -1;
    }
    const RecordReader record(buffer, length);
    if (!CheckBodyLength(ComputeExpectedLength(record), length, texts)) {
        return -1;
    }
    custom::StSpace message;
    FillMessage(record, message);
    return publisher_->Publish(message) ? 0 : -1;
}

SltSpaceConverter::SltSpaceConverter(const std::string& topic, const ConverterSetup& setup)
    : PubConverter(setup), publisher_(std::make_unique<Publisher<custom::SltSpace>>(topic, DEFAULT_QUEUE_SIZE))
{
}

uint64_t SltSpaceConverter::ComputeExpectedLength(const RecordReader& record) const
{
    return ExpectedLength<3>(record, fixedPartLength_, pointSize_);
}

void SltSpaceConverter::FillMessage(const RecordReader& record, custom::SltSpace& message) const
{
    const std::array<std::vector<custom::SltPoint>*, 3> lists = {
        &message.optimizedSltTrack, &message.sltSpeedLimit, &message.sltObjects};
    DistributePoints(record, fixedPartLength_, pointSize_, lists, [&record](uint64_t offset, custom::SltPoint& point) {
        ReadPointStart(record, offset, point);
        record.Read(offset + 76, point.lValue);
        record.Read(offset + 84, point.tValue);
    });
}

int SltSpaceConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    const ConverterTexts& texts = SltTexts();
    if (!CheckBuffer(buffer, texts) || !CheckPublisher(publisher_.get(), texts)) {
        return -1;
    }
    const RecordReader record(buffer, length);
    if (!CheckBodyLength(ComputeExpectedLength(record), length, texts)) {
        return -1;
    }
    custom::SltSpace message;
    FillMessage(record, message);
    return publisher_->Publish(message) ? 0 : -1;
}

}  // namespace Tarn
