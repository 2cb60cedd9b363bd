#ifndef TARNVIEW_STEREO_TRAFFICLIGHT_STEREO_TRAFFICLIGHT_LOG_H
#define TARNVIEW_STEREO_TRAFFICLIGHT_STEREO_TRAFFICLIGHT_LOG_H

#include "common/module_log.h"

namespace tarnview {

// The log lines of the stereo traffic light display.
inline constexpr char kStereoTrafficLightModule[] = "StereoTrafficLight";
inline constexpr ModuleLog LogStereoTrafficLight{kStereoTrafficLightModule};

} // namespace tarnview

#endif
