#ifndef TARNVIEW_STEREO_TRAFFICLIGHT_TRAFFIC_LIGHT_FIELD_CHECK_H
#define TARNVIEW_STEREO_TRAFFICLIGHT_TRAFFIC_LIGHT_FIELD_CHECK_H

#include <cstddef>
#include <cstdint>

#include <QString>

#include <geometry_msgs/Transform.h>
#include <tarn_msgs/StereoTrafficLight.h>

namespace tarnview {

// Names of the traffic light fields as status names, and the range text of each.
namespace TrafficLightText {
const QString kValuePrefix = QStringLiteral("The value is set to %1,");
const QString kScale = QStringLiteral("scale");
const QString kScaleRange = QStringLiteral("It must be greater than 0 and not greater than 5");
const QString kTranslationX = QStringLiteral("translation.x");
const QString kTranslationY = QStringLiteral("translation.y");
const QString kTranslationZ = QStringLiteral("translation.z");
const QString kTranslationRange = QStringLiteral("Value range: [-50000, 50000]");
const QString kRotationX = QStringLiteral("rotation.x");
const QString kRotationY = QStringLiteral("rotation.y");
const QString kRotationZ = QStringLiteral("rotation.z");
const QString kRotationW = QStringLiteral("rotation.w");
const QString kRotationRange = QStringLiteral("Value range: [-1, 1]");
const QString kDirection = QStringLiteral("direction");
const QString kDirectionRange = QStringLiteral(" It can only be 0 or 1");
const QString kLifetime = QStringLiteral("lifetime");
const QString kLifetimeRange = QStringLiteral("It must not be smaller than 0");
const QString kType = QStringLiteral("type");
const QString kTypeRange = QStringLiteral("Value range: [0, 5]");
const QString kState = QStringLiteral("state");
const QString kStateRange = QStringLiteral("Value range: [0, 4]");
const QString kCountdown = QStringLiteral("countdownValue");
const QString kCountdownRange = QStringLiteral("Value range: [0, 139]");
const QString kIntersectionNum = QStringLiteral("intersection num");
const QString kIntersectionNumRange = QStringLiteral("A maximum of 50 intersections can be displayed");
}  // namespace TrafficLightText

// Range predicates of the traffic light fields; true when the value is acceptable. They
// never correct a value. Floating values must be finite numbers within their range.
class TrafficLightFieldCheck {
public:
    static constexpr std::size_t kMaxIntersections = 50;

    static bool LightTypeAvailable(uint8_t type) { return type <= 5; }
    static bool LightStateAvailable(uint8_t state) { return state <= 4; }
    static bool CountdownAvailable(uint8_t value) { return value <= 139; }
    static bool ScaleAvailable(float scale) { return scale > 0.0F && scale <= 5.0F; }
    static bool TranslationAvailable(double value) { return value >= -50000.0 && value <= 50000.0; }
    static bool RotationAvailable(double value) { return value >= -1.0 && value <= 1.0; }
    static bool TransformAvailable(const geometry_msgs::Transform& transform);
    static bool DirectionAvailable(uint8_t direction) { return direction == 0 || direction == 1; }
    static bool LifetimeAvailable(int32_t value) { return value >= 0; }
    // Counted in size_t: a narrower count would wrap for long messages and let them pass.
    static bool IntersectionNumAvailable(std::size_t count) { return count <= kMaxIntersections; }
    static bool StereoTrafficLightDataAvailable(const tarn_msgs::StereoTrafficLight& group);
};

}  // namespace tarnview

#endif
