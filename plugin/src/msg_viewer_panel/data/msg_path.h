#ifndef TARNVIEW_MSG_VIEWER_PANEL_DATA_MSG_PATH_H
#define TARNVIEW_MSG_VIEWER_PANEL_DATA_MSG_PATH_H

#include <string>

namespace tarnview {

// The one rule for flattened names on the message viewer's data side: a field's path is
// its full name with the topic name removed once, at the front, where the topic ends a
// level (/car/cartesian of /car is /cartesian); other names stay as they are.
inline std::string FieldPathOf(const std::string& topic, const std::string& name)
{
    if (!topic.empty() && name.size() > topic.size() && name.compare(0, topic.size(), topic) == 0 &&
        (name[topic.size()] == '/' || name[topic.size()] == '.')) {
        return name.substr(topic.size());
    }
    return name;
}

// Whether name lies in the array arrayName: it is the array or continues it with "."
// (an element) or "/"; every name lies in an empty array name.
inline bool LiesInArray(const std::string& name, const std::string& arrayName)
{
    if (arrayName.empty()) {
        return true;
    }
    if (name.compare(0, arrayName.size(), arrayName) != 0) {
        return false;
    }
    return name.size() == arrayName.size() || name[arrayName.size()] == '.' || name[arrayName.size()] == '/';
}

}  // namespace tarnview

#endif
