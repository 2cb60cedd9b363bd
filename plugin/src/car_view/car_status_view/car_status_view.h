#ifndef TARNVIEW_CAR_VIEW_CAR_STATUS_VIEW_H
#define TARNVIEW_CAR_VIEW_CAR_STATUS_VIEW_H

// Car status panel: the vehicle's reported state from "TopicVehicleInfo" as a dashboard.
// Every message is range-checked; only messages that pass reach the dashboard. The panel
// keeps nothing in the rviz configuration.

#include "car_view/dashboard_panel.h"

namespace tarnview {

class CarStatusView : public DashboardPanel {
    Q_OBJECT
public:
    explicit CarStatusView(QWidget* parent = nullptr);
};

}  // namespace tarnview

#endif
