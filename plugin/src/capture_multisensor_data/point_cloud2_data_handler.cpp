/*
 * Captures the PointCloud2 messages of one topic while capture is on, pairs each with an
 * off-screen preview picture, and later writes a chosen subset as PCD files on a worker thread.
 * Initialize builds the preview texture and camera, then walks rviz's display tree to tag the
 * matching enabled PointCloud2 displays with a visibility bit, and subscribes only when such a
 * display was found. RecvMsg feeds CacheData, which appends the cloud and its preview under
 * cacheMutex. GetImages picks clouds by stamp into selectedClouds, and SaveData hands a copy of
 * those to a PointCloud2Thread, which writes each through a temporary file.
 */
#include "capture_multisensor_data/point_cloud2_data_handler.h"

#include <algorithm>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <OgreCamera.h>
#include <OgreColourValue.h>
#include <OgreException.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgrePixelFormat.h>
#include <OgreRenderTexture.h>
#include <OgreRenderWindow.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreTextureManager.h>
#include <OgreViewport.h>
#include <QDir>
#include <QFile>
#include <pcl/PCLPointCloud2.h>
#include <pcl/io/pcd_io.h>
#include <rviz/bit_allocator.h>
#include <rviz/default_plugin/point_cloud2_display.h>
#include <rviz/display.h>
#include <rviz/display_context.h>
#include <rviz/display_group.h>
#include <rviz/properties/property.h>
#include <rviz/render_panel.h>
#include <rviz/visualization_manager.h>
#pragma GCC diagnostic pop

#include "capture_multisensor_data/capture_log.h"
#include "common/logger.h"

namespace tarnview {

namespace {

// Size of the preview texture; CacheData also uses it to estimate the memory of one cached
// preview.
constexpr int kPreviewWidth = 680;
constexpr int kPreviewHeight = 480;
// Free-space floor, checked before each file is written; at or below it the export stops.
constexpr int64_t kMinimumFreeBytes = 10240000;

} // namespace

PointCloud2DataHandler::PointCloud2DataHandler() = default;

PointCloud2DataHandler::~PointCloud2DataHandler()
{
    // Resetting saveThread first waits for a running export, so no file write outlives the
    // handler; the subscription then stops before the bit and the preview go.
    saveThread.reset();
    subscriber.shutdown();
    // ShutDown also zeroes visibilityBit after freeing it, so calling both never frees the bit
    // twice.
    if (visibilityBit != 0 && context != nullptr && context->visibilityBits() != nullptr) {
        context->visibilityBits()->freeBits(visibilityBit);
        visibilityBit = 0;
    }
    ReleasePreview();
}

std::unique_ptr<DataHandlerBase> PointCloud2DataHandler::CreateHandler()
{
    return std::make_unique<PointCloud2DataHandler>();
}

// Returns CaptureNoCamera when no preview camera can be made and CaptureDataError when subscribing
// throws. Otherwise it returns HandlerReady, also when no enabled display shows the topic; in that
// case nothing is subscribed.
int32_t PointCloud2DataHandler::Initialize(rviz::DisplayContext* displayContext)
{
    DataHandlerBase::Initialize(displayContext);
    context = displayContext;
    if (!InitRenderPanel(context)) {
        return CaptureNoCamera;
    }
    // Must follow InitRenderPanel: the scan sets or clears the already allocated visibilityBit on
    // displays, and sets isTopicDisplayEnable, which the next check reads.
    InitDisplaysAndVisibilityBits(context);
    previewImages.clear();
    if (!isTopicDisplayEnable) {
        return HandlerReady;
    }
    try {
        // Keeps up to 30 incoming messages queued for RecvMsg.
        subscriber = nodeHandle.subscribe(topic, 30, &PointCloud2DataHandler::RecvMsg, this);
    } catch (const ros::Exception& error) {
        LogCapture(Tarn::Error, std::string("PointCloud2DataHandler::Initialize(...) Failed to subscribe ") + topic + ": " +
                 error.what());
        return CaptureDataError;
    }
    return HandlerReady;
}

void PointCloud2DataHandler::ShutDown()
{
    // The subscription stops before the base shutdown, so no callback caches data during it; the
    // texture and camera stay until the destructor.
    subscriber.shutdown();
    DataHandlerBase::ShutDown();
    if (visibilityBit != 0 && context != nullptr && context->visibilityBits() != nullptr) {
        context->visibilityBits()->freeBits(visibilityBit);
        visibilityBit = 0;
    }
}

bool PointCloud2DataHandler::InitRenderPanel(rviz::DisplayContext* displayContext)
{
    // Any earlier preview is released first, so a second call replaces the texture and camera
    // instead of keeping both.
    ReleasePreview();
    if (displayContext == nullptr || displayContext->getSceneManager() == nullptr) {
        return false;
    }
    sceneManager = displayContext->getSceneManager();
    static uint64_t previewCount = 0;  // GUI thread only
    // The static counter gives every handler distinct Ogre names, e.g. CapturePreview0 and
    // CapturePreview0Camera for the first and CapturePreview1 for the next, since Ogre rejects a
    // duplicate name.
    previewName = "CapturePreview" + std::to_string(previewCount++);
    try {
        previewCamera = sceneManager->createCamera(previewName + "Camera");
    } catch (const Ogre::Exception& error) {
        LogCapture(Tarn::Error, std::string("PointCloud2DataHandler::InitRenderPanel(...) ") + error.what());
        previewCamera = nullptr;
    }
    if (previewCamera == nullptr) {
        return false;
    }
    // rviz's own start view, replaced by the main view when there is one.
    previewCamera->setNearClipDistance(0.01f);
    previewCamera->setAspectRatio(static_cast<Ogre::Real>(kPreviewWidth) / kPreviewHeight);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    previewCamera->setPosition(0, 10, 15);
    previewCamera->lookAt(0, 0, 0);
    // Only a VisualizationManager exposes the main render panel; for any other context the default
    // position above stays.
    auto* manager = dynamic_cast<rviz::VisualizationManager*>(displayContext);
    rviz::RenderPanel* mainPanel = manager != nullptr ? manager->getRenderPanel() : nullptr;
    if (mainPanel != nullptr && mainPanel->getCamera() != nullptr) {
        Ogre::Camera* mainCamera = mainPanel->getCamera();
        // rviz's own view controllers place their cameras this way on this Ogre version.
        previewCamera->setPosition(mainCamera->getDerivedPosition());
        previewCamera->setOrientation(mainCamera->getDerivedOrientation());
        // With the main camera's projection matrix, the preview frames the scene the way the main
        // view did when this ran.
        previewCamera->setCustomProjectionMatrix(true, mainCamera->getProjectionMatrix());
    }
#pragma GCC diagnostic pop
    // Drawn only on request: never by rviz's own frame loop.
    try {
        // A 680x480 RGBA texture usable as a render target, named previewName so that
        // ReleasePreview can remove it by that name.
        Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().createManual(
            previewName, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, Ogre::TEX_TYPE_2D, kPreviewWidth,
            kPreviewHeight, 0, Ogre::PF_BYTE_RGBA, Ogre::TU_RENDERTARGET);
        previewTarget = texture->getBuffer()->getRenderTarget();
    } catch (const Ogre::Exception& error) {
        LogCapture(Tarn::Error, std::string("PointCloud2DataHandler::InitRenderPanel(...) ") + error.what());
        previewTarget = nullptr;
    }
    Ogre::Viewport* viewport = nullptr;
    if (previewTarget != nullptr) {
        previewTarget->setAutoUpdated(false);
        viewport = previewTarget->addViewport(previewCamera);
        // Without overlays and with a clear on every render, each preview starts from the plain
        // background and shows only scene objects.
        viewport->setOverlaysEnabled(false);
        viewport->setClearEveryFrame(true);
        viewport->setBackgroundColour(Ogre::ColourValue(47 / 255.0f, 47 / 255.0f, 47 / 255.0f, 1.0f));
    }
    if (displayContext->visibilityBits() != nullptr) {
        // The viewport draws only objects that carry this bit. The display scan sets it on the
        // matching PointCloud2 displays and clears it on every other display it visits. The
        // function returns true even when the texture failed; CachePreViewImage then falls back to
        // the main window.
        visibilityBit = displayContext->visibilityBits()->allocBit();
        if (viewport != nullptr) {
            viewport->setVisibilityMask(visibilityBit);
        }
    }
    return true;
}

void PointCloud2DataHandler::ReleasePreview()
{
    // Viewports go before the texture that owns the render target, and the camera they used is
    // destroyed last. Every handle is reset, so a second call does nothing more.
    if (previewTarget != nullptr) {
        previewTarget->removeAllViewports();
        previewTarget = nullptr;
    }
    if (!previewName.empty() && Ogre::TextureManager::getSingletonPtr() != nullptr) {
        Ogre::TextureManager::getSingleton().remove(previewName, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    }
    if (previewCamera != nullptr && sceneManager != nullptr) {
        sceneManager->destroyCamera(previewCamera);
    }
    previewCamera = nullptr;
    previewName.clear();
}

void PointCloud2DataHandler::InitDisplaysAndVisibilityBits(rviz::DisplayContext* displayContext)
{
    // Kept so that CachePreViewImage can rescan the same tree on each capture.
    rootDisplayGroup = displayContext != nullptr ? displayContext->getRootDisplayGroup() : nullptr;
    FindMatchingPointCloud2(rootDisplayGroup);
}

// Depth first: nested groups recurse, enabled PointCloud2 displays get the bit set or cleared by
// topic, and any other display loses the bit.
void PointCloud2DataHandler::FindMatchingPointCloud2(rviz::DisplayGroup* group)
{
    if (group == nullptr) {
        LogCapture(Tarn::Error, "PointCloud2DataHandler::RecursionDisplayGroup(), displayGroup is nullptr.");
        return;
    }
    for (int index = 0; index < group->numDisplays(); ++index) {
        rviz::Display* display = group->getDisplayAt(index);
        if (display == nullptr) {
            continue;
        }
        if (IsDisplayGroup(display)) {
            FindMatchingPointCloud2(static_cast<rviz::DisplayGroup*>(display));
        } else if (IsEnabledPointCloud2(display)) {
            MakePointCloud2VisibleIfMatchTopic(display);
        }
    }
}

bool PointCloud2DataHandler::IsDisplayGroup(rviz::Display* display) const
{
    // An exact type match, so a subclass of rviz::DisplayGroup is treated as an ordinary display
    // and not searched.
    return display != nullptr && typeid(*display) == typeid(rviz::DisplayGroup);
}

// Clears visibilityBit on every display that is not an enabled PointCloud2 display, so a disabled
// one drops out of the preview. The caller has already skipped null displays.
bool PointCloud2DataHandler::IsEnabledPointCloud2(rviz::Display* display)
{
    if (typeid(*display) == typeid(rviz::PointCloud2Display) && display->isEnabled()) {
        return true;
    }
    display->unsetVisibilityBits(visibilityBit);
    return false;
}

// Only the first child property named Topic is compared, as exact text: "/points" and "points"
// differ. A match also sets isTopicDisplayEnable, which this class never sets back to false.
bool PointCloud2DataHandler::IsSubscribe(rviz::Display* display)
{
    for (int index = 0; index < display->numChildren(); ++index) {
        rviz::Property* property = display->childAt(index);
        if (property != nullptr && property->getName() == "Topic") {
            if (property->getValue().toString().toStdString() == topic) {
                isTopicDisplayEnable = true;
                return true;
            }
            return false;
        }
    }
    return false;
}

void PointCloud2DataHandler::MakePointCloud2VisibleIfMatchTopic(rviz::Display* display)
{
    if (IsSubscribe(display)) {
        display->setVisibilityBits(visibilityBit);
    } else {
        display->unsetVisibilityBits(visibilityBit);
    }
}

// An empty buffer counts as blank, which is what a 0-wide or 0-high target gives.
bool PointCloud2DataHandler::IsBlankBuffer(const std::vector<uint8_t>& buffer)
{
    for (uint8_t byte : buffer) {
        if (byte != 0) {
            return false;
        }
    }
    return true;
}

bool PointCloud2DataHandler::GetPreViewImageFromRenderPanel(Ogre::RenderTarget* target, QImage& out)
{
    if (target == nullptr) {
        return false;
    }
    // For example, 683 pixels become 680, which at 3 bytes a pixel makes 2040 bytes per row.
    const uint32_t width = target->getWidth() / 4 * 4;
    const uint32_t height = target->getHeight();
    // Copied as 24-bit RGB, the form the image is read in.
    const Ogre::PixelFormat format = Ogre::PF_BYTE_RGB;
    // For the 680x480 texture this is 680 * 480 * 3 = 979200 bytes.
    const size_t bytes = static_cast<size_t>(width) * height * Ogre::PixelUtil::getNumElemBytes(format);
    std::vector<uint8_t> buffer(bytes, 0);
    Ogre::PixelBox box(width, height, 1, format, buffer.data());
    bool blank = true;
    try {
        // Up to six render-and-copy rounds, stopping at the first copy with any nonzero byte.
        for (int attempt = 0; attempt < 6 && blank; ++attempt) {
            target->update(true);
            if (width > 0 && height > 0) {
                target->copyContentsToMemory(box, box, Ogre::RenderTarget::FB_AUTO);
            }
            blank = IsBlankBuffer(buffer);
        }
    } catch (const Ogre::Exception& error) {
        // Called from a ROS callback: nothing may leave it.
        LogCapture(Tarn::Error, std::string("PointCloud2DataHandler::CachePreViewImage(...) ") + error.what());
        // A partly filled buffer is zeroed, so the image handed back is all black.
        std::fill(buffer.begin(), buffer.end(), 0);
        blank = true;
    }
    // The QImage only wraps the local buffer; copy() gives out its own pixels before the buffer is
    // freed. Even a blank result is handed back in out.
    QImage image(buffer.data(), static_cast<int>(width), static_cast<int>(height), static_cast<int>(width * 3),
                 QImage::Format_RGB888);
    out = image.copy();
    if (blank) {
        LogCapture(Tarn::Error, "PointCloud2DataHandler::CachePreViewImage(...) Failed to caller "
                 "Ogre::RenderWindow::copyContentsToMemory(). The captured preview image is blank.");
        return false;
    }
    return true;
}

void PointCloud2DataHandler::CachePreViewImage()
{
    // A rescan on every capture follows displays that were enabled, disabled or given another
    // topic since Initialize.
    FindMatchingPointCloud2(rootDisplayGroup);
    QImage image;
    if (!GetPreViewImageFromRenderPanel(previewTarget, image)) {
        LogCapture(Tarn::Error, "Failed to generate the preview image. Try to capture the preview image from the central 3D area.");
        auto* manager = dynamic_cast<rviz::VisualizationManager*>(context);
        rviz::RenderPanel* mainPanel = manager != nullptr ? manager->getRenderPanel() : nullptr;
        if (!GetPreViewImageFromRenderPanel(mainPanel != nullptr ? mainPanel->getRenderWindow() : nullptr, image)) {
            LogCapture(Tarn::Error, "Failed to capture the preview image from the center 3D area. The preview image is displayed "
                     "abnormally. Check whether the exported PCD file meets the expectation.");
        }
    }
    // One image is appended per call, whatever the outcome: possibly black, or a null QImage when
    // neither target exists. So previewImages grows in step with cacheClouds.
    previewImages.append(image);
}

void PointCloud2DataHandler::RecvMsg(const sensor_msgs::PointCloud2ConstPtr& cloud)
{
    // Null messages and messages outside a capture are dropped.
    if (cloud && IsStartCapture()) {
        CacheData(cloud);
    }
}

void PointCloud2DataHandler::CacheData(const sensor_msgs::PointCloud2ConstPtr& cloud)
{
    // The message, its payload and a 680*480*3 = 979200-byte preview. A 1000000-byte cloud
    // reserves 1979200 bytes plus the message size. When the reservation fails the cloud is
    // dropped and gets no preview.
    const uint64_t bytes = sizeof(sensor_msgs::PointCloud2) + cloud->data.size() +
                           static_cast<uint64_t>(kPreviewWidth) * kPreviewHeight * 3;
    if (!ReserveCacheBytes(bytes)) {
        return;
    }
    // The lock covers the push and the preview together, so a reader never sees a cloud without
    // its preview.
    std::unique_lock<std::shared_mutex> lock(cacheMutex);
    cacheClouds.push_back(cloud);
    CachePreViewImage();
}

int32_t PointCloud2DataHandler::CaptureDataCount()
{
    std::shared_lock<std::shared_mutex> lock(cacheMutex);
    return static_cast<int32_t>(cacheClouds.size());
}

std::vector<ros::Time> PointCloud2DataHandler::GetDataHeaderStamps()
{
    std::vector<ros::Time> stamps;
    // Empty while capturing or while captureStatus is 1, so stamps are read only once caching has
    // stopped.
    if (IsStartCapture() || captureStatus == 1) {
        return stamps;
    }
    std::shared_lock<std::shared_mutex> lock(cacheMutex);
    for (const auto& cloud : cacheClouds) {
        stamps.push_back(cloud->header.stamp);
    }
    return stamps;
}

QList<QImage> PointCloud2DataHandler::GetImages(const std::vector<ros::Time>& stamps)
{
    // Both lists are rebuilt on every call, and SaveData later writes selectedClouds. When the two
    // caches differ in length, both come back empty.
    images.clear();
    selectedClouds.clear();
    std::shared_lock<std::shared_mutex> lock(cacheMutex);
    if (static_cast<size_t>(previewImages.size()) != cacheClouds.size()) {
        return images;
    }
    // The output follows the order of stamps. Each stamp takes the first cached cloud that
    // SameStamp accepts. A stamp with no match adds nothing, and a repeated stamp adds the same
    // cloud twice.
    for (const auto& stamp : stamps) {
        for (size_t index = 0; index < cacheClouds.size(); ++index) {
            if (SameStamp(cacheClouds[index]->header.stamp, stamp)) {
                images.append(previewImages[static_cast<int>(index)]);
                selectedClouds.push_back(cacheClouds[index]);
                break;
            }
        }
    }
    return images;
}

void PointCloud2DataHandler::SaveData(const QString& path)
{
    // Resetting waits for the previous export to stop after its current file; the new thread gets
    // its own copy of selectedClouds.
    saveThread.reset();
    saveThread = std::make_unique<PointCloud2Thread>(selectedClouds, path, QString::fromStdString(topic));
    connect(saveThread.get(), &PointCloud2Thread::SaveFinished, this, &DataHandlerBase::DataSaveFinished);
    connect(saveThread.get(), &PointCloud2Thread::SaveFailed, this, &DataHandlerBase::DataSaveFailed);
    connect(saveThread.get(), &PointCloud2Thread::SaveConflicting, this, &DataHandlerBase::OnSaveConflicting);
    saveThread->Dispose();
}

PointCloud2Thread::PointCloud2Thread(std::vector<sensor_msgs::PointCloud2ConstPtr> clouds, const QString& exportPath,
                                     const QString& topic)
    : QThread(nullptr), clouds(std::move(clouds)), topic(topic), exportPath(exportPath)
{
    // Registering the type lets SaveFailed carry SaveErrorType across threads, since the signal is
    // emitted from the worker thread.
    qRegisterMetaType<SaveErrorType>("SaveErrorType");
}

PointCloud2Thread::~PointCloud2Thread()
{
    stopRequested = true;
    wait();
}

void PointCloud2Thread::Dispose()
{
    // Runs run() on a new thread at the caller's priority.
    start(QThread::InheritPriority);
}

void PointCloud2Thread::ConvertCloud(const sensor_msgs::PointCloud2& cloud, pcl::PCLPointCloud2& out)
{
    out.header.seq = cloud.header.seq;
    // Nanoseconds divided down to microseconds: sec 2 and nsec 500000 give 2000500000 ns, so
    // 2000500.
    out.header.stamp =
        (static_cast<uint64_t>(cloud.header.stamp.sec) * 1000000000ULL + cloud.header.stamp.nsec) / 1000ULL;
    out.header.frame_id = cloud.header.frame_id;
    out.height = cloud.height;
    out.width = cloud.width;
    out.fields.resize(cloud.fields.size());
    for (size_t index = 0; index < cloud.fields.size(); ++index) {
        out.fields[index].name = cloud.fields[index].name;
        out.fields[index].offset = cloud.fields[index].offset;
        out.fields[index].datatype = cloud.fields[index].datatype;
        out.fields[index].count = cloud.fields[index].count;
    }
    out.is_bigendian = cloud.is_bigendian;
    out.point_step = cloud.point_step;
    out.row_step = cloud.row_step;
    out.data = cloud.data;
    out.is_dense = cloud.is_dense;
}

bool PointCloud2Thread::IsCloudConsistent(const sensor_msgs::PointCloud2& cloud)
{
    const uint64_t rowStep = cloud.row_step;
    // Computed in 64 bits so that the uint32 products cannot wrap. For example, width 100 and
    // point_step 16 need a row_step of at least 1600, and with height 2 at least 3200 data bytes.
    if (rowStep < static_cast<uint64_t>(cloud.width) * cloud.point_step) {
        return false;
    }
    if (cloud.data.size() < rowStep * cloud.height) {
        return false;
    }
    for (const auto& field : cloud.fields) {
        // An unknown datatype has size 0 and rejects the cloud. Count 0 is treated as 1; a FLOAT32
        // field at offset 12 needs point_step of at least 16.
        const uint64_t size = pcl::getFieldSize(field.datatype);
        if (size == 0 || static_cast<uint64_t>(field.offset) + size * std::max<uint32_t>(field.count, 1) >
                             cloud.point_step) {
            return false;
        }
    }
    return true;
}

void PointCloud2Thread::run()
{
    QString plainTopic = topic;
    // Slashes are removed: "/lidar/points" gives the folder and file prefix "lidarpoints", e.g.
    // lidarpoints-12-500.pcd for stamp 12 s 500 ns.
    plainTopic.remove('/');
    const QString directory = QString("%1/%2").arg(exportPath, plainTopic);
    if (!QDir().mkpath(directory)) {
        emit SaveFailed(CreateDirectoryFailed, exportPath);
        return;
    }
    for (const auto& cloud : clouds) {
        if (stopRequested) {
            return;
        }
        const QString filePath = QString("%1/%2").arg(
            directory,
            QString("%1-%2-%3.pcd").arg(plainTopic).arg(cloud->header.stamp.sec).arg(cloud->header.stamp.nsec));
        // Conflicting files are reported only once per run, and they are still overwritten below.
        if (QFile::exists(filePath) && !isConflictReported) {
            emit SaveConflicting();
            isConflictReported = true;
        }
        pcl::PCLPointCloud2 converted;
        ConvertCloud(*cloud, converted);
        // Free space of the export folder's own volume, not of the root file system; when it
        // cannot be read, the PCD writer reports a real lack of room.
        const int64_t available = AvailableBytesFor(directory);
        // At or below the floor the whole export stops; files already written stay.
        if (available != kFreeSpaceUnknown && available <= kMinimumFreeBytes) {
            emit SaveFailed(DiskSpaceInsufficient, "");
            return;
        }
        // Empty clouds and clouds that fail the check are skipped without a file.
        if (cloud->data.empty()) {
            continue;
        }
        if (!IsCloudConsistent(*cloud)) {
            LogCapture(Tarn::Error, "PointCloud2Thread::run() Skipped a cloud of " + topic.toStdString() +
                     " whose data, row step or fields do not match its size.");
            continue;
        }
        // The PCD writer writes in place; a cut write must not leave a truncated file.
        const QString temporary = filePath + ".part";
        pcl::PCDWriter writer;
        const int result = writer.writeBinaryCompressed(temporary.toStdString(), converted, Eigen::Vector4f::Zero(),
                                                        Eigen::Quaternionf::Identity());
        // Only these two codes end the export, each with its own error. Any other nonzero result
        // skips just this cloud and reports nothing.
        if (result == compressionFailed || result == dataTooLarge) {
            QFile::remove(temporary);
            emit SaveFailed(result == compressionFailed ? PointCloudCompressionFailed : PointCloudDataTooLarge, "");
            return;
        }
        if (result != 0) {
            QFile::remove(temporary);
            continue;
        }
        // The old file is removed first because QFile::rename does not overwrite an existing
        // target.
        QFile::remove(filePath);
        QFile::rename(temporary, filePath);
    }
    // Reached only when no stop request and no error ended the loop; a stop returns without any
    // signal.
    emit SaveFinished();
    isConflictReported = false;
}

} // namespace tarnview
