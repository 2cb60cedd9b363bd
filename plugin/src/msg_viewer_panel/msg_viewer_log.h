#ifndef TARNVIEW_MSG_VIEWER_PANEL_MSG_VIEWER_LOG_H
#define TARNVIEW_MSG_VIEWER_PANEL_MSG_VIEWER_LOG_H

#include "common/module_log.h"

namespace tarnview {

// The log lines of the message viewer panel, written by every sub-folder.
inline constexpr char kMsgViewerModule[] = "MSG Viewer";
inline constexpr ModuleLog LogMsgViewer{kMsgViewerModule};

} // namespace tarnview

#endif
