#ifndef TARNVIEW_ROAD_ROAD_ELEMENTS_PANEL_H
#define TARNVIEW_ROAD_ROAD_ELEMENTS_PANEL_H

// Road elements panel: the road information ("TopicRoadInfo"), each message range-checked
// and, when it passes, handed to the painted widget. Nothing is kept in the rviz
// configuration.

#include <ros/ros.h>
#include <rviz/panel.h>

#include <custom/RoadInfo.h>

class QHBoxLayout;
class RoadElementsWidget;

namespace tarnview {

class RoadElementsPanel : public rviz::Panel {
    Q_OBJECT
public:
    explicit RoadElementsPanel(QWidget* parent = nullptr);
    ~RoadElementsPanel() override;

    void onInitialize() override;

signals:
    void ValueRoadInfoChanged(const custom::RoadInfo& msg);

private:
    // Subscription callback (rviz's GUI thread, default callback queue).
    void GetRoadInfoMsgBack(const custom::RoadInfo& msg);
    void InitConnection(const RoadElementsWidget& widget) const;

    ros::NodeHandle nodeHandle;
    ros::Subscriber roadInfoSubscriber;
    RoadElementsWidget* widget = nullptr;  // Qt child of the panel
    QHBoxLayout* layout = nullptr;         // Qt child of the panel
};

}  // namespace tarnview

#endif
