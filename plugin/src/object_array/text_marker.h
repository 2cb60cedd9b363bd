#ifndef TARNVIEW_OBJECT_ARRAY_TEXT_MARKER_H
#define TARNVIEW_OBJECT_ARRAY_TEXT_MARKER_H

#include <rviz/default_plugin/markers/text_view_facing_marker.h>
#include <rviz/ogre_helpers/movable_text.h>

namespace tarnview {

// rviz's view-facing text marker whose text can be anchored by a corner instead of its
// centre. The text object exists only after the first setMessage; call
// SetTextAlignment after setMessage in the same pass.
class TextMarker : public rviz::TextViewFacingMarker {
public:
    TextMarker(rviz::MarkerDisplay* owner, rviz::DisplayContext* context, Ogre::SceneNode* parentNode);
    ~TextMarker() override = default;

    void SetTextAlignment(const rviz::MovableText::HorizontalAlignment& horizontal,
                          const rviz::MovableText::VerticalAlignment& vertical) const;
};

}  // namespace tarnview

#endif
