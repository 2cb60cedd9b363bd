/*
 * Puts a full-viewport textured quad into an Ogre scene and passes image payloads to the
 * ImageTexture member whose texture that quad shows. The constructor builds three things: a scene
 * node under the root, a Rectangle2D, and a uniquely named unlit material whose single texture
 * unit samples that texture. The destructor tears down all three. Every other method forwards
 * either to the ImageTexture (adding, taking, converting and querying frames) or to the quad, node
 * and material (placement, UVs, render queue, blending, visibility).
 */
#include "qbx_vision/pipeline/render_rectangle.h"

#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgreRectangle2D.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreTechnique.h>
#include <OGRE/OgreTextureUnitState.h>

namespace tarnview {
namespace {

// Each material name is this prefix plus g_materialCounter, which every constructor reads and then
// increments, so the first instance gets suffix 0, the next 1, and so on for the life of the
// process.
const std::string kMaterialPrefix = "VideoDisplayObjectMaterial";
uint32_t g_materialCounter = 0;

} // namespace

RenderRectangle::RenderRectangle(Ogre::SceneManager* sceneManager)
{
    sceneNode = sceneManager->getRootSceneNode()->createChildSceneNode(Ogre::Vector3::ZERO,
                                                                        Ogre::Quaternion::IDENTITY);
    rectangle = new Ogre::Rectangle2D(true, Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY);
    // Render queue group 0 is drawn before Ogre's default scene queues, so the picture sits behind
    // other scene content until SetRenderRectangleRenderQueue moves it.
    rectangle->setRenderQueueGroup(0);
    // Corners in normalized device coordinates, -1 to 1 on both axes, cover the whole viewport.
    rectangle->setCorners(-1.0F, 1.0F, 1.0F, -1.0F, true);

    materialName = kMaterialPrefix + std::to_string(g_materialCounter);
    ++g_materialCounter;
    material = Ogre::MaterialManager::getSingleton().create(
        materialName, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, false, nullptr);
    material->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
    // With depth writes and depth checks both off, the quad neither hides nor is hidden by scene
    // geometry through depth; its draw order comes only from its render queue.
    material->setDepthWriteEnabled(false);
    material->setReceiveShadows(false);
    material->setDepthCheckEnabled(false);
    material->getTechnique(0)->setLightingEnabled(false);
    textureUnit = material->getTechnique(0)->getPass(0)->createTextureUnitState();
    // imageTexture is a member and is constructed before this body runs, so its texture already
    // exists and the unit can refer to it by name here.
    textureUnit->setTextureName(imageTexture.GetTexture()->getName(), Ogre::TEX_TYPE_2D);
    // With no filtering, texels are shown as they are; clamped addressing keeps edge texels from
    // being blended with the opposite edge.
    textureUnit->setTextureFiltering(Ogre::TFO_NONE);
    textureUnit->setTextureAddressingMode(Ogre::TextureUnitState::TAM_CLAMP);
    // With no culling the quad stays visible whichever way its winding faces, e.g. when
    // SetRenderRectangleRegion is given a left greater than its right.
    material->setCullingMode(Ogre::CULL_NONE);

    Ogre::AxisAlignedBox infinite;
    infinite.setInfinite();
    // An infinite box keeps the quad from ever being culled by the camera frustum;
    // SetRenderRectangleRegion passes false for the box update, so this box stays.
    rectangle->setBoundingBox(infinite);
    rectangle->setMaterial(material);
    sceneNode->attachObject(rectangle);
}

RenderRectangle::~RenderRectangle()
{
    if (sceneNode != nullptr) {
        // Objects are detached first, so the rectangle deleted below is no longer referenced by
        // the node.
        sceneNode->detachAllObjects();
        // The node has no name of its own: it is removed from its parent and
        // destroyed by pointer.
        Ogre::SceneNode* parent = sceneNode->getParentSceneNode();
        if (parent != nullptr) {
            parent->removeChild(sceneNode);
        }
        sceneNode->getCreator()->destroySceneNode(sceneNode);
        sceneNode = nullptr;
    }
    delete rectangle;
    rectangle = nullptr;
    // The material name is never used again: leaving it registered would keep one
    // material per removed vision item until the process ends.
    if (material) {
        // The handle is read before the pointer is dropped because the manager removes the
        // material by handle; the manager may already be gone at shutdown, hence the null check.
        const Ogre::ResourceHandle handle = material->getHandle();
        material.reset();
        Ogre::MaterialManager* manager = Ogre::MaterialManager::getSingletonPtr();
        if (manager != nullptr) {
            manager->remove(handle);
        }
    }
    // The image texture (a member) removes its own texture after this body.
}

bool RenderRectangle::UpdateDisplayedImage(bool flag)
{
    return imageTexture.Update(flag);
}

void RenderRectangle::AddDisplayedImage(std::shared_ptr<TextureData> data, uint32_t width, uint32_t height)
{
    imageTexture.AddMessage(std::move(data), width, height);
}

ImageTexture::Offer RenderRectangle::TakeDisplayedImage() const
{
    return imageTexture.TakeOffer();
}

void RenderRectangle::ConvertImageTextureFormat(const ImageTexture::Offer& offer)
{
    imageTexture.ConvertImageTexture(offer);
}

void RenderRectangle::ConvertImageTextureFormat()
{
    imageTexture.ConvertImageTexture();
}

void RenderRectangle::ClearTexture()
{
    imageTexture.Clear();
}

uint32_t RenderRectangle::GetTextureWidth() const
{
    return imageTexture.GetWidth();
}

uint32_t RenderRectangle::GetTextureHeight() const
{
    return imageTexture.GetHeight();
}

std_msgs::Header RenderRectangle::GetTextureHeader() const
{
    return imageTexture.GetTextureHeader();
}

std_msgs::Header RenderRectangle::GetTextureReceivedTime() const
{
    return imageTexture.GetTextureReceivedTime();
}

bool RenderRectangle::IsNewTexture() const
{
    return imageTexture.IsNewTexture();
}

bool RenderRectangle::IsEmptyTexture() const
{
    return imageTexture.IsEmptyTexture();
}

void RenderRectangle::SetRenderRectangleRegion(float left, float top, float right, float bottom)
{
    rectangle->setCorners(left, top, right, bottom, false);
}

void RenderRectangle::SetRenderRectangleRenderQueue(uint8_t queue)
{
    rectangle->setRenderQueueGroup(queue);
}

void RenderRectangle::SetRenderRectangleBlending(Ogre::SceneBlendType type)
{
    material->setSceneBlending(type);
}

void RenderRectangle::SetImageTextureIndex(const Ogre::Vector2& topLeft, const Ogre::Vector2& bottomLeft,
                                           const Ogre::Vector2& topRight, const Ogre::Vector2& bottomRight)
{
    // Texture coordinates for each corner; swapping the top and bottom values, for example, flips
    // the picture vertically.
    rectangle->setUVs(topLeft, bottomLeft, topRight, bottomRight);
}

void RenderRectangle::ShowRenderRectangle()
{
    // The second argument cascades visibility to the rectangle and to any other object attached to
    // the node.
    sceneNode->setVisible(true, true);
}

void RenderRectangle::HideRenderRectangle()
{
    sceneNode->setVisible(false, true);
}

} // namespace tarnview
