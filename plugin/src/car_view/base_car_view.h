#ifndef TARNVIEW_CAR_VIEW_BASE_CAR_VIEW_H
#define TARNVIEW_CAR_VIEW_BASE_CAR_VIEW_H

// The painted dashboard of one custom/VehicleStatus stream: steering wheel with its angle
// ring and the speed in its centre, steering angle, radians and acceleration texts, the gear
// letters, the brake (left) and throttle (right) bars and the signals. Everything is drawn
// in a logical canvas of [PanelSize] (376 x 178) scaled uniformly to the widget, anchored
// top-left. Colours and sizes come from the style sheet through the properties below,
// positions from the layout file. Subclasses load the bar pictures and turn signals and
// override the drawing hooks. GUI thread only.

#include <map>

#include <QColor>
#include <QRectF>
#include <QString>
#include <QSvgRenderer>
#include <QWidget>

#include <custom/VehicleStatus.h>

class QPainter;
class QSettings;

class BaseCarView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double minValue MEMBER minValue)
    Q_PROPERTY(double maxValue MEMBER maxValue)
    Q_PROPERTY(QColor leftBarColor MEMBER leftBarColor)
    Q_PROPERTY(QColor rightBarColor MEMBER rightBarColor)
    Q_PROPERTY(QColor fontColor MEMBER fontColor)
    Q_PROPERTY(int fontSize MEMBER fontSize)
    Q_PROPERTY(QColor valueColor MEMBER valueColor)
    Q_PROPERTY(QColor kmColor MEMBER kmColor)
    Q_PROPERTY(QColor ringColor MEMBER ringColor)
    Q_PROPERTY(QColor circleColor MEMBER circleColor)
    Q_PROPERTY(int startAngle MEMBER startAngle)
    Q_PROPERTY(int ringPadding MEMBER ringPadding)
    Q_PROPERTY(int ringWidth MEMBER ringWidth)
    Q_PROPERTY(int kmFontSize MEMBER kmFontSize)
    Q_PROPERTY(int valueFontSize MEMBER valueFontSize)
    Q_PROPERTY(int circleRadius MEMBER circleRadius)

public:
    // Drawing style of one gear letter.
    struct ValueState {
        int fontSize = 0;
        bool chosen = false;
        QColor color;
    };

    struct GearInfo {
        ValueState style;
        QRectF rect;
        QString text;
    };

    // One vertical value bar (percent of brake or throttle).
    struct Bar {
        int side = 0;  // 0 left, 1 right
        int xOffset = 0;
        int yOffset = 0;
        int pixXOffset = 0;
        int textXOffset = 0;
        QSvgRenderer guider;
        QSvgRenderer upArrow;
        QSvgRenderer downArrow;
        double value = 0.0;
        double previousValue = 0.0;
    };

    BaseCarView();
    ~BaseCarView() override;

    // Loads the style sheet, the layout and the pictures; called once before showing.
    virtual void ReadConf();

public slots:
    void UpdateValue(const custom::VehicleStatus& msg);

protected:
    void paintEvent(QPaintEvent* event) override;

    virtual void DrawGuider(QPainter& painter, Bar& bar);
    virtual void DrawWarnSignal(QPainter& painter);
    virtual void DrawGearStyle(QPainter& painter, ValueState style, QRectF& rect, QString text);
    virtual void InitializeBarData(const QSettings& settings);

    double ValueException(const Bar& bar) const;
    void DrawGuiderTxt(QPainter& painter, const Bar& bar, double x, double y);
    void SetScale(QPainter& painter) const;
    bool HasValue() const { return hasValue; }
    int TurnLight() const { return turnLight; }

    // Pictures: the base loads the wheel, the ruler and the hazard signal.
    QSvgRenderer wheelPic;
    QSvgRenderer rulerBarPic;
    QSvgRenderer leftSignalPic;
    QSvgRenderer signalPic;
    QSvgRenderer rightSignalPic;

    int minWidth = 0;
    int minHeight = 0;

    int leftXOffset = 0;
    int leftYOffset = 0;
    int leftPixXOffset = 0;
    int leftTextXOffset = 0;
    int rightXOffset = 0;
    int rightYOffset = 0;
    int rightPixXOffset = 0;
    int rightTextXOffset = 0;

    int wheelWidth = 0;
    int wheelHeight = 0;
    int wheelXOffset = 0;
    int wheelYOffset = 0;

    int angleXOffset = 0;
    int ratioValueXOffset = 0;
    int pValueXOffset = 0;
    int rValueXOffset = 0;
    int nValueXOffset = 0;
    int dValueXOffset = 0;
    int infoYOffset = 0;
    int infoWidth = 0;
    int infoHeight = 0;
    int gearWidth = 0;

    int signalWidth = 0;
    int signalHeight = 0;
    int leftSignalXOffset = 0;
    int leftSignalYOffset = 0;
    int signalXOffset = 0;
    int signalYOffset = 0;
    int rightSignalXOffset = 0;
    int rightSignalYOffset = 0;

    Bar leftBar;
    Bar rightBar;

private:
    void SetChooseStyle();
    void InitializeGearInfo();
    void DrawInfo(QPainter& painter);
    void DrawGear(QPainter& painter);
    void DrawSteeringWheel(QPainter& painter);
    void DrawRing(QPainter& painter);
    void DrawKmValue(QPainter& painter);
    void DrawKm(QPainter& painter);
    void DrawBar(QPainter& painter, Bar& bar);
    void DrawRulerBar(QPainter& painter, const Bar& bar);
    void DrawValueBar(QPainter& painter, const Bar& bar);
    // Resets the painter to the scaled canvas and moves the origin to the wheel centre.
    void BeginWheelCentre(QPainter& painter) const;

    // Style-sheet properties.
    double minValue = 0.0;
    double maxValue = 0.0;
    QColor leftBarColor;
    QColor rightBarColor;
    QColor fontColor;
    int fontSize = 0;
    QColor valueColor;
    QColor kmColor;
    QColor ringColor;
    QColor circleColor;  // not used in drawing
    int startAngle = 0;
    int ringPadding = 0;
    int ringWidth = 0;
    int kmFontSize = 0;
    int valueFontSize = 0;
    int circleRadius = 0;

    ValueState chosenStyle;
    ValueState normalStyle;

    bool hasValue = false;
    double vehicleSpeed = 0.0;
    double vehicleAcceleration = 0.0;
    double steeringWheelAngle = 0.0;
    double steeringWheelRadians = 0.0;
    int gear = 0;
    int hazardLights = 0;
    int turnLight = 0;

    std::map<int, GearInfo> gearInfos;
};

#endif
