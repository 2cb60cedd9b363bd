/*
 * Combines the per-field range predicates into whole-transform and whole-group checks, which
 * decide which intersections are drawn.
 */
#include "stereo_trafficlight/traffic_light_field_check.h"

namespace tarnview {

bool TrafficLightFieldCheck::TransformAvailable(const geometry_msgs::Transform& transform)
{
    // Every translation and rotation component must pass; evaluation stops at the first that
    // fails.
    return TranslationAvailable(transform.translation.x) && TranslationAvailable(transform.translation.y) &&
           TranslationAvailable(transform.translation.z) && RotationAvailable(transform.rotation.x) &&
           RotationAvailable(transform.rotation.y) && RotationAvailable(transform.rotation.z) &&
           RotationAvailable(transform.rotation.w);
}

bool TrafficLightFieldCheck::StereoTrafficLightDataAvailable(const tarn_msgs::StereoTrafficLight& group)
{
    if (!DirectionAvailable(group.direction) || !ScaleAvailable(static_cast<float>(group.scale)) ||
        !LifetimeAvailable(group.lifetime.sec) || !LifetimeAvailable(group.lifetime.nsec) ||
        !TransformAvailable(group.transform)) {
        return false;
    }
    // An empty light list passes here; callers that need lights test for that themselves.
    for (const tarn_msgs::Light& light : group.lightList) {
        if (!LightTypeAvailable(light.type) || !LightStateAvailable(light.state) ||
            !CountdownAvailable(light.countdownValue)) {
            return false;
        }
    }
    return true;
}

}  // namespace tarnview
