#ifndef TARNVIEW_STEREO_FREESPACE_STEREO_FREESPACE_LOG_H
#define TARNVIEW_STEREO_FREESPACE_STEREO_FREESPACE_LOG_H

#include "common/module_log.h"

namespace tarnview {

// The log lines of the stereo free space display.
inline constexpr char kStereoFreespaceModule[] = "StereoFreespace";
inline constexpr ModuleLog LogStereoFreespace{kStereoFreespaceModule};

} // namespace tarnview

#endif
