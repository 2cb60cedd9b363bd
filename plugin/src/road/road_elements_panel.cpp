/*
 * Registers a driving panel that subscribes to road information, checks each message with
 * RoadInfoChecker, and passes each message that passes the check through a signal to a road
 * elements widget installed at 376 x 182.
 */
#include "road/road_elements_panel.h"

#include <pluginlib/class_list_macros.hpp>

#include "car_view/msg_checkers.h"
#include "road/road_elements_widget.h"

namespace tarnview {

RoadElementsPanel::RoadElementsPanel(QWidget* parent) : DrivingPanel(parent, "RoadView") {}

void RoadElementsPanel::Build()
{
    Subscribe<custom::RoadInfo, RoadInfoChecker>(
        "TopicRoadInfo", "RoadInfo", [this](const custom::RoadInfo& msg) { emit ValueRoadInfoChanged(msg); });
    const RoadElementsWidget* view = Install(new RoadElementsWidget(), 376, 182);
    connect(this, &RoadElementsPanel::ValueRoadInfoChanged, view, &RoadElementsWidget::UpdateRoadInfoValue,
        Qt::AutoConnection);
}

}  // namespace tarnview

PLUGINLIB_EXPORT_CLASS(tarnview::RoadElementsPanel, rviz::Panel)
