#ifndef TARNVIEW_STEREO_FREESPACE_STEREO_FREESPACE_VISUAL_H
#define TARNVIEW_STEREO_FREESPACE_STEREO_FREESPACE_VISUAL_H

#include <cstdint>
#include <memory>
#include <vector>

#include <QColor>
#include <QObject>
#include <QString>

#include <rviz/ogre_helpers/point_cloud.h>
#include <rviz/properties/status_property.h>
#include <tarn_msgs/StereoFreespace.h>

namespace Ogre {
class SceneManager;
class SceneNode;
}  // namespace Ogre

namespace rviz {
class DisplayContext;
}

namespace tarnview {

class StereoFreespaceChecker;

// The three cell colours of the freespace display; the alpha of each is the opacity
// of its whole cloud. Written by the display's colour slots, read at every drawing.
struct StereoFreespaceSettings {
    QColor freespaceColor = QColor(255, 255, 255, 255);
    QColor nonFreespaceColor = QColor(100, 100, 100, 255);
    QColor unknownColor = QColor(0, 0, 0, 255);
};

// Draws the valid cells of one freespace message as flat squares of the grid's cell
// size in three point clouds, one per cell status, under a node of the display's scene
// node. Every drawing replaces all three clouds. GUI thread only.
class StereoFreespaceVisual : public QObject {
    Q_OBJECT
public:
    StereoFreespaceVisual(std::unique_ptr<StereoFreespaceSettings>& settings,
                          std::unique_ptr<StereoFreespaceChecker>& checker);
    ~StereoFreespaceVisual() override;

    StereoFreespaceVisual(const StereoFreespaceVisual&) = delete;
    StereoFreespaceVisual& operator=(const StereoFreespaceVisual&) = delete;

    void Init(rviz::DisplayContext* context, Ogre::SceneNode* parentNode);
    void SetMessage(const tarn_msgs::StereoFreespace::ConstPtr& message);
    void Reset();

    // Points of each status in the current drawing (0 non-freespace, 1 freespace, 2 unknown).
    const std::vector<uint32_t>& PointCounts() const { return pointCounts; }

signals:
    void AddStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text);
    void DelStatus(const QString& name);

private:
    void InitPointCloud(Ogre::SceneNode* node, std::unique_ptr<rviz::PointCloud>& cloud);
    void Render(const tarn_msgs::StereoFreespace::ConstPtr& message);
    void ResetCloudProperties(const tarn_msgs::StereoFreespace::ConstPtr& message);
    static void SetCurrentPoint(rviz::PointCloud::Point& point, const tarn_msgs::StereoFreespaceInfo& grid,
                                uint32_t xIndex, uint32_t yIndex);
    void DrawCloudPoint(std::vector<std::vector<rviz::PointCloud::Point>>& points);
    void ReleaseMemoryBeyond(std::size_t cellCount);

    std::unique_ptr<StereoFreespaceChecker>& checker;
    rviz::DisplayContext* context = nullptr;
    Ogre::SceneManager* sceneManager = nullptr;
    Ogre::SceneNode* frameNode = nullptr;
    std::unique_ptr<StereoFreespaceSettings>& settings;
    std::unique_ptr<rviz::PointCloud> freespaceCloud;
    std::unique_ptr<rviz::PointCloud> nonFreespaceCloud;
    std::unique_ptr<rviz::PointCloud> unknownCloud;
    std::vector<uint32_t> pointCounts;
    Ogre::SceneNode* freespaceNode = nullptr;
    Ogre::SceneNode* nonFreespaceNode = nullptr;
    Ogre::SceneNode* unknownNode = nullptr;
    // The point arrays of the drawing, indexed by status. Kept between drawings so that
    // a message of the same size neither allocates nor fills them anew; only the first
    // pointCounts entries of each are ever read. Released when a much smaller message comes.
    std::vector<std::vector<rviz::PointCloud::Point>> points;
    // The most points each cloud (by status) has held since it was made: rviz's cloud keeps
    // its point list at that high-water mark, so a cloud far above the next message is made anew.
    std::size_t cloudPeaks[3] = {0U, 0U, 0U};
};

}  // namespace tarnview

#endif
