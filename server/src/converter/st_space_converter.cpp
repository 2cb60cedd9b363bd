/*
 * Decodes StSpace and SltSpace bodies: a run of uint32 counts (four or three), then that many
 * fixed-size point records. ExpectedLength derives the full body length from the counts; Decode
 * walks the records in order and fills the message's lists, one count per list. Both share
 * ReadCounts, and the offset constants place type, id and s at the same spots in both point
 * layouts. Example: StSpace counts {2,0,1,3} give 6 points, so the expected length is 16 + 6 × 84
 * = 520.
 */
#include "converter/st_space_converter.h"

#include <array>
#include <utility>
#include <vector>

namespace Tarn {

namespace {

constexpr uint64_t COUNT_SIZE = sizeof(uint32_t);
// Point layout: type at 0, a 64-byte id field from 4 to 67, then the 8-byte s from 68 to 75. The
// type-specific values follow from 76.
constexpr uint64_t POINT_TYPE_OFFSET = 0;
constexpr uint64_t POINT_ID_OFFSET = 4;
constexpr uint64_t POINT_ID_SIZE = 64;
constexpr uint64_t POINT_S_OFFSET = 68;
// The fixed parts are just the counts: 4 × 4 = 16 for StSpace and 3 × 4 = 12 for SltSpace.
constexpr uint64_t ST_FIXED_PART_LENGTH = 16;
constexpr uint64_t ST_POINT_SIZE = 84;
constexpr uint64_t SLT_FIXED_PART_LENGTH = 12;
constexpr uint64_t SLT_POINT_SIZE = 92;

}  // namespace

const ConverterTexts& StSpaceTraits::Texts()
{
    // A function-local static, built once on the first call and shared by reference afterwards.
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

const ConverterTexts& SltSpaceTraits::Texts()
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

namespace {

// The counts at the start of the body, one per list.
template <size_t N>
std::array<uint32_t, N> ReadCounts(const RecordReader& record)
{
    std::array<uint32_t, N> counts{};
    for (size_t i = 0; i < N; ++i) {
        // Count i sits at byte i × 4, e.g. the third count at 8.
        record.Read(i * COUNT_SIZE, counts[i]);
    }
    return counts;
}

template <size_t N>
uint64_t CountedLength(const RecordReader& record, uint64_t fixedPartLength, uint64_t pointSize)
{
    // With the counts not all present, the fixed part is returned as the expected length. This is
    // more than such a body holds, so it counts as incomplete.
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
    // Records start right after the counts. Example for counts {2,0,1,3}: the first list reads
    // records at 16 and 100, the third at 184, and the fourth at 268, 352 and 436.
    uint64_t offset = fixedPartLength;
    for (size_t list = 0; list < N; ++list) {
        // Reserves exactly the count read from the body for each list before appending.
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

uint64_t StSpaceTraits::ExpectedLength(const uint8_t* body, uint64_t length)
{
    return CountedLength<4>(RecordReader(body, length), ST_FIXED_PART_LENGTH, ST_POINT_SIZE);
}

void StSpaceTraits::Decode(const uint8_t* body, uint64_t length, custom::StSpace& message)
{
    const RecordReader record(body, length);
    const std::array<std::vector<custom::StPoint>*, 4> lists = {
        &message.firstStTrack, &message.optimizedStTrack, &message.stSpeedLimit, &message.stObjects};
    DistributePoints(record, ST_FIXED_PART_LENGTH, ST_POINT_SIZE, lists,
        [&record](uint64_t offset, custom::StPoint& point) {
            ReadPointStart(record, offset, point);
            // t follows the 8-byte s: bytes 76 to 83, ending at ST_POINT_SIZE 84.
            record.Read(offset + 76, point.tValue);
        });
}

uint64_t SltSpaceTraits::ExpectedLength(const uint8_t* body, uint64_t length)
{
    return CountedLength<3>(RecordReader(body, length), SLT_FIXED_PART_LENGTH, SLT_POINT_SIZE);
}

void SltSpaceTraits::Decode(const uint8_t* body, uint64_t length, custom::SltSpace& message)
{
    const RecordReader record(body, length);
    const std::array<std::vector<custom::SltPoint>*, 3> lists = {
        &message.optimizedSltTrack, &message.sltSpeedLimit, &message.sltObjects};
    DistributePoints(record, SLT_FIXED_PART_LENGTH, SLT_POINT_SIZE, lists,
        [&record](uint64_t offset, custom::SltPoint& point) {
            ReadPointStart(record, offset, point);
            // l takes bytes 76 to 83 and t 84 to 91, ending at SLT_POINT_SIZE 92.
            record.Read(offset + 76, point.lValue);
            record.Read(offset + 84, point.tValue);
        });
}

}  // namespace Tarn
