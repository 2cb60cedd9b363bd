#ifndef TARNVIEW_SCENE_FUNCTION_SCENE_FUNCTION_WIDGET_H
#define TARNVIEW_SCENE_FUNCTION_SCENE_FUNCTION_WIDGET_H

// What the automated-driving function is doing and the one object it reacts to, painted on
// a logical canvas of [SceneFunPanelSize] (376 x 134) scaled uniformly to the widget:
// left the on-going function and the navigation scene, middle a top-down sketch of the own
// car and the key object (distances clamped to 10 m for the sketch), right the object's id,
// speed and class. GUI thread only.

#include <array>

#include <QColor>
#include <QFont>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QSvgRenderer>

#include <custom/KeyObject.h>
#include <custom/NavigationStatus.h>

#include "car_view/driving_elements_widget.h"

struct OnGoingScene {
    QString text;
    QString icon;
};

class SceneFunctionWidget : public tarnview::DrivingElementsWidget {
    Q_OBJECT
    Q_PROPERTY(QColor funcTextColor MEMBER funcTextColor)
    Q_PROPERTY(QColor fontColor MEMBER fontColor)
    Q_PROPERTY(QColor dashLineColor MEMBER dashLineColor)
    Q_PROPERTY(QColor splitLineColor MEMBER splitLineColor)
    Q_PROPERTY(int fontSize MEMBER fontSize)

public:
    SceneFunctionWidget();
    ~SceneFunctionWidget() override;

public slots:
    void UpdateKeyObjectValue(const custom::KeyObject& msg);
    void UpdateNavigationStatusValue(const custom::NavigationStatus& msg);

protected:
    void LoadPictures() override;
    void ReadLayout(const QSettings& settings) override;
    void Paint(QPainter& painter) override;

private:
    struct Quadrant {
        int x = 0;
        int y = 0;
        int angle = 0;
    };

    void SetQuadrant(const QSettings& settings);
    void InitOnGoingSceneMap();
    void InitOnGoingTurnSceneMap();
    void InitNavSceneTypeMap();
    void InitClassificationMap();

    void DrawLeft(QPainter& painter);
    void DrawOnGoingFuncText(QPainter& painter, QString& text) const;
    void DrawSplit(QPainter& painter);
    void DrawObstacle(QPainter& painter);
    void DrawRight(QPainter& painter);
    void ConstrainDistance(int limit, double& lateral, double& vertical);
    void ReConfigureOffset(double dx, double dy);
    void DrawDistanceLine(QPainter& painter, const QRectF& car, const QRectF& obstacle);
    void DrawDashDistanceLine(QPainter& painter, double dx, const QRectF& car, const QRectF& obstacle);
    void DrawDegreeArc(QPainter& painter, double dx, double dy, double angle, const QRectF& car);
    void DrawObstacleYaw(QPainter& painter, QRectF& obstacle);
    void DrawAngleValue(QPainter& painter, double angle);
    void DrawDistanceInfo(QPainter& painter);
    // (pitch, yaw, roll) in degrees.
    std::array<double, 3> Quaternion2Rpy(const geometry_msgs::Quaternion& q) const;
    bool AtQuadrant(const Quadrant& quadrant) const;

    QSvgRenderer carPic;
    QSvgRenderer framePic;
    QSvgRenderer obstaclePic;
    QSvgRenderer arrowPic;
    double lateralDistance = 0.0;
    double verticalDistance = 0.0;

    int onGoingFuncXOffset = 0;
    int onGoingFuncYOffset = 0;
    int onGoingFuncTextXOffset = 0;
    int onGoingFuncTextYOffset = 0;
    int onGoingFuncTextWidth = 0;
    int onGoingFuncTextHeight = 0;
    int frameXOffset = 0;
    int frameYOffset = 0;
    int sceneFunctionXOffset = 0;
    int sceneFunctionYOffset = 0;
    int textWidth = 0;
    int textHeight = 0;
    int textXOffset = 0;
    int objectNameTextYOffset = 0;
    int speedTextYOffset = 0;
    int classificationTextYOffset = 0;

    Quadrant firstQuadrant;
    Quadrant secondQuadrant;
    Quadrant thirdQuadrant;
    Quadrant fourthQuadrant;
    double currentQuadrantAngle = 0.0;
    int currentQuadrantX = 0;
    int currentQuadrantY = 0;
    int lateralLabelX = 0;
    int lateralLabelY = 0;
    int verticalLabelX = 0;
    int verticalLabelY = 0;
    const int divisor = 2;
    QFont font;

    int fontSize = 0;
    QColor fontColor;
    QColor funcTextColor;
    QColor dashLineColor;
    QColor splitLineColor;

    double speed = 0.0;
    int id = 0;
    int classification = 0;
    int navSceneType = 0;
    int navStatus = 0;
    double heading = 0.0;

    QMap<int, OnGoingScene> onGoingSceneMap;
    QMap<int, QString> navSceneTypeMap;
    QMap<int, QString> classificationMap;
    // The on-going function pictures, one renderer per path, made on first use.
    tarnview::IconRendererCache icons;
};

#endif
