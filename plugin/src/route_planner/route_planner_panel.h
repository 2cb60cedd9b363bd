#ifndef TARNVIEW_ROUTE_PLANNER_ROUTE_PLANNER_PANEL_H
#define TARNVIEW_ROUTE_PLANNER_ROUTE_PLANNER_PANEL_H

#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <QVBoxLayout>
#include <QVector>
#include <geometry_msgs/Point.h>
#include <rviz/config.h>

#include "route_planner/route_node_manager.h"
#include "route_planner/route_widget.h"

class QListWidgetItem;
class QMouseEvent;

namespace tarnview {

// The route planner panel: a list of up to 15 named routes, each edited in a RouteWidget,
// whose points are typed or picked in the 3D view, shown one route at a time as flags and
// sent (or cleared) as a paced sequence by the RouteNodeManager base. Row r of the list and
// the base's route record r always belong to the same route. Routes are kept in the panel's
// part of the rviz configuration. Everything runs on rviz's GUI thread.
class RoutePlannerPanel : public RouteNodeManager {
    Q_OBJECT
public:
    explicit RoutePlannerPanel(QWidget* parent = nullptr);
    ~RoutePlannerPanel() override;

    void onInitialize() override;
    void load(const rviz::Config& config) override;
    void save(rviz::Config config) const override;

    void SetupUi();
    void ListGenerateData(int row);
    void InitRouteWidgetConnect(const RouteWidget* widget, QListWidgetItem* item);
    void SetTotalNumber(int count);
    void SendDeleteItemSignalHandler(const QListWidgetItem& item);
    void LineEditingFinishedPointHandler(const QListWidgetItem& item, int pointIndex,
                                         const geometry_msgs::Point& point);
    void SwitchFocus() const;
    void SwitchFocus(int row) const;
    void SetRouteWidgetFocus(int row) const;
    void UpdateRouteWidget(int row, const QString& key, const QString& value);
    void UpdateWayPointWidget(int row, int pointIndex, const QString& key, const QString& value);
    void LoadRouteData(int row, const rviz::Config& route);
    void LoadWayPointData(int row, const rviz::Config& wayPoints);
    void SaveWayPointData(rviz::Config route, const QVector<QString>& points) const;

    // For the tests and the panel's own use.
    RouteWidget* GetRouteWidget(int row) const;
    ListWidget* GetListWidget() const { return listWidget; }
    QPushButton* GetAddButton() { return &addButton; }
    QLabel* GetTotalLabel() { return &totalLabel; }

public Q_SLOTS:
    void OnSendMakeFlag(Ogre::Vector3 position) const;
    void OnSendVisualAreaFocusOut() const;
    void ComboBoxChangeSlot() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Brings route `row`'s points in line with the texts its editor shows, so that what is
    // sent is what the user sees; false (the bad edit marked) when a text fails its check.
    bool SyncRouteWithTexts(int row);

    QVBoxLayout mainLayout;
    QPushButton addButton;
    QLabel totalLabel;
    ListWidget* listWidget = nullptr;
    QSize addButtonSize{60, 24};
    int maxRouteCount = 15;
    int toggledRow = -1;
};

}  // namespace tarnview

#endif
