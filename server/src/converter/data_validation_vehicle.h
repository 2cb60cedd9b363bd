#ifndef TARN_CONVERTER_DATA_VALIDATION_VEHICLE_H
#define TARN_CONVERTER_DATA_VALIDATION_VEHICLE_H

// Range verification of the vehicle and driving messages. Their values (enumerations,
// pedals, distances, speed limits) are checked by the panels that show them; the server
// tests only the header's frame id, which it logs under "DataValidation" when it is bad.
// The planning messages StSpace and SltSpace have no header and are never verified.

#include <custom/KeyObject.h>
#include <custom/LocationStatus.h>
#include <custom/NavigationStatus.h>
#include <custom/RoadInfo.h>
#include <custom/TrafficInfo.h>
#include <custom/VehicleStatus.h>

#include "converter/data_validation.h"

namespace Tarn {

bool IsDataValid(const custom::VehicleStatus& message);
bool IsDataValid(const custom::LocationStatus& message);
bool IsDataValid(const custom::KeyObject& message);
bool IsDataValid(const custom::TrafficInfo& message);
bool IsDataValid(const custom::NavigationStatus& message);
bool IsDataValid(const custom::RoadInfo& message);

}  // namespace Tarn

#endif
