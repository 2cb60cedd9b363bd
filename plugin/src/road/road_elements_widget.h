#ifndef TARNVIEW_ROAD_ROAD_ELEMENTS_WIDGET_H
#define TARNVIEW_ROAD_ROAD_ELEMENTS_WIDGET_H

// The road the vehicle drives on, painted on a logical canvas of [RoadPanelSize]
// (376 x 182) scaled by a whole-number factor: the current, left and right lane types,
// lane-change permissions, the next intersection, lane id and speed limit, and a row of
// curvature, slope and three distances. GUI thread only.

#include <cstdint>

#include <QColor>
#include <QMap>
#include <QString>
#include <QSvgRenderer>

#include <custom/RoadInfo.h>

#include "car_view/driving_elements_widget.h"

struct LaneTypeInfo {
    QString text;
    QString icon;
};

class RoadElementsWidget : public tarnview::DrivingElementsWidget {
    Q_OBJECT
    Q_PROPERTY(QColor fontColor MEMBER fontColor)
    Q_PROPERTY(int textSize MEMBER textSize)
    Q_PROPERTY(QColor textColor MEMBER textColor)
    Q_PROPERTY(QColor speedLimitColor MEMBER speedLimitColor)
    Q_PROPERTY(int speedLimitSize MEMBER speedLimitSize)
    Q_PROPERTY(QColor speedLimitTextColor MEMBER speedLimitTextColor)
    Q_PROPERTY(int speedLimitTextSize MEMBER speedLimitTextSize)

public:
    RoadElementsWidget();
    ~RoadElementsWidget() override;

    // "%1km" with one decimal above 10000 m, else "%1m" with one decimal.
    static QString ToStringWithUnits(const double& distance);

public slots:
    void UpdateRoadInfoValue(const custom::RoadInfo& msg);

protected:
    void LoadPictures() override;
    void ReadLayout(const QSettings& settings) override;
    void Paint(QPainter& painter) override;
    // Whole-number factors only.
    double ScaleFactor() const override;

private:
    void InitLaneTypeMap();
    void InitFrontIntersectionTypeMap();

    void DrawUp(QPainter& painter);
    void DrawDown(QPainter& painter);
    void DrawSplit(QPainter& painter);
    void DrawLaneTypeInfo(QPainter& painter, int type, int x);
    void DrawChangeLane(QPainter& painter);
    void DrawFrontIntersectionType(QPainter& painter);

    QSvgRenderer lanePic;
    QSvgRenderer intersectionUnknownPic;
    QSvgRenderer laneTypeUnknownPic;
    QSvgRenderer speedLimitPic;
    QSvgRenderer canChangeLanePic;
    QSvgRenderer cannotChangeLanePic;
    QSvgRenderer canDriveByLanePic;
    QSvgRenderer cannotDriveByLanePic;

    int laneXOffset = 0;
    int laneYOffset = 0;
    int laneTypeXOffset = 0;
    int laneTypeYOffset = 0;
    int laneTypeTextYOffset = 0;
    int laneTypeTextWidth = 0;
    int laneTypeTextHeight = 0;
    int leftLaneTypeXOffset = 0;
    int rightLaneTypeXOffset = 0;
    int laneIdYOffset = 0;
    int laneIdWidth = 0;
    int laneIdHeight = 0;
    int canChangeLaneXOffset = 0;
    int canChangeLaneYOffset = 0;
    int canDriveByLaneYOffset = 0;
    int laneSpeedLimitXOffset = 0;
    int laneSpeedLimitYOffset = 0;
    int laneSpeedYOffset = 0;
    int laneSpeedWidth = 0;
    int laneSpeedHeight = 0;
    int laneSpeedTextYOffset = 0;
    int laneSpeedTextWidth = 0;
    int laneSpeedTextHeight = 0;
    int frontIntersectionTypeYOffset = 0;
    int roadCurXOffset = 0;
    int roadValueYOffset = 0;
    int roadValueWidth = 0;
    int roadValueHeight = 0;
    int commentTextYOffset = 0;
    int commentTextHeight = 0;
    int roadGradientXOffset = 0;
    int roadGradientWidth = 0;
    int disToIntersectionXOffset = 0;
    int disToIntersectionTextWidth = 0;
    int distanceToEndXOffset = 0;
    int roadResidueLengthXOffset = 0;

    QColor fontColor;
    int textSize = 0;
    QColor textColor;
    QColor speedLimitColor;
    int speedLimitSize = 0;
    QColor speedLimitTextColor;
    int speedLimitTextSize = 0;

    uint64_t laneId = 0;
    int laneType = 0;
    int leftLaneType = 0;
    int rightLaneType = 0;
    bool canChangeLane = false;
    bool canDriveByLane = false;
    double roadCurvature = 0.0;
    double roadGradient = 0.0;
    double distanceToIntersection = 0.0;
    double roadResidueLength = 0.0;
    double distanceToEnd = 0.0;
    int frontIntersectionType = 0;
    double laneSpeedLimit = 0.0;

    QMap<int, LaneTypeInfo> laneTypeMap;
    QMap<int, QString> frontIntersectionTypeMap;
    // The pictures chosen by message values, one renderer per path, made on first use.
    tarnview::IconRendererCache icons;
};

#endif
