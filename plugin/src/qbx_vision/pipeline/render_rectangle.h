#ifndef TARNVIEW_QBX_VISION_PIPELINE_RENDER_RECTANGLE_H
#define TARNVIEW_QBX_VISION_PIPELINE_RENDER_RECTANGLE_H

#include <cstdint>
#include <memory>

#include <OGRE/OgreCommon.h>
#include <OGRE/OgreMaterial.h>
#include <OGRE/OgreVector.h>
#include <rviz/render_panel.h>
#include <std_msgs/Header.h>

#include "qbx_vision/pipeline/image_texture.h"

namespace Ogre {
class Rectangle2D;
class SceneManager;
class SceneNode;
class TextureUnitState;
} // namespace Ogre

namespace tarnview {

// A screen-space quad of a vision item's render panel showing the texture of the
// ImageTexture it holds, through a material of its own.
class RenderRectangle {
public:
    explicit RenderRectangle(Ogre::SceneManager* sceneManager);
    virtual ~RenderRectangle();
    RenderRectangle(const RenderRectangle&) = delete;
    RenderRectangle& operator=(const RenderRectangle&) = delete;

    virtual bool UpdateDisplayedImage(bool flag);
    // The only operation called off the GUI thread; the newest payload wins the slot.
    void AddDisplayedImage(std::shared_ptr<TextureData> data, uint32_t width, uint32_t height);
    // The waiting payload, taken under the image texture's lock (ImageTexture::TakeOffer).
    ImageTexture::Offer TakeDisplayedImage() const;
    // Converts the given offer (no lock held), or the one waiting now.
    void ConvertImageTextureFormat(const ImageTexture::Offer& offer);
    void ConvertImageTextureFormat();
    void ClearTexture();

    uint32_t GetTextureWidth() const;
    uint32_t GetTextureHeight() const;
    std_msgs::Header GetTextureHeader() const;
    std_msgs::Header GetTextureReceivedTime() const;
    bool IsNewTexture() const;
    bool IsEmptyTexture() const;

    void SetRenderRectangleRegion(float left, float top, float right, float bottom);
    void SetRenderRectangleRenderQueue(uint8_t queue);
    void SetRenderRectangleBlending(Ogre::SceneBlendType type);
    void SetImageTextureIndex(const Ogre::Vector2& topLeft, const Ogre::Vector2& bottomLeft,
                              const Ogre::Vector2& topRight, const Ogre::Vector2& bottomRight);
    void ShowRenderRectangle();
    void HideRenderRectangle();

    // For inspection by the renderer's owner and tests.
    const std::string& GetMaterialName() const { return materialName; }
    const std::string& GetTextureName() const { return imageTexture.GetName(); }
    Ogre::Rectangle2D* GetRectangle() const { return rectangle; }
    Ogre::SceneNode* GetSceneNode() const { return sceneNode; }

private:
    Ogre::SceneNode* sceneNode = nullptr;
    Ogre::Rectangle2D* rectangle = nullptr;
    Ogre::MaterialPtr material;
    ImageTexture imageTexture;
    Ogre::TextureUnitState* textureUnit = nullptr;
    std::string materialName;
};

// The render panel of a vision item: the renderer places its camera, so the user's
// mouse, wheel and keys must not move it.
class NonInteractiveRenderPanel : public rviz::RenderPanel {
public:
    using rviz::RenderPanel::RenderPanel;

protected:
    void mousePressEvent(QMouseEvent* /*event*/) override {}
    void mouseReleaseEvent(QMouseEvent* /*event*/) override {}
    void mouseDoubleClickEvent(QMouseEvent* /*event*/) override {}
    void mouseMoveEvent(QMouseEvent* /*event*/) override {}
    void wheelEvent(QWheelEvent* /*event*/) override {}
    void keyPressEvent(QKeyEvent* /*event*/) override {}
};

} // namespace tarnview

#endif
