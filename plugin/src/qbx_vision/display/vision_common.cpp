#include "qbx_vision/display/vision_common.h"

#include <QRegularExpression>

namespace tarnview {
namespace qbx_vision {

const std::string kTopicNamePattern = "/?[a-zA-Z]([a-zA-Z0-9]|/|_)*";

bool IsValidTopic(const QString& topic)
{
    if (topic.isEmpty()) {
        return true;
    }
    // Compiled at each call: the check is rare (a user's entry), never per message. Qt's
    // engine reads this pattern as ECMAScript does; anchored, it matches the whole text.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(QString::fromStdString(kTopicNamePattern)));
    return pattern.match(topic).hasMatch();
}

} // namespace qbx_vision
} // namespace tarnview
