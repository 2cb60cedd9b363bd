#ifndef TARNVIEW_QBX_VISION_EVALUATION_IMAGE_CONVERT_H
#define TARNVIEW_QBX_VISION_EVALUATION_IMAGE_CONVERT_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "qbx_vision/pipeline/image_texture.h"
#include "qbx_vision/pipeline/message_queue.h"
#include "qbx_vision/pipeline/texture_data.h"

namespace tarnview {

// The display path of one evaluation channel: decoded frames are queued by the
// channel's decoding thread, offered one by one to a small texture by a conversion
// thread, and converted and uploaded by the GUI thread, as for a live camera.
class ImageConvert {
public:
    ImageConvert();
    ~ImageConvert();
    ImageConvert(const ImageConvert&) = delete;
    ImageConvert& operator=(const ImageConvert&) = delete;

    // GUI thread, once: a fresh queue and the conversion thread.
    bool Initialize();
    // The channel's decoding thread.
    void SaveImageToCache(const std::shared_ptr<YuvTextureData>& frame);
    // GUI thread: converts the texture's waiting frame and uploads it.
    void UpdateImage();

    // Observation for tests: the frames queued now (oldest first) and the texture.
    std::deque<std::shared_ptr<YuvTextureData>> GetQueuedFrames() const;
    const ImageTexture& GetImageTexture() const { return texture; }

private:
    void ProcessImage();

    // Guarded by queueMutex: frameQueue's contents and isStopRequested.
    std::shared_ptr<ImageQueue> frameQueue;
    mutable std::mutex queueMutex;
    std::condition_variable queueCondition;
    std::thread convertThread;
    // Set before the thread starts and cleared by the destructor before the join.
    std::atomic<bool> isConverting {false};
    bool isStopRequested = false;
    uint32_t queueLimit = 30;
    uint32_t textureWidth = 234;
    uint32_t textureHeight = 182;
    // Serialises the GUI side of the texture.
    std::mutex textureMutex;
    ImageTexture texture;
};

} // namespace tarnview

#endif
