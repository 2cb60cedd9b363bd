#ifndef TARNVIEW_CAR_VIEW_CAR_STATUS_VIEW_H
#define TARNVIEW_CAR_VIEW_CAR_STATUS_VIEW_H

// Car status panel: the vehicle's reported state from "TopicVehicleInfo" as a dashboard.
// Every message is range-checked; only messages that pass reach the dashboard. The panel
// keeps nothing in the rviz configuration.

#include <ros/ros.h>
#include <rviz/panel.h>

#include <custom/VehicleStatus.h>

class QHBoxLayout;
class StatusViewPanel;

namespace tarnview {

class CarStatusView : public rviz::Panel {
    Q_OBJECT
public:
    explicit CarStatusView(QWidget* parent = nullptr);
    ~CarStatusView() override;

    void onInitialize() override;

signals:
    void ValueChanged(custom::VehicleStatus msg);

private:
    // Subscription callback (rviz's GUI thread, default callback queue).
    void GetMsgBack(const custom::VehicleStatus& msg);
    void InitConnect() const;

    ros::NodeHandle nodeHandle;
    ros::Subscriber subscriber;
    StatusViewPanel* widget = nullptr;        // Qt child of the panel
    QHBoxLayout* layout = nullptr;  // Qt child of the panel
};

}  // namespace tarnview

#endif
