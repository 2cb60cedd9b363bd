#ifndef TARNVIEW_QBX_VISION_QBX_VISION_LOG_H
#define TARNVIEW_QBX_VISION_QBX_VISION_LOG_H

#include "common/module_log.h"

namespace tarnview {

// The log lines of the camera vision display, written by every sub-folder.
inline constexpr char kVisionModule[] = "QbxVision";
inline constexpr ModuleLog LogVision{kVisionModule};

} // namespace tarnview

#endif
