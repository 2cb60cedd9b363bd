/*
 * A listener on rviz's render window copies each viewport update into a one-entry queue while this
 * recorder's active flag is set. On the encoding thread, Recording takes the newest copy (or
 * reuses the last one), centres it on black at the recording size and packs it row by row into an
 * RGB24 frame for the encoder. PixelCopy owns each pixel buffer, so a copy can move from the
 * rendering thread to the encoder. InitSubscriber attaches the listener before Start claims the
 * file and opens the encoder. The destructor stops the threads before it detaches and frees the
 * listener.
 */
#include "record_video_data/render_panel_data_handler.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <OgreRenderTarget.h>
#include <OgreRenderWindow.h>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <ros/time.h>
#include <rviz/render_panel.h>
#include <rviz/visualization_manager.h>

#include "record_video_data/encoder.h"
#include "record_video_data/record_data_manager.h"
#include "record_video_data/recording_log.h"

namespace tarnview {

namespace {


constexpr int kRgb24Format = 2;  // AV_PIX_FMT_RGB24
constexpr int kBytesPerPixel = 3;

// A null pointer means the throw was not a std::exception, so only the generic
// unexpected-exception text is logged.
void LogCopyFailure(const std::exception* exception)
{
    if (exception != nullptr) {
        LogRecording(Tarn::Error,
                     std::string("The listener removal and class destructor are not synchronized. As a result, class "
                                 "members have been deleted. Error code:") +
                     exception->what());
    } else {
        LogRecording(Tarn::Error, Tarn::kUnexpectedException);
    }
}

} // namespace

// ---------------------------------------------------------------- PixelCopy

PixelCopy::PixelCopy() : Ogre::PixelBox(Ogre::Box(0, 0, 0, 1, 1, 1), Ogre::PF_UNKNOWN, nullptr) {}

// Ogre gives the byte size for the format, e.g. 1364 x 700 RGB is 2,864,400 bytes. `data` points
// into the owned buffer, so the box and its pixels live and move together.
PixelCopy::PixelCopy(uint32_t width, uint32_t height, Ogre::PixelFormat pixelFormat)
    : Ogre::PixelBox(width, height, 1, pixelFormat, nullptr)
{
    const size_t bytes = Ogre::PixelUtil::getMemorySize(width, height, 1, pixelFormat);
    buffer.reset(new Ogre::uchar[bytes]);
    data = buffer.get();
}

// The base copy also takes `other`'s data pointer. Resetting `other` afterwards keeps it from
// still reporting pixels from a buffer it no longer owns.
PixelCopy::PixelCopy(PixelCopy&& other) noexcept : Ogre::PixelBox(other), buffer(std::move(other.buffer))
{
    other.Reset();
}

// The self-check matters: without it, Reset would free the buffer this object just took back from
// itself.
PixelCopy& PixelCopy::operator=(PixelCopy&& other) noexcept
{
    if (this != &other) {
        Ogre::PixelBox::operator=(other);
        buffer = std::move(other.buffer);
        other.Reset();
    }
    return *this;
}

// Restores the same empty box as the default constructor, so HasPixels is false and nothing
// dangles.
void PixelCopy::Reset()
{
    buffer.reset();
    Ogre::PixelBox::operator=(Ogre::PixelBox(Ogre::Box(0, 0, 0, 1, 1, 1), Ogre::PF_UNKNOWN, nullptr));
}

// ---------------------------------------------------------------- RenderPanelListener

RenderPanelListener::RenderPanelListener(const std::atomic<bool>* enabledFlag, Ogre::RenderTarget* target)
    : enabled(enabledFlag), renderTarget(target)
{
}

RenderPanelListener::~RenderPanelListener() = default;

// Ogre calls this after every viewport render. The flag is checked first, so an idle recorder
// costs nothing per frame.
void RenderPanelListener::postViewportUpdate(const Ogre::RenderTargetViewportEvent&)
{
    if (enabled == nullptr || !enabled->load()) {
        return;
    }
    try {
        PixelCopy copy = GetContents();
        if (!copy.HasPixels()) {
            return;
        }
        PixelCopy replaced;
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            // With queueLimit 1, a second render before the tick takes the copy pushes out the
            // first one. The queue never holds more than one picture.
            if (pixelQueue.size() >= queueLimit) {
                replaced = std::move(pixelQueue.front());
                pixelQueue.pop_front();
            }
            pixelQueue.push_back(std::move(copy));
        }
        // `replaced` frees its buffer here, outside the lock.
    } catch (const std::exception& exception) {
        // Only the first failure of a recording is logged. A copy that keeps failing at frame rate
        // would otherwise flood the log; Start re-arms it through ResetFailureLog.
        if (!copyFailureLogged) {
            LogCopyFailure(&exception);
        }
        copyFailureLogged = true;
    } catch (...) {
        if (!copyFailureLogged) {
            LogCopyFailure(nullptr);
        }
        copyFailureLogged = true;
    }
}

bool RenderPanelListener::IsDataReady() const
{
    std::lock_guard<std::mutex> lock(queueMutex);
    return !pixelQueue.empty();
}

// Integer division rounds down to the alignment: 1366 gives 1364, and widths 0 to 3 give 0, which
// GetContents treats as no picture.
int RenderPanelListener::AlignWidth(int width) const
{
    return width / alignment * alignment;
}

PixelCopy RenderPanelListener::GetContents()
{
    const int width = static_cast<int>(renderTarget->getWidth());
    const int height = static_cast<int>(renderTarget->getHeight());
    const int alignedWidth = AlignWidth(width);
    // A minimised or zero-sized window yields an empty box, which postViewportUpdate skips and
    // ConstructImage turns into a null image.
    if (alignedWidth <= 0 || height <= 0) {
        return PixelCopy();
    }
    // The recorder reads red, green, blue bytes; Ogre converts when the window suggests
    // another layout.
    Ogre::PixelFormat format = renderTarget->suggestPixelFormat();
    if (format != Ogre::PF_BYTE_RGB) {
        format = Ogre::PF_BYTE_RGB;
    }
    PixelCopy copy(static_cast<uint32_t>(alignedWidth), static_cast<uint32_t>(height), format);
    // The source box names the part that is copied: a window whose width is no multiple
    // of the alignment loses its rightmost columns instead of failing the copy.
    renderTarget->copyContentsToMemory(Ogre::Box(0, 0, static_cast<uint32_t>(alignedWidth),
                                                 static_cast<uint32_t>(height)),
                                       copy, Ogre::RenderTarget::FB_AUTO);
    return copy;
}

PixelCopy RenderPanelListener::GetPixel()
{
    std::lock_guard<std::mutex> lock(queueMutex);
    if (pixelQueue.empty()) {
        return PixelCopy();
    }
    // The copy is moved out, so IsDataReady stays false until the next render queues another.
    PixelCopy oldest = std::move(pixelQueue.front());
    pixelQueue.pop_front();
    return oldest;
}

void RenderPanelListener::Clear()
{
    std::deque<PixelCopy> freed;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        // The swap empties the queue under the lock. The taken copy is freed when `freed` goes out
        // of scope, after the lock is released.
        freed.swap(pixelQueue);
    }
}

// ---------------------------------------------------------------- RenderPanelDataHandler

RenderPanelDataHandler::RenderPanelDataHandler() = default;

RenderPanelDataHandler::~RenderPanelDataHandler()
{
    // The encoding thread takes copies from the listener: it stops before the listener goes.
    isActive = false;
    // isActive is already false, so a render during teardown returns at once in postViewportUpdate
    // instead of queueing a copy.
    CloseRecordData();
    ShutDownTimerThread();
    ShutDownEncodingThread();
    if (listener != nullptr) {
        // Taken off the window first, so the renderer never calls a destroyed listener;
        // when rviz has already closed its panel the window is gone with it.
        if (!renderPanel.isNull() && renderWindow != nullptr) {
            renderWindow->removeListener(listener.get());
        }
        // Freed only after both threads are joined, because Recording reads the listener.
        listener.reset();
    }
}

std::unique_ptr<DataRecorderBase> RenderPanelDataHandler::CreateDataHandler()
{
    return std::make_unique<RenderPanelDataHandler>();
}

bool RenderPanelDataHandler::InitSubscriber(rviz::DisplayContext* context)
{
    // Only a VisualizationManager exposes the main render panel. Any other context leaves
    // renderWindow null, so set-up fails.
    auto* manager = dynamic_cast<rviz::VisualizationManager*>(context);
    rviz::RenderPanel* panel = manager != nullptr ? manager->getRenderPanel() : nullptr;
    renderWindow = panel != nullptr ? panel->getRenderWindow() : nullptr;
    if (renderWindow == nullptr) {
        LogRecording(Tarn::Error,
                     "Failed to initialize the recorder: Get render window. Memory may be insufficient. Release memory "
                     "and restart Tarn.");
        return false;
    }
    renderPanel = panel;
    // The listener holds the address of this handler's isActive. The handler owns the listener and
    // frees it first, so the pointer never outlives the flag.
    listener = std::make_unique<RenderPanelListener>(&isActive, renderWindow);
    renderWindow->addListener(listener.get());
    // The registry sizes the recording from the screen, not from the window.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Without a primary screen, the 1920 x 1080 default stays.
        screenResolution = {screen->geometry().width(), screen->geometry().height()};
    }
    return true;
}

void RenderPanelDataHandler::InitRecordMsg()
{
    // Each recording starts from a fresh frame with one packed plane of width x 3 bytes per line,
    // e.g. 5760 for a width of 1920. Recording sizes the plane's bytes.
    recordFrame = custom::AvFrame();
    recordFrame.format = kRgb24Format;
    recordFrame.width = width;
    recordFrame.height = height;
    recordFrame.linesize = {width * kBytesPerPixel};
    recordFrame.data.resize(1);
}

bool RenderPanelDataHandler::Start()
{
    InitRecordMsg();
    // "3d_area_data.mp4" in the folder, or "3d_area_data_1.mp4", ... when an earlier
    // recording holds the name.
    const std::string name = !topic.empty() && topic.front() == '/' ? topic.substr(1) : topic;
    if (!ClaimFile(name)) {
        return false;
    }
    if (listener != nullptr) {
        listener->ResetFailureLog();
    }
    encoder->Initialize(filePath, width, height);
    encoder->InitWriteHeader();
    // Start succeeds only if the encoder reports itself initialized after the header is written.
    return encoder->GetIsInitialized();
}

void RenderPanelDataHandler::OnTimeout()
{
    // The base hands the tick on; the view needs no count of its own.
}

QImage RenderPanelDataHandler::ConstructImage(const Ogre::PixelBox& box)
{
    if (box.data == nullptr) {
        return QImage();
    }
    const int imageWidth = static_cast<int>(box.getWidth());
    const int imageHeight = static_cast<int>(box.getHeight());
    // Ogre's rowPitch counts pixels, not bytes. For a 1364-pixel RGB row this gives 4092 bytes per
    // line. The QImage shares the box's memory.
    const int bytesPerLine = static_cast<int>(box.rowPitch * Ogre::PixelUtil::getNumElemBytes(box.format));
    return QImage(box.data, imageWidth, imageHeight, bytesPerLine, QImage::Format_RGB888);
}

QImage RenderPanelDataHandler::OverlayImage(int targetWidth, int targetHeight, const QImage& image)
{
    // Negative sizes clamp to 0, which yields a null image that is returned unfilled.
    QImage result(std::max(targetWidth, 0), std::max(targetHeight, 0), QImage::Format_RGB888);
    if (result.isNull()) {
        return result;
    }
    result.fill(Qt::black);
    if (image.isNull()) {
        return result;
    }
    // The offsets centre the fitted picture. A 1364 x 700 copy that fits unscaled into 1920 x 1080
    // is drawn at (278, 190).
    const std::pair<int, int> fitted =
        RecordDataManager::FitResolution({image.width(), image.height()}, {targetWidth, targetHeight});
    // When the fit keeps the size, the image is drawn as is and no scaled copy is made.
    const QImage scaled = (fitted.first == image.width() && fitted.second == image.height())
                              ? image
                              : image.scaled(fitted.first, fitted.second, Qt::IgnoreAspectRatio,
                                             Qt::FastTransformation);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage((targetWidth - fitted.first) / 2, (targetHeight - fitted.second) / 2, scaled, 0, 0,
                      fitted.first, fitted.second);
    return result;
}

void RenderPanelDataHandler::Recording()
{
    if (recordState != StateRecording || !isActive) {
        return;
    }
    try {
        // The duration covers taking the copy, composing and encoding, in milliseconds.
        const ros::WallTime before = ros::WallTime::now();
        // Without a new copy the previous view is recorded again.
        if (listener != nullptr && listener->IsDataReady()) {
            // lastPixelBox keeps owning the pixels, so the image that ConstructImage wraps stays
            // valid through OverlayImage.
            lastPixelBox = listener->GetPixel();
        }
        const QImage composed = OverlayImage(width, height, ConstructImage(lastPixelBox));
        {
            std::lock_guard<std::mutex> lock(frameMutex);
            // Rows are copied one at a time because QImage pads each line to a multiple of 4
            // bytes, while the plane is packed tightly. The min guards against a shorter source
            // line.
            const size_t lineBytes = static_cast<size_t>(width) * kBytesPerPixel;
            std::vector<uint8_t>& plane = recordFrame.data[0].data;
            plane.resize(lineBytes * static_cast<size_t>(height));
            for (int row = 0; row < height && row < composed.height(); ++row) {
                std::memcpy(plane.data() + lineBytes * static_cast<size_t>(row), composed.constScanLine(row),
                            std::min(lineBytes, static_cast<size_t>(composed.bytesPerLine())));
            }
        }
        if (encoder->Encode(recordFrame)) {
            AddEncodingDuration((ros::WallTime::now() - before).toSec() * 1000.0);
        } else {
            LogRecording(Tarn::Error, "The frame of " + topic + " encode failed.");
            // A failed encode ends this recorder instead of logging the same failure every tick.
            ShutDown();
        }
    } catch (const std::exception& exception) {
        // An exception loses only this tick's frame; the recorder keeps running.
        LogRecording.Exception(&exception);
    } catch (...) {
        LogRecording.Exception(nullptr);
    }
}

QImage RenderPanelDataHandler::GetPreviewImage()
{
    if (listener == nullptr || renderPanel.isNull()) {
        return QImage();
    }
    try {
        // A fresh frame, copied before it is shown: the back buffer holds it until the swap.
        renderWindow->update(false);
        // The render above also triggers postViewportUpdate, which queues a copy too while the
        // recorder is active.
        PixelCopy copy = listener->GetContents();
        renderWindow->swapBuffers();
        // The preview uses the screen size, the same size GetDataResolution reports to the
        // registry.
        previewImage = OverlayImage(screenResolution.first, screenResolution.second, ConstructImage(copy));
    } catch (const std::exception& exception) {
        LogRecording.Exception(&exception);
    } catch (...) {
        LogRecording.Exception(nullptr);
    }
    // After an exception, the previous preview is returned unchanged.
    return previewImage;
}

void RenderPanelDataHandler::ShutDown()
{
    // The base shutdown runs first; only then is the leftover queued copy freed.
    DataRecorderBase::ShutDown();
    // Capture stopped with the active flag; what is still queued is not needed.
    if (listener != nullptr) {
        listener->Clear();
    }
}

bool RenderPanelDataHandler::HasQueuedView() const
{
    return listener != nullptr && listener->IsDataReady();
}

} // namespace tarnview
