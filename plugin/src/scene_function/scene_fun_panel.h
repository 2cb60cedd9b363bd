#ifndef TARNVIEW_SCENE_FUNCTION_SCENE_FUN_PANEL_H
#define TARNVIEW_SCENE_FUNCTION_SCENE_FUN_PANEL_H

// Scene function panel: the navigation status ("TopicNavigationStatus") and the key object
// ("TopicKeyObjects"), each message range-checked and, when it passes, handed to the
// painted widget. The two types are independent; nothing is kept in the rviz configuration.

#include <custom/KeyObject.h>
#include <custom/NavigationStatus.h>

#include "car_view/driving_panel.h"

namespace tarnview {

class SceneFunPanel : public DrivingPanel {
    Q_OBJECT
public:
    explicit SceneFunPanel(QWidget* parent = nullptr);

signals:
    void ValueKeyObjectChanged(const custom::KeyObject& msg);
    void ValueNavigationStatusChanged(const custom::NavigationStatus& msg);

protected:
    void Build() override;
};

}  // namespace tarnview

#endif
