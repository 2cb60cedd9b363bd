#ifndef TARNVIEW_CAPTURE_MULTISENSOR_DATA_POINT_CLOUD2_DATA_HANDLER_H
#define TARNVIEW_CAPTURE_MULTISENSOR_DATA_POINT_CLOUD2_DATA_HANDLER_H

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <vector>

// Ogre's headers are not warning-clean under -Wextra.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <OgreRenderTargetListener.h>
#pragma GCC diagnostic pop
#include <QThread>
#include <sensor_msgs/PointCloud2.h>

#include "capture_multisensor_data/data_handler_base.h"

namespace Ogre {
class Camera;
class RenderTarget;
class SceneManager;
}

namespace rviz {
class Display;
class DisplayGroup;
}

namespace pcl {
struct PCLPointCloud2;
}

namespace tarnview {

// Writes the selected clouds of one topic as binary-compressed PCD files. Works on its own
// copies; destroying it while it runs stops it after the file in progress and waits.
class PointCloud2Thread : public QThread {
    Q_OBJECT
public:
    PointCloud2Thread(std::vector<sensor_msgs::PointCloud2ConstPtr> clouds, const QString& exportPath,
                      const QString& topic);
    ~PointCloud2Thread() override;
    void Dispose();

    // The PCL form of a cloud, field by field; the stamp in microseconds.
    static void ConvertCloud(const sensor_msgs::PointCloud2& cloud, pcl::PCLPointCloud2& out);
    // True when the cloud's data covers every row and every field fits in a point.
    static bool IsCloudConsistent(const sensor_msgs::PointCloud2& cloud);

signals:
    void SaveFinished();
    void SaveFailed(SaveErrorType error, const QString& path);
    void SaveConflicting();

protected:
    void run() override;

private:
    std::vector<sensor_msgs::PointCloud2ConstPtr> clouds;
    QString topic;
    QString exportPath;
    bool isConflictReported = false;  // writer thread only
    const int compressionFailed = -1;
    const int dataTooLarge = -2;
    std::atomic<bool> stopRequested {false};
};

// Captures the clouds of one PointCloud2 topic that an enabled display shows, with a
// preview picture of that display per cloud.
//
// The preview is drawn off screen into a render texture of rviz's own GL context, seen by a
// camera of its own that copies the main view once. A hidden rviz::RenderPanel per capture
// would open a native window with a GL context of its own for every capture and close it
// again with the handler; Mesa's software GL under X crashed now and then on those
// short-lived windows. A texture needs neither.
class PointCloud2DataHandler : public DataHandlerBase, public Ogre::RenderTargetListener {
    Q_OBJECT
public:
    PointCloud2DataHandler();
    ~PointCloud2DataHandler() override;

    static std::unique_ptr<DataHandlerBase> CreateHandler();

    int32_t Initialize(rviz::DisplayContext* context) override;
    void ShutDown() override;
    int32_t CaptureDataCount() override;
    std::vector<ros::Time> GetDataHeaderStamps() override;
    QList<QImage> GetImages(const std::vector<ros::Time>& stamps) override;
    void SaveData(const QString& path) override;
    bool IsTopicDisplayEnable() override { return isTopicDisplayEnable; }

    void RecvMsg(const sensor_msgs::PointCloud2ConstPtr& cloud);
    void CacheData(const sensor_msgs::PointCloud2ConstPtr& cloud);

    void InitDisplaysAndVisibilityBits(rviz::DisplayContext* context);
    void FindMatchingPointCloud2(rviz::DisplayGroup* group);
    bool IsDisplayGroup(rviz::Display* display) const;
    bool IsEnabledPointCloud2(rviz::Display* display);
    bool IsSubscribe(rviz::Display* display);
    void MakePointCloud2VisibleIfMatchTopic(rviz::Display* display);

    // Sets up the off-screen preview (texture, camera, viewport, visibility bit); false when
    // the preview camera cannot be made.
    bool InitRenderPanel(rviz::DisplayContext* context);
    // Renders `target` once and copies its pixels (width cut to a multiple of 4) as 24-bit
    // RGB, again up to 5 times while the copy is blank. False for no target or a blank copy.
    bool GetPreViewImageFromRenderPanel(Ogre::RenderTarget* target, QImage& out);
    void CachePreViewImage();
    // The off-screen target the previews are drawn into; null before Initialize or when no
    // render texture could be made.
    Ogre::RenderTarget* PreviewTarget() const { return previewTarget; }
    Ogre::Camera* PreviewCamera() const { return previewCamera; }

    // Blank when every byte of the buffer is zero (scanned within the buffer).
    static bool IsBlankBuffer(const std::vector<uint8_t>& buffer);

private:
    void ReleasePreview();

    // The off-screen preview, made by InitRenderPanel, released with the handler (GUI thread).
    std::string previewName;  // unique per handler: texture and camera names
    Ogre::SceneManager* sceneManager = nullptr;
    Ogre::RenderTarget* previewTarget = nullptr;  // owned by the texture named previewName
    Ogre::Camera* previewCamera = nullptr;        // owned by sceneManager
    std::unique_ptr<PointCloud2Thread> saveThread;
    std::vector<sensor_msgs::PointCloud2ConstPtr> cacheClouds;  // guarded by cacheMutex while capturing
    std::vector<sensor_msgs::PointCloud2ConstPtr> selectedClouds;
    QList<QImage> previewImages;  // guarded by cacheMutex while capturing
    std::shared_mutex cacheMutex;
    bool isTopicDisplayEnable = false;
    rviz::DisplayContext* context = nullptr;
    rviz::DisplayGroup* rootDisplayGroup = nullptr;
    uint32_t visibilityBit = 0;
};

} // namespace tarnview

#endif
