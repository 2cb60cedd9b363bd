#ifndef TARNVIEW_CAPTURE_MULTISENSOR_DATA_CAPTURE_LOG_H
#define TARNVIEW_CAPTURE_MULTISENSOR_DATA_CAPTURE_LOG_H

#include "common/module_log.h"

namespace tarnview {

// The log lines of the multi-sensor capture tool.
inline constexpr char kCaptureModule[] = "CaptureMultisensorDataTool";
inline constexpr ModuleLog LogCapture{kCaptureModule};
// The frame conversions of its export: the converter came from the recording tool, and its
// lines keep that tool's module.
inline constexpr ModuleLog LogCaptureFrameConversion{"RecordVideoDataTool"};

} // namespace tarnview

#endif
