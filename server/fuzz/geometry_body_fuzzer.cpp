// Fuzz target over the body walks of the geometric data types: whatever the bytes, a walk
// reads nothing outside the body (AddressSanitizer watches), never allocates by a count
// the body does not back, and a body it accepts gives a message consistent with it.
//
// The first byte chooses the walk; the rest is the body, in a buffer of exactly its size.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "converter/geometry_records.h"

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Elements that a body of this length can hold at all.
uint64_t MaxElements(uint32_t length, uint64_t elementSize)
{
    return length / elementSize;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size - 1 > UINT32_MAX) {
        return 0;
    }
    const uint8_t selector = data[0] % 7;
    const uint8_t* body = data + 1;
    const auto length = static_cast<uint32_t>(size - 1);
    switch (selector) {
        case 0: {
            visualization_msgs::MarkerArray array;
            if (Tarn::ParseMarkerArrayBody(body, length, array)) {
                Require(array.markers.size() <= MaxElements(length, Tarn::MARKER_FIXED_LENGTH));
                uint64_t total = Tarn::MARKER_ARRAY_COUNT_LENGTH;
                for (const auto& marker : array.markers) {
                    total += Tarn::MarkerRecordLength(static_cast<uint32_t>(marker.points.size()),
                        static_cast<uint32_t>(marker.colors.size()));
                }
                Require(total == length);
            }
            break;
        }
        case 1: {
            sensor_msgs::PointCloud2 cloud;
            if (Tarn::ParsePointCloud2Body(body, length, cloud)) {
                Require(Tarn::CLOUD_FIXED_LENGTH + Tarn::CLOUD_FIELD_SIZE * cloud.fields.size() +
                            cloud.data.size() == length);
            }
            break;
        }
        case 2: {
            visualization_msgs::Marker marker;
            if (Tarn::ParseMarkerBody(body, length, marker)) {
                Require(Tarn::MarkerRecordLength(static_cast<uint32_t>(marker.points.size()),
                            static_cast<uint32_t>(marker.colors.size())) == length);
            }
            break;
        }
        case 3: {
            nav_msgs::Path path;
            if (Tarn::ParsePathBody(body, length, path)) {
                Require(Tarn::LIST_FIXED_LENGTH + Tarn::PATH_POSE_SIZE * path.poses.size() == length);
            }
            break;
        }
        case 4: {
            geometry_msgs::PolygonStamped polygon;
            if (Tarn::ParsePolygonBody(body, length, polygon)) {
                Require(Tarn::LIST_FIXED_LENGTH + Tarn::POLYGON_POINT_SIZE * polygon.polygon.points.size() == length);
            }
            break;
        }
        case 5: {
            nav_msgs::OccupancyGrid grid;
            if (Tarn::ParseOccupancyGridBody(body, length, grid)) {
                Require(Tarn::GRID_FIXED_LENGTH + grid.data.size() == length);
                Require(grid.info.width == 0 ||
                        static_cast<uint64_t>(grid.info.width) * grid.info.height == grid.data.size());
            }
            break;
        }
        default: {
            nav_msgs::GridCells cells;
            if (Tarn::ParseGridCellsBody(body, length, cells)) {
                Require(Tarn::GRID_CELLS_FIXED_LENGTH + Tarn::GRID_CELL_SIZE * cells.cells.size() == length);
            }
            break;
        }
    }
    return 0;
}
