#ifndef TARNVIEW_STEREO_TRAFFICLIGHT_STEREO_TRAFFIC_LIGHT_H
#define TARNVIEW_STEREO_TRAFFICLIGHT_STEREO_TRAFFIC_LIGHT_H

#include <cstdint>
#include <memory>

#include <QString>

#include <rviz/message_filter_display.h>
#include <tarn_msgs/StereoTrafficLightArray.h>

namespace tarnview {

class ReceiveCheck;
class TrafficlightManager;

// Shows the traffic lights of up to 50 intersections seen by the stereo camera: every
// field out of range becomes an Error status named after the field, and the message goes
// to the traffic light manager, which draws the valid intersections at the pose of the
// message's frame. A one-second check reports a silent topic. GUI thread only.
class StereoTrafficLight : public rviz::MessageFilterDisplay<tarn_msgs::StereoTrafficLightArray> {
    Q_OBJECT
public:
    StereoTrafficLight();
    ~StereoTrafficLight() override;

    void reset() override;

    // For inspection; null before onInitialize.
    TrafficlightManager* Manager() const { return trafficlightManager.get(); }

protected:
    void onInitialize() override;
    void onDisable() override;
    void processMessage(const tarn_msgs::StereoTrafficLightArray::ConstPtr& message) override;

private:
    void InitQueueSizeProperty();
    void ClearLightErrorStatus();
    void SetStereoTrafficLightErrorState(const tarn_msgs::StereoTrafficLight& group);
    void SetLightDataErrorState(const tarn_msgs::StereoTrafficLight& group);
    void SetTranslationErrorState(double value, const QString& name, const QString& rangeText);
    void SetRotationErrorState(double value, const QString& name, const QString& rangeText);
    void SetLifeTimeErrorState(int value, const QString& name, const QString& rangeText);
    void SetFieldError(const QString& name, const QString& value, const QString& rangeText);

    std::unique_ptr<TrafficlightManager> trafficlightManager;
    std::unique_ptr<ReceiveCheck> receiveCheck;  // "No StereoTrafficLightArray data ..." once a silent second
};

}  // namespace tarnview

#endif
