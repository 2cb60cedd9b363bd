#ifndef TARNVIEW_MSG_VIEWER_PANEL_COMMON_HELPER_H
#define TARNVIEW_MSG_VIEWER_PANEL_COMMON_HELPER_H

#include <QString>

class QWidget;

namespace tarnview {

class CommonHelper {
public:
    // Reads the style sheet at path (a Qt resource such as ":/x.qss" or a file) up to its
    // first zero byte and sets it on widget; logs "Failed to open the file." under
    // "MSG Viewer" and leaves the widget as it was when the file cannot be opened.
    static void SetStyleSheet(const QString& path, QWidget* widget);
};

}  // namespace tarnview

#endif
