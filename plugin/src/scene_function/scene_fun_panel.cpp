#include "scene_function/scene_fun_panel.h"

#include <exception>
#include <new>
#include <string>

#include <QHBoxLayout>
#include <pluginlib/class_list_macros.hpp>

#include "car_view/driving_resources.h"
#include "car_view/msg_checkers.h"
#include "common/logger.h"
#include "common/utils.h"
#include "scene_function/scene_function_widget.h"

namespace tarnview {
namespace {

const char* const kSceneModule = "SceneView";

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
            kSceneModule, Tarn::LogLevel::Error, std::string(Tarn::kUnexpectedExceptionWithInfo) + e.what());
    } catch (...) {
        Tarn::Logger::GetInstance().WriteLog(kSceneModule, Tarn::LogLevel::Error, Tarn::kUnexpectedException);
    }
}

}  // namespace

SceneFunPanel::SceneFunPanel(QWidget* parent) : rviz::Panel(parent), nodeHandle() {}

SceneFunPanel::~SceneFunPanel()
{
    navigationStatusSubscriber.shutdown();
    keyObjectSubscriber.shutdown();
}

void SceneFunPanel::onInitialize()
{
    std::set_new_handler(Tarn::HandleMemoryException);
    keyObjectSubscriber = nodeHandle.subscribe("TopicKeyObjects", 1000, &SceneFunPanel::GetKeyObjectMsgBack, this);
    navigationStatusSubscriber =
        nodeHandle.subscribe("TopicNavigationStatus", 1000, &SceneFunPanel::GetNavigationStatusMsgBack, this);

    widget = new SceneFunctionWidget();
    widget->ReadConf();
    widget->setParent(this);

    layout = new QHBoxLayout();
    layout->addWidget(widget);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    setMinimumSize(300, 107);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(kDrivingPanelStyle);
    InitConnect(*widget);
}

void SceneFunPanel::InitConnect(const SceneFunctionWidget& target) const
{
    qRegisterMetaType<custom::KeyObject>();
    qRegisterMetaType<custom::KeyObject>("KeyObject");
    qRegisterMetaType<custom::NavigationStatus>();
    qRegisterMetaType<custom::NavigationStatus>("NavigationStatus");
    connect(this, &SceneFunPanel::ValueKeyObjectChanged, &target, &SceneFunctionWidget::UpdateKeyObjectValue,
        Qt::AutoConnection);
    connect(this, &SceneFunPanel::ValueNavigationStatusChanged, &target,
        &SceneFunctionWidget::UpdateNavigationStatusValue, Qt::AutoConnection);
}

void SceneFunPanel::GetKeyObjectMsgBack(const custom::KeyObject& msg)
{
    CheckAndEmit<KeyObjectChecker>(msg, [&] { emit ValueKeyObjectChanged(msg); });
}

void SceneFunPanel::GetNavigationStatusMsgBack(const custom::NavigationStatus& msg)
{
    CheckAndEmit<NavigationStatusChecker>(msg, [&] { emit ValueNavigationStatusChanged(msg); });
}

}  // namespace tarnview

PLUGINLIB_EXPORT_CLASS(tarnview::SceneFunPanel, rviz::Panel)
