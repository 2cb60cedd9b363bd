/*
 * Header-only entry points for the vehicle and driving messages. Each forwards to
 * IsHeaderFrameIdValid, so the result is true exactly when the header frame id is empty or matches
 * the pattern, and a bad id is logged under "DataValidation".
 */
#include "converter/data_validation_vehicle.h"

namespace Tarn {

bool IsDataValid(const custom::VehicleStatus& message)
{
    return IsHeaderFrameIdValid(message);
}

bool IsDataValid(const custom::LocationStatus& message)
{
    return IsHeaderFrameIdValid(message);
}

bool IsDataValid(const custom::KeyObject& message)
{
    return IsHeaderFrameIdValid(message);
}

bool IsDataValid(const custom::TrafficInfo& message)
{
    return IsHeaderFrameIdValid(message);
}

bool IsDataValid(const custom::NavigationStatus& message)
{
    return IsHeaderFrameIdValid(message);
}

bool IsDataValid(const custom::RoadInfo& message)
{
    return IsHeaderFrameIdValid(message);
}

}  // namespace Tarn
