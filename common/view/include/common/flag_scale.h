#ifndef TARN_COMMON_FLAG_SCALE_H
#define TARN_COMMON_FLAG_SCALE_H

#include <OgrePrerequisites.h>

namespace rviz {
class DisplayContext;
}  // namespace rviz

namespace tarnview {

// Flags placed in the scene (and the texts beside them) keep one size on screen whatever
// the zoom: they are scaled again whenever the camera moves.

// On a top-down orthographic view one mesh unit of a flag spans this many pixels.
constexpr float kTopDownFlagPixels = 17.0f;
// On the other views a flag looks as large as an unscaled one this far from the camera.
constexpr float kFlagUnscaledDistance = 70.0f;
// A projection entry, a pixel density or a scale outside [kFlagScaleMin, kFlagScaleMax]
// means a degenerate camera (or a flag no one could see): no scale is given for it.
constexpr float kFlagScaleMin = 0.0001f;
constexpr float kFlagScaleMax = 100000.0f;
// The view controllers whose class id holds this text are top-down orthographic.
constexpr const char* kTopDownViewClass = "TopDownOrtho";

// The scale of a flag from the viewport's width in pixels, the projection matrix's [0][0]
// entry, whether the view is top-down orthographic and the flag's distance from the camera
// (read only for the other views); -1 when one of them is out of range or not a number.
// Past kFlagScaleMax pixels per unit the flag keeps the size it has there.
float FlagScale(float viewportWidth, float projection, bool topDownView, float cameraDistance);

// The same for `node` seen by `camera` on the current view of `context`; -1 when the node,
// the camera or its viewport is missing. A missing context or view counts as not top-down.
float FlagScale(const Ogre::SceneNode* node, Ogre::Camera* camera, rviz::DisplayContext* context);

// Gives `node` the uniform `scale` and turns it about its view axis to the camera's roll,
// so that a flag stands upright on screen.
void ScaleAndRollToCamera(Ogre::SceneNode& node, const Ogre::Camera& camera, float scale);

}  // namespace tarnview

#endif
