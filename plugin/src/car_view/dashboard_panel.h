#ifndef TARNVIEW_CAR_VIEW_DASHBOARD_PANEL_H
#define TARNVIEW_CAR_VIEW_DASHBOARD_PANEL_H

// A panel of one custom/VehicleStatus topic drawn as a dashboard: the car status and the
// control instruction panels differ only in the topic and the dashboard.

#include <custom/VehicleStatus.h>

#include "car_view/driving_panel.h"

class BaseCarView;

namespace tarnview {

class DashboardPanel : public DrivingPanel {
    Q_OBJECT
public:
    using MakeDashboard = BaseCarView* (*)();

signals:
    void ValueChanged(custom::VehicleStatus msg);

protected:
    DashboardPanel(QWidget* parent, const char* topicName, MakeDashboard make);

    void Build() override;

private:
    const char* const topic;
    const MakeDashboard makeDashboard;
};

}  // namespace tarnview

#endif
