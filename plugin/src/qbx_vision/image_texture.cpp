/*
 * Wraps one Ogre texture registered under a unique name and first filled with the placeholder
 * image. AddMessage stores a payload in a single waiting slot, ConvertImageTexture turns the held
 * payload into raw bytes in byteImage, and Update uploads those bytes once and frees the slot. The
 * intended order is AddMessage, then ConvertImageTexture, then Update. The slot, buffers and sizes
 * are all read and written under `lock`.
 */
#include "qbx_vision/image_texture.h"

#include <OGRE/OgreDataStream.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreTextureManager.h>

#include "common/logger.h"

namespace tarnview {
namespace {

const std::string kModule = "QbxVision";
const std::string kTexturePrefix = "QBXImageTexture";
const std::string kPlaceholderName = "no_image.png";

uint32_t g_textureCounter = 0;

} // namespace

ImageTexture::ImageTexture()
{
    // The placeholder's size is the texture's width and height until the first conversion.
    placeholder.load(kPlaceholderName, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    width = static_cast<uint32_t>(placeholder.getWidth());
    height = static_cast<uint32_t>(placeholder.getHeight());
    // The counter makes each name distinct in the texture manager, for example QBXImageTexture0
    // and then QBXImageTexture1.
    name = kTexturePrefix + std::to_string(g_textureCounter);
    ++g_textureCounter;
    texture = Ogre::TextureManager::getSingleton().loadImage(
        name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, placeholder, Ogre::TEX_TYPE_2D, 0, 1.0F,
        false, Ogre::PF_UNKNOWN, false);
    core.name = texture->getName();
}

ImageTexture::~ImageTexture()
{
    std::lock_guard<std::mutex> guard(lock);
    // The payload is released before the conversion context is reset.
    heldPayload.reset();
    core.ResetContext();
    // The texture's name is never used again, so leaving it registered would only
    // keep its memory until the process ends: every removed vision item would leak
    // one frame-sized texture.
    if (texture) {
        // The handle is read before this object drops its reference, so the manager can still
        // remove the texture by handle.
        const Ogre::ResourceHandle handle = texture->getHandle();
        texture.reset();
        Ogre::TextureManager* manager = Ogre::TextureManager::getSingletonPtr();
        // getSingletonPtr returns null once the manager no longer exists, such as late in
        // shutdown.
        if (manager != nullptr) {
            manager->remove(handle);
        }
    }
}

void ImageTexture::AddMessage(std::shared_ptr<TextureData> data, uint32_t boundWidth, uint32_t boundHeight)
{
    std::lock_guard<std::mutex> guard(lock);
    // While one payload waits, newer ones are dropped rather than replacing it, so the older frame
    // is the one shown.
    if (pending) {
        return;
    }
    heldPayload = std::move(data);
    core.boundingWidth = boundWidth;
    core.boundingHeight = boundHeight;
    pending = true;
}

void ImageTexture::ConvertImageTexture()
{
    std::lock_guard<std::mutex> guard(lock);
    // Reset first, so an empty or failed conversion keeps Update from uploading stale bytes.
    converted = false;
    if (!heldPayload) {
        return;
    }
    receivedHeader = heldPayload->GetReceivedTime();
    // heldPayload is kept after conversion, so calling this again converts the same payload again.
    if (heldPayload->ConvertToTextureImage(byteImage, textureHeader, core)) {
        width = core.outputWidth;
        height = core.outputHeight;
        pixelFormat = heldPayload->GetOgreImageFormat();
        converted = true;
    }
}

bool ImageTexture::Update(bool /*flag*/)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!pending) {
        return false;
    }
    // The slot is freed even when nothing is uploaded, so a failed conversion does not block later
    // payloads.
    pending = false;
    if (!converted || byteImage.empty()) {
        return false;
    }
    Ogre::Image image;
    try {
        // The stream wraps byteImage without taking ownership, so the buffer must stay unchanged
        // while the lock is held.
        Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(byteImage.data(), byteImage.size(), false, false));
        image.loadRawData(stream, width, height, 1, pixelFormat, 1, 0);
    } catch (const Ogre::Exception& e) {
        Tarn::Logger::GetInstance().WriteLog(kModule, Tarn::Error, std::string("Error loading image: ") + e.what());
        return false;
    }
    // The texture is unloaded before reloading, which lets the new image have a different size or
    // format.
    texture->unload();
    texture->loadImage(image);
    return true;
}

void ImageTexture::Clear()
{
    std::lock_guard<std::mutex> guard(lock);
    texture->unload();
    texture->loadImage(placeholder);
    width = static_cast<uint32_t>(placeholder.getWidth());
    height = static_cast<uint32_t>(placeholder.getHeight());
    // The pending flag is cleared but heldPayload is kept, so IsEmptyTexture still reports false
    // afterwards.
    pending = false;
}

bool ImageTexture::IsNewTexture() const
{
    std::lock_guard<std::mutex> guard(lock);
    // True from an accepted AddMessage until the next Update or Clear.
    return pending;
}

bool ImageTexture::IsEmptyTexture() const
{
    std::lock_guard<std::mutex> guard(lock);
    return !heldPayload;
}

} // namespace tarnview
