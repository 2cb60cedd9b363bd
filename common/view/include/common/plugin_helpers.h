#ifndef TARN_COMMON_PLUGIN_HELPERS_H
#define TARN_COMMON_PLUGIN_HELPERS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QVariant>

namespace rviz {
class Config;
class Property;
class Tool;
class ToolManager;
}  // namespace rviz

namespace tarnview {

// rviz's tool named "Interact" (case-sensitive), or null when the manager has none.
// Tools that have finished their work make it the default tool again.
rviz::Tool* GetInteractToolButton(rviz::ToolManager* toolManager);

// Saves `property` and its children into `config` with `value` as the property's own
// "Value" entry (nothing is written for an invalid value); each child is saved by its
// own save().
void OverwritePropertySave(const rviz::Property* property, rviz::Config& config, const QVariant& value);

// Cuts `text` into pieces of `width` bytes, the last one shorter; an empty text gives
// no piece. `width` must be at least 1: a smaller width gives the text as one piece.
std::vector<std::string> SplitStringToVector(std::string text, int32_t width);

// Appends the master's published topics with their types (name, type), asked without
// waiting for a master (ros::master::getTopics would retry until one answers). False when
// the master cannot be asked or its answer is no list; entries that are no pair of texts
// are skipped.
bool PublishedTopics(std::vector<std::pair<std::string, std::string>>& topics);

}  // namespace tarnview

#endif
