#ifndef TARNVIEW_QBX_VISION_DISPLAY_VISION_COMMON_H
#define TARNVIEW_QBX_VISION_DISPLAY_VISION_COMMON_H

#include <string>

#include <QString>

namespace tarnview {
namespace qbx_vision {

// The topic names the vision display calls valid: an optional leading "/", a letter,
// then letters, digits, "/" and "_".
extern const std::string topicNamePattern;

// True for an empty topic and for a topic that matches topicNamePattern as a whole.
bool IsValidTopic(const QString& topic);

} // namespace qbx_vision
} // namespace tarnview

#endif
