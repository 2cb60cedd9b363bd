/*
 * Builds the traffic view panel. Build subscribes to two topics and re-emits each accepted message
 * as a signal, and the installed widget receives those signals to repaint.
 */
#include "traffic/traffic_elements_panel.h"

#include <pluginlib/class_list_macros.hpp>

#include "car_view/msg_checkers.h"
#include "traffic/traffic_elements_widget.h"

namespace tarnview {

TrafficElementsPanel::TrafficElementsPanel(QWidget* parent) : DrivingPanel(parent, "TrafficView") {}

void TrafficElementsPanel::Build()
{
    Subscribe<custom::LocationStatus, LocationStatusChecker>("TopicLocationStatus", "LocationStatus",
        [this](const custom::LocationStatus& msg) { emit ValueLocationStatusChanged(msg); });
    Subscribe<custom::TrafficInfo, TrafficInfoChecker>("TopicTrafficInfo", "TrafficInfo",
        [this](const custom::TrafficInfo& msg) { emit ValueTrafficInfoChanged(msg); });
    // The widget is installed at a fixed 376 by 129 size.
    const TrafficElementsWidget* view = Install(new TrafficElementsWidget(), 376, 129);
    // AutoConnection turns into a queued call when the signal is emitted on a thread other than
    // the widget's, so the widget slot always runs on the widget's own thread.
    connect(this, &TrafficElementsPanel::ValueLocationStatusChanged, view,
        &TrafficElementsWidget::UpdateLocationStatusValue, Qt::AutoConnection);
    connect(this, &TrafficElementsPanel::ValueTrafficInfoChanged, view, &TrafficElementsWidget::UpdateTrafficInfoValue,
        Qt::AutoConnection);
}

}  // namespace tarnview

// Registers the class with pluginlib as an rviz::Panel, so rviz can create it by name.
PLUGINLIB_EXPORT_CLASS(tarnview::TrafficElementsPanel, rviz::Panel)
