#ifndef TARNVIEW_VEHICLE_MODELS_VEHICLE_MODELS_LOG_H
#define TARNVIEW_VEHICLE_MODELS_VEHICLE_MODELS_LOG_H

#include "common/module_log.h"

namespace tarnview {

// The log lines of the vehicle models display.
inline constexpr char kVehicleModelsModule[] = "VehicleModels";
inline constexpr ModuleLog LogVehicleModels{kVehicleModelsModule};

} // namespace tarnview

#endif
