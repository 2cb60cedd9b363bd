/*
 * Decodes the perception and radar record bodies into custom ROS messages. Each format pairs an
 * ExpectedLength function, which reads only counts, with a Read function that fills the message
 * through RecordReader at fixed byte offsets. Video, image rectangles, image lines and radar
 * detections and tracks are counted arrays, with an expected length of the fixed part plus count
 * times element size. The object array has nested counts and is measured by walking every object.
 * The readers also guard themselves: ReadElements and ReadObjectArray read no elements when the
 * body disagrees with its counts, and ReadVideoHeader clamps the data to the bytes present.
 */
#include "converter/perception_records.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include <safe_mem_lib.h>

namespace Tarn {

namespace {

// fixed + count x element size, with the count read from countOffset; the fixed length
// when the body is too short to hold the count.
uint64_t CountedExpectedLength(const uint8_t* buffer, uint64_t length, uint64_t fixedLength, uint64_t countOffset,
    uint64_t elementSize)
{
    // As an example, a fixed length of 100, a count of 3 and an element size of 20 give 100 + 3 x
    // 20 = 160.
    const RecordReader body(buffer, length);
    uint32_t count = 0;
    // A body shorter than its fixed part gets the fixed length back. That differs from its actual
    // length, so the caller's comparison fails without a count ever being read.
    if (length < fixedLength || !body.Read(countOffset, count)) {
        return fixedLength;
    }
    return AddLength(fixedLength, MulLength(count, elementSize));
}

// The three components are consecutive 8-byte fields at offset, offset + 8 and offset + 16.
void ReadVector(const RecordReader& body, uint64_t offset, geometry_msgs::Vector3& vector)
{
    body.Read(offset, vector.x);
    body.Read(offset + 8, vector.y);
    body.Read(offset + 16, vector.z);
}

// One InternalObject at offset; returns the offset behind its last path.
uint64_t ReadObject(const RecordReader& body, uint64_t offset, custom::Object& object)
{
    body.ReadHeader(offset, object.header);  // the object's frame id is kept as sent
    body.Read(offset + 76, object.objectId);
    body.Read(offset + 80, object.trackId);
    body.Read(offset + 84, object.existenceProbability);
    body.Read(offset + 92, object.measurementAgeCount);
    body.Read(offset + 96, object.classification);
    body.Read(offset + 97, object.classificationConfidence);
    body.Read(offset + 105, object.classificationAgeSeconds);
    body.Read(offset + 113, object.classificationAgeCount);
    ReadPoint(body, offset + 117, object.objectBoxCenter);
    ReadPoint(body, offset + 141, object.objectBoxCenterCovariance);
    ReadPoint(body, offset + 165, object.objectBoxSize);
    ReadPoint(body, offset + 189, object.objectBoxSizeCovariance);
    body.Read(offset + 213, object.objectBoxOrientation);
    body.Read(offset + 221, object.objectBoxOrientationCovariance);
    // The polygon count lies inside the fixed part, but its points follow that part. It is held in
    // a local until the variable part is read.
    uint32_t polygonCount = 0;
    body.Read(offset + 229, polygonCount);
    ReadPoint(body, offset + 233, object.referencePoint);
    ReadPoint(body, offset + 257, object.referencePointCovariance);
    ReadVector(body, offset + 281, object.velocity.twist.linear);
    ReadVector(body, offset + 305, object.velocity.twist.angular);
    for (size_t i = 0; i < object.velocity.covariance.size(); ++i) {
        body.Read(offset + 329 + 8 * i, object.velocity.covariance[i]);
    }
    body.Read(offset + 617, object.boxImage.x);
    body.Read(offset + 625, object.boxImage.y);
    body.Read(offset + 633, object.boxImage.width);
    body.Read(offset + 641, object.boxImage.height);
    uint32_t imagePointCount = 0;
    uint32_t pathCount = 0;
    body.Read(offset + 649, imagePointCount);
    body.Read(offset + 653, pathCount);
    body.Read(offset + 657, object.intentionTimeStep);
    body.ReadText(offset + 665, 256, object.textDisplay);

    // The variable part runs in this order: polygon points, image points, then paths.
    // ObjectArrayExpectedLength walks the same order with the same sizes, so a layout change must
    // be made in both places.
    uint64_t position = offset + OBJECT_FIXED_LENGTH;
    // The counts are used as read. ReadObjectArray calls this only after ObjectArrayExpectedLength
    // has matched the body length, and that walk bounds every count by the body.
    object.boxPolygon.points.resize(polygonCount);
    for (auto& point : object.boxPolygon.points) {
        // The body carries three 8-byte values per point, while the message point holds floats, so
        // each coordinate is narrowed after reading.
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        body.Read(position, x);
        body.Read(position + 8, y);
        body.Read(position + 16, z);
        point.x = static_cast<float>(x);
        point.y = static_cast<float>(y);
        point.z = static_cast<float>(z);
        position += OBJECT_POLYGON_POINT_SIZE;
    }
    object.boxImagePolygon.resize(imagePointCount);
    for (auto& point : object.boxImagePolygon) {
        body.Read(position, point.x);
        body.Read(position + 8, point.y);
        position += OBJECT_IMAGE_POINT_SIZE;
    }
    object.intentionPaths.resize(pathCount);
    // Each path starts with its own pose count. The position steps past OBJECT_PATH_COUNT_SIZE
    // before the poses, exactly as the length walk does.
    for (auto& path : object.intentionPaths) {
        uint32_t poseCount = 0;
        body.Read(position, poseCount);
        position += OBJECT_PATH_COUNT_SIZE;
        path.poses.resize(poseCount);
        for (auto& pose : path.poses) {
            // Six fields are read per pose at 8-byte steps: x, y, theta and three variances. The
            // position then advances by OBJECT_PATH_POSE_SIZE.
            body.Read(position, pose.x);
            body.Read(position + 8, pose.y);
            body.Read(position + 16, pose.theta);
            body.Read(position + 24, pose.variance[0]);
            body.Read(position + 32, pose.variance[1]);
            body.Read(position + 40, pose.variance[2]);
            position += OBJECT_PATH_POSE_SIZE;
        }
    }
    // Objects have no fixed stride, so the caller starts the next object at this returned
    // position.
    return position;
}

// Rectangles have a fixed size, IMAGE_RECTANGLE_SIZE, so ReadElements places element i at fixed
// length + i x that size.
void ReadImageRectangle(const RecordReader& body, uint64_t offset, custom::ImageRectangle& element)
{
    ReadHeaderWithoutSlash(body, offset, element.header);
    body.Read(offset + 76, element.rectImage.x);
    body.Read(offset + 84, element.rectImage.y);
    body.Read(offset + 92, element.rectImage.width);
    body.Read(offset + 100, element.rectImage.height);
    body.Read(offset + 108, element.classification);
    body.Read(offset + 109, element.classificationConfidence);
    body.Read(offset + 117, element.classificationAgeSeconds);
    body.Read(offset + 125, element.classificationAgeCount);
    body.ReadText(offset + 129, 256, element.textDisplay);
}

void ReadImageLine(const RecordReader& body, uint64_t offset, custom::ImageLine& element)
{
    ReadHeaderWithoutSlash(body, offset, element.header);
    body.Read(offset + 76, element.startPoint.x);
    body.Read(offset + 84, element.startPoint.y);
    body.Read(offset + 92, element.endPoint.x);
    body.Read(offset + 100, element.endPoint.y);
    body.Read(offset + 108, element.a);
    body.Read(offset + 116, element.b);
    body.Read(offset + 124, element.c);
    body.Read(offset + 132, element.d);
    body.Read(offset + 140, element.classification);
    body.Read(offset + 141, element.classificationConfidence);
    body.Read(offset + 149, element.classificationAgeSeconds);
    body.Read(offset + 157, element.classificationAgeCount);
    body.ReadText(offset + 161, 256, element.textDisplay);
}

// The header, the array's sensor id and the status block that open both radar records.
template <typename M>
void ReadRadarFixedPart(const RecordReader& body, M& message)
{
    // Both radar records share this layout up to byte 108. Their element count follows at 109.
    ReadHeaderWithoutSlash(body, 0, message.header);
    body.Read(76, message.sensorId);
    custom::RadarState& state = message.radarState;
    body.Read(77, state.sensorId);
    body.Read(78, state.nvmReadStatus);
    body.Read(79, state.nvmWriteStatus);
    body.Read(80, state.persistentError);
    body.Read(81, state.temporaryError);
    body.Read(82, state.interferenceError);
    body.Read(83, state.temperatureError);
    body.Read(84, state.voltageError);
    body.Read(85, state.maxDistance);
    body.Read(87, state.sortIndex);
    body.Read(88, state.radarPower);
    body.Read(89, state.ctrlRelay);
    body.Read(90, state.outputType);
    body.Read(91, state.sendQuality);
    body.Read(92, state.sendExtinfo);
    body.Read(93, state.motionRxState);
    body.Read(94, state.rcsThreshold);
    body.Read(95, state.blockError);
    body.Read(96, state.broadcastError);
    body.Read(97, state.electricAxisError);
    body.Read(98, state.configError);
    body.Read(99, state.calibrationError);
    body.Read(100, state.connectorDirection);
    body.Read(101, state.can0WorkMode);
    body.Read(102, state.can1WorkMode);
    body.Read(103, state.dualCanMode);
    body.Read(104, state.timmingMode);
    body.Read(105, state.powerMode);
    body.Read(106, state.performanceMode);
    body.Read(107, state.radarPosition);
    body.Read(108, state.hwError);
}

// Reads consecutive float32 fields starting at offset, in the order given.
void ReadFloats(const RecordReader& body, uint64_t offset, std::initializer_list<float*> fields)
{
    // Each float takes 4 bytes, so the order of the list is the order on the wire. Inserting a
    // field shifts every later one and the single-byte fields after them.
    for (float* field : fields) {
        body.Read(offset, *field);
        offset += 4;
    }
}

void ReadRadarDetect(const RecordReader& body, uint64_t offset, custom::RadarDetect& d)
{
    body.Read(offset, d.id);
    body.Read(offset + 1, d.idPair);
    body.Read(offset + 2, d.coordinate);
    // Seventeen floats from offset + 3 end at offset + 3 + 17 x 4 = offset + 71, where the
    // one-byte fields begin.
    ReadFloats(body, offset + 3,
        {&d.x, &d.y, &d.z, &d.vx, &d.vy, &d.rcs, &d.snr, &d.xRms, &d.yRms, &d.zRms, &d.vxRms, &d.vyRms, &d.xQuality,
            &d.yQuality, &d.zQuality, &d.vxQuality, &d.vyQuality});
    body.Read(offset + 71, d.existProbability);
    body.Read(offset + 72, d.falseProbability);
    body.Read(offset + 73, d.movProperty);
    body.Read(offset + 74, d.invalidState);
    body.Read(offset + 75, d.ambiguity);
}

void ReadRadarTrack(const RecordReader& body, uint64_t offset, custom::RadarTrack& t)
{
    body.Read(offset, t.id);
    body.Read(offset + 1, t.idState);
    // Forty-one floats from offset + 2 end at offset + 2 + 41 x 4 = offset + 166, the offset of
    // existProbability.
    ReadFloats(body, offset + 2,
        {&t.lifetime, &t.x, &t.y, &t.z, &t.vx, &t.vy, &t.ax, &t.ay, &t.rcs, &t.snr, &t.xRms, &t.yRms, &t.zRms,
            &t.vxRms, &t.vyRms, &t.axRms, &t.ayRms, &t.orientation, &t.orientRms, &t.yawRate, &t.length, &t.width,
            &t.height, &t.yawRateRms, &t.lengthRms, &t.widthRms, &t.heightRms, &t.xQuality, &t.yQuality,
            &t.zQuality, &t.vxQuality, &t.vyQuality, &t.axQuality, &t.ayQuality, &t.orientationQuality,
            &t.yawRateQuality, &t.lengthQuality, &t.widthQuality, &t.heightQuality, &t.underpassProbability,
            &t.overpassProbability});
    body.Read(offset + 166, t.existProbability);
    body.Read(offset + 167, t.movProperty);
    body.Read(offset + 168, t.trackState);
    body.Read(offset + 169, t.trackType);
}

// The elements of a counted array: element i at fixed + i x size. The caller has checked
// the length, so the count is bounded by the body.
template <typename E, typename ReadElement>
void ReadElements(const RecordReader& body, uint64_t fixedLength, uint64_t countOffset, uint64_t elementSize,
    std::vector<E>& list, ReadElement readElement)
{
    uint32_t count = 0;
    body.Read(countOffset, count);
    // As an example, a 200-byte body with a fixed length of 100 leaves 100 bytes. A count of 6
    // with 20-byte elements needs 120, so it is rejected. std::min keeps the unsigned subtraction
    // from wrapping when the body is shorter than its fixed part.
    if (MulLength(count, elementSize) > body.Size() - std::min(body.Size(), fixedLength)) {
        return;  // not a checked body: read nothing rather than past it
    }
    // The list is sized only after the check, so an oversized count never allocates.
    list.resize(count);
    for (uint64_t i = 0; i < count; ++i) {
        readElement(body, fixedLength + i * elementSize, list[i]);
    }
}

}  // namespace

uint64_t VideoExpectedLength(const uint8_t* buffer, uint64_t length)
{
    // With element size 1, the count at 76 is the number of data bytes that follow the fixed part.
    return CountedExpectedLength(buffer, length, VIDEO_FIXED_LENGTH, 76, 1);
}

void ReadVideoHeader(const uint8_t* buffer, uint64_t length, custom::Video& message, const uint8_t*& data,
                     uint32_t& dataSize)
{
    const RecordReader body(buffer, length);
    ReadHeaderWithoutSlash(body, 0, message.header);
    uint32_t dataLength = 0;
    body.Read(76, dataLength);
    // Bounded by what the body holds, so that even an unchecked body is never read past its end.
    const uint64_t available = length > VIDEO_FIXED_LENGTH ? length - VIDEO_FIXED_LENGTH : 0;
    // As an example, a dataLength of 1000 with only 600 bytes behind the fixed part gives a
    // dataSize of 600.
    dataSize = static_cast<uint32_t>(std::min<uint64_t>(dataLength, available));
    // With nothing to copy, the pointer is null rather than pointing at the end of the body.
    data = dataSize == 0 ? nullptr : buffer + VIDEO_FIXED_LENGTH;
}

bool ReadVideo(const uint8_t* buffer, uint64_t length, custom::Video& message, int& copyError)
{
    copyError = 0;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    ReadVideoHeader(buffer, length, message, data, dataSize);
    uint32_t dataLength = 0;
    // The raw count is read again because ReadVideoHeader reports only the clamped size. The two
    // differ only when the body is shorter than its count.
    RecordReader(buffer, length).Read(76, dataLength);
    if (dataLength > dataSize) {
        // A body shorter than its count (only an unchecked one): memcpy_s refuses and says why.
        message.data.resize(dataSize);
        copyError = static_cast<int>(memcpy_s(message.data.data(), message.data.size(), data, dataLength));
        return copyError == 0;
    }
    // One block copy, without filling the vector first.
    message.data.assign(data, data + dataSize);
    return true;
}

uint64_t ObjectArrayExpectedLength(const uint8_t* buffer, uint64_t length)
{
    const RecordReader body(buffer, length);
    uint32_t objectCount = 0;
    // An unreadable count means the body cannot even hold the array header.
    if (!body.Read(76, objectCount)) {
        return OBJECT_ARRAY_INCOMPLETE;
    }
    uint64_t offset = OBJECT_ARRAY_FIXED_LENGTH;
    // Every object takes at least its fixed part and every path at least its count, and
    // the walk stops as soon as it passes the end: it never runs longer than the body.
    for (uint32_t object = 0; object < objectCount; ++object) {
        // Checking the whole fixed part first keeps the three count reads below inside the body.
        if (!body.Contains(offset, OBJECT_FIXED_LENGTH)) {
            return OBJECT_ARRAY_INCOMPLETE;
        }
        uint32_t polygonCount = 0;
        uint32_t imagePointCount = 0;
        uint32_t pathCount = 0;
        body.Read(offset + 229, polygonCount);
        body.Read(offset + 649, imagePointCount);
        body.Read(offset + 653, pathCount);
        // Polygon and image points are added together and checked once. Each path, however, needs
        // its count read from the body, so paths are checked one by one.
        offset = AddLength(offset, OBJECT_FIXED_LENGTH);
        offset = AddLength(offset, MulLength(polygonCount, OBJECT_POLYGON_POINT_SIZE));
        offset = AddLength(offset, MulLength(imagePointCount, OBJECT_IMAGE_POINT_SIZE));
        // The comparison is >, not >=, so an object that ends exactly at the body's end is
        // complete.
        if (offset > length) {
            return OBJECT_ARRAY_INCOMPLETE;
        }
        for (uint32_t path = 0; path < pathCount; ++path) {
            uint32_t poseCount = 0;
            if (!body.Read(offset, poseCount)) {
                return OBJECT_ARRAY_INCOMPLETE;
            }
            offset = AddLength(offset + OBJECT_PATH_COUNT_SIZE, MulLength(poseCount, OBJECT_PATH_POSE_SIZE));
            if (offset > length) {
                return OBJECT_ARRAY_INCOMPLETE;
            }
        }
    }
    // For a well-formed body this equals the length. Trailing bytes make it smaller, which
    // ReadObjectArray treats as a mismatch just as it treats a short body.
    return offset;
}

void ReadObjectArray(const uint8_t* buffer, uint64_t length, custom::ObjectArray& message)
{
    // The walk is repeated here, so this reader never relies on its caller having compared the
    // lengths.
    if (ObjectArrayExpectedLength(buffer, length) != length) {
        return;  // not a checked body: the counts cannot be trusted
    }
    const RecordReader body(buffer, length);
    ReadHeaderWithoutSlash(body, 0, message.header);
    uint32_t objectCount = 0;
    body.Read(76, objectCount);
    // The reserve is bounded because the check above means every object occupies at least
    // OBJECT_FIXED_LENGTH bytes of the body.
    message.objectList.reserve(objectCount);
    uint64_t offset = OBJECT_ARRAY_FIXED_LENGTH;
    for (uint32_t i = 0; i < objectCount; ++i) {
        custom::Object object;
        // Objects are read back to back, each starting where the previous one's last path ended.
        offset = ReadObject(body, offset, object);
        message.objectList.push_back(std::move(object));
    }
}

uint64_t ImageRectangleArrayExpectedLength(const uint8_t* buffer, uint64_t length)
{
    // Rectangles and lines share the fixed part and the count offset; only the element size
    // differs.
    return CountedExpectedLength(buffer, length, IMAGE_ARRAY_FIXED_LENGTH, 76, IMAGE_RECTANGLE_SIZE);
}

void ReadImageRectangleArray(const uint8_t* buffer, uint64_t length, custom::ImageRectangleArray& message)
{
    const RecordReader body(buffer, length);
    ReadHeaderWithoutSlash(body, 0, message.header);
    ReadElements(body, IMAGE_ARRAY_FIXED_LENGTH, 76, IMAGE_RECTANGLE_SIZE, message.imageRectangleList,
        ReadImageRectangle);
}

uint64_t ImageLineArrayExpectedLength(const uint8_t* buffer, uint64_t length)
{
    return CountedExpectedLength(buffer, length, IMAGE_ARRAY_FIXED_LENGTH, 76, IMAGE_LINE_SIZE);
}

void ReadImageLineArray(const uint8_t* buffer, uint64_t length, custom::ImageLineArray& message)
{
    const RecordReader body(buffer, length);
    ReadHeaderWithoutSlash(body, 0, message.header);
    ReadElements(body, IMAGE_ARRAY_FIXED_LENGTH, 76, IMAGE_LINE_SIZE, message.imageLines, ReadImageLine);
}

uint64_t RadarDetectArrayExpectedLength(const uint8_t* buffer, uint64_t length)
{
    // The count sits at 109, right after the status block that ReadRadarFixedPart reads.
    return CountedExpectedLength(buffer, length, RADAR_ARRAY_FIXED_LENGTH, 109, RADAR_DETECT_SIZE);
}

void ReadRadarDetectArray(const uint8_t* buffer, uint64_t length, custom::RadarDetectArray& message)
{
    const RecordReader body(buffer, length);
    // There is no whole-body length check here. ReadElements refuses a count the body cannot hold,
    // but the fixed fields are read either way.
    ReadRadarFixedPart(body, message);
    ReadElements(body, RADAR_ARRAY_FIXED_LENGTH, 109, RADAR_DETECT_SIZE, message.detectList, ReadRadarDetect);
}

uint64_t RadarTrackArrayExpectedLength(const uint8_t* buffer, uint64_t length)
{
    return CountedExpectedLength(buffer, length, RADAR_ARRAY_FIXED_LENGTH, 109, RADAR_TRACK_SIZE);
}

void ReadRadarTrackArray(const uint8_t* buffer, uint64_t length, custom::RadarTrackArray& message)
{
    const RecordReader body(buffer, length);
    // This reads the same fixed part as the detection array, then tracks with their own element
    // size from the same count offset.
    ReadRadarFixedPart(body, message);
    ReadElements(body, RADAR_ARRAY_FIXED_LENGTH, 109, RADAR_TRACK_SIZE, message.trackList, ReadRadarTrack);
}

}  // namespace Tarn
