/*
 * Adds to rviz's view-facing text marker a way to set how its text is anchored horizontally and
 * vertically.
 */
#include "object_array/text_marker.h"

namespace tarnview {

TextMarker::TextMarker(rviz::MarkerDisplay* owner, rviz::DisplayContext* context, Ogre::SceneNode* parentNode)
    : rviz::TextViewFacingMarker(owner, context, parentNode)
{
}

void TextMarker::SetTextAlignment(const rviz::MovableText::HorizontalAlignment& horizontal,
                                  const rviz::MovableText::VerticalAlignment& vertical) const
{
    // Before the first setMessage, text_ is null and the call does nothing.
    if (text_ != nullptr) {
        text_->setTextAlignment(horizontal, vertical);
    }
}

}  // namespace tarnview
