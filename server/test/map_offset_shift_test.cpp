// The per-type map offset functions: for every message type that carries map coordinates,
// exactly the x and y of the named fields change (z, orientations, sizes, velocities and
// every other field stay, byte for byte), the marker rule follows the marker type, and the
// 32-bit fields are widened, shifted and rounded back.

#include <gtest/gtest.h>

#include <ros/serialization.h>

#include "common/map_offset_filter_setting_file.h"
#include "converter/map_offset.h"
#include "converter/map_offset_geometry.h"
#include "converter/map_offset_perception.h"

namespace {

// With a fractional x offset and a negative y offset, a swapped axis, a wrong sign or a rounded
// offset changes the compared bytes.
constexpr double X_OFFSET = 100.25;
constexpr double Y_OFFSET = -50.5;

template <typename M>
std::vector<uint8_t> Serialize(const M& message)
{
    // The buffer is sized to exactly the serialized length before writing. Comparing two such
    // vectors therefore compares every field, including header seq, stamp and frame strings, and
    // not only the coordinates.
    std::vector<uint8_t> bytes(ros::serialization::serializationLength(message));
    ros::serialization::OStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ros::serialization::serialize(stream, message);
    return bytes;
}

class MapOffsetShiftTest : public ::testing::Test {
protected:
    // Each test gets a fresh fixture, so this runs before every test. Changing filter_ inside one
    // test, as OffsetsAreReadAtTheTimeOfTheCall does, cannot leak into another.
    void SetUp() override
    {
        filter_.SetXOffset(X_OFFSET);
        filter_.SetYOffset(Y_OFFSET);
    }

    // Shifts `message` and compares it, serialized, with `expected`: nothing but the
    // fields the test moved itself may differ.
    template <typename M>
    void ExpectShiftedTo(M message, const M& expected)
    {
        // The message is taken by value, so the caller's original stays unshifted and can be
        // reused afterwards. The marker test relies on this when it pushes the same marker into an
        // array.
        Tarn::ShiftMapCoordinates(message, filter_);
        EXPECT_EQ(Serialize(message), Serialize(expected));
    }

    // These are the offsets passed to every ShiftMapCoordinates call in the fixture's tests.
    Tarn::MapOffsetFilterSettingFile filter_;
};

geometry_msgs::Point P(double x, double y, double z)
{
    geometry_msgs::Point p;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

geometry_msgs::Point32 P32(float x, float y, float z)
{
    geometry_msgs::Point32 p;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

std_msgs::Header H(const std::string& frame)
{
    // A non-zero seq and stamp make the header bytes differ from a default header, so a shift that
    // reset or touched the header would fail the byte comparison.
    std_msgs::Header header;
    header.seq = 5;
    header.stamp = ros::Time(1700000000, 42);
    header.frame_id = frame;
    return header;
}

// The expected value is computed in double by subtracting each offset. For example, (1000.5,
// 2000.5) becomes 1000.5 - 100.25 = 900.25 and 2000.5 + 50.5 = 2051, and z is left as it was.
void Shift(geometry_msgs::Point& p)
{
    p.x -= X_OFFSET;
    p.y -= Y_OFFSET;
}

void Shift(float& x, float& y)
{
    // The float is widened to double, shifted, and rounded to float once at the end. This is the
    // rule every 32-bit coordinate field is expected to follow.
    x = static_cast<float>(static_cast<double>(x) - X_OFFSET);
    y = static_cast<float>(static_cast<double>(y) - Y_OFFSET);
}

TEST_F(MapOffsetShiftTest, StampedPointPoseAndTransform)
{
    geometry_msgs::PointStamped point;
    point.header = H("map");
    point.point = P(1000.5, 2000.5, 3.5);
    auto shiftedPoint = point;
    Shift(shiftedPoint.point);
    ExpectShiftedTo(point, shiftedPoint);

    geometry_msgs::PoseStamped pose;
    pose.header = H("map");
    pose.pose.position = P(-7.0, 8.0, 9.0);
    // A non-identity orientation makes the comparison fail if the shift wrote anything into the
    // quaternion.
    pose.pose.orientation.x = 0.5;
    pose.pose.orientation.w = 0.5;
    auto shiftedPose = pose;
    Shift(shiftedPose.pose.position);
    ExpectShiftedTo(pose, shiftedPose);

    geometry_msgs::TransformStamped transform;
    transform.header = H("map");
    transform.child_frame_id = "base_link";
    transform.transform.translation.x = 11.0;
    transform.transform.translation.y = 12.0;
    transform.transform.translation.z = 13.0;
    transform.transform.rotation.z = 1.0;
    auto shiftedTransform = transform;
    // The translation is a Vector3, not a Point, so the Point helper does not apply and the
    // expected values are shifted by hand. child_frame_id and the rotation must stay.
    shiftedTransform.transform.translation.x -= X_OFFSET;
    shiftedTransform.transform.translation.y -= Y_OFFSET;
    ExpectShiftedTo(transform, shiftedTransform);
}

TEST_F(MapOffsetShiftTest, PathGridAndGridCells)
{
    nav_msgs::Path path;
    path.header = H("map");
    for (int i = 0; i < 3; ++i) {
        geometry_msgs::PoseStamped pose;
        // Each pose carries its own header with a frame other than the path's, and all of them are
        // still expected to move. For i = 0 the pose at the origin goes to (-100.25, 50.5).
        pose.header = H("pose_frame");
        pose.pose.position = P(10.0 * i, 20.0 * i, 30.0 * i);
        pose.pose.orientation.y = 0.25 * i;
        path.poses.push_back(pose);
    }
    auto shiftedPath = path;
    for (auto& pose : shiftedPath.poses) {
        Shift(pose.pose.position);
    }
    ExpectShiftedTo(path, shiftedPath);

    nav_msgs::OccupancyGrid grid;
    grid.header = H("map");
    grid.info.resolution = 0.5F;
    grid.info.width = 2;
    grid.info.height = 2;
    grid.info.origin.position = P(300.0, 400.0, 1.0);
    grid.info.origin.orientation.w = 1.0;
    grid.data = {0, 50, 100, -1};
    auto shiftedGrid = grid;
    // Only the origin position moves. Resolution, width, height, the cell data and the orientation
    // stay byte for byte.
    Shift(shiftedGrid.info.origin.position);
    ExpectShiftedTo(grid, shiftedGrid);

    nav_msgs::GridCells cells;
    cells.header = H("map");
    // Cell width and height stay; only the x and y of each cell centre are shifted.
    cells.cell_width = 1.5F;
    cells.cell_height = 2.5F;
    cells.cells = {P(1, 2, 3), P(4, 5, 6)};
    auto shiftedCells = cells;
    for (auto& cell : shiftedCells.cells) {
        Shift(cell);
    }
    ExpectShiftedTo(cells, shiftedCells);
}

TEST_F(MapOffsetShiftTest, PolygonPointsAreShiftedIn64BitsAndRoundedTo32)
{
    geometry_msgs::PolygonStamped polygon;
    polygon.header = H("map");
    // The float spacing at 1e8 is 8. So 1e8 - 100.25 = 99999899.75 in double, which rounds to
    // 99999896, the nearest multiple of 8; 0.1F and 45000.3F test values that floats cannot hold
    // exactly.
    polygon.polygon.points = {P32(100000000.0F, 1.5F, 2.0F), P32(0.1F, 0.2F, 0.3F), P32(45000.3F, -1.0F, 0.0F)};
    auto shifted = polygon;
    for (auto& point : shifted.polygon.points) {
        Shift(point.x, point.y);
    }
    ExpectShiftedTo(polygon, shifted);

    // The value is rounded back to 32 bits: the 0.5 step is below the float's spacing at 1e8.
    Tarn::MapOffsetFilterSettingFile half;
    // This second filter sets only the x offset. The checks that follow read only x, so whatever y
    // offset it holds does not matter to them.
    half.SetXOffset(0.5);
    geometry_msgs::PolygonStamped large;
    large.polygon.points = {P32(100000000.0F, 0.0F, 0.0F)};
    Tarn::ShiftMapCoordinates(large, half);
    // In double the result is 99999999.5. That lies 0.5 from 1e8 and 7.5 from the next float
    // below, 99999992, so it rounds back to 1e8.
    EXPECT_EQ(large.polygon.points[0].x, 100000000.0F);
    // 0.1f widened is 0.100000001490116..., so 0.1f - 0.05 (64-bit) rounds to the float
    // nearest 0.050000001490116, not to 0.05f computed in 32 bits.
    half.SetXOffset(0.05);
    large.polygon.points = {P32(0.1F, 0.0F, 0.0F)};
    // The same filter object now holds 0.05, and the new points vector replaces the old one, so
    // only this single point is shifted.
    Tarn::ShiftMapCoordinates(large, half);
    EXPECT_EQ(large.polygon.points[0].x, static_cast<float>(static_cast<double>(0.1F) - 0.05));
}

TEST_F(MapOffsetShiftTest, ObjectArrayShiftsBoxCentresAndBoxPolygonsOnly)
{
    custom::ObjectArray array;
    array.header = H("map");
    for (int i = 0; i < 2; ++i) {
        custom::Object object;
        object.header = H("object");
        object.objectId = i;
        object.objectBoxCenter = P(1000.0 + i, 2000.0 + i, 5.0);
        // objectBoxSize and referencePoint are Points too, but they must stay unchanged. Only
        // objectBoxCenter and the box polygon move.
        object.objectBoxSize = P(4.0, 2.0, 1.5);
        for (int k = 0; k < 4; ++k) {
            // Adding i to y keeps the two objects' polygons distinct, so a shift applied to the
            // wrong object would show.
            object.boxPolygon.points.push_back(P32(10.0F * k, 20.0F * k + i, 1.0F));
        }
        object.referencePoint = P(700.0, 800.0, 0.0);
        object.velocity.twist.linear.x = 3.0;
        object.boxImage.x = 17;
        object.boxImagePolygon.resize(2);
        object.boxImagePolygon[1].x = 33;
        object.intentionPaths.resize(1);
        object.intentionPaths[0].poses.resize(1);
        // The intention path pose, the image boxes, the velocity and the text are filled with
        // non-default values so that any change to them shows in the bytes.
        object.intentionPaths[0].poses[0].x = 900.0;
        object.textDisplay = "car";
        array.objectList.push_back(object);
    }
    auto shifted = array;
    int polygonPoints = 0;
    for (auto& object : shifted.objectList) {
        Shift(object.objectBoxCenter);
        for (auto& point : object.boxPolygon.points) {
            Shift(point.x, point.y);
            ++polygonPoints;
        }
    }
    // This confirms the expected loop really moved 2 objects × 4 points, so the byte comparison is
    // not passing on empty polygons.
    EXPECT_EQ(polygonPoints, 8);
    ExpectShiftedTo(array, shifted);
}

TEST_F(MapOffsetShiftTest, RadarDetectionsAndTracksIn32Bits)
{
    custom::RadarDetectArray detects;
    detects.header = H("radar");
    detects.sensorId = 3;
    for (int i = 0; i < 3; ++i) {
        custom::RadarDetect detect;
        detect.id = static_cast<uint8_t>(i);
        // For i = 0 the detection sits at (0, 0) and is expected at (-100.25, 50.5). z, vx and
        // xRms must keep their values.
        detect.x = 123.4F * i;
        detect.y = -56.7F * i;
        detect.z = 1.0F;
        detect.vx = 2.0F;
        detect.xRms = 0.5F;
        detects.detectList.push_back(detect);
    }
    auto shiftedDetects = detects;
    for (auto& detect : shiftedDetects.detectList) {
        Shift(detect.x, detect.y);
    }
    ExpectShiftedTo(detects, shiftedDetects);

    custom::RadarTrackArray tracks;
    tracks.header = H("radar");
    tracks.trackList.resize(2);
    tracks.trackList[0].x = 5000.125F;
    tracks.trackList[0].y = 6000.25F;
    // Track 1 keeps its default y of 0, which becomes 50.5, and its vx of 9.0 must stay.
    tracks.trackList[1].x = -1.0F;
    tracks.trackList[1].vx = 9.0F;
    auto shiftedTracks = tracks;
    for (auto& track : shiftedTracks.trackList) {
        Shift(track.x, track.y);
    }
    ExpectShiftedTo(tracks, shiftedTracks);

    // Empty lists stay empty.
    custom::RadarTrackArray empty;
    // The same object serves as both arguments, which works because ExpectShiftedTo shifts a copy.
    ExpectShiftedTo(empty, empty);
}

// Marker rule, for every marker type with no, two and three points.
TEST_F(MapOffsetShiftTest, MarkerRuleFollowsTheMarkerType)
{
    enum class Moves { Points, Pose, Nothing };
    // For point types, the points move only when there are any; with no points nothing moves, not
    // even the pose. An arrow moves its points only when it has exactly two, and with 0 or 3
    // points its pose moves instead.
    const auto expectedMove = [](int32_t type, size_t points) {
        switch (type) {
            case 8: case 4: case 5: case 6: case 7: case 11:  // POINTS .. TRIANGLE_LIST
                return points == 0 ? Moves::Nothing : Moves::Points;
            case 0:  // ARROW: by its two points, else by its pose
                return points == 2 ? Moves::Points : Moves::Pose;
            default:  // CUBE, SPHERE, CYLINDER, TEXT_VIEW_FACING, MESH_RESOURCE
                return Moves::Pose;
        }
    };
    visualization_msgs::MarkerArray array;
    visualization_msgs::MarkerArray shiftedArray;
    // Twelve types times three point counts give 36 markers, each checked alone and then all
    // together in one array.
    for (int32_t type = 0; type <= 11; ++type) {
        for (size_t count : {0U, 2U, 3U}) {
            visualization_msgs::Marker marker;
            // Markers of one array may name different frames; each is shifted all the same.
            marker.header = H(type % 2 == 0 ? "map" : "base_link");
            // The id is unique per combination; for example, type 11 with 3 points gets id 113.
            marker.id = type * 10 + static_cast<int32_t>(count);
            marker.type = type;
            // Both the pose and the points are non-default, so the test can tell which of them
            // moved, and their z values of 7.0 and 2.0 must stay.
            marker.pose.position = P(500.0, 600.0, 7.0);
            marker.pose.orientation.w = 1.0;
            marker.scale.x = 1.0;
            for (size_t i = 0; i < count; ++i) {
                marker.points.push_back(P(10.0 + i, 20.0 + i, 2.0));
            }
            auto shifted = marker;
            switch (expectedMove(type, count)) {
                case Moves::Points:
                    for (auto& point : shifted.points) {
                        Shift(point);
                    }
                    break;
                case Moves::Pose:
                    Shift(shifted.pose.position);
                    break;
                case Moves::Nothing:
                    break;
            }
            // The trace names the type and point count of a failing marker in the test output.
            SCOPED_TRACE("type " + std::to_string(type) + ", points " + std::to_string(count));
            ExpectShiftedTo(marker, shifted);
            // The unshifted marker goes into the array, and its expected form into shiftedArray.
            // Shifting the whole array must therefore apply the same per-marker rule to each
            // element.
            array.markers.push_back(marker);
            shiftedArray.markers.push_back(shifted);
        }
    }
    ExpectShiftedTo(array, shiftedArray);
    // The list of point-based types, in its order.
    EXPECT_EQ(Tarn::SHIFTED_MARKER_TYPES, (std::array<int32_t, 6>{8, 4, 5, 6, 7, 11}));
}

TEST_F(MapOffsetShiftTest, OffsetsAreReadAtTheTimeOfTheCall)
{
    geometry_msgs::PointStamped point;
    point.point = P(10.0, 10.0, 0.0);
    // The second call uses the offsets set between the calls, not the ones in force at the first
    // call. So x is 10 - 100.25 - 1 = -91.25 and y is 10 + 50.5 - 2 = 58.5, subtracted in the same
    // order as the expectation.
    Tarn::ShiftMapCoordinates(point, filter_);
    filter_.SetXOffset(1.0);
    filter_.SetYOffset(2.0);
    Tarn::ShiftMapCoordinates(point, filter_);
    EXPECT_EQ(point.point.x, 10.0 - X_OFFSET - 1.0);
    EXPECT_EQ(point.point.y, 10.0 - Y_OFFSET - 2.0);
}

}  // namespace
