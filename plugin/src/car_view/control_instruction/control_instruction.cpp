#include "car_view/control_instruction/control_instruction.h"

#include <exception>
#include <new>
#include <string>

#include <QHBoxLayout>
#include <pluginlib/class_list_macros.hpp>

#include "car_view/control_instruction/control_status_panel.h"
#include "car_view/driving_resources.h"
#include "car_view/msg_checkers.h"
#include "common/logger.h"
#include "common/utils.h"

namespace tarnview {

ControlInstruction::ControlInstruction(QWidget* parent) : rviz::Panel(parent), nodeHandle() {}

ControlInstruction::~ControlInstruction()
{
    subscriber.shutdown();
}

void ControlInstruction::onInitialize()
{
    std::set_new_handler(Tarn::HandleMemoryException);
    subscriber = nodeHandle.subscribe("TopicVehicleControl", 1000, &ControlInstruction::GetMsgBack, this);

    widget = new ControlStatusPanel();
    widget->ReadConf();
    widget->setParent(this);

    layout = new QHBoxLayout();
    layout->addWidget(widget);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    setMinimumSize(376, 178);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(kDrivingPanelStyle);
    InitConnect();
}

void ControlInstruction::InitConnect() const
{
    qRegisterMetaType<custom::VehicleStatus>();
    qRegisterMetaType<custom::VehicleStatus>("VehicleStatus");
    connect(this, &ControlInstruction::ValueChanged, widget, &BaseCarView::UpdateValue, Qt::AutoConnection);
}

void ControlInstruction::GetMsgBack(const custom::VehicleStatus& msg)
{
    // Nothing may leave a ROS callback.
    try {
        const VehicleStatusChecker checker(msg);
        if (checker.IsMsgValid()) {
            emit ValueChanged(msg);
        }
    } catch (const std::exception& e) {
        Tarn::Logger::GetInstance().WriteLog(
            "VehicleModels", Tarn::LogLevel::Error, std::string(Tarn::kUnexpectedExceptionWithInfo) + e.what());
    } catch (...) {
        Tarn::Logger::GetInstance().WriteLog("VehicleModels", Tarn::LogLevel::Error, Tarn::kUnexpectedException);
    }
}

}  // namespace tarnview

PLUGINLIB_EXPORT_CLASS(tarnview::ControlInstruction, rviz::Panel)
