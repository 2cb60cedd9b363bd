#include "qbx_vision/pipeline/image_texture.h"

#include <OGRE/OgreDataStream.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreTextureManager.h>

#include "common/logger.h"
#include "qbx_vision/qbx_vision_log.h"

namespace tarnview {
namespace {

const std::string kTexturePrefix = "QBXImageTexture";
const std::string kPlaceholderName = "no_image.png";

uint32_t g_textureCounter = 0;

} // namespace

ImageTexture::ImageTexture()
{
    placeholder.load(kPlaceholderName, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    width = static_cast<uint32_t>(placeholder.getWidth());
    height = static_cast<uint32_t>(placeholder.getHeight());
    name = kTexturePrefix + std::to_string(g_textureCounter);
    ++g_textureCounter;
    texture = Ogre::TextureManager::getSingleton().loadImage(
        name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, placeholder, Ogre::TEX_TYPE_2D, 0, 1.0F,
        false, Ogre::PF_UNKNOWN, false);
    core.name = texture->getName();
}

ImageTexture::~ImageTexture()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        heldPayload.reset();
    }
    core.ResetContext();
    // The texture's name is never used again, so leaving it registered would only
    // keep its memory until the process ends: every removed vision item would leak
    // one frame-sized texture.
    if (texture) {
        const Ogre::ResourceHandle handle = texture->getHandle();
        texture.reset();
        Ogre::TextureManager* manager = Ogre::TextureManager::getSingletonPtr();
        if (manager != nullptr) {
            manager->remove(handle);
        }
    }
}

void ImageTexture::AddMessage(std::shared_ptr<TextureData> data, uint32_t boundWidthOffered,
                              uint32_t boundHeightOffered)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        heldPayload.swap(data);
        ++heldSerial;
        boundWidth = boundWidthOffered;
        boundHeight = boundHeightOffered;
        pending = true;
    }
    // `data` now holds the replaced payload: it goes here, outside the lock (unless
    // the rendering thread is converting it right now and lets it go after that).
}

ImageTexture::Offer ImageTexture::TakeOffer() const
{
    std::lock_guard<std::mutex> guard(lock);
    return Offer {heldPayload, heldSerial, boundWidth, boundHeight};
}

void ImageTexture::ConvertImageTexture()
{
    ConvertImageTexture(TakeOffer());
}

void ImageTexture::ConvertImageTexture(const Offer& offer)
{
    if (haveConversion && offer.serial == convertedSerial && offer.boundWidth == convertedBoundWidth &&
        offer.boundHeight == convertedBoundHeight) {
        // The same payload at the same bound: the last conversion (or its failure) stands.
        return;
    }
    haveConversion = true;
    convertedSerial = offer.serial;
    convertedBoundWidth = offer.boundWidth;
    convertedBoundHeight = offer.boundHeight;
    converted = false;
    if (!offer.payload) {
        return;
    }
    receivedHeader = offer.payload->GetReceivedTime();
    core.boundingWidth = offer.boundWidth;
    core.boundingHeight = offer.boundHeight;
    if (offer.payload->ConvertToTextureImage(byteImage, textureHeader, core)) {
        width = core.outputWidth;
        height = core.outputHeight;
        pixelFormat = offer.payload->GetOgreImageFormat();
        converted = true;
    }
}

bool ImageTexture::Update(bool /*flag*/)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!pending) {
            return false;
        }
        // The slot is free again once the waiting payload is the one converted; a
        // payload offered since the conversion keeps waiting for the next one.
        if (haveConversion && heldSerial == convertedSerial) {
            pending = false;
        }
    }
    if (!haveConversion || convertedSerial == uploadedSerial || !converted || byteImage.empty()) {
        return false;
    }
    uploadedSerial = convertedSerial;
    Ogre::Image image;
    try {
        Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(byteImage.data(), byteImage.size(), false, false));
        image.loadRawData(stream, width, height, 1, pixelFormat, 1, 0);
    } catch (const Ogre::Exception& e) {
        LogVision(Tarn::Error, std::string("Error loading image: ") + e.what());
        return false;
    }
    // Same size and format as the texture holds: written in place. Making the texture
    // anew for every frame costs a fresh allocation of its storage each time.
    if (madeWidth == width && madeHeight == height && madeFormat == pixelFormat && texture->isLoaded()) {
        try {
            texture->getBuffer()->blitFromMemory(image.getPixelBox());
            return true;
        } catch (const Ogre::Exception& e) {
            LogVision(Tarn::Debug,
                      std::string("Texture made anew: ") + e.what());
        }
    }
    texture->unload();
    texture->loadImage(image);
    madeWidth = width;
    madeHeight = height;
    madeFormat = pixelFormat;
    return true;
}

void ImageTexture::Clear()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        pending = false;
    }
    texture->unload();
    texture->loadImage(placeholder);
    madeWidth = 0;
    madeHeight = 0;
    width = static_cast<uint32_t>(placeholder.getWidth());
    height = static_cast<uint32_t>(placeholder.getHeight());
    // The next conversion runs again, so that width and height describe the held
    // payload once more; nothing is uploaded until a payload is offered.
    haveConversion = false;
    uploadedSerial = 0;
}

bool ImageTexture::IsNewTexture() const
{
    std::lock_guard<std::mutex> guard(lock);
    return pending;
}

bool ImageTexture::IsEmptyTexture() const
{
    std::lock_guard<std::mutex> guard(lock);
    return !heldPayload;
}

} // namespace tarnview
