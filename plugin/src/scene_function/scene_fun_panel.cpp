/*
 * Registers the scene panel as an rviz panel and connects two checked subscriptions to one painted
 * widget. Each message that passes its checker is re-emitted as a Qt signal. Build connects those
 * signals to the widget's update slots with Qt::AutoConnection, so a signal emitted off the
 * widget's thread is queued to it.
 */
#include "scene_function/scene_fun_panel.h"

#include <pluginlib/class_list_macros.hpp>

#include "car_view/msg_checkers.h"
#include "scene_function/scene_function_widget.h"

namespace tarnview {

SceneFunPanel::SceneFunPanel(QWidget* parent) : DrivingPanel(parent, "SceneView") {}

void SceneFunPanel::Build()
{
    // The lambda only re-emits the message; the checker type decides whether the lambda runs at
    // all.
    Subscribe<custom::KeyObject, KeyObjectChecker>(
        "TopicKeyObjects", "KeyObject", [this](const custom::KeyObject& msg) { emit ValueKeyObjectChanged(msg); });
    Subscribe<custom::NavigationStatus, NavigationStatusChecker>("TopicNavigationStatus", "NavigationStatus",
        [this](const custom::NavigationStatus& msg) { emit ValueNavigationStatusChanged(msg); });
    const SceneFunctionWidget* view = Install(new SceneFunctionWidget(), 300, 107);
    // Connected after Install so the widget exists; a message arriving earlier is emitted with no
    // receiver and dropped.
    connect(this, &SceneFunPanel::ValueKeyObjectChanged, view, &SceneFunctionWidget::UpdateKeyObjectValue,
        Qt::AutoConnection);
    connect(this, &SceneFunPanel::ValueNavigationStatusChanged, view,
        &SceneFunctionWidget::UpdateNavigationStatusValue, Qt::AutoConnection);
}

}  // namespace tarnview

// Makes the class loadable by rviz under its pluginlib name as an rviz::Panel.
PLUGINLIB_EXPORT_CLASS(tarnview::SceneFunPanel, rviz::Panel)
