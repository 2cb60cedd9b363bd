/*
 * Implements the range checks of the driving messages. Each checker keeps its message, and
 * IsMsgValid combines its field checks as `check() && valid`, so no check is skipped and each
 * failing field logs its own error line under its module. Unsigned fields are compared only with
 * an upper bound. Doubles are compared with a lower and an upper Bound: a slack bound widens the
 * range by kEpsilon, and the bound's format decides how the bound appears in the warning. A
 * message passes only when every one of its fields passes.
 */
#include "car_view/msg_checkers.h"

#include <QString>

#include "common/logger.h"
#include "common/module_log.h"

namespace tarnview {
namespace {

// Allowance for the inexactness of doubles at a slack bound.
constexpr double kEpsilon = 2.220446049250313e-16;

// %1 is the field name, %2 the offending value, and %3 and %4 the bounds, filled in that order by
// Warn.
const char* const kVehicleStatusText =
    "The %1 attribute(%2) of the custom::VehicleStatus data type is out of range. "
    "Adjust the value to ensure it is within [%3, %4])";
const char* const kNavigationStatusText =
    "The %1 attribute(%2) of the custom::NavigationStatus data type is out of range. "
    "Adjust the value to ensure it is within [%3, %4])";
const char* const kKeyObjectText =
    "The %1 attribute(%2) of the custom::KeyObject data type is out of range. "
    "Adjust the value to ensure it is within [%3, %4])";
// For the quaternion the value quoted is its squared norm, not a component.
const char* const kQuaternionText =
    "The %1 attribute(x^2+y^2+z^2+w^2=%2) of the custom::KeyObject data type is out of range. "
    "Adjust the value to ensure it is within [%3, %4])";
const char* const kTrafficInfoText =
    "The %1 attribute(%2) of the custom::TrafficInfo data type is out of range. "
    "Adjust the value to ensure it is within [%3, %4])";
const char* const kLocationStatusText =
    "The %1 attribute(%2) of the custom::LocationStatus data type is out of range. "
    "Adjust the value to ensure it is within [%3, %4])";
const char* const kRoadInfoText =
    "The %1 attribute(%2) of the custom::RoadInfo data type is out of range. "
    "Adjust the value to ensure it is within [%3, %4])";

// How a bound is written in a warning.
enum class BoundFormat { General, Integer, Fixed };

// One end of a range: slack widens the comparison by kEpsilon, and format chooses how the end is
// printed.
struct Bound {
    double value;
    bool slack;
    BoundFormat format;
};

bool AboveLower(double value, const Bound& lower)
{
    if (lower.slack) {
        // The first test implies the second, so a slack lower bound accepts anything above lower -
        // kEpsilon. Example: with lower 0, -1e-16 passes and -3e-16 fails.
        return value >= lower.value + kEpsilon || value > lower.value - kEpsilon;
    }
    // A plain bound is exact, and the bound itself passes.
    return value >= lower.value;
}

bool BelowUpper(double value, const Bound& upper)
{
    if (upper.slack) {
        // A slack upper bound likewise accepts anything below upper + kEpsilon; a plain one
        // accepts the bound itself.
        return value <= upper.value - kEpsilon || value < upper.value + kEpsilon;
    }
    return value <= upper.value;
}

QString FormatFixed(double value, int fieldWidth, int precision)
{
    // Right-aligns in fieldWidth characters with `precision` decimals; e.g. 12.5 with width 0 and
    // precision 3 gives 12.500.
    return QString("%1").arg(value, fieldWidth, 'f', precision);
}

QString FormatBound(const Bound& bound, int fieldWidth, int precision)
{
    switch (bound.format) {
        case BoundFormat::Integer:
            // Prints large bounds without an exponent: 1000000 instead of 1e+06, the 'g' form the
            // General case would give.
            return QString::number(static_cast<qlonglong>(bound.value));
        case BoundFormat::Fixed:
            // Used for bounds such as ±5π so that they print the same way as the value.
            return FormatFixed(bound.value, fieldWidth, precision);
        case BoundFormat::General:
        default:
            // The shortest general form, e.g. -900 or 0.99.
            return QString("%1").arg(bound.value);
    }
}

void Warn(const char* module, const char* text, const char* field, const QString& value, const QString& lower,
    const QString& upper)
{
    // The field name, value, lower and upper bounds replace %1 to %4 in order.
    const QString line = QString(text).arg(QString(field), value, lower, upper);
    // Every range failure is logged at level Error under the checker's module.
    ModuleLog{module}(Tarn::LogLevel::Error, line.toUtf8().toStdString());
}

// Unsigned fields: the lower bound 0 holds by the type.
bool CheckUnsigned(unsigned long long value, unsigned long long upper, const char* module, const char* text,
    const char* field)
{
    // Only the upper end is compared; the warning always quotes 0 as the lower end.
    if (value <= upper) {
        return true;
    }
    Warn(module, text, field, QString::number(value), QString("0"), QString::number(upper));
    return false;
}

bool CheckDouble(double value, const Bound& lower, const Bound& upper, const char* module, const char* text,
    const char* field, int fieldWidth, int precision)
{
    // A NaN fails both comparisons.
    const bool lowerOk = AboveLower(value, lower);
    // Both ends are evaluated first, so one warning covers a value that fails either end.
    const bool upperOk = BelowUpper(value, upper);
    if (lowerOk && upperOk) {
        return true;
    }
    // The value is printed in fixed form with the checker's width and precision, whatever the
    // bounds' formats.
    Warn(module, text, field, FormatFixed(value, fieldWidth, precision), FormatBound(lower, fieldWidth, precision),
        FormatBound(upper, fieldWidth, precision));
    return false;
}

// Exact comparison, printed in the shortest general form.
constexpr Bound Plain(double value)
{
    return Bound{value, false, BoundFormat::General};
}

// Comparison widened by kEpsilon, printed in the shortest general form.
constexpr Bound Slack(double value)
{
    return Bound{value, true, BoundFormat::General};
}

// Exact comparison, printed as an integer.
constexpr Bound PlainInteger(double value)
{
    return Bound{value, false, BoundFormat::Integer};
}

// Log modules of the checkers; LocationStatus logs under the traffic module too.
const char* const kVehicleModule = "VehicleModels";
const char* const kSceneModule = "SceneView";
const char* const kTrafficModule = "TrafficView";
const char* const kRoadModule = "RoadView";

}  // namespace

// ---- VehicleStatus ----------------------------------------------------------------------

VehicleStatusChecker::VehicleStatusChecker(const custom::VehicleStatus& msg) : msg(msg) {}

bool VehicleStatusChecker::IsMsgValid() const
{
    // Each later check runs before `&& valid`, so an earlier failure never skips it. Example: gear
    // 20 and brake 1.5 give two error lines and the result false.
    bool valid = IsGearValid();
    valid = IsSteeringWheelAngleValid() && valid;
    valid = IsSteeringWheelRadiansValid() && valid;
    valid = IsVehicleSpeedValid() && valid;
    valid = IsVehicleAccelerationValid() && valid;
    valid = IsTurnLightValid() && valid;
    valid = IsHazardLightsValid() && valid;
    valid = IsThrottleValid() && valid;
    valid = IsBrakeValid() && valid;
    return valid;
}

bool VehicleStatusChecker::IsGearValid() const
{
    // Gear must be 0 to 15.
    return CheckUnsigned(msg.gear, 15, kVehicleModule, kVehicleStatusText, "gear");
}

bool VehicleStatusChecker::IsSteeringWheelAngleValid() const
{
    // Degrees from -900 to 900, both ends included.
    return CheckDouble(msg.steeringWheelAngle, Plain(-900), Plain(900), kVehicleModule, kVehicleStatusText,
        "steeringWheelAngle", fieldWidth, precision);
}

bool VehicleStatusChecker::IsSteeringWheelRadiansValid() const
{
    // ±5 * pi with slack, printed in fixed form like the value itself.
    const Bound lower{-5 * pi, true, BoundFormat::Fixed};
    const Bound upper{5 * pi, true, BoundFormat::Fixed};
    return CheckDouble(msg.steeringWheelRadians, lower, upper, kVehicleModule, kVehicleStatusText,
        "steeringWheelRadians", fieldWidth, precision);
}

bool VehicleStatusChecker::IsVehicleSpeedValid() const
{
    // Speed from -300 to 300, ends included.
    return CheckDouble(msg.vehicleSpeed, Plain(-300), Plain(300), kVehicleModule, kVehicleStatusText,
        "vehicleSpeed", fieldWidth, precision);
}

bool VehicleStatusChecker::IsVehicleAccelerationValid() const
{
    return CheckDouble(msg.vehicleAcceleration, Plain(-100), Plain(100), kVehicleModule, kVehicleStatusText,
        "vehicleAcceleration", fieldWidth, precision);
}

bool VehicleStatusChecker::IsTurnLightValid() const
{
    // 0 to 3, the values the dashboards map onto the left, right and both signals.
    return CheckUnsigned(msg.turnLight, 3, kVehicleModule, kVehicleStatusText, "turnLight");
}

bool VehicleStatusChecker::IsHazardLightsValid() const
{
    // Only 0 or 1.
    return CheckUnsigned(msg.hazardLights, 1, kVehicleModule, kVehicleStatusText, "hazardLights");
}

bool VehicleStatusChecker::IsThrottleValid() const
{
    // A fraction from 0 to 1, slack at both ends.
    return CheckDouble(msg.throttle, Slack(0), Slack(1), kVehicleModule, kVehicleStatusText, "throttle",
        fieldWidth, precision);
}

bool VehicleStatusChecker::IsBrakeValid() const
{
    // Same range as the throttle: a fraction from 0 to 1, slack at both ends.
    return CheckDouble(msg.brake, Slack(0), Slack(1), kVehicleModule, kVehicleStatusText, "brake", fieldWidth,
        precision);
}

// ---- NavigationStatus -------------------------------------------------------------------

NavigationStatusChecker::NavigationStatusChecker(const custom::NavigationStatus& msg) : msg(msg) {}

bool NavigationStatusChecker::IsMsgValid() const
{
    // Both fields are checked even when the first one fails.
    bool valid = IsNavSceneTypeValid();
    valid = IsNavStatusValid() && valid;
    return valid;
}

bool NavigationStatusChecker::IsNavSceneTypeValid() const
{
    // 0 to 7.
    return CheckUnsigned(msg.navSceneType, 7, kSceneModule, kNavigationStatusText, "navSceneType");
}

bool NavigationStatusChecker::IsNavStatusValid() const
{
    // 0 to 15.
    return CheckUnsigned(msg.navStatus, 15, kSceneModule, kNavigationStatusText, "navStatus");
}

// ---- KeyObject --------------------------------------------------------------------------

KeyObjectChecker::KeyObjectChecker(const custom::KeyObject& msg) : msg(msg) {}

bool KeyObjectChecker::IsMsgValid() const
{
    // All six fields are checked even after a failure.
    bool valid = IsIdValid();
    valid = IsClassificationValid() && valid;
    valid = IsSpeedValid() && valid;
    valid = IsSpeedOrientationValid() && valid;
    valid = IsLateralDistanceValid() && valid;
    valid = IsVerticalDistanceValid() && valid;
    return valid;
}

bool KeyObjectChecker::IsIdValid() const
{
    // Only a negative id fails; the warning's upper end, the largest 32-bit int, is never
    // compared.
    if (msg.id >= 0) {
        return true;
    }
    Warn(kSceneModule, kKeyObjectText, "id", QString::number(msg.id), QString("0"), QString::number(2147483647));
    return false;
}

bool KeyObjectChecker::IsClassificationValid() const
{
    // 0 to 8.
    return CheckUnsigned(msg.classification, 8, kSceneModule, kKeyObjectText, "classification");
}

bool KeyObjectChecker::IsSpeedValid() const
{
    return CheckDouble(msg.speed, Plain(-300), Plain(300), kSceneModule, kKeyObjectText, "speed", fieldWidth,
        precision);
}

bool KeyObjectChecker::IsSpeedOrientationValid() const
{
    const auto& q = msg.speedOrientation;
    // The squared norm is used, so a unit quaternion gives 1. Example: (0, 0, 0.7071, 0.7071)
    // gives about 0.99998 and passes, while all-zero components give 0 and fail.
    const double squaredNorm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // [0.99, 1.01], slack at both ends.
    return CheckDouble(squaredNorm, Slack(0.99), Slack(1.01), kSceneModule, kQuaternionText, "speedOrientation",
        fieldWidth, precision);
}

bool KeyObjectChecker::IsLateralDistanceValid() const
{
    // ±1000, ends included.
    return CheckDouble(msg.lateralDistance, Plain(-1000), Plain(1000), kSceneModule, kKeyObjectText,
        "lateralDistance", fieldWidth, precision);
}

bool KeyObjectChecker::IsVerticalDistanceValid() const
{
    // ±1000, ends included, like the lateral distance.
    return CheckDouble(msg.verticalDistance, Plain(-1000), Plain(1000), kSceneModule, kKeyObjectText,
        "verticalDistance", fieldWidth, precision);
}

// ---- TrafficInfo ------------------------------------------------------------------------

TrafficInfoChecker::TrafficInfoChecker(const custom::TrafficInfo& msg) : msg(msg) {}

bool TrafficInfoChecker::IsMsgValid() const
{
    // All six fields are checked even after a failure.
    bool valid = IsTrafficLightStateValid();
    valid = IsTrafficLightReservedTimeValid() && valid;
    valid = IsTrafficLightDistanceValid() && valid;
    valid = IsTrafficLightTypeValid() && valid;
    valid = IsSpeedLimitValid() && valid;
    valid = IsTrafficSignValid() && valid;
    return valid;
}

bool TrafficInfoChecker::IsTrafficLightStateValid() const
{
    // 0 to 3.
    return CheckUnsigned(msg.trafficLightState, 3, kTrafficModule, kTrafficInfoText, "trafficLightState");
}

bool TrafficInfoChecker::IsTrafficLightReservedTimeValid() const
{
    // 0 to 1000.
    return CheckUnsigned(msg.trafficLightReservedTime, 1000, kTrafficModule, kTrafficInfoText,
        "trafficLightReservedTime");
}

bool TrafficInfoChecker::IsTrafficLightDistanceValid() const
{
    // ±1000000 exactly, printed as integers.
    return CheckDouble(msg.trafficLightDistance, PlainInteger(-1000000), PlainInteger(1000000), kTrafficModule,
        kTrafficInfoText, "trafficLightDistance", fieldWidth, precision);
}

bool TrafficInfoChecker::IsTrafficLightTypeValid() const
{
    // 0 to 7.
    return CheckUnsigned(msg.trafficLightType, 7, kTrafficModule, kTrafficInfoText, "trafficLightType");
}

bool TrafficInfoChecker::IsSpeedLimitValid() const
{
    // The lower end 0 is slack and the upper end 300 exact.
    return CheckDouble(msg.speed_limit, Slack(0), Plain(300), kTrafficModule, kTrafficInfoText, "speed_limit",
        fieldWidth, precision);
}

bool TrafficInfoChecker::IsTrafficSignValid() const
{
    // 0 to 32.
    return CheckUnsigned(msg.trafficSign, 32, kTrafficModule, kTrafficInfoText, "trafficSign");
}

// ---- LocationStatus ---------------------------------------------------------------------

LocationStatusChecker::LocationStatusChecker(const custom::LocationStatus& msg) : msg(msg) {}

bool LocationStatusChecker::IsMsgValid() const
{
    // Both fields are checked; failures log under the traffic module.
    bool valid = IsSearchedSattelitesValid();
    valid = IsLocationTypeValid() && valid;
    return valid;
}

bool LocationStatusChecker::IsSearchedSattelitesValid() const
{
    // 0 to 100.
    return CheckUnsigned(msg.searchedSattelites, 100, kTrafficModule, kLocationStatusText, "searchedSattelites");
}

bool LocationStatusChecker::IsLocationTypeValid() const
{
    // 0 to 6.
    return CheckUnsigned(msg.locationType, 6, kTrafficModule, kLocationStatusText, "locationType");
}

// ---- RoadInfo ---------------------------------------------------------------------------

RoadInfoChecker::RoadInfoChecker(const custom::RoadInfo& msg) : msg(msg) {}

bool RoadInfoChecker::IsMsgValid() const
{
    // All eight fields are checked even after a failure.
    bool valid = IsLaneTypeValid();
    valid = IsLeftLaneTypeValid() && valid;
    valid = IsRightLaneTypeValid() && valid;
    valid = IsDistanceToIntersectionValid() && valid;
    valid = IsRoadResidueLengthValid() && valid;
    valid = IsDistanceToEndValid() && valid;
    valid = IsFrontIntersectionTypeValid() && valid;
    valid = IsLaneSpeedLimitValid() && valid;
    return valid;
}

bool RoadInfoChecker::IsLaneTypeValid() const
{
    // Each of the three lane types must be 0 to 15.
    return CheckUnsigned(msg.laneType, 15, kRoadModule, kRoadInfoText, "laneType");
}

bool RoadInfoChecker::IsLeftLaneTypeValid() const
{
    return CheckUnsigned(msg.leftLaneType, 15, kRoadModule, kRoadInfoText, "leftLaneType");
}

bool RoadInfoChecker::IsRightLaneTypeValid() const
{
    return CheckUnsigned(msg.rightLaneType, 15, kRoadModule, kRoadInfoText, "rightLaneType");
}

bool RoadInfoChecker::IsDistanceToIntersectionValid() const
{
    // From 0 (slack) to 1000000 (exact, printed as an integer).
    return CheckDouble(msg.distanceToIntersection, Slack(0), PlainInteger(1000000), kRoadModule, kRoadInfoText,
        "distanceToIntersection", fieldWidth, precision);
}

bool RoadInfoChecker::IsRoadResidueLengthValid() const
{
    // From 0 (slack) to 50000000 (exact, printed as an integer).
    return CheckDouble(msg.roadResidueLength, Slack(0), PlainInteger(50000000), kRoadModule, kRoadInfoText,
        "roadResidueLength", fieldWidth, precision);
}

bool RoadInfoChecker::IsDistanceToEndValid() const
{
    // Same range as roadResidueLength.
    return CheckDouble(msg.distanceToEnd, Slack(0), PlainInteger(50000000), kRoadModule, kRoadInfoText,
        "distanceToEnd", fieldWidth, precision);
}

bool RoadInfoChecker::IsFrontIntersectionTypeValid() const
{
    // 0 to 8.
    return CheckUnsigned(msg.frontIntersectionType, 8, kRoadModule, kRoadInfoText, "frontIntersectionType");
}

bool RoadInfoChecker::IsLaneSpeedLimitValid() const
{
    // From 0 (slack) to 300 (exact), like the traffic speed limit.
    return CheckDouble(msg.laneSpeedLimit, Slack(0), Plain(300), kRoadModule, kRoadInfoText, "laneSpeedLimit",
        fieldWidth, precision);
}

}  // namespace tarnview
