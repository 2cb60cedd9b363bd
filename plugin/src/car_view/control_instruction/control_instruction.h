#ifndef TARNVIEW_CAR_VIEW_CONTROL_INSTRUCTION_H
#define TARNVIEW_CAR_VIEW_CONTROL_INSTRUCTION_H

// Control instruction panel: the commanded state from "TopicVehicleControl" as a dashboard.
// Every message is range-checked; only messages that pass reach the dashboard. The panel
// keeps nothing in the rviz configuration.

#include "car_view/dashboard_panel.h"

namespace tarnview {

class ControlInstruction : public DashboardPanel {
    Q_OBJECT
public:
    explicit ControlInstruction(QWidget* parent = nullptr);
};

}  // namespace tarnview

#endif
