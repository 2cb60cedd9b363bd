/*
 * Moves camera frames and overlays from the synchronisation thread onto one render panel.
 * UpdateImageTexture places the pair in the two RenderRectangles' slots and, with at most one
 * request outstanding, queues FrameWaiting, so PresentWaitingFrame runs UpdateImageDisplay at
 * once. UpdateImageDisplay takes the pair out, converts and uploads it, then recomputes the camera
 * in a fixed order: focus, zoom, optional camera pose and projection, rectangle corners, texture
 * coordinates. Only then does it draw the window, and only if NeedsRender says so. The settings
 * slots just store a value and set renderWanted. The rectangles are visible only between this
 * window's pre- and post-render callbacks.
 */
#include "qbx_vision/pipeline/image_render.h"

#include <cmath>

#include <OGRE/OgreCamera.h>
#include <OGRE/OgreMatrix4.h>
#include <OGRE/OgreQuaternion.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreViewport.h>
#include <QEvent>
#include <rviz/display_context.h>
#include <rviz/frame_manager.h>

#include "common/logger.h"
#include "qbx_vision/qbx_vision_log.h"

namespace tarnview {
namespace {

const QString kResolutionName = "Frame resolution";
const QString kWindowSizeName = "Window size";
// Filled by two arg calls. For example, 1920 and 1080 give "1920 x 1080".
const QString kSizeText = "%1 x %2";

// The render panel's camera hangs from no scene node: rviz places it directly, as its
// own view controllers do. Ogre 1.12 marks that form deprecated but keeps it working.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void PlaceCamera(Ogre::Camera& camera, const Ogre::Vector3& position)
{
    camera.setPosition(position);
}

void OrientCamera(Ogre::Camera& camera, const Ogre::Quaternion& orientation)
{
    camera.setOrientation(orientation);
}
#pragma GCC diagnostic pop
} // namespace

// A single observer is shared by every ImageRender instance.
ImageRender::UploadObserver ImageRender::uploadObserver = nullptr;

ImageRender::ImageRender() = default;

ImageRender::~ImageRender()
{
    // Initialize added this object as a window listener, so the window must stop calling it before
    // it is destroyed.
    if (renderPanel != nullptr && renderPanel->getRenderWindow() != nullptr) {
        renderPanel->getRenderWindow()->removeListener(this);
    }
    cameraInfo.reset();
    overlayRectangle.reset();
    frameRectangle.reset();
}

void ImageRender::Initialize(rviz::DisplayContext* displayContext, NonInteractiveRenderPanel* panel,
                             rviz::Display* /*display*/, Ogre::SceneManager* manager, unsigned int visibilityBit)
{
    context = displayContext;
    sceneManager = manager;
    frameRectangle = std::make_unique<RenderRectangle>(sceneManager);
    // Queue 0 draws the frame first. The overlay goes into queue 99 with alpha blending, so it is
    // drawn over the frame. Both start hidden.
    frameRectangle->SetRenderRectangleRenderQueue(0);
    frameRectangle->HideRenderRectangle();
    overlayRectangle = std::make_unique<RenderRectangle>(sceneManager);
    overlayRectangle->SetRenderRectangleRenderQueue(99);
    overlayRectangle->SetRenderRectangleBlending(Ogre::SBT_TRANSPARENT_ALPHA);
    overlayRectangle->HideRenderRectangle();

    renderPanel = panel;
    Ogre::RenderWindow* window = renderPanel->getRenderWindow();
    // The window is drawn only by the explicit update(true) in UpdateImageDisplay, and stays
    // inactive until SetRenderWindowState.
    window->setAutoUpdated(false);
    window->setActive(false);
    window->addListener(this);
    renderPanel->initialize(sceneManager, context);
    renderPanel->setAutoRender(false);
    renderPanel->setOverlaysEnabled(false);
    // This near distance, 0.01, matches the one built into the custom projection matrix in
    // UpdateCameraProjectionMatrix.
    renderPanel->getCamera()->setNearClipDistance(nearClipDistance);
    renderPanel->getViewport()->setVisibilityMask(visibilityBit);
    // The size is stored before any hand-over can read it from the other thread.
    UpdatePanelSize();
    renderPanel->installEventFilter(this);
    // Queued, so a FrameWaiting emitted on the synchronisation thread runs PresentWaitingFrame in
    // this object's own thread.
    connect(this, &ImageRender::FrameWaiting, this, &ImageRender::PresentWaitingFrame, Qt::QueuedConnection);
}

bool ImageRender::eventFilter(QObject* watched, QEvent* event)
{
    // Events are only observed, never consumed: the base result is returned for every event.
    if (watched == renderPanel) {
        switch (event->type()) {
        case QEvent::Paint:
        case QEvent::Resize:
        case QEvent::Show:
            renderWanted = true;
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool ImageRender::NeedsRender(bool overlayLoaded, bool overlayWasEmpty)
{
    // With "Overlay" on, the panel also shows the scene's displays from the camera,
    // which move whenever they like: drawn at every update, as before.
    const bool wanted =
        renderWanted || isNewFrameShown || overlayLoaded || overlayWasEmpty != overlayEmpty || isOverlaid;
    // Reset on each call, so one request produces exactly one drawing.
    renderWanted = false;
    return wanted;
}

void ImageRender::UpdatePanelSize()
{
    // A negative widget size is clamped to 0 before the unsigned cast.
    panelWidth.store(static_cast<uint32_t>(std::max(renderPanel->width(), 0)));
    panelHeight.store(static_cast<uint32_t>(std::max(renderPanel->height(), 0)));
}

void ImageRender::UpdateImageTexture(std::shared_ptr<YuvTextureData> frame, std::shared_ptr<RgbaTextureData> overlay)
{
    const uint32_t width = panelWidth.load();
    const uint32_t height = panelHeight.load();
    // The size is read before the frame is moved into its slot, after which frame is null.
    const AVFrame* picture = frame->GetAvFrame();
    const int frameWidth = picture != nullptr ? picture->width : 0;
    const int frameHeight = picture != nullptr ? picture->height : 0;
    {
        std::lock_guard<std::mutex> guard(renderMutex);
        // Before Initialize the pair is dropped, but the status lines are still sent.
        if (frameRectangle && overlayRectangle) {
            frameRectangle->AddDisplayedImage(std::move(frame), width, height);
            overlayRectangle->AddDisplayedImage(std::move(overlay), width, height);
        }
    }
    // One request in flight at most: a frame handed over while one waits replaces it in
    // the slot and goes up with that request.
    if (!presentRequested.exchange(true)) {
        emit FrameWaiting();
    }
    emit SendRenderStatus(rviz::StatusProperty::Ok, kResolutionName, kSizeText.arg(frameWidth).arg(frameHeight));
    emit SendRenderStatus(rviz::StatusProperty::Ok, kWindowSizeName, kSizeText.arg(width).arg(height));
}

void ImageRender::UpdateImageDisplay()
{
    // While the panel is hidden, the pair stays in its slots. A later hand-over replaces it.
    if (renderPanel == nullptr || !renderPanel->isVisible()) {
        return;
    }
    UpdatePanelSize();
    ImageTexture::Offer frameOffer;
    ImageTexture::Offer overlayOffer;
    sensor_msgs::CameraInfoConstPtr info;
    {
        // Only the taking out is locked: frame and overlay of one hand-over together.
        std::lock_guard<std::mutex> guard(renderMutex);
        frameOffer = frameRectangle->TakeDisplayedImage();
        overlayOffer = overlayRectangle->TakeDisplayedImage();
        info = cameraInfo;
    }
    // The previous state is kept so that NeedsRender can tell when the overlay turned empty or
    // non-empty.
    const bool overlayWasEmpty = overlayEmpty;
    overlayEmpty = !overlayOffer.payload;
    // These are sizes before the upload, compared after rendering to spot a texture that changed
    // size.
    const uint32_t shownWidth = frameRectangle->GetTextureWidth();
    const uint32_t shownHeight = frameRectangle->GetTextureHeight();
    frameRectangle->ConvertImageTextureFormat(frameOffer);
    isNewFrameShown = frameRectangle->UpdateDisplayedImage(isOverlaid);
    if (uploadObserver != nullptr && isNewFrameShown) {
        uploadObserver(*this, frameRectangle->GetTextureHeader());
    }
    overlayRectangle->ConvertImageTextureFormat(overlayOffer);
    const bool overlayLoaded = overlayRectangle->UpdateDisplayedImage(isOverlaid);
    // Let go of the copies before rendering: a payload replaced in its slot meanwhile
    // is released here.
    frameOffer = ImageTexture::Offer();
    overlayOffer = ImageTexture::Offer();
    // A failed camera update is only logged. The panel can still be drawn with the previous
    // camera.
    if (!UpdateCamera(info)) {
        LogVision(Tarn::Debug, "Failed to update camera");
    }
    // Drawing the same picture again would change no pixel; in software GL it costs the
    // GUI thread a good part of a frame period, which the next picture would wait for.
    if (!NeedsRender(overlayLoaded, overlayWasEmpty)) {
        return;
    }
    renderPanel->getRenderWindow()->update(true);
    // The first drawing after the frame texture took another size can show the picture
    // misplaced (seen with Mesa's software GL): the next update draws it once more.
    if (isNewFrameShown &&
        (frameRectangle->GetTextureWidth() != shownWidth || frameRectangle->GetTextureHeight() != shownHeight)) {
        renderWanted = true;
    }
}

void ImageRender::PresentWaitingFrame()
{
    // Cleared before the work, so a hand-over arriving during this update queues a new request.
    presentRequested.store(false);
    // The display's update may have taken the frame out meanwhile.
    if (!frameRectangle || !frameRectangle->IsNewTexture()) {
        return;
    }
    UpdateImageDisplay();
    // queueRender is asked for only when a frame was really uploaded, not when only the overlay
    // changed.
    if (isNewFrameShown) {
        shownSinceTick = true;
        if (context != nullptr) {
            context->queueRender();
        }
    }
}

bool ImageRender::TakeShownSinceTick()
{
    const bool shown = shownSinceTick;
    shownSinceTick = false;
    return shown;
}

bool ImageRender::UpdateCamera(const sensor_msgs::CameraInfoConstPtr& info)
{
    const std_msgs::Header header = frameRectangle->GetTextureHeader();
    // The order matters: zoom divides by the focal lengths set here, and the corners and
    // projection use the zoom.
    bool ok = UpdateFocus(info);
    if (ok) {
        ok = UpdateZoomParameters();
    }
    if (ok) {
        if (isOverlaid && isNewFrameShown) {
            if (!ApplyCameraInfo(info, header)) {
                LogVision(Tarn::Debug, "Failed to update camera with camera info");
            }
        }
        UpdateRectangleCorners(info);
        UpdateTextureIndex();
    }
    return ok;
}

bool ImageRender::UpdateFocus(const sensor_msgs::CameraInfoConstPtr& info)
{
    // Reset to 1 on every call, so without "Overlay" the aspect ratio is taken from pixels alone.
    focalX = 1.0F;
    focalY = 1.0F;
    if (!isOverlaid) {
        return true;
    }
    if (info) {
        // P is the 3x4 row-major projection of CameraInfo, so P[0] and P[5] are fx and fy.
        focalX = static_cast<float>(info->P[0]);
        focalY = static_cast<float>(info->P[5]);
        return true;
    }
    LogVision(Tarn::Error, "Required camera info, but no camera info found");
    return false;
}

bool ImageRender::UpdateZoomParameters()
{
    zoomX = 1.0F;
    zoomY = 1.0F;
    uint32_t textureWidth = frameRectangle->GetTextureWidth();
    uint32_t textureHeight = frameRectangle->GetTextureHeight();
    // Index order is top, bottom, left, right. For example, width 1920 with 10 left and 10 right
    // gives floor(80*1920/100) = 1536. Zoom-type cropping keeps the full size.
    if (isCroppingApplied && !isZoom) {
        const float left = static_cast<float>(croppingPercentages[2]);
        const float right = static_cast<float>(croppingPercentages[3]);
        const float top = static_cast<float>(croppingPercentages[0]);
        const float bottom = static_cast<float>(croppingPercentages[1]);
        textureWidth = static_cast<uint32_t>(std::floor((100.0F - left - right) * static_cast<float>(textureWidth) / 100.0F));
        textureHeight = static_cast<uint32_t>(std::floor((100.0F - top - bottom) * static_cast<float>(textureHeight) / 100.0F));
    }
    Ogre::RenderWindow* window = renderPanel->getRenderWindow();
    const uint32_t windowWidth = window->getWidth();
    const uint32_t windowHeight = window->getHeight();
    if (textureWidth == 0 || textureHeight == 0 || windowWidth == 0 || windowHeight == 0) {
        LogVision(Tarn::Error, "texture size or window size is zero. textureWidth: " + std::to_string(textureWidth) +
                             " textureHeight: " + std::to_string(textureHeight) + " windowWidth: " +
                             std::to_string(windowWidth) + " windowHeight: " + std::to_string(windowHeight));
        return false;
    }
    // Example: a 1920x1080 texture with focal 1 has aspect 1.78, and an 800x600 window has 1.33.
    // The image is wider, so zoomY = 1.33/1.78 = 0.75, and the picture fills the width and 75% of
    // the height.
    const float imageAspect = (static_cast<float>(textureWidth) / focalX) / (static_cast<float>(textureHeight) / focalY);
    const float windowAspect = static_cast<float>(windowWidth) / static_cast<float>(windowHeight);
    if (imageAspect > windowAspect) {
        zoomY = windowAspect * zoomY / imageAspect;
    } else {
        zoomX = imageAspect * zoomX / windowAspect;
    }
    return true;
}

void ImageRender::UpdateRectangleCorners(const sensor_msgs::CameraInfoConstPtr& info)
{
    // defaultCorners spans the whole panel in device coordinates: top 1, bottom -1, left -1, right
    // 1. It is shrunk by the zoom.
    float left = zoomX * defaultCorners[2];
    float top = zoomY * defaultCorners[0];
    float right = zoomX * defaultCorners[3];
    float bottom = zoomY * defaultCorners[1];
    // The ROI maps into device coordinates. For example, a width of 1920 with x_offset 480 and
    // roi.width 960 gives left -0.5*zoomX and right 0.5*zoomX.
    if (info && (info->roi.height != 0 || info->roi.width != 0)) {
        const float width = static_cast<float>(info->width);
        const float height = static_cast<float>(info->height);
        left = (2.0F * static_cast<float>(info->roi.x_offset) / width - 1.0F) * zoomX;
        top = (static_cast<float>(info->roi.y_offset) * -2.0F / height + 1.0F) * zoomY;
        right = (2.0F * static_cast<float>(info->roi.width) / width) * zoomX + left;
        bottom = top - (2.0F * static_cast<float>(info->roi.height) / height) * zoomY;
    }
    frameRectangle->SetRenderRectangleRegion(left, top, right, bottom);
    overlayRectangle->SetRenderRectangleRegion(left, top, right, bottom);
}

void ImageRender::UpdateTextureIndex()
{
    Ogre::Vector2 topLeft(0.0F, 0.0F);
    Ogre::Vector2 bottomLeft(0.0F, 1.0F);
    Ogre::Vector2 topRight(1.0F, 0.0F);
    Ogre::Vector2 bottomRight(1.0F, 1.0F);
    if (isCroppingApplied) {
        if (isZoom) {
            // zoomFactor is a percentage. 200 gives c = 0.25, the central half of the texture; 100
            // gives c = 0, the whole texture.
            const float c = (1.0F - 100.0F / static_cast<float>(zoomFactor)) * 0.5F;
            topLeft = Ogre::Vector2(c, c);
            bottomLeft = Ogre::Vector2(c, 1.0F - c);
            topRight = Ogre::Vector2(1.0F - c, c);
            bottomRight = Ogre::Vector2(1.0F - c, 1.0F - c);
        } else {
            // Percentages become texture coordinates. For example, a top crop of 10 starts the
            // picture at v = 0.1.
            const float t = static_cast<float>(croppingPercentages[0]) / 100.0F;
            const float b = static_cast<float>(croppingPercentages[1]) / 100.0F;
            const float l = static_cast<float>(croppingPercentages[2]) / 100.0F;
            const float r = static_cast<float>(croppingPercentages[3]) / 100.0F;
            topLeft = Ogre::Vector2(l, t);
            bottomLeft = Ogre::Vector2(l, 1.0F - b);
            topRight = Ogre::Vector2(1.0F - r, t);
            bottomRight = Ogre::Vector2(1.0F - r, 1.0F - b);
        }
    }
    frameRectangle->SetImageTextureIndex(topLeft, bottomLeft, topRight, bottomRight);
    overlayRectangle->SetImageTextureIndex(topLeft, bottomLeft, topRight, bottomRight);
}

bool ImageRender::ApplyCameraInfo(const sensor_msgs::CameraInfoConstPtr& info, const std_msgs::Header& header)
{
    // A mismatch only warns. The image's own frame and stamp are still used below.
    if (info->header.frame_id != header.frame_id) {
        LogVision(Tarn::Warn, "The camera info frame id is different with image header frame id. CameraInfo Id: " +
                            info->header.frame_id + " Image Id: " + header.frame_id);
    }
    Ogre::Vector3 position;
    Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
    if (context == nullptr || context->getFrameManager() == nullptr ||
        !context->getFrameManager()->getTransform(header.frame_id, header.stamp, position, orientation)) {
        LogVision(Tarn::Debug, "Failed to get display transform. TF message may be wrong.");
        return false;
    }
    // The 180-degree turn about X maps the optical frame (z forward, y down) onto Ogre's camera,
    // which looks down -Z with Y up.
    orientation = orientation * Ogre::Quaternion(Ogre::Degree(180), Ogre::Vector3::UNIT_X);
    UpdateTransformPoint(info);
    // P[3] and P[7] hold -fx*Tx and -fy*Ty. Dividing by the focal lengths gives the camera's
    // offset along its own X and Y axes.
    position = position + orientation * Ogre::Vector3::UNIT_X * translationX;
    position = position + orientation * Ogre::Vector3::UNIT_Y * translationY;
    Ogre::Camera* camera = renderPanel->getCamera();
    PlaceCamera(*camera, position);
    OrientCamera(*camera, orientation);
    UpdatePrincipalPoint(info);
    UpdateCameraProjectionMatrix(info);
    return true;
}

void ImageRender::UpdateTransformPoint(const sensor_msgs::CameraInfoConstPtr& info)
{
    translationX = -(static_cast<float>(info->P[3]) / focalX);
    translationY = -(static_cast<float>(info->P[7]) / focalY);
}

void ImageRender::UpdatePrincipalPoint(const sensor_msgs::CameraInfoConstPtr& info)
{
    principalX = static_cast<float>(info->P[2]);
    principalY = static_cast<float>(info->P[6]);
}

void ImageRender::UpdateCameraProjectionMatrix(const sensor_msgs::CameraInfoConstPtr& info)
{
    const float width = static_cast<float>(info->width);
    const float height = static_cast<float>(info->height);
    Ogre::Matrix4 matrix = Ogre::Matrix4::ZERO;
    // This maps pixels to device coordinates. For example, fx 1000 with width 2000 gives 1.0,
    // times the zoom, so the scene lines up with the shrunk rectangle.
    matrix[0][0] = 2.0F * focalX / width * zoomX;
    matrix[1][1] = 2.0F * focalY / height * zoomY;
    // A principal point at the image centre, cx = width/2, gives no offset here.
    matrix[0][2] = 2.0F * (0.5F - principalX / width) * zoomX;
    matrix[1][2] = 2.0F * (principalY / height - 0.5F) * zoomY;
    // These two values correspond to near 0.01 and far 100: -(100+0.01)/(100-0.01) = -1.0002 and
    // -2*100*0.01/99.99 = -0.020002.
    matrix[2][2] = -1.0002F;
    matrix[2][3] = -0.020002F;
    // Copies -z into w for the perspective divide.
    matrix[3][2] = -1.0F;
    renderPanel->getCamera()->setCustomProjectionMatrix(true, matrix);
}

void ImageRender::Clear()
{
    // Forces a drawing so that the emptied textures actually replace the last picture.
    renderWanted = true;
    if (overlayRectangle) {
        overlayRectangle->ClearTexture();
    }
    if (frameRectangle) {
        frameRectangle->ClearTexture();
    }
    if (renderPanel != nullptr && renderPanel->getCamera() != nullptr) {
        // The camera stays at this far point until ApplyCameraInfo places it again.
        PlaceCamera(*renderPanel->getCamera(),
                    Ogre::Vector3(hiddenCameraCoordinate, hiddenCameraCoordinate, hiddenCameraCoordinate));
    }
}

void ImageRender::SetRenderWindowState(bool active)
{
    renderWanted = true;
    if (renderPanel != nullptr && renderPanel->getRenderWindow() != nullptr) {
        renderPanel->getRenderWindow()->setActive(active);
    }
}

void ImageRender::preRenderTargetUpdate(const Ogre::RenderTargetEvent& /*event*/)
{
    // Shown only for this window's update and hidden again in postRenderTargetUpdate, so other
    // render targets of the scene manager never draw the rectangles.
    frameRectangle->ShowRenderRectangle();
    if (!overlayEmpty) {
        overlayRectangle->ShowRenderRectangle();
    }
    emit UpdateVisibilityProperty();
}

void ImageRender::postRenderTargetUpdate(const Ogre::RenderTargetEvent& /*event*/)
{
    frameRectangle->HideRenderRectangle();
    overlayRectangle->HideRenderRectangle();
}

void ImageRender::OnSendCroppingStatus(bool isApplied)
{
    isCroppingApplied = isApplied;
    renderWanted = true;
    // Unlike the other setting slots, this one redraws at once instead of waiting for the next
    // update.
    UpdateImageDisplay();
}

void ImageRender::OnSendCroppingType(bool isZoomType)
{
    isZoom = isZoomType;
    renderWanted = true;
}

void ImageRender::OnSendZoomFactor(int32_t newZoomFactor)
{
    zoomFactor = newZoomFactor;
    renderWanted = true;
}

void ImageRender::OnSendCroppingPercentage(int32_t newCroppingPercentage, int32_t position)
{
    // Only the four sides exist; any other position changes nothing.
    if (position < 0 || position >= static_cast<int32_t>(croppingPercentages.size())) {
        return;
    }
    croppingPercentages[static_cast<std::size_t>(position)] = newCroppingPercentage;
    renderWanted = true;
}

void ImageRender::OnSendVisibilityStatus(bool overlaid)
{
    isOverlaid = overlaid;
    renderWanted = true;
}

void ImageRender::OnUpdateCameraInfo(const sensor_msgs::CameraInfoConstPtr& msg)
{
    {
        // UpdateImageDisplay copies the camera info under the same lock as the frame pair, so both
        // come from one consistent moment.
        std::lock_guard<std::mutex> guard(renderMutex);
        cameraInfo = msg;
    }
    renderWanted = true;
}

} // namespace tarnview
