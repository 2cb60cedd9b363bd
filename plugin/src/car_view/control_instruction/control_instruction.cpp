/*
 * Registers the control instruction panel with rviz: a dashboard panel on "TopicVehicleControl"
 * whose painted widget is a ControlStatusPanel.
 */
#include "car_view/control_instruction/control_instruction.h"

#include <pluginlib/class_list_macros.hpp>

#include "car_view/control_instruction/control_status_panel.h"

namespace tarnview {

ControlInstruction::ControlInstruction(QWidget* parent)
    : DashboardPanel(parent, "TopicVehicleControl", []() -> BaseCarView* { return new ControlStatusPanel(); })
{
}

}  // namespace tarnview

PLUGINLIB_EXPORT_CLASS(tarnview::ControlInstruction, rviz::Panel)
