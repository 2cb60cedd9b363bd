#ifndef TARNVIEW_TRAFFIC_TRAFFIC_ELEMENTS_PANEL_H
#define TARNVIEW_TRAFFIC_TRAFFIC_ELEMENTS_PANEL_H

// Traffic elements panel: the location status ("TopicLocationStatus") and the traffic
// information ("TopicTrafficInfo"), each message range-checked and, when it passes, handed
// to the painted widget. Nothing is kept in the rviz configuration.

#include <ros/ros.h>
#include <rviz/panel.h>

#include <custom/LocationStatus.h>
#include <custom/TrafficInfo.h>

class QHBoxLayout;
class TrafficElementsWidget;

namespace tarnview {

class TrafficElementsPanel : public rviz::Panel {
    Q_OBJECT
public:
    explicit TrafficElementsPanel(QWidget* parent = nullptr);
    ~TrafficElementsPanel() override;

    void onInitialize() override;

signals:
    void ValueLocationStatusChanged(const custom::LocationStatus& msg);
    void ValueTrafficInfoChanged(const custom::TrafficInfo& msg);

private:
    // Subscription callbacks (rviz's GUI thread, default callback queue).
    void GetLocationStatusMsgBack(const custom::LocationStatus& msg);
    void GetTrafficInfoMsgBack(const custom::TrafficInfo& msg);
    void InitConnect(const TrafficElementsWidget& widget) const;

    ros::NodeHandle nodeHandle;
    ros::Subscriber locationStatusSubscriber;
    ros::Subscriber trafficInfoSubscriber;
    TrafficElementsWidget* widget = nullptr;  // Qt child of the panel
    QHBoxLayout* layout = nullptr;            // Qt child of the panel
};

}  // namespace tarnview

#endif
