#ifndef TARNVIEW_QBX_VISION_PIPELINE_IMAGE_TEXTURE_H
#define TARNVIEW_QBX_VISION_PIPELINE_IMAGE_TEXTURE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <OGRE/OgreImage.h>
#include <OGRE/OgreTexture.h>
#include <std_msgs/Header.h>

#include "qbx_vision/pipeline/texture_data.h"

namespace tarnview {

// One Ogre texture fed with pictures from another thread. Producers hand a payload
// over through a single waiting slot in which the newest offer wins: an offer made
// while another waits replaces it, and the replaced payload is released at once.
// The rendering thread takes the waiting payload out of the slot under the lock and
// converts and uploads it outside the lock, so a producer never waits for a
// conversion or an upload. A payload is converted again only when another one was
// offered or its bound changed; otherwise the last conversion stands.
class ImageTexture {
public:
    // What the rendering thread takes out of the slot for one conversion: the held
    // payload (shared, the slot keeps it), its offer number and bound.
    struct Offer {
        std::shared_ptr<TextureData> payload;
        uint64_t serial = 0;  // 0: nothing was ever offered
        uint32_t boundWidth = 0;
        uint32_t boundHeight = 0;
    };

    ImageTexture();
    ~ImageTexture();
    ImageTexture(const ImageTexture&) = delete;
    ImageTexture& operator=(const ImageTexture&) = delete;

    // Any thread. Replaces a payload still waiting.
    void AddMessage(std::shared_ptr<TextureData> data, uint32_t width, uint32_t height);
    // Rendering thread: a copy of the slot, taken under the lock. A caller that must
    // take two textures' slots together (frame and overlay) does so under its own lock.
    Offer TakeOffer() const;
    // Rendering thread, no lock held: converts what TakeOffer returned, unless that
    // payload with that bound is what was converted last.
    void ConvertImageTexture(const Offer& offer);
    // TakeOffer, then the conversion above.
    void ConvertImageTexture();
    // Rendering thread: uploads the last conversion if a payload is waiting; true when
    // the texture received a new picture. A payload offered after the conversion stays
    // waiting for the next conversion.
    bool Update(bool flag);
    void Clear();

    // Rendering thread.
    Ogre::TexturePtr GetTexture() const { return texture; }
    uint32_t GetWidth() const { return width; }
    uint32_t GetHeight() const { return height; }
    std_msgs::Header GetTextureHeader() const { return textureHeader; }
    std_msgs::Header GetTextureReceivedTime() const { return receivedHeader; }
    const std::string& GetName() const { return name; }
    // Any thread.
    bool IsNewTexture() const;
    bool IsEmptyTexture() const;

private:
    std::string name;

    // The slot, shared by producers and the rendering thread. Lock order: a caller's
    // own lock (the image renderer's render mutex) before `lock`; nothing else is
    // taken while `lock` is held, and no Ogre call and no conversion runs under it.
    mutable std::mutex lock;
    std::shared_ptr<TextureData> heldPayload;  // guarded by lock
    uint64_t heldSerial = 0;                   // guarded by lock; numbers the offers from 1
    uint32_t boundWidth = 0;                   // guarded by lock
    uint32_t boundHeight = 0;                  // guarded by lock
    bool pending = false;                      // guarded by lock

    // The rendering thread's own state: conversion output, upload and the texture.
    // Only that thread reads or writes these, so they need no lock.
    std_msgs::Header textureHeader;
    std::vector<uint8_t> byteImage;
    std_msgs::Header receivedHeader;
    Ogre::TexturePtr texture;
    Ogre::Image placeholder;
    uint32_t width = 0;
    uint32_t height = 0;
    Ogre::PixelFormat pixelFormat = Ogre::PF_BYTE_RGB;
    bool converted = true;
    bool haveConversion = false;  // convertedSerial and the bound below describe byteImage
    uint64_t convertedSerial = 0;
    uint32_t convertedBoundWidth = 0;
    uint32_t convertedBoundHeight = 0;
    uint64_t uploadedSerial = 0;
    // Size and format the texture was last made with for a frame (0 x 0: the placeholder
    // or nothing); a frame of the same size and format is written into it in place.
    uint32_t madeWidth = 0;
    uint32_t madeHeight = 0;
    Ogre::PixelFormat madeFormat = Ogre::PF_UNKNOWN;
    TransformCore core;
};

} // namespace tarnview

#endif
