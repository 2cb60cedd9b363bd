/*
 * Wires a dashboard panel: checked messages from its topic are re-emitted as ValueChanged and
 * reach the installed dashboard's UpdateValue slot.
 */
#include "car_view/dashboard_panel.h"

#include "car_view/base_car_view.h"
#include "car_view/msg_checkers.h"

namespace tarnview {

DashboardPanel::DashboardPanel(QWidget* parent, const char* topicName, MakeDashboard make)
    : DrivingPanel(parent, "VehicleModels"), topic(topicName), makeDashboard(make)
{
}

void DashboardPanel::Build()
{
    Subscribe<custom::VehicleStatus, VehicleStatusChecker>(
        topic, "VehicleStatus", [this](const custom::VehicleStatus& msg) { emit ValueChanged(msg); });
    // 376 x 178 is the panel's minimum size, the same as the dashboard's logical canvas.
    const BaseCarView* dashboard = Install(makeDashboard(), 376, 178);
    connect(this, &DashboardPanel::ValueChanged, dashboard, &BaseCarView::UpdateValue, Qt::AutoConnection);
}

}  // namespace tarnview
