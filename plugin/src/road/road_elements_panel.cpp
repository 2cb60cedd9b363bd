#include "road/road_elements_panel.h"

#include <exception>
#include <new>
#include <string>

#include <QHBoxLayout>
#include <pluginlib/class_list_macros.hpp>

#include "car_view/driving_resources.h"
#include "car_view/msg_checkers.h"
#include "common/logger.h"
#include "common/utils.h"
#include "road/road_elements_widget.h"

namespace tarnview {

RoadElementsPanel::RoadElementsPanel(QWidget* parent) : rviz::Panel(parent), nodeHandle() {}

RoadElementsPanel::~RoadElementsPanel()
{
    roadInfoSubscriber.shutdown();
}

void RoadElementsPanel::onInitialize()
{
    std::set_new_handler(Tarn::HandleMemoryException);
    roadInfoSubscriber = nodeHandle.subscribe("TopicRoadInfo", 1000, &RoadElementsPanel::GetRoadInfoMsgBack, this);

    widget = new RoadElementsWidget();
    widget->ReadConf();
    widget->setParent(this);

    layout = new QHBoxLayout();
    layout->addWidget(widget);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    setMinimumSize(376, 182);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(kDrivingPanelStyle);
    InitConnection(*widget);
}

void RoadElementsPanel::InitConnection(const RoadElementsWidget& target) const
{
    qRegisterMetaType<custom::RoadInfo>();
    qRegisterMetaType<custom::RoadInfo>("RoadInfo");
    connect(this, &RoadElementsPanel::ValueRoadInfoChanged, &target, &RoadElementsWidget::UpdateRoadInfoValue,
        Qt::AutoConnection);
}

void RoadElementsPanel::GetRoadInfoMsgBack(const custom::RoadInfo& msg)
{
    // Nothing may leave a ROS callback.
    try {
        const RoadInfoChecker checker(msg);
        if (checker.IsMsgValid()) {
            emit ValueRoadInfoChanged(msg);
        }
    } catch (const std::exception& e) {
        Tarn::Logger::GetInstance().WriteLog(
            "RoadView", Tarn::LogLevel::Error, std::string(Tarn::kUnexpectedExceptionWithInfo) + e.what());
    } catch (...) {
        Tarn::Logger::GetInstance().WriteLog("RoadView", Tarn::LogLevel::Error, Tarn::kUnexpectedException);
    }
}

}  // namespace tarnview

PLUGINLIB_EXPORT_CLASS(tarnview::RoadElementsPanel, rviz::Panel)
