#include "car_view/car_status_view/car_status_view.h"

#include <exception>
#include <new>
#include <string>

#include <QHBoxLayout>
#include <pluginlib/class_list_macros.hpp>

#include "car_view/car_status_view/status_view_panel.h"
#include "car_view/driving_resources.h"
#include "car_view/msg_checkers.h"
#include "common/logger.h"
#include "common/utils.h"

namespace tarnview {

CarStatusView::CarStatusView(QWidget* parent) : rviz::Panel(parent), nodeHandle() {}

CarStatusView::~CarStatusView()
{
    subscriber.shutdown();
}

void CarStatusView::onInitialize()
{
    std::set_new_handler(Tarn::HandleMemoryException);
    subscriber = nodeHandle.subscribe("TopicVehicleInfo", 1000, &CarStatusView::GetMsgBack, this);

    widget = new StatusViewPanel();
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

void CarStatusView::InitConnect() const
{
    qRegisterMetaType<custom::VehicleStatus>();
    qRegisterMetaType<custom::VehicleStatus>("VehicleStatus");
    connect(this, &CarStatusView::ValueChanged, widget, &BaseCarView::UpdateValue, Qt::AutoConnection);
}

void CarStatusView::GetMsgBack(const custom::VehicleStatus& msg)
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

PLUGINLIB_EXPORT_CLASS(tarnview::CarStatusView, rviz::Panel)
