/*
 * Runs the display path of one evaluation channel. SaveImageToCache appends frames to frameQueue
 * under queueMutex and wakes the conversion thread. ProcessImage takes the frames out one at a
 * time and offers each to the texture, and UpdateImage on the GUI thread converts and uploads
 * under textureMutex. Initialize has to run before any frame is drained. The destructor raises the
 * stop flag under the lock, wakes the thread and joins it.
 */
#include "qbx_vision/evaluation/image_convert.h"

#include <exception>
#include <string>
#include <system_error>

#include "common/logger.h"
#include "qbx_vision/qbx_vision_log.h"

namespace tarnview {
namespace {
} // namespace

ImageConvert::ImageConvert() : frameQueue(std::make_shared<ImageQueue>())
{
}

ImageConvert::~ImageConvert()
{
    isConverting = false;
    {
        // The stop flag is set under queueMutex so it cannot fall between the thread's predicate
        // check and its wait. A notify landing in that gap would be lost and the join would hang.
        std::lock_guard<std::mutex> guard(queueMutex);
        isStopRequested = true;
    }
    queueCondition.notify_one();
    // Not joinable when Initialize was never called or the thread failed to start.
    if (convertThread.joinable()) {
        convertThread.join();
    }
}

bool ImageConvert::Initialize()
{
    {
        std::lock_guard<std::mutex> guard(queueMutex);
        // The fresh queue and the cleared stop flag are set before the thread exists; otherwise
        // the new thread would see the stop and exit at once.
        frameQueue = std::make_shared<ImageQueue>();
        isStopRequested = false;
    }
    isConverting = true;
    try {
        // std::thread reports a failure to start by throwing std::system_error.
        convertThread = std::thread(&ImageConvert::ProcessImage, this);
    } catch (const std::system_error&) {
        LogVision(Tarn::Error,
                  "Fail to create a new thread for ImageConvert. Release memory and "
                  "restart Tarn.");
        isConverting = false;
        return false;
    }
    return true;
}

void ImageConvert::SaveImageToCache(const std::shared_ptr<YuvTextureData>& frame)
{
    {
        std::lock_guard<std::mutex> guard(queueMutex);
        // queueLimit (30) is passed to AppendToQueue as the queue's bound.
        AppendToQueue(*frameQueue, frame, queueLimit);
    }
    // The notify comes after the lock is released, so the woken thread does not immediately block
    // on the mutex.
    queueCondition.notify_one();
}

void ImageConvert::UpdateImage()
{
    std::lock_guard<std::mutex> guard(textureMutex);
    texture.ConvertImageTexture();
    texture.Update(true);
}

std::deque<std::shared_ptr<YuvTextureData>> ImageConvert::GetQueuedFrames() const
{
    std::lock_guard<std::mutex> guard(queueMutex);
    // Returns a copy of the deque taken under the lock.
    return frameQueue->queue;
}

void ImageConvert::ProcessImage()
{
    try {
        while (isConverting) {
            std::shared_ptr<YuvTextureData> frame;
            {
                std::unique_lock<std::mutex> lock(queueMutex);
                queueCondition.wait(lock, [this] { return isStopRequested || !frameQueue->Empty(); });
                // A stop takes priority over frames still queued; those frames are left behind.
                if (isStopRequested) {
                    return;
                }
                frame = frameQueue->queue.front();
                frameQueue->Pop();
            }
            // Called outside queueMutex, so the decoding thread is never held up by the texture's
            // own lock.
            texture.AddMessage(frame, textureWidth, textureHeight);
        }
    } catch (const std::exception& e) {
        // Catching here keeps an exception from escaping the thread, which would terminate the
        // process.
        LogVision(Tarn::Error, Tarn::kUnexpectedExceptionWithInfo + std::string(e.what()));
    } catch (...) {
        LogVision(Tarn::Error, Tarn::kUnexpectedException);
    }
}

} // namespace tarnview
