#ifndef TARNVIEW_SCENE_FUNCTION_SCENE_FUN_PANEL_H
#define TARNVIEW_SCENE_FUNCTION_SCENE_FUN_PANEL_H

// Scene function panel: the navigation status ("TopicNavigationStatus") and the key object
// ("TopicKeyObjects"), each message range-checked and, when it passes, handed to the
// painted widget. The two types are independent; nothing is kept in the rviz configuration.

#include <ros/ros.h>
#include <rviz/panel.h>

#include <custom/KeyObject.h>
#include <custom/NavigationStatus.h>

class QHBoxLayout;
class SceneFunctionWidget;

namespace tarnview {

class SceneFunPanel : public rviz::Panel {
    Q_OBJECT
public:
    explicit SceneFunPanel(QWidget* parent = nullptr);
    ~SceneFunPanel() override;

    void onInitialize() override;

signals:
    void ValueKeyObjectChanged(const custom::KeyObject& msg);
    void ValueNavigationStatusChanged(const custom::NavigationStatus& msg);

private:
    // Subscription callbacks (rviz's GUI thread, default callback queue).
    void GetKeyObjectMsgBack(const custom::KeyObject& msg);
    void GetNavigationStatusMsgBack(const custom::NavigationStatus& msg);
    void InitConnect(const SceneFunctionWidget& widget) const;

    ros::NodeHandle nodeHandle;
    ros::Subscriber keyObjectSubscriber;
    ros::Subscriber navigationStatusSubscriber;
    SceneFunctionWidget* widget = nullptr;  // Qt child of the panel
    QHBoxLayout* layout = nullptr;          // Qt child of the panel
};

}  // namespace tarnview

#endif
