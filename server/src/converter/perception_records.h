#ifndef TARN_CONVERTER_PERCEPTION_RECORDS_H
#define TARN_CONVERTER_PERCEPTION_RECORDS_H

// Body walks of the camera, perception, image annotation and radar data types.
//
// Each type has two steps, kept apart so that a body can be checked without building
// anything and the walks can be exercised without ROS or a logger:
//   - *ExpectedLength: the length the body must have according to the counts it carries.
//     Computed in 64 bits: a count that would wrap a 32-bit sum gives a length that no
//     body can have, so it is refused, never read past. A body too short to hold its
//     counts gives a value that differs from its length as well.
//   - Read*: fills the message. Only to be called once the body's length equals the
//     expected one; every read is still bounds-checked against the body.
// Neither step logs; the converters report refusals with their own texts.

#include <cstdint>

#include <custom/ImageLineArray.h>
#include <custom/ImageRectangleArray.h>
#include <custom/ObjectArray.h>
#include <custom/RadarDetectArray.h>
#include <custom/RadarTrackArray.h>
#include <custom/Video.h>

#include "converter/converter_helpers.h"

namespace Tarn {

// InternalImage: header (76), n at 76, then n encoded bytes.
constexpr uint64_t VIDEO_FIXED_LENGTH = 80;

// InternalObjectArray: header (76), K at 76, then K objects, each a 921-byte fixed part
// followed by N1 outline points (24), N2 image outline points (16) and N3 paths (a pose
// count M, then M poses of 48 bytes).
constexpr uint64_t OBJECT_ARRAY_FIXED_LENGTH = 80;
constexpr uint64_t OBJECT_FIXED_LENGTH = 921;
constexpr uint64_t OBJECT_POLYGON_POINT_SIZE = 24;
constexpr uint64_t OBJECT_IMAGE_POINT_SIZE = 16;
constexpr uint64_t OBJECT_PATH_COUNT_SIZE = 4;
constexpr uint64_t OBJECT_PATH_POSE_SIZE = 48;
// The expected length reported for a body that ends inside an object or a path.
constexpr uint64_t OBJECT_ARRAY_INCOMPLETE = 4294967295ULL;

// InternalImageRectangleArray / InternalImageLineArray: header (76), count at 76, then
// count elements of fixed size.
constexpr uint64_t IMAGE_ARRAY_FIXED_LENGTH = 80;
constexpr uint64_t IMAGE_RECTANGLE_SIZE = 385;
constexpr uint64_t IMAGE_LINE_SIZE = 417;

// InternalRadarDetectArray / InternalRadarTrackArray: header (76), sensor id, 32-byte
// status block at 77, count at 109, then count elements of fixed size.
constexpr uint64_t RADAR_ARRAY_FIXED_LENGTH = 113;
constexpr uint64_t RADAR_DETECT_SIZE = 76;
constexpr uint64_t RADAR_TRACK_SIZE = 170;

// 80 + n; the fixed length when the body cannot hold n.
uint64_t VideoExpectedLength(const uint8_t* buffer, uint64_t length);
// Copies the encoded bytes with memcpy_s. False with the memcpy_s result in copyError
// when the copy was refused (the message is then unusable).
bool ReadVideo(const uint8_t* buffer, uint64_t length, custom::Video& message, int& copyError);
// The header of an InternalImage, and where its frame bytes lie in the body (data null when there
// are none), without copying them.
void ReadVideoHeader(const uint8_t* buffer, uint64_t length, custom::Video& message, const uint8_t*& data,
                     uint32_t& dataSize);

// The offset reached after the K-th object; OBJECT_ARRAY_INCOMPLETE when the count, an
// object's fixed part, a path's count or the end of a path or object lies beyond the body.
uint64_t ObjectArrayExpectedLength(const uint8_t* buffer, uint64_t length);
void ReadObjectArray(const uint8_t* buffer, uint64_t length, custom::ObjectArray& message);

// fixed + count x element size; the fixed length when the body cannot hold the count.
uint64_t ImageRectangleArrayExpectedLength(const uint8_t* buffer, uint64_t length);
void ReadImageRectangleArray(const uint8_t* buffer, uint64_t length, custom::ImageRectangleArray& message);
uint64_t ImageLineArrayExpectedLength(const uint8_t* buffer, uint64_t length);
void ReadImageLineArray(const uint8_t* buffer, uint64_t length, custom::ImageLineArray& message);

uint64_t RadarDetectArrayExpectedLength(const uint8_t* buffer, uint64_t length);
void ReadRadarDetectArray(const uint8_t* buffer, uint64_t length, custom::RadarDetectArray& message);
uint64_t RadarTrackArrayExpectedLength(const uint8_t* buffer, uint64_t length);
void ReadRadarTrackArray(const uint8_t* buffer, uint64_t length, custom::RadarTrackArray& message);

}  // namespace Tarn

#endif
