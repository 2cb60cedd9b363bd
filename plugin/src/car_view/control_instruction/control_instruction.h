#ifndef TARNVIEW_CAR_VIEW_CONTROL_INSTRUCTION_H
#define TARNVIEW_CAR_VIEW_CONTROL_INSTRUCTION_H

// Control instruction panel: the commanded state from "TopicVehicleControl" as a dashboard.
// Every message is range-checked; only messages that pass reach the dashboard. The panel
// keeps nothing in the rviz configuration.

#include <ros/ros.h>
#include <rviz/panel.h>

#include <custom/VehicleStatus.h>

class QHBoxLayout;
class ControlStatusPanel;

namespace tarnview {

class ControlInstruction : public rviz::Panel {
    Q_OBJECT
public:
    explicit ControlInstruction(QWidget* parent = nullptr);
    ~ControlInstruction() override;

    void onInitialize() override;

signals:
    void ValueChanged(custom::VehicleStatus msg);

private:
    // Subscription callback (rviz's GUI thread, default callback queue).
    void GetMsgBack(const custom::VehicleStatus& msg);
    void InitConnect() const;

    ros::NodeHandle nodeHandle;
    ros::Subscriber subscriber;
    ControlStatusPanel* widget = nullptr;        // Qt child of the panel
    QHBoxLayout* layout = nullptr;  // Qt child of the panel
};

}  // namespace tarnview

#endif
