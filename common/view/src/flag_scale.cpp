/*
 * Finds the scale at which a flag node keeps a steady size on screen, and then applies it. In a
 * top-down view the scale comes from pixels per world unit, taken from the viewport width and the
 * projection matrix. In any other view it grows with the camera's distance from the node. -1 marks
 * cases where no usable scale exists, and ScaleAndRollToCamera applies a chosen scale and turns
 * the node to the camera's roll.
 */
#include "common/flag_scale.h"

#include <OgreCamera.h>
#include <OgreMatrix4.h>
#include <OgreQuaternion.h>
#include <OgreSceneNode.h>
#include <OgreViewport.h>
#include <rviz/display_context.h>
#include <rviz/view_controller.h>
#include <rviz/view_manager.h>

namespace tarnview {

namespace {

// False for a NaN as well.
bool InFlagScaleRange(float value)
{
    return value >= kFlagScaleMin && value <= kFlagScaleMax;
}

}  // namespace

float FlagScale(float viewportWidth, float projection, bool topDownView, float cameraDistance)
{
    if (!InFlagScaleRange(projection)) {
        return -1.0f;
    }
    float scale = 0.0f;
    if (topDownView) {
        // projection[0][0] maps view x onto the -1..1 clip range, so half the viewport width times
        // it gives pixels per unit. Example: 800 px and 0.01 give 4 px per unit, and a scale of
        // kTopDownFlagPixels / 4.
        const float pixelsPerUnit = viewportWidth * projection * 0.5f;
        // Written negated so that a NaN is rejected as well.
        if (!(pixelsPerUnit >= kFlagScaleMin)) {
            return -1.0f;
        }
        // Past the upper bound the scale is held at the value for kFlagScaleMax pixels per unit
        // rather than rejected.
        if (pixelsPerUnit > kFlagScaleMax) {
            return kTopDownFlagPixels / kFlagScaleMax;
        }
        scale = kTopDownFlagPixels / pixelsPerUnit;
    } else {
        scale = cameraDistance / kFlagUnscaledDistance;
    }
    if (!InFlagScaleRange(scale)) {
        return -1.0f;
    }
    return scale;
}

float FlagScale(const Ogre::SceneNode* node, Ogre::Camera* camera, rviz::DisplayContext* context)
{
    if (node == nullptr || camera == nullptr || camera->getViewport() == nullptr) {
        return -1.0f;
    }
    const float width = static_cast<float>(camera->getViewport()->getActualWidth());
    const float projection = camera->getProjectionMatrix()[0][0];
    // Without a context or a view manager, the view counts as not top-down.
    const rviz::ViewController* view = (context != nullptr && context->getViewManager() != nullptr)
                                           ? context->getViewManager()->getCurrent()
                                           : nullptr;
    const bool topDown = view != nullptr && view->getClassId().contains(kTopDownViewClass);
    // Distance is measured only for the perspective branch; the top-down branch ignores it.
    const float distance = topDown ? 0.0f : camera->getDerivedPosition().distance(node->_getDerivedPosition());
    return FlagScale(width, projection, topDown, distance);
}

void ScaleAndRollToCamera(Ogre::SceneNode& node, const Ogre::Camera& camera, float scale)
{
    node.setScale(scale, scale, scale);
    const Ogre::Radian cameraRoll = camera.getDerivedOrientation().getRoll(true);
    const Ogre::Radian nodeRoll = node._getDerivedOrientation().getRoll(true);
    // Rolls the node about its own axis by the difference between the camera's roll and its own.
    node.roll(cameraRoll - nodeRoll, Ogre::Node::TS_LOCAL);
}

}  // namespace tarnview
