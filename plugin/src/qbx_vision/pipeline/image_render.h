#ifndef TARNVIEW_QBX_VISION_PIPELINE_IMAGE_RENDER_H
#define TARNVIEW_QBX_VISION_PIPELINE_IMAGE_RENDER_H

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include <OGRE/OgreRenderTargetListener.h>
#include <QObject>
#include <QString>
#include <rviz/properties/status_property.h>
#include <sensor_msgs/CameraInfo.h>
#include <std_msgs/Header.h>

#include "qbx_vision/pipeline/render_rectangle.h"
#include "qbx_vision/pipeline/texture_data.h"

namespace Ogre {
class SceneManager;
}
namespace rviz {
class Display;
class DisplayContext;
} // namespace rviz

namespace tarnview {

// Draws one vision item: the latest camera frame and its transparent overlay, in the
// item's own render panel, fitted by the camera information. The synchronisation
// thread hands frames over (the newest pair wins); the GUI thread takes the waiting
// pair out under the render mutex, then converts, uploads, places and renders with no
// lock held, so a hand-over never waits for the GUI thread's work.
class ImageRender : public QObject, public Ogre::RenderTargetListener {
    Q_OBJECT
public:
    ImageRender();
    ~ImageRender() override;

    void Initialize(rviz::DisplayContext* context, NonInteractiveRenderPanel* panel, rviz::Display* display,
                    Ogre::SceneManager* sceneManager, unsigned int visibilityBit);
    // Synchronisation thread; frame must not be empty, overlay may be. Replaces a pair
    // still waiting.
    void UpdateImageTexture(std::shared_ptr<YuvTextureData> frame, std::shared_ptr<RgbaTextureData> overlay);
    // GUI thread, once per rviz frame; a frame handed over in between is also shown at
    // once (PresentWaitingFrame) instead of waiting for the next rviz frame. The panel is
    // drawn again only when what it shows may have changed (see NeedsRender).
    void UpdateImageDisplay();
    // GUI thread: whether a frame was shown on its arrival since the last call. The
    // display's update then leaves the panel as it is: it was drawn within the period.
    bool TakeShownSinceTick();
    void Clear();
    void SetRenderWindowState(bool active);
    NonInteractiveRenderPanel* GetRenderPanel() const { return renderPanel; }

    // Measuring hook for benchmarks: when set, called on the GUI thread right after a new
    // camera frame went into the item's texture, with the renderer and the frame's header.
    // Unset (the default) it costs the GUI thread one test per update. GUI thread only.
    using UploadObserver = void (*)(const ImageRender& render, const std_msgs::Header& header);
    static void SetUploadObserver(UploadObserver observer) { uploadObserver = observer; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void preRenderTargetUpdate(const Ogre::RenderTargetEvent& event) override;
    void postRenderTargetUpdate(const Ogre::RenderTargetEvent& event) override;

    // For the item's status and for tests.
    float GetZoomX() const { return zoomX; }
    float GetZoomY() const { return zoomY; }
    RenderRectangle* GetFrameRectangle() const { return frameRectangle.get(); }
    RenderRectangle* GetOverlayRectangle() const { return overlayRectangle.get(); }
    bool IsNewFrameShown() const { return isNewFrameShown; }

public slots:
    void OnSendCroppingStatus(bool isApplied);
    void OnSendCroppingType(bool isZoomType);
    void OnSendZoomFactor(int32_t newZoomFactor);
    void OnSendCroppingPercentage(int32_t newCroppingPercentage, int32_t position);
    void OnSendVisibilityStatus(bool overlaid);
    void OnUpdateCameraInfo(const sensor_msgs::CameraInfoConstPtr& msg);

signals:
    void UpdateVisibilityProperty();
    void SendRenderStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text);
    // A frame was handed over while none was waiting to be shown (queued to the GUI thread).
    void FrameWaiting();

private slots:
    // GUI thread: shows the frame waiting now, if the display's update has not taken it
    // yet, and asks rviz to render its views.
    void PresentWaitingFrame();

private:
    bool UpdateCamera(const sensor_msgs::CameraInfoConstPtr& info);
    bool UpdateFocus(const sensor_msgs::CameraInfoConstPtr& info);
    bool UpdateZoomParameters();
    void UpdateRectangleCorners(const sensor_msgs::CameraInfoConstPtr& info);
    void UpdateTextureIndex();
    bool ApplyCameraInfo(const sensor_msgs::CameraInfoConstPtr& info, const std_msgs::Header& header);
    void UpdateTransformPoint(const sensor_msgs::CameraInfoConstPtr& info);
    void UpdatePrincipalPoint(const sensor_msgs::CameraInfoConstPtr& info);
    void UpdateCameraProjectionMatrix(const sensor_msgs::CameraInfoConstPtr& info);
    void UpdatePanelSize();
    // Whether the render-window update of UpdateImageDisplay would draw anything other
    // than what the panel shows already; resets the marks it reads.
    bool NeedsRender(bool overlayLoaded, bool overlayWasEmpty);

    static UploadObserver uploadObserver;
    const float nearClipDistance = 0.01F;
    const std::array<float, 4> defaultCorners {1.0F, -1.0F, -1.0F, 1.0F};
    const float hiddenCameraCoordinate = 999999.0F;
    Ogre::SceneManager* sceneManager = nullptr;
    NonInteractiveRenderPanel* renderPanel = nullptr;
    std::unique_ptr<RenderRectangle> frameRectangle;
    std::unique_ptr<RenderRectangle> overlayRectangle;
    // Keeps frame and overlay together: both slots are filled under it and both are
    // taken out under it. Lock order: taken with no node mutex held, before the image
    // textures' own mutexes; never held across a conversion, an upload, a render or a
    // signal.
    std::mutex renderMutex;
    sensor_msgs::CameraInfoConstPtr cameraInfo;  // guarded by renderMutex
    // GUI thread only: the overlay pair member last taken out was empty, so the overlay
    // rectangle is not shown (read inside the render-window update).
    bool overlayEmpty = true;
    int32_t zoomFactor = 100;
    bool isCroppingApplied = false;
    bool isZoom = false;
    std::array<int32_t, 4> croppingPercentages {0, 0, 0, 0};
    bool isOverlaid = false;
    bool isNewFrameShown = false;
    float zoomX = 1.0F;
    float zoomY = 1.0F;
    rviz::DisplayContext* context = nullptr;
    float focalX = 1.0F;
    float focalY = 1.0F;
    float principalX = 0.0F;
    float principalY = 0.0F;
    float translationX = 0.0F;
    float translationY = 0.0F;
    // The panel's size as last seen on the GUI thread; the synchronisation thread
    // reads these instead of the widget, whose geometry belongs to the GUI thread.
    std::atomic<uint32_t> panelWidth {0};
    std::atomic<uint32_t> panelHeight {0};
    // Set by the hand-over that emitted FrameWaiting, cleared when the GUI thread serves it.
    std::atomic<bool> presentRequested {false};
    // GUI thread only: see TakeShownSinceTick.
    bool shownSinceTick = false;
    // GUI thread only: something the panel draws changed without a new frame (a setting,
    // the camera information, the widget painted, resized or shown), so the next
    // UpdateImageDisplay draws the panel even with nothing new to upload. Set until the
    // first drawing.
    bool renderWanted = true;
};

} // namespace tarnview

#endif
