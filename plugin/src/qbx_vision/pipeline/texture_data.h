#ifndef TARNVIEW_QBX_VISION_PIPELINE_TEXTURE_DATA_H
#define TARNVIEW_QBX_VISION_PIPELINE_TEXTURE_DATA_H

#include <cstdint>
#include <string>
#include <vector>

#include <OGRE/OgrePixelFormat.h>
#include <boost/shared_ptr.hpp>
#include <sensor_msgs/Image.h>
#include <std_msgs/Header.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace tarnview {

// One side (source or destination) of a swscale conversion.
struct Param {
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;

    bool operator==(const Param& other) const
    {
        return width == other.width && height == other.height && format == other.format;
    }
    bool operator!=(const Param& other) const { return !(*this == other); }
};

// Conversion state of one texture: the bound it may fill, the size last produced
// and the swscale context of the last frame conversion (owned, reused while the
// keys stay the same). Used by one thread at a time: the texture's rendering thread.
class TransformCore {
public:
    TransformCore() = default;
    ~TransformCore();
    TransformCore(const TransformCore&) = delete;
    TransformCore& operator=(const TransformCore&) = delete;

    // Frees the owned context (if any) and takes the given one.
    void ResetContext(SwsContext* context = nullptr);

    SwsContext* swsContext = nullptr;
    Param sourceKey {0, 0, 3};
    Param destinationKey {0, 0, 3};
    uint32_t outputWidth = 0;
    uint32_t outputHeight = 0;
    uint32_t boundingWidth = 0;
    uint32_t boundingHeight = 0;
    std::string name;
};

// A picture on its way to a texture: a decoded frame or an overlay.
class TextureData {
public:
    explicit TextureData(Ogre::PixelFormat format);
    virtual ~TextureData();

    // Produces a tightly packed picture of at most the core's bounding size in the
    // pixel order GetOgreImageFormat names. The base payload has nothing to convert.
    virtual bool ConvertToTextureImage(std::vector<uint8_t>& out, std_msgs::Header& header,
                                       TransformCore& core);
    virtual Ogre::PixelFormat GetOgreImageFormat() const;

    void SetReceivedTime(const std_msgs::Header& header);
    std_msgs::Header GetReceivedTime() const;

    // The largest size of the source's aspect within the bound; never enlarges.
    static void CalcImageSize(uint32_t srcWidth, uint32_t srcHeight, uint32_t maxWidth,
                              uint32_t maxHeight, uint32_t& outWidth, uint32_t& outHeight);

protected:
    Ogre::PixelFormat pixelFormat;
    std_msgs::Header receiveHeader;
};

// The transparent overlay (BGRA, 4 bytes per pixel) drawn for one frame.
class RgbaTextureData : public TextureData {
public:
    explicit RgbaTextureData(const boost::shared_ptr<sensor_msgs::Image>& image);
    ~RgbaTextureData() override = default;

    bool ConvertToTextureImage(std::vector<uint8_t>& out, std_msgs::Header& header,
                               TransformCore& core) override;
    Ogre::PixelFormat GetOgreImageFormat() const override;

    boost::shared_ptr<sensor_msgs::Image> GetSensorImage() const;

private:
    boost::shared_ptr<sensor_msgs::Image> sensorImage;
};

// One decoded camera frame in system memory; converted to BGR24.
class YuvTextureData : public TextureData {
public:
    YuvTextureData();
    ~YuvTextureData() override;
    YuvTextureData(const YuvTextureData&) = delete;
    YuvTextureData& operator=(const YuvTextureData&) = delete;

    bool ConvertToTextureImage(std::vector<uint8_t>& out, std_msgs::Header& header,
                               TransformCore& core) override;
    Ogre::PixelFormat GetOgreImageFormat() const override;

    void SetFrameHeader(const std_msgs::Header& header);
    const std_msgs::Header& GetFrameHeader() const { return frameHeader; }
    // The owned frame (null when its allocation failed); the caller must not free it.
    AVFrame* GetAvFrame() const { return frame; }

    bool Init(const Param& source, const Param& destination, TransformCore& core);

private:
    std_msgs::Header frameHeader;
    uint32_t dstBytesPerPixel = 3;
    AVFrame* frame = nullptr;
};

} // namespace tarnview

#endif
