#include "traffic/traffic_elements_panel.h"

#include <exception>
#include <new>
#include <string>

#include <QHBoxLayout>
#include <pluginlib/class_list_macros.hpp>

#include "car_view/driving_resources.h"
#include "car_view/msg_checkers.h"
#include "common/logger.h"
#include "common/utils.h"
#include "traffic/traffic_elements_widget.h"

namespace tarnview {
namespace {

const char* const kTrafficModule = "TrafficView";

template <typename Checker, typename Message, typename Emit>
void CheckAndEmit(const Message& msg, Emit emitValue)
{
    // Nothing may leave a ROS callback.
    try {
        const Checker checker(msg);
        if (checker.IsMsgValid()) {
            emitValue();
        }
    } catch (const std::exception& e) {
        Tarn::Logger::GetInstance().WriteLog(
            kTrafficModule, Tarn::LogLevel::Error, std::string(Tarn::kUnexpectedExceptionWithInfo) + e.what());
    } catch (...) {
        Tarn::Logger::GetInstance().WriteLog(kTrafficModule, Tarn::LogLevel::Error, Tarn::kUnexpectedException);
    }
}

}  // namespace

TrafficElementsPanel::TrafficElementsPanel(QWidget* parent) : rviz::Panel(parent), nodeHandle() {}

TrafficElementsPanel::~TrafficElementsPanel()
{
    trafficInfoSubscriber.shutdown();
    locationStatusSubscriber.shutdown();
}

void TrafficElementsPanel::onInitialize()
{
    std::set_new_handler(Tarn::HandleMemoryException);
    locationStatusSubscriber =
        nodeHandle.subscribe("TopicLocationStatus", 1000, &TrafficElementsPanel::GetLocationStatusMsgBack, this);
    trafficInfoSubscriber =
        nodeHandle.subscribe("TopicTrafficInfo", 1000, &TrafficElementsPanel::GetTrafficInfoMsgBack, this);

    widget = new TrafficElementsWidget();
    widget->ReadConf();
    widget->setParent(this);

    layout = new QHBoxLayout();
    layout->addWidget(widget);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    setMinimumSize(376, 129);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(kDrivingPanelStyle);
    InitConnect(*widget);
}

void TrafficElementsPanel::InitConnect(const TrafficElementsWidget& target) const
{
    qRegisterMetaType<custom::LocationStatus>();
    qRegisterMetaType<custom::LocationStatus>("LocationStatus");
    qRegisterMetaType<custom::TrafficInfo>();
    qRegisterMetaType<custom::TrafficInfo>("TrafficInfo");
    connect(this, &TrafficElementsPanel::ValueLocationStatusChanged, &target,
        &TrafficElementsWidget::UpdateLocationStatusValue, Qt::AutoConnection);
    connect(this, &TrafficElementsPanel::ValueTrafficInfoChanged, &target,
        &TrafficElementsWidget::UpdateTrafficInfoValue, Qt::AutoConnection);
}

void TrafficElementsPanel::GetLocationStatusMsgBack(const custom::LocationStatus& msg)
{
    CheckAndEmit<LocationStatusChecker>(msg, [&] { emit ValueLocationStatusChanged(msg); });
}

void TrafficElementsPanel::GetTrafficInfoMsgBack(const custom::TrafficInfo& msg)
{
    CheckAndEmit<TrafficInfoChecker>(msg, [&] { emit ValueTrafficInfoChanged(msg); });
}

}  // namespace tarnview

PLUGINLIB_EXPORT_CLASS(tarnview::TrafficElementsPanel, rviz::Panel)
