// Fuzz target over the body walks of the camera, object array, image annotation and radar
// data types: whatever the bytes, no walk reads outside the body (AddressSanitizer watches:
// every body lies in a heap buffer of exactly its size), none allocates by a count the body
// does not back, and a body whose length matches the walk gives a message that accounts
// for every byte of it.
//
// The first byte chooses the data type; the rest is the body. Where the walk finds a
// complete record in a prefix of the body, that prefix is decoded as well, so the decoding
// runs on far more inputs than the rare exact matches.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "converter/perception_records.h"

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// A copy of the first `length` bytes in a buffer of exactly that size.
std::vector<uint8_t> Prefix(const uint8_t* data, uint64_t length)
{
    return std::vector<uint8_t>(data, data + length);
}

// The length an object array message accounts for.
uint64_t ObjectArrayLength(const custom::ObjectArray& message)
{
    uint64_t total = Tarn::OBJECT_ARRAY_FIXED_LENGTH;
    for (const auto& object : message.objectList) {
        total += Tarn::OBJECT_FIXED_LENGTH + Tarn::OBJECT_POLYGON_POINT_SIZE * object.boxPolygon.points.size() +
                 Tarn::OBJECT_IMAGE_POINT_SIZE * object.boxImagePolygon.size();
        for (const auto& path : object.intentionPaths) {
            total += Tarn::OBJECT_PATH_COUNT_SIZE + Tarn::OBJECT_PATH_POSE_SIZE * path.poses.size();
        }
    }
    return total;
}

void FuzzObjectArray(const uint8_t* body, uint64_t length)
{
    const uint64_t expected = Tarn::ObjectArrayExpectedLength(body, length);
    // Decoding an unchecked body must read nothing and give nothing.
    custom::ObjectArray unchecked;
    Tarn::ReadObjectArray(body, length, unchecked);
    if (expected != length) {
        Require(unchecked.objectList.empty());
    }
    if (expected == Tarn::OBJECT_ARRAY_INCOMPLETE || expected > length) {
        return;
    }
    const std::vector<uint8_t> record = Prefix(body, expected);
    Require(Tarn::ObjectArrayExpectedLength(record.data(), record.size()) == expected);
    custom::ObjectArray message;
    Tarn::ReadObjectArray(record.data(), record.size(), message);
    Require(ObjectArrayLength(message) == expected);
}

// Counted arrays: fixed part, count at countOffset, count elements of elementSize.
template <typename M, typename List>
void FuzzCountedArray(const uint8_t* body, uint64_t length, uint64_t fixedLength, uint64_t elementSize,
    uint64_t (*expectedLength)(const uint8_t*, uint64_t), void (*read)(const uint8_t*, uint64_t, M&),
    List M::*list)
{
    const uint64_t expected = expectedLength(body, length);
    Require(expected >= fixedLength);
    M unchecked;
    read(body, length, unchecked);
    Require((unchecked.*list).size() * elementSize <= (length > fixedLength ? length - fixedLength : 0));
    if (expected > length) {
        return;
    }
    const std::vector<uint8_t> record = Prefix(body, expected);
    M message;
    read(record.data(), record.size(), message);
    Require(fixedLength + (message.*list).size() * elementSize == expected);
}

void FuzzVideo(const uint8_t* body, uint64_t length)
{
    const uint64_t expected = Tarn::VideoExpectedLength(body, length);
    Require(expected >= Tarn::VIDEO_FIXED_LENGTH);
    // The copy is bounded by the body even without the length check.
    custom::Video unchecked;
    int copyError = 0;
    if (Tarn::ReadVideo(body, length, unchecked, copyError)) {
        Require(Tarn::VIDEO_FIXED_LENGTH + unchecked.data.size() <= length || unchecked.data.empty());
    } else {
        Require(copyError != 0);
    }
    if (expected > length) {
        return;
    }
    const std::vector<uint8_t> record = Prefix(body, expected);
    custom::Video message;
    Require(Tarn::ReadVideo(record.data(), record.size(), message, copyError));
    Require(Tarn::VIDEO_FIXED_LENGTH + message.data.size() == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint8_t selector = data[0] % 6;
    // The body in a buffer of its own exact size, so that a read past it is caught.
    const std::vector<uint8_t> bodyBytes(data + 1, data + size);
    const uint8_t* body = bodyBytes.data();
    const uint64_t length = bodyBytes.size();
    switch (selector) {
        case 0:
            FuzzObjectArray(body, length);
            break;
        case 1:
            FuzzCountedArray(body, length, Tarn::RADAR_ARRAY_FIXED_LENGTH, Tarn::RADAR_DETECT_SIZE,
                Tarn::RadarDetectArrayExpectedLength, Tarn::ReadRadarDetectArray,
                &custom::RadarDetectArray::detectList);
            break;
        case 2:
            FuzzCountedArray(body, length, Tarn::RADAR_ARRAY_FIXED_LENGTH, Tarn::RADAR_TRACK_SIZE,
                Tarn::RadarTrackArrayExpectedLength, Tarn::ReadRadarTrackArray, &custom::RadarTrackArray::trackList);
            break;
        case 3:
            FuzzCountedArray(body, length, Tarn::IMAGE_ARRAY_FIXED_LENGTH, Tarn::IMAGE_RECTANGLE_SIZE,
                Tarn::ImageRectangleArrayExpectedLength, Tarn::ReadImageRectangleArray,
                &custom::ImageRectangleArray::imageRectangleList);
            break;
        case 4:
            FuzzCountedArray(body, length, Tarn::IMAGE_ARRAY_FIXED_LENGTH, Tarn::IMAGE_LINE_SIZE,
                Tarn::ImageLineArrayExpectedLength, Tarn::ReadImageLineArray, &custom::ImageLineArray::imageLines);
            break;
        default:
            FuzzVideo(body, length);
            break;
    }
    return 0;
}
