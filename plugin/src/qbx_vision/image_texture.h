#ifndef TARNVIEW_QBX_VISION_IMAGE_TEXTURE_H
#define TARNVIEW_QBX_VISION_IMAGE_TEXTURE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <OGRE/OgreImage.h>
#include <OGRE/OgreTexture.h>
#include <std_msgs/Header.h>

#include "qbx_vision/texture_data.h"

namespace tarnview {

// One Ogre texture fed with pictures from another thread. Producers hand a payload
// over through a single waiting slot (a second one offered while the first waits is
// dropped); the rendering thread converts the held payload and uploads it.
class ImageTexture {
public:
    ImageTexture();
    ~ImageTexture();
    ImageTexture(const ImageTexture&) = delete;
    ImageTexture& operator=(const ImageTexture&) = delete;

    // Any thread. Accepted only while no payload waits.
    void AddMessage(std::shared_ptr<TextureData> data, uint32_t width, uint32_t height);
    // Rendering thread.
    void ConvertImageTexture();
    bool Update(bool flag);
    void Clear();

    Ogre::TexturePtr GetTexture() const { return texture; }
    uint32_t GetWidth() const { return width; }
    uint32_t GetHeight() const { return height; }
    bool IsNewTexture() const;
    bool IsEmptyTexture() const;
    std_msgs::Header GetTextureHeader() const { return textureHeader; }
    std_msgs::Header GetTextureReceivedTime() const { return receivedHeader; }
    const std::string& GetName() const { return name; }

private:
    std::string name;
    std::shared_ptr<TextureData> heldPayload;
    std_msgs::Header textureHeader;
    std::vector<uint8_t> byteImage;
    std_msgs::Header receivedHeader;
    Ogre::TexturePtr texture;
    Ogre::Image placeholder;
    uint32_t width = 0;
    uint32_t height = 0;
    Ogre::PixelFormat pixelFormat = Ogre::PF_BYTE_RGB;
    bool pending = false;
    bool converted = true;
    mutable std::mutex lock;
    TransformCore core;
};

} // namespace tarnview

#endif
