#ifndef TARNVIEW_OFFSET_SETTINGS_OFFSET_SETTINGS_LOG_H
#define TARNVIEW_OFFSET_SETTINGS_OFFSET_SETTINGS_LOG_H

#include "common/module_log.h"

namespace tarnview {

// The log lines of the offset settings panel.
inline constexpr char kOffsetSettingsModule[] = "OffsetSettings";
inline constexpr ModuleLog LogOffsetSettings{kOffsetSettingsModule};

} // namespace tarnview

#endif
