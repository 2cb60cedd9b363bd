#ifndef TARNVIEW_OBJECT_ARRAY_OBJECT_ARRAY_LOG_H
#define TARNVIEW_OBJECT_ARRAY_OBJECT_ARRAY_LOG_H

#include "common/module_log.h"

namespace tarnview {

// The log lines of the object array display.
inline constexpr char kObjectArrayModule[] = "ObjectArray";
inline constexpr ModuleLog LogObjectArray{kObjectArrayModule};

} // namespace tarnview

#endif
