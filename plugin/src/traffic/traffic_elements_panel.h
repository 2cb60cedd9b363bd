#ifndef TARNVIEW_TRAFFIC_TRAFFIC_ELEMENTS_PANEL_H
#define TARNVIEW_TRAFFIC_TRAFFIC_ELEMENTS_PANEL_H

// Traffic elements panel: the location status ("TopicLocationStatus") and the traffic
// information ("TopicTrafficInfo"), each message range-checked and, when it passes, handed
// to the painted widget. Nothing is kept in the rviz configuration.

#include <custom/LocationStatus.h>
#include <custom/TrafficInfo.h>

#include "car_view/driving_panel.h"

namespace tarnview {

class TrafficElementsPanel : public DrivingPanel {
    Q_OBJECT
public:
    explicit TrafficElementsPanel(QWidget* parent = nullptr);

signals:
    void ValueLocationStatusChanged(const custom::LocationStatus& msg);
    void ValueTrafficInfoChanged(const custom::TrafficInfo& msg);

protected:
    void Build() override;
};

}  // namespace tarnview

#endif
