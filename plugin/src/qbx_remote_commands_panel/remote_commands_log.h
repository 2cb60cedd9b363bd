#ifndef TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_REMOTE_COMMANDS_LOG_H
#define TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_REMOTE_COMMANDS_LOG_H

#include "common/module_log.h"

namespace tarnview {

// The log lines of the remote commands panel.
inline constexpr char kRemoteCommandsModule[] = "QBX Remote Commands";
inline constexpr ModuleLog LogRemoteCommands{kRemoteCommandsModule};

} // namespace tarnview

#endif
