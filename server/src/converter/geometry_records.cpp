/*
 * Turns the bodies of the geometric data types into ROS messages. Each Parse function first
 * measures the body against the counts it carries, using CheckBodyLength with 64-bit lengths from
 * AddLength and MulLength, and only then reads fields through a RecordReader at fixed offsets. A
 * marker array is walked twice: SplitMarkerArray validates the total and notes where each marker
 * begins, then FillMarker reads each record from those offsets. The point cloud is split into
 * ParsePointCloud2Layout, which fills everything but the point bytes and says where they lie, and
 * ParsePointCloud2Body, which copies them.
 */
#include "converter/geometry_records.h"

#include <safe_mem_lib.h>

#include <string>

namespace Tarn {

namespace {

// Used to put offsets, lengths and counts into log texts.
std::string Decimal(uint64_t value)
{
    return std::to_string(value);
}

// The list records (path, polygon, grid cells) share one shape: a fixed part whose last
// four bytes are the element count, then that many elements of one size. Gives the
// count, or false (logged with the converter's incomplete-body text) when the body is
// too short to hold the count or its length differs from fixed + count x size.
bool CheckListLength(const RecordReader& body, uint64_t fixedLength, uint64_t elementSize, const ConverterTexts& texts,
    uint32_t& count)
{
    // When even the count lies outside the body, the fixed length alone is reported as expected,
    // which the short body cannot match.
    if (!body.Read(fixedLength - 4, count)) {
        return CheckBodyLength(fixedLength, body.Size(), texts);
    }
    // Example: a path with 2 poses needs 80 + 2 x 132 = 344 bytes; any other body length is
    // refused.
    return CheckBodyLength(AddLength(fixedLength, MulLength(count, elementSize)), body.Size(), texts);
}

// Four 4-byte channels r, g, b, a, 16 bytes in all, matching MARKER_COLOR_SIZE; the reads' results
// are not looked at, so the caller must already have bounded the offset.
void ReadColor(const RecordReader& body, uint64_t offset, std_msgs::ColorRGBA& color)
{
    body.Read(offset, color.r);
    body.Read(offset + 4, color.g);
    body.Read(offset + 8, color.b);
    body.Read(offset + 12, color.a);
}

}  // namespace

// Built on the first call and shared by every later one; the third to fifth entries make up the
// length message as prefix + expected + joiner + actual + suffix, the way SplitMarkerArray
// assembles it.
const ConverterTexts& MarkerTexts()
{
    static const ConverterTexts texts{
        "The input parameter \"const uint8_t *buffer\" in Marker Converter is null. Check whether jox-lib has sent "
        "data.",
        "Publisher<visualization_msgs::Marker> in MarkerConverter is not initialized. Memory may be insufficient. "
        "Release memory and restart Tarn",
        "An incomplete InternalMarker buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        std::string(LENGTH_SUFFIX) + NBSP,
    };
    return texts;
}

const ConverterTexts& MarkerArrayTexts()
{
    static const ConverterTexts texts{
        std::string("The input parameter \"const uint8_t *buffer\" in MarkerArrayConverter is null. Check whether "
                    "jox-lib has sent data.") + NBSP,
        std::string("Publisher<visualization_msgs::MarkerArray> in MarkerArrayConverter is not initialized. Memory "
                    "may be insufficient. Release memory and restart Tarn.") + NBSP,
        "An incomplete InternalMarkerArray buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        LENGTH_SUFFIX,
    };
    return texts;
}

const ConverterTexts& PathTexts()
{
    static const ConverterTexts texts{
        std::string("The input parameter \"const uint8_t *buffer\" in PathConverter is null. Check whether jox-lib "
                    "has sent data.") + NBSP,
        "Publisher<nav_msgs::Path> in PathConverter is not initialized. Memory may be insufficient. Release memory "
        "and restart Tarn",
        "An incomplete InternalPath buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        std::string(LENGTH_SUFFIX) + NBSP,
    };
    return texts;
}

const ConverterTexts& PolygonTexts()
{
    static const ConverterTexts texts{
        "The input parameter \"const uint8_t *buffer\" in PolygonConverter is null. Check whether jox-lib has send "
        "data ",
        "Publisher<geometry_msgs::PolygonStamped> in PolygonConverter is not initialized. Memory may be "
        "insufficient. Release memory and restart Tarn",
        "An incomplete internalPolygonStamped buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        std::string(LENGTH_SUFFIX) + NBSP,
    };
    return texts;
}

const ConverterTexts& PointCloud2Texts()
{
    static const ConverterTexts texts{
        "The input parameter \"const uint8_t *buffer\" in PointCloud2Converter is null. Check whether jox-lib has "
        "sent data.",
        "Publisher<sensor_msgs::PointCloud2> in PointCloud2Converter is not initialized. Memory may be "
        "insufficient. Release memory and restart Tarn",
        "An incomplete InternalPointCloud2buffer buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        std::string(LENGTH_SUFFIX) + NBSP,
    };
    return texts;
}

// The three length entries are empty because ParseOccupancyGridBody writes its own length
// messages.
const ConverterTexts& OccupancyGridTexts()
{
    static const ConverterTexts texts{
        "The input parameter \"const DataBuffer &buffer\" in mapConverter is null. Check whether jox-lib has sent "
        "data.",
        "Publisher<nav_msgs::OccupancyGrid> in mapConverter is not initialized. Memory may be insufficient. Release "
        "memory and restart Tarn.",
        "",
        "",
        "",
    };
    return texts;
}

const ConverterTexts& GridCellsTexts()
{
    static const ConverterTexts texts{
        "The input parameter \"const DataBuffer &buffer\" in GridCellsConverter is null. Check whether jox-lib has "
        "sent data.",
        "Publisher<nav_msgs::GridCells> in GridCellsConverter is not initialized. Memory may be insufficient. "
        "Release memory and restart Tarn.",
        "An incomplete InternalGridCells buffer is obtained. The expected length is ",
        LENGTH_JOINER,
        std::string(LENGTH_SUFFIX) + NBSP,
    };
    return texts;
}

// Example: 2 points and 1 colour give 772 + 48 + 16 = 836 bytes; even the largest counts, 772 +
// (2^32 - 1) x 40, fit in 64 bits.
uint64_t MarkerRecordLength(uint32_t pointCount, uint32_t colorCount)
{
    return AddLength(AddLength(MARKER_FIXED_LENGTH, MulLength(pointCount, MARKER_POINT_SIZE)),
        MulLength(colorCount, MARKER_COLOR_SIZE));
}

void FillMarker(const RecordReader& body, uint64_t offset, visualization_msgs::Marker& marker)
{
    body.ReadHeader(offset, marker.header);
    body.ReadText(offset + 76, 64, marker.ns);
    body.Read(offset + 140, marker.id);
    // Type and action travel as single bytes and are widened into the message's fields.
    uint8_t type = 0;
    uint8_t action = 0;
    body.Read(offset + 144, type);
    body.Read(offset + 145, action);
    marker.type = type;
    marker.action = action;
    // The pose takes the 56 bytes from 146 up to the scale at 202.
    ReadPose(body, offset + 146, marker.pose);
    body.Read(offset + 202, marker.scale.x);
    body.Read(offset + 210, marker.scale.y);
    body.Read(offset + 218, marker.scale.z);
    ReadColor(body, offset + 226, marker.color);
    body.Read(offset + 242, marker.lifetime.sec);
    body.Read(offset + 246, marker.lifetime.nsec);
    body.Read(offset + 250, marker.frame_locked);
    uint32_t pointCount = 0;
    uint32_t colorCount = 0;
    // Read again here so that FillMarker needs only the offset; they are the same bytes the caller
    // measured, so the loops below stay inside the checked span.
    body.Read(offset + 251, pointCount);
    body.Read(offset + 255, colorCount);
    body.ReadText(offset + 259, 256, marker.text);
    body.ReadText(offset + 515, 256, marker.mesh_resource);
    body.Read(offset + 771, marker.mesh_use_embedded_materials);

    // The caller has checked that the record, counts included, lies inside the body.
    uint64_t position = offset + MARKER_FIXED_LENGTH;
    marker.points.resize(pointCount);
    for (auto& point : marker.points) {
        ReadPoint(body, position, point);
        position += MARKER_POINT_SIZE;
    }
    marker.colors.resize(colorCount);
    for (auto& color : marker.colors) {
        ReadColor(body, position, color);
        position += MARKER_COLOR_SIZE;
    }
    RemoveLeadingSlash(marker.header.frame_id);
}

bool ParseMarkerBody(const uint8_t* buffer, uint32_t length, visualization_msgs::Marker& marker)
{
    const RecordReader body(buffer, length);
    uint32_t pointCount = 0;
    uint32_t colorCount = 0;
    // A body that ends before the counts cannot be measured: the fixed part is the least
    // it needs.
    uint64_t expected = MARKER_FIXED_LENGTH;
    // Example: a 100-byte body holds no counts, so 772 is expected and the body is refused; a
    // 900-byte body with P=5 and C=0 expects 772 + 120 = 892 and is refused as well, because the
    // length must match exactly.
    if (length >= MARKER_COUNTS_END) {
        body.Read(251, pointCount);
        body.Read(255, colorCount);
        expected = MarkerRecordLength(pointCount, colorCount);
    }
    if (!CheckBodyLength(expected, length, MarkerTexts())) {
        return false;
    }
    // Reached only when the body length equals the whole record, so every read in FillMarker lands
    // inside it.
    FillMarker(body, 0, marker);
    return true;
}

bool SplitMarkerArray(const uint8_t* buffer, uint32_t length, std::vector<uint64_t>& recordOffsets)
{
    const ConverterTexts& texts = MarkerArrayTexts();
    const RecordReader body(buffer, length);
    recordOffsets.clear();
    uint32_t markerCount = 0;
    // A body under 4 bytes has no count, and 4 is reported as the expected length.
    if (!body.Read(0, markerCount)) {
        return CheckBodyLength(MARKER_ARRAY_COUNT_LENGTH, length, texts);
    }
    // Keeps every offset at or below MARKER_ARRAY_OFFSET_LIMIT: it logs the sum that would pass
    // the limit and refuses the body.
    const auto overflow = [](uint64_t offset, uint64_t added) {
        LogConverterError(Decimal(offset) + " + " + Decimal(added) + " will large than " +
                          Decimal(MARKER_ARRAY_OFFSET_LIMIT) + LENGTH_SUFFIX);
        return false;
    };
    uint64_t offset = MARKER_ARRAY_COUNT_LENGTH;
    // The count comes from the client: the list grows only with records that really
    // begin inside the body, never by the count alone.
    for (uint32_t i = 0; i < markerCount; ++i) {
        // Written as a subtraction so that the test itself cannot wrap.
        if (offset > MARKER_ARRAY_OFFSET_LIMIT - MARKER_FIXED_LENGTH) {
            return overflow(offset, MARKER_FIXED_LENGTH);
        }
        // The fixed part, counts at 251 and 255 included, must be inside the body before those
        // counts are read.
        if (length < offset + MARKER_FIXED_LENGTH) {
            // Reported with the record's offset as the expected length, which may even
            // equal the body length (a count with no record behind it).
            LogConverterError(
                texts.lengthPrefix + Decimal(offset) + texts.lengthJoiner + Decimal(length) + texts.lengthSuffix);
            return false;
        }
        // Pushed before the full record length is known; after any later failure the list is
        // unspecified.
        recordOffsets.push_back(offset);
        uint32_t pointCount = 0;
        uint32_t colorCount = 0;
        body.Read(offset + 251, pointCount);
        body.Read(offset + 255, colorCount);
        // Example: with N=2 and a first record with P=1 and C=0, that record spans 796 bytes from
        // offset 4, so the second starts at 800.
        const uint64_t recordLength = MarkerRecordLength(pointCount, colorCount);
        if (offset + recordLength > MARKER_ARRAY_OFFSET_LIMIT) {
            return overflow(offset, recordLength);
        }
        offset += recordLength;
    }
    // After the last record the offset is the length the counts imply, so trailing bytes, or a
    // last record cut short, fail here; N=0 expects exactly 4 bytes.
    return CheckBodyLength(offset, length, texts);
}

bool ParseMarkerArrayBody(const uint8_t* buffer, uint32_t length, visualization_msgs::MarkerArray& array)
{
    std::vector<uint64_t> recordOffsets;
    if (!SplitMarkerArray(buffer, length, recordOffsets)) {
        return false;
    }
    const RecordReader body(buffer, length);
    // After a successful split there is one offset per counted marker, so this size equals N.
    array.markers.resize(recordOffsets.size());
    for (size_t i = 0; i < recordOffsets.size(); ++i) {
        FillMarker(body, recordOffsets[i], array.markers[i]);
    }
    return true;
}

bool ParsePathBody(const uint8_t* buffer, uint32_t length, nav_msgs::Path& path)
{
    const RecordReader body(buffer, length);
    uint32_t poseCount = 0;
    if (!CheckListLength(body, LIST_FIXED_LENGTH, PATH_POSE_SIZE, PathTexts(), poseCount)) {
        return false;
    }
    // The path's own frame id is kept as sent; the poses lose one leading '/'.
    body.ReadHeader(0, path.header);
    path.poses.resize(poseCount);
    // Elements start right after the 80-byte fixed part, whose last four bytes (76 to 79) hold the
    // count.
    uint64_t offset = LIST_FIXED_LENGTH;
    for (auto& pose : path.poses) {
        ReadHeaderWithoutSlash(body, offset, pose.header);
        ReadPose(body, offset + RECORD_HEADER_SIZE, pose.pose);
        offset += PATH_POSE_SIZE;
    }
    return true;
}

bool ParsePolygonBody(const uint8_t* buffer, uint32_t length, geometry_msgs::PolygonStamped& polygon)
{
    const RecordReader body(buffer, length);
    uint32_t pointCount = 0;
    if (!CheckListLength(body, LIST_FIXED_LENGTH, POLYGON_POINT_SIZE, PolygonTexts(), pointCount)) {
        return false;
    }
    // Unlike the path, the polygon's own frame id loses its leading '/'.
    ReadHeaderWithoutSlash(body, 0, polygon.header);
    polygon.polygon.points.resize(pointCount);
    uint64_t offset = LIST_FIXED_LENGTH;
    for (auto& point : polygon.polygon.points) {
        // The wire carries 8 bytes per coordinate (24 per point), but the polygon's Point32 holds
        // floats, so each point is read wide and then narrowed.
        geometry_msgs::Point wide;
        ReadPoint(body, offset, wide);
        point.x = static_cast<float>(wide.x);
        point.y = static_cast<float>(wide.y);
        point.z = static_cast<float>(wide.z);
        offset += POLYGON_POINT_SIZE;
    }
    return true;
}

bool ParsePointCloud2Layout(const uint8_t* buffer, uint32_t length, sensor_msgs::PointCloud2& cloud,
                            uint64_t& dataOffset, uint32_t& dataSize)
{
    const ConverterTexts& texts = PointCloud2Texts();
    const RecordReader body(buffer, length);
    uint32_t fieldCount = 0;
    dataSize = 0;
    // Both counts lie in the fixed part; if either falls outside the body, the 102-byte minimum is
    // reported.
    if (!body.Read(94, fieldCount) || !body.Read(98, dataSize)) {
        return CheckBodyLength(CLOUD_FIXED_LENGTH, length, texts);
    }
    // Example: 3 fields and 48 point bytes need 102 + 219 + 48 = 369 bytes exactly.
    const uint64_t fieldsEnd = AddLength(CLOUD_FIXED_LENGTH, MulLength(fieldCount, CLOUD_FIELD_SIZE));
    if (!CheckBodyLength(AddLength(fieldsEnd, dataSize), length, texts)) {
        return false;
    }

    ReadHeaderWithoutSlash(body, 0, cloud.header);
    body.Read(76, cloud.height);
    body.Read(80, cloud.width);
    body.Read(84, cloud.is_bigendian);
    body.Read(85, cloud.point_step);
    body.Read(89, cloud.row_step);
    body.Read(93, cloud.is_dense);
    cloud.fields.resize(fieldCount);
    uint64_t offset = CLOUD_FIXED_LENGTH;
    // Each 73-byte descriptor holds a 4-byte offset, a 1-byte datatype, a 4-byte count and a
    // 64-byte name.
    for (auto& field : cloud.fields) {
        body.Read(offset, field.offset);
        body.Read(offset + 4, field.datatype);
        body.Read(offset + 5, field.count);
        body.ReadText(offset + 9, 64, field.name);
        offset += CLOUD_FIELD_SIZE;
    }
    // The dimensions and field offsets go out as the client sent them: the point bytes are one opaque
    // block whose length the formula above has checked, and subscribers judge the layout themselves.
    dataOffset = fieldsEnd;
    return true;
}

bool ParsePointCloud2Body(const uint8_t* buffer, uint32_t length, sensor_msgs::PointCloud2& cloud)
{
    uint64_t dataOffset = 0;
    uint32_t dataSize = 0;
    if (!ParsePointCloud2Layout(buffer, length, cloud, dataOffset, dataSize)) {
        return false;
    }
    // The point bytes travel as one block, never point by point; the length was checked above.
    if (dataSize != 0) {
        cloud.data.assign(buffer + dataOffset, buffer + dataOffset + dataSize);
    }
    return true;
}

bool ParseOccupancyGridBody(const uint8_t* buffer, uint32_t length, nav_msgs::OccupancyGrid& grid)
{
    // Checked here with its own message because OccupancyGridTexts has no length texts.
    if (length < GRID_FIXED_LENGTH) {
        LogConverterError("An incomplete InternalOccupancyGrid buffer is obtained. The received length is " +
                          Decimal(length) + ", which is smaller than the length " + Decimal(GRID_FIXED_LENGTH) +
                          " of the InternalOccupancyGrid. Check whether jox-lib and Tarn versions are matched.");
        return false;
    }
    const RecordReader body(buffer, length);
    uint32_t width = 0;
    uint32_t height = 0;
    body.Read(88, width);
    body.Read(92, height);
    // Both factors are below 2^32, so their 64-bit product is exact. The cells are
    // counted against the body before anything is allocated for them.
    const uint64_t cellCount = width == 0 ? 0 : static_cast<uint64_t>(width) * height;
    const uint64_t actualCells = length - GRID_FIXED_LENGTH;
    // Example: width 4 and height 3 need 12 cell bytes, so the body must be 164 bytes; width 0
    // expects no cells, whatever the height.
    if (cellCount != actualCells) {
        LogConverterError(
            "An incorrect InternalOccupancyGrid buffer is obtained. The expected byte length of the data field in "
            "the OccupancyGrid is " +
            Decimal(cellCount) + " = " + Decimal(width) + "(width)x" + Decimal(height) +
            "(height). while the actual byte length is " + Decimal(actualCells) +
            ". Check whether the data field of the OccupancyGrid sent is correct.");
        return false;
    }

    ReadHeaderWithoutSlash(body, 0, grid.header);
    body.Read(76, grid.info.map_load_time.sec);
    body.Read(80, grid.info.map_load_time.nsec);
    body.Read(84, grid.info.resolution);
    grid.info.width = width;
    grid.info.height = height;
    ReadPose(body, 96, grid.info.origin);
    if (cellCount != 0) {
        // Cells are copied as signed bytes straight from the body, one per cell, in the order
        // sent.
        const auto* cells = reinterpret_cast<const int8_t*>(buffer + GRID_FIXED_LENGTH);
        grid.data.assign(cells, cells + cellCount);
    }
    return true;
}

bool ParseGridCellsBody(const uint8_t* buffer, uint32_t length, nav_msgs::GridCells& cells)
{
    const RecordReader body(buffer, length);
    uint32_t cellCount = 0;
    // Example: 2 cells need 88 + 48 = 136 bytes; the count sits at 84, in the last four bytes of
    // the fixed part.
    if (!CheckListLength(body, GRID_CELLS_FIXED_LENGTH, GRID_CELL_SIZE, GridCellsTexts(), cellCount)) {
        return false;
    }
    ReadHeaderWithoutSlash(body, 0, cells.header);
    // Cell width and height follow the 76-byte header, ahead of the count at 84.
    body.Read(76, cells.cell_width);
    body.Read(80, cells.cell_height);
    cells.cells.resize(cellCount);
    uint64_t offset = GRID_CELLS_FIXED_LENGTH;
    for (auto& cell : cells.cells) {
        ReadPoint(body, offset, cell);
        offset += GRID_CELL_SIZE;
    }
    return true;
}

}  // namespace Tarn
