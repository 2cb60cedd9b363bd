/*
 * Registers the car status panel with rviz: a dashboard panel on "TopicVehicleInfo" whose painted
 * widget is a StatusViewPanel.
 */
#include "car_view/car_status_view/car_status_view.h"

#include <pluginlib/class_list_macros.hpp>

#include "car_view/car_status_view/status_view_panel.h"

namespace tarnview {

CarStatusView::CarStatusView(QWidget* parent)
    : DashboardPanel(parent, "TopicVehicleInfo", []() -> BaseCarView* { return new StatusViewPanel(); })
{
}

}  // namespace tarnview

PLUGINLIB_EXPORT_CLASS(tarnview::CarStatusView, rviz::Panel)
