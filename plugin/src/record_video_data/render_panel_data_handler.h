#ifndef TARNVIEW_RECORD_VIDEO_DATA_RENDER_PANEL_DATA_HANDLER_H
#define TARNVIEW_RECORD_VIDEO_DATA_RENDER_PANEL_DATA_HANDLER_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include <OgrePixelFormat.h>
#include <OgreRenderTargetListener.h>
#include <QImage>
#include <QPointer>
#include <custom/AvFrame.h>

#include "record_video_data/data_recorder_base.h"

namespace Ogre {
class RenderTarget;
class RenderWindow;
}

namespace rviz {
class RenderPanel;
}

namespace tarnview {

// A copy of the rendered view: an Ogre pixel box over a buffer that it owns. Moving
// hands the buffer on; the default box spans (0, 0, 0) to (1, 1, 1) without pixels.
class PixelCopy : public Ogre::PixelBox {
public:
    PixelCopy();
    // A box of width x height x 1 in the format, over a new buffer of its size.
    PixelCopy(uint32_t width, uint32_t height, Ogre::PixelFormat pixelFormat);
    PixelCopy(PixelCopy&& other) noexcept;
    PixelCopy& operator=(PixelCopy&& other) noexcept;
    PixelCopy(const PixelCopy&) = delete;
    PixelCopy& operator=(const PixelCopy&) = delete;
    ~PixelCopy() = default;

    bool HasPixels() const { return data != nullptr; }

private:
    void Reset();

    std::unique_ptr<Ogre::uchar[]> buffer;
};

// Copies every update of rviz's render window while the recorder it serves is active.
// Only the newest copy is kept: a full-window copy is megabytes, and rviz renders
// whenever it updates while the encoder may lag, so an unbounded queue grows until
// memory runs out. A copy that is replaced before a tick took it is freed.
//
// Threads: postViewportUpdate, GetContents, ResetFailureLog and the destructor run on
// the thread that renders (rviz's GUI thread); GetPixel, IsDataReady and Clear may run
// on any thread and meet the renderer only under queueMutex.
class RenderPanelListener : public Ogre::RenderTargetListener {
public:
    RenderPanelListener(const std::atomic<bool>* enabledFlag, Ogre::RenderTarget* target);
    ~RenderPanelListener() override;

    void postViewportUpdate(const Ogre::RenderTargetViewportEvent& event) override;

    bool IsDataReady() const;
    int AlignWidth(int width) const;
    // The render target's current picture, its width rounded down to a multiple of the
    // alignment, as 8-bit red, green, blue triples; a box without pixels for a window
    // too small to hold one. Throws what the render system throws.
    PixelCopy GetContents();
    // The queued copy (the caller owns it now), or a box without pixels.
    PixelCopy GetPixel();
    // Frees the queued copy.
    void Clear();
    // The next failing copy is logged again (one line per recording).
    void ResetFailureLog() { copyFailureLogged = false; }

private:
    const std::atomic<bool>* enabled;  // the recorder's active flag; read without a lock
    Ogre::RenderTarget* renderTarget;
    std::deque<PixelCopy> pixelQueue;  // guarded by queueMutex; at most queueLimit entries
    mutable std::mutex queueMutex;
    int alignment = 4;
    size_t queueLimit = 1;
    bool copyFailureLogged = false;  // rendering thread
};

// The recorder of rviz's main 3D view into "3d_area_data.mp4" (the first free
// "3d_area_data_N.mp4" when that exists): at every tick the newest
// copy of the render window (or the previous one again when rviz rendered nothing new)
// is fitted into the recording size on black and encoded.
//
// Threads: set-up, Start, GetPreviewImage, ShutDown and destruction on the GUI thread,
// which also renders and so feeds the listener; OnTimeout on the timer thread;
// Recording on the encoding thread, which alone uses lastPixelBox, recordFrame and the
// encoder while the threads run.
class RenderPanelDataHandler : public DataRecorderBase {
    Q_OBJECT
public:
    RenderPanelDataHandler();
    ~RenderPanelDataHandler() override;

    static std::unique_ptr<DataRecorderBase> CreateDataHandler();

    void ShutDown() override;
    QImage GetPreviewImage() override;
    std::pair<int, int> GetDataResolution() override { return screenResolution; }
    // The recorder composes every picture, which ranks it with the overlaying recorders.
    bool GetIsInitFilter() const override { return true; }
    // Its preview is taken when it is asked for.
    bool GetIsPreviewImageReady() const override { return true; }

    // True while a copy of the view waits for the next tick.
    bool HasQueuedView() const;

    // A picture that wraps the box's pixels (no copy): valid while the box lives.
    static QImage ConstructImage(const Ogre::PixelBox& box);
    // A width x height picture, black, with the image fitted (aspect kept, never
    // enlarged, width a multiple of 4, height even) and centred on it.
    static QImage OverlayImage(int width, int height, const QImage& image);

public slots:
    void Recording() override;
    void OnTimeout() override;

protected:
    bool InitSubscriber(rviz::DisplayContext* context) override;
    bool Start() override;
    void InitRecordMsg();

    std::mutex frameMutex;  // guards recordFrame's plane while it is filled
    QPointer<rviz::RenderPanel> renderPanel;  // rviz owns it; gone when rviz closes first
    Ogre::RenderWindow* renderWindow = nullptr;
    std::unique_ptr<RenderPanelListener> listener;  // set up before the threads, freed after them
    std::pair<int, int> screenResolution{1920, 1080};
    PixelCopy lastPixelBox;     // encoding thread
    custom::AvFrame recordFrame;  // encoding thread
};

} // namespace tarnview

#endif
