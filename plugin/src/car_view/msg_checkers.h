#ifndef TARNVIEW_CAR_VIEW_MSG_CHECKERS_H
#define TARNVIEW_CAR_VIEW_MSG_CHECKERS_H

// Range checks of the driving-information messages. A checker wraps one received message
// (by reference: it must not outlive it), has one test per checked field, and IsMsgValid
// runs every test in order and ANDs the results. A failing test writes one Error line under
// the checker's log module naming the field, its value and the allowed range; a passing test
// allocates nothing.

#include <custom/KeyObject.h>
#include <custom/LocationStatus.h>
#include <custom/NavigationStatus.h>
#include <custom/RoadInfo.h>
#include <custom/TrafficInfo.h>
#include <custom/VehicleStatus.h>

namespace tarnview {

class VehicleStatusChecker {
public:
    explicit VehicleStatusChecker(const custom::VehicleStatus& msg);
    bool IsMsgValid() const;
    bool IsGearValid() const;
    bool IsSteeringWheelAngleValid() const;
    bool IsSteeringWheelRadiansValid() const;
    bool IsVehicleSpeedValid() const;
    bool IsVehicleAccelerationValid() const;
    bool IsTurnLightValid() const;
    bool IsHazardLightsValid() const;
    bool IsThrottleValid() const;
    bool IsBrakeValid() const;

private:
    const custom::VehicleStatus& msg;
    // The short value the steering radians bounds are computed from (±5 turns of π).
    const double pi = 3.1415927;
    const int fieldWidth = 4;
    const int precision = 16;
};

class NavigationStatusChecker {
public:
    explicit NavigationStatusChecker(const custom::NavigationStatus& msg);
    bool IsMsgValid() const;
    bool IsNavSceneTypeValid() const;
    bool IsNavStatusValid() const;

private:
    const custom::NavigationStatus& msg;
};

class KeyObjectChecker {
public:
    explicit KeyObjectChecker(const custom::KeyObject& msg);
    bool IsMsgValid() const;
    bool IsIdValid() const;
    bool IsClassificationValid() const;
    bool IsSpeedValid() const;
    bool IsSpeedOrientationValid() const;
    bool IsLateralDistanceValid() const;
    bool IsVerticalDistanceValid() const;

private:
    const custom::KeyObject& msg;
    const int fieldWidth = 4;
    const int precision = 16;
};

class TrafficInfoChecker {
public:
    explicit TrafficInfoChecker(const custom::TrafficInfo& msg);
    bool IsMsgValid() const;
    bool IsTrafficLightStateValid() const;
    bool IsTrafficLightReservedTimeValid() const;
    bool IsTrafficLightDistanceValid() const;
    bool IsTrafficLightTypeValid() const;
    bool IsSpeedLimitValid() const;
    bool IsTrafficSignValid() const;

private:
    const custom::TrafficInfo& msg;
    const int fieldWidth = 4;
    const int precision = 16;
};

class LocationStatusChecker {
public:
    explicit LocationStatusChecker(const custom::LocationStatus& msg);
    bool IsMsgValid() const;
    bool IsSearchedSattelitesValid() const;
    bool IsLocationTypeValid() const;

private:
    const custom::LocationStatus& msg;
};

class RoadInfoChecker {
public:
    explicit RoadInfoChecker(const custom::RoadInfo& msg);
    bool IsMsgValid() const;
    bool IsLaneTypeValid() const;
    bool IsLeftLaneTypeValid() const;
    bool IsRightLaneTypeValid() const;
    bool IsDistanceToIntersectionValid() const;
    bool IsRoadResidueLengthValid() const;
    bool IsDistanceToEndValid() const;
    bool IsFrontIntersectionTypeValid() const;
    bool IsLaneSpeedLimitValid() const;

private:
    const custom::RoadInfo& msg;
    const int fieldWidth = 4;
    const int precision = 16;
};

}  // namespace tarnview

#endif
