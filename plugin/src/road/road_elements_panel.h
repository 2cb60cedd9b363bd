#ifndef TARNVIEW_ROAD_ROAD_ELEMENTS_PANEL_H
#define TARNVIEW_ROAD_ROAD_ELEMENTS_PANEL_H

// Road elements panel: the road information ("TopicRoadInfo"), each message range-checked
// and, when it passes, handed to the painted widget. Nothing is kept in the rviz
// configuration.

#include <custom/RoadInfo.h>

#include "car_view/driving_panel.h"

namespace tarnview {

class RoadElementsPanel : public DrivingPanel {
    Q_OBJECT
public:
    explicit RoadElementsPanel(QWidget* parent = nullptr);

signals:
    void ValueRoadInfoChanged(const custom::RoadInfo& msg);

protected:
    void Build() override;
};

}  // namespace tarnview

#endif
