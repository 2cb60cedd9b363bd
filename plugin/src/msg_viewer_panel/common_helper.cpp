/*
 * Applies a style sheet to a widget, taking a relative path against the current directory; a null
 * widget is ignored, and a failed load is only logged.
 */
#include "msg_viewer_panel/common_helper.h"

#include <QDir>
#include <QWidget>

#include "common/logger.h"
#include "common/set_qss.h"
#include "msg_viewer_panel/msg_viewer_log.h"

namespace tarnview {

void CommonHelper::SetStyleSheet(const QString& path, QWidget* widget)
{
    if (widget == nullptr) {
        return;
    }
    if (!::SetStyleSheet(widget, QDir().absoluteFilePath(path))) {
        LogMsgViewer(Tarn::Error, "Failed to open the file.");
    }
}

}  // namespace tarnview
