/*
 * Turns a message that passed the message checks into three rviz point clouds, one per cell
 * status, each point a flat square the size of one cell. Render reuses three point arrays across
 * messages: the checker judges each cell, valid cells are written into the array of their status,
 * and DrawCloudPoint then replaces each cloud's contents with the filled part of its array. Arrays
 * and clouds keep their memory between messages unless a much smaller message arrives, when
 * ReleaseMemoryBeyond gives it back. Init must run before SetMessage, and settings and checker are
 * read through references to the display's owning pointers.
 */
#include "stereo_freespace/stereo_freespace_visual.h"

#include <algorithm>
#include <cmath>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <rviz/display_context.h>
#include <rviz/properties/parse_color.h>

#include "stereo_freespace/stereo_freespace_checker.h"

namespace tarnview {

namespace {
// Render uses a cell's status, once the cell checks pass, directly as an index into these; the
// points arrays and the colours array follow this order.
constexpr std::size_t kNonFreespace = 0;
constexpr std::size_t kFreespace = 1;
constexpr std::size_t kUnknown = 2;
constexpr std::size_t kStatusCount = 3;
// Memory held for a drawing is given back when the next message needs less than a quarter
// of it; up to this many points an array is always kept (about 1.8 MB).
constexpr std::size_t kAlwaysKeptPoints = 65536;
constexpr std::size_t kReleaseRatio = 4;

bool HoldsMuchMoreThan(std::size_t held, std::size_t needed)
{
    // Integer division: holding 400000 points against 90000 needed releases (100000 > 90000),
    // against 100000 needed keeps them; holding 60000 always keeps them.
    return held > kAlwaysKeptPoints && held / kReleaseRatio > needed;
}

// The largest valid index along an axis; only called for a message that passed the
// message checks, whose counts lie within 1..limit.
uint32_t MaxIndex(double start, double end, double resolution, double limit)
{
    // Start 0, end 10 and resolution 0.3 give ceil(33.3) = 34 cells, so the largest index is 33.
    const double count = StereoFreespaceChecker::CellCount(start, end, resolution);
    if (!StereoFreespaceChecker::IsDrawableCellCount(count, limit)) {
        return 0;
    }
    return static_cast<uint32_t>(count) - 1U;
}
}  // namespace

// pointCounts starts with one zero per status.
StereoFreespaceVisual::StereoFreespaceVisual(std::unique_ptr<StereoFreespaceSettings>& settings,
                                             std::unique_ptr<StereoFreespaceChecker>& checker)
    : checker(checker), settings(settings), pointCounts(kStatusCount, 0U)
{
}

StereoFreespaceVisual::~StereoFreespaceVisual()
{
    // For each part the cloud is cleared and detached before its node is destroyed, so no node
    // keeps a pointer to a destroyed cloud.
    const std::pair<std::unique_ptr<rviz::PointCloud>*, Ogre::SceneNode**> parts[] = {
        {&freespaceCloud, &freespaceNode}, {&nonFreespaceCloud, &nonFreespaceNode}, {&unknownCloud, &unknownNode}};
    for (const auto& part : parts) {
        std::unique_ptr<rviz::PointCloud>& cloud = *part.first;
        Ogre::SceneNode*& node = *part.second;
        if (cloud) {
            cloud->clear();
            if (node != nullptr) {
                node->detachObject(cloud.get());
            }
        }
        if (node != nullptr && sceneManager != nullptr) {
            sceneManager->destroySceneNode(node);
        }
        node = nullptr;
        cloud.reset();
    }
    // The frame node goes last, after its three child nodes.
    if (frameNode != nullptr && sceneManager != nullptr) {
        sceneManager->destroySceneNode(frameNode);
    }
    frameNode = nullptr;
}

void StereoFreespaceVisual::Init(rviz::DisplayContext* displayContext, Ogre::SceneNode* parentNode)
{
    context = displayContext;
    sceneManager = context->getSceneManager();
    frameNode = parentNode->createChildSceneNode();
    freespaceNode = frameNode->createChildSceneNode();
    freespaceCloud = std::make_unique<rviz::PointCloud>();
    InitPointCloud(freespaceNode, freespaceCloud);
    nonFreespaceNode = frameNode->createChildSceneNode();
    nonFreespaceCloud = std::make_unique<rviz::PointCloud>();
    InitPointCloud(nonFreespaceNode, nonFreespaceCloud);
    unknownNode = frameNode->createChildSceneNode();
    unknownCloud = std::make_unique<rviz::PointCloud>();
    InitPointCloud(unknownNode, unknownCloud);
}

void StereoFreespaceVisual::InitPointCloud(Ogre::SceneNode* node, std::unique_ptr<rviz::PointCloud>& cloud)
{
    // Squares lie flat, facing Z with Y as up; the 1 x 1 size is replaced by the cell size in
    // every drawing.
    cloud->setRenderMode(rviz::PointCloud::RM_FLAT_SQUARES);
    cloud->setCommonDirection(Ogre::Vector3::UNIT_Z);
    cloud->setCommonUpVector(Ogre::Vector3::UNIT_Y);
    cloud->setDimensions(1.0F, 1.0F, 0.0F);
    node->attachObject(cloud.get());
    // The second argument also makes the node's children visible.
    node->setVisible(true, true);
}

void StereoFreespaceVisual::SetMessage(const tarn_msgs::StereoFreespace::ConstPtr& message)
{
    Render(message);
}

void StereoFreespaceVisual::Render(const tarn_msgs::StereoFreespace::ConstPtr& message)
{
    // freespaceCloud is null until Init has run.
    if (!message || !checker || !settings || !freespaceCloud) {
        return;
    }
    const std::size_t n = message->cellData.size();
    // Released before resizing, so a much smaller message frees the old memory instead of
    // reallocating on top of it.
    ReleaseMemoryBeyond(n);
    rviz::PointCloud::Point blank;
    blank.position = Ogre::Vector3::ZERO;
    blank.color = Ogre::ColourValue(1.0F, 1.0F, 1.0F, 1.0F);
    // Each array holds n points, since at most n cells can share one status; it is refilled only
    // when n changes, and points beyond pointCounts are never passed to a cloud.
    points.resize(kStatusCount);
    for (auto& array : points) {
        if (array.size() != n) {
            array.assign(n, blank);
        }
    }
    pointCounts.assign(kStatusCount, 0U);
    const Ogre::ColourValue colours[kStatusCount] = {rviz::qtToOgre(settings->nonFreespaceColor),
                                                     rviz::qtToOgre(settings->freespaceColor),
                                                     rviz::qtToOgre(settings->unknownColor)};
    ResetCloudProperties(message);
    // The checker needs this call before the first cell and DeleteCellDataWarn after the last.
    checker->InitCellDataStatusRecord();
    const auto& grid = message->info;
    const uint32_t maxXIndex =
        MaxIndex(grid.xStart, grid.xEnd, grid.xResolution, StereoFreespaceChecker::kMaxCellCountX);
    const uint32_t maxYIndex =
        MaxIndex(grid.yStart, grid.yEnd, grid.yResolution, StereoFreespaceChecker::kMaxCellCountY);
    for (const tarn_msgs::StereoFreespaceCell& cell : message->cellData) {
        // Once a cell fails, this is true for every later cell as well, so the drawing stops at
        // the first bad cell while the loop walks on.
        if (checker->IsInvalidCellData(cell, maxXIndex, maxYIndex)) {
            continue;
        }
        const std::size_t status = cell.status;
        // pointCounts[status] stays below n, since each cell raises one count only.
        rviz::PointCloud::Point& point = points[status][pointCounts[status]];
        SetCurrentPoint(point, grid, cell.xIndex, cell.yIndex);
        point.color = colours[status];
        ++pointCounts[status];
    }
    checker->DeleteCellDataWarn();
    DrawCloudPoint(points);
}

// One large message would otherwise hold up to 3 x 500000 points in our arrays and as
// many in rviz's clouds for the display's whole life.
void StereoFreespaceVisual::ReleaseMemoryBeyond(std::size_t cellCount)
{
    bool released = false;
    for (auto& array : points) {
        if (HoldsMuchMoreThan(array.capacity(), cellCount)) {
            // Swapping with an empty vector frees the capacity.
            std::vector<rviz::PointCloud::Point>().swap(array);
            released = true;
        }
    }
    // Listed in status order, since cloudPeaks is indexed by status.
    const std::pair<std::unique_ptr<rviz::PointCloud>*, Ogre::SceneNode*> clouds[kStatusCount] = {
        {&nonFreespaceCloud, nonFreespaceNode}, {&freespaceCloud, freespaceNode}, {&unknownCloud, unknownNode}};
    for (std::size_t status = 0; status < kStatusCount; ++status) {
        if (!HoldsMuchMoreThan(cloudPeaks[status], cellCount)) {
            continue;
        }
        std::unique_ptr<rviz::PointCloud>& cloud = *clouds[status].first;
        Ogre::SceneNode* node = clouds[status].second;
        // The old cloud is detached and destroyed along with whatever it held; the new one gets
        // the same flat-square settings and node.
        node->detachObject(cloud.get());
        cloud = std::make_unique<rviz::PointCloud>();
        InitPointCloud(node, cloud);
        cloudPeaks[status] = 0U;
        released = true;
    }
#if defined(__GLIBC__)
    // Freed blocks below glibc's (adaptive) mmap threshold stay in the heap otherwise.
    if (released) {
        // Asks glibc to return free heap memory to the system.
        malloc_trim(0);
    }
#else
    (void)released;
#endif
}

void StereoFreespaceVisual::ResetCloudProperties(const tarn_msgs::StereoFreespace::ConstPtr& message)
{
    freespaceCloud->setAlpha(static_cast<float>(settings->freespaceColor.alphaF()), false);
    nonFreespaceCloud->setAlpha(static_cast<float>(settings->nonFreespaceColor.alphaF()), false);
    unknownCloud->setAlpha(static_cast<float>(settings->unknownColor.alphaF()), false);
    // A square is one cell in size: resolutions 0.2 and 0.5 draw 0.2 x 0.5 squares.
    const float width = static_cast<float>(message->info.xResolution);
    const float depth = static_cast<float>(message->info.yResolution);
    freespaceCloud->setDimensions(width, depth, 0.0F);
    nonFreespaceCloud->setDimensions(width, depth, 0.0F);
    unknownCloud->setDimensions(width, depth, 0.0F);
}

void StereoFreespaceVisual::SetCurrentPoint(rviz::PointCloud::Point& point, const tarn_msgs::StereoFreespaceInfo& grid,
                                            uint32_t xIndex, uint32_t yIndex)
{
    const double xOffset = static_cast<double>(xIndex) * grid.xResolution;
    const double yOffset = static_cast<double>(yIndex) * grid.yResolution;
    // With xStart 10, xEnd 0, resolution 0.5 and xIndex 4 the offset is 2 and x is 8; with xEnd 20
    // it would be 12.
    const double x = grid.xEnd > grid.xStart ? grid.xStart + xOffset : grid.xStart - xOffset;
    const double y = grid.yEnd > grid.yStart ? grid.yStart + yOffset : grid.yStart - yOffset;
    point.position = Ogre::Vector3(static_cast<float>(x), static_cast<float>(y), 0.0F);
}

void StereoFreespaceVisual::DrawCloudPoint(std::vector<std::vector<rviz::PointCloud::Point>>& points)
{
    freespaceCloud->clear();
    nonFreespaceCloud->clear();
    unknownCloud->clear();
    for (std::size_t status = 0; status < kStatusCount; ++status) {
        // The largest count each cloud has been given, which ReleaseMemoryBeyond compares with the
        // next message.
        cloudPeaks[status] = std::max<std::size_t>(cloudPeaks[status], pointCounts[status]);
    }
    // Only the first pointCounts entries are passed, since the rest of the array holds stale or
    // blank points.
    if (!points[kFreespace].empty() && pointCounts[kFreespace] > 0) {
        freespaceCloud->addPoints(points[kFreespace].data(), pointCounts[kFreespace]);
    }
    if (!points[kNonFreespace].empty() && pointCounts[kNonFreespace] > 0) {
        nonFreespaceCloud->addPoints(points[kNonFreespace].data(), pointCounts[kNonFreespace]);
    }
    if (!points[kUnknown].empty() && pointCounts[kUnknown] > 0) {
        unknownCloud->addPoints(points[kUnknown].data(), pointCounts[kUnknown]);
    }
}

void StereoFreespaceVisual::Reset()
{
    // Init creates all three clouds together and ReleaseMemoryBeyond replaces each with a new one,
    // so checking one of them is enough.
    if (freespaceCloud) {
        freespaceCloud->clear();
        nonFreespaceCloud->clear();
        unknownCloud->clear();
    }
}

}  // namespace tarnview
