#include "qbx_vision/vision_common.h"

#include <regex>

namespace tarnview {
namespace qbx_vision {

const std::string topicNamePattern = "/?[a-zA-Z]([a-zA-Z0-9]|/|_)*";

bool IsValidTopic(const QString& topic)
{
    if (topic.isEmpty()) {
        return true;
    }
    // Compiled at each call: the check is rare (a user's entry), never per message.
    const std::regex pattern(topicNamePattern, std::regex::ECMAScript);
    return std::regex_match(topic.toUtf8().toStdString(), pattern);
}

} // namespace qbx_vision
} // namespace tarnview
