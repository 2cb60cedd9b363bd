/*
 * Declares the painter widget for the positioning and traffic panel, built on the shared
 * driving-elements base whose LoadPictures, ReadLayout and Paint it overrides. Its members fall
 * into five groups: three SVG renderers for fixed pictures, integer layout geometry, style values
 * exposed as Qt properties, state fields named after the message values, and maps from integer
 * codes to display text or icon. Two public slots take the location message and the traffic
 * message.
 */
#ifndef TARNVIEW_TRAFFIC_TRAFFIC_ELEMENTS_WIDGET_H
#define TARNVIEW_TRAFFIC_TRAFFIC_ELEMENTS_WIDGET_H

// The vehicle's positioning status and the traffic information ahead, painted on a logical
// canvas of [TrafficPanelSize] (376 x 129) scaled uniformly to the widget: location type,
// satellites and state on the left; distance to the stop line, speed limit, the traffic
// light with its lit lamp and countdown, the light type and the nearest sign on the right.
// Location status and traffic information are kept independently. GUI thread only.

#include <cstdint>

#include <QColor>
#include <QMap>
#include <QString>
#include <QSvgRenderer>

#include <custom/LocationStatus.h>
#include <custom/TrafficInfo.h>

#include "car_view/driving_elements_widget.h"

// Display text and icon for one location type code, stored as the values of locationTypeMap.
struct LocTypeInfo {
    QString text;
    QString icon;
};

// The same pairing for one traffic sign code, stored as the values of trafficSignMap.
struct TraSignInfo {
    QString text;
    QString icon;
};

// Every Q_PROPERTY here is declared with MEMBER, so setting it through the property system, for
// example by setProperty or a style sheet's qproperty- rule, writes the field directly, with no
// setter and no change signal.
class TrafficElementsWidget : public tarnview::DrivingElementsWidget {
    Q_OBJECT
    Q_PROPERTY(int fontSize MEMBER fontSize)
    Q_PROPERTY(QColor fontColor MEMBER fontColor)
    Q_PROPERTY(int textSize MEMBER textSize)
    Q_PROPERTY(QColor textColor MEMBER textColor)
    Q_PROPERTY(QColor splitLineColor MEMBER splitLineColor)
    Q_PROPERTY(QColor speedLimitColor MEMBER speedLimitColor)
    Q_PROPERTY(int speedLimitSize MEMBER speedLimitSize)
    Q_PROPERTY(QColor speedLimitTextColor MEMBER speedLimitTextColor)
    Q_PROPERTY(int speedLimitTextSize MEMBER speedLimitTextSize)
    Q_PROPERTY(QColor trafficLightReserveTimeColor MEMBER trafficLightReserveTimeColor)
    Q_PROPERTY(int trafficSignTextSize MEMBER trafficSignTextSize)

public:
    TrafficElementsWidget();
    ~TrafficElementsWidget() override;

public slots:
    void UpdateLocationStatusValue(const custom::LocationStatus& msg);
    void UpdateTrafficInfoValue(const custom::TrafficInfo& msg);

protected:
    void LoadPictures() override;
    void ReadLayout(const QSettings& settings) override;
    void Paint(QPainter& painter) override;

private:
    // Builders of the code-to-text and code-to-icon lookup tables declared at the end of the
    // class.
    void InitLocationTypeMap();
    void InitTrafficLightStateMap();
    void InitTrafficLightTypeMap();
    void InitTrafficWarningSignMap();
    void InitTrafficSignMap();

    // Drawing helpers split by panel region: the left column for location, a split line between
    // the columns, the right column for traffic.
    void DrawLeft(QPainter& painter);
    void DrawLocationType(QPainter& painter);
    void DrawSplit(QPainter& painter);
    void DrawRight(QPainter& painter);
    void DrawTrafficLight(QPainter& painter);
    void DrawTrafficSign(QPainter& painter);

    // Renderers for pictures held directly, as opposed to the per-value pictures kept in icons.
    QSvgRenderer trafficLightPic;
    QSvgRenderer trafficLightTypePic;
    QSvgRenderer speedLimitPic;

    // Layout geometry as integers; each value starts at zero, so anything not set yet sits at the
    // origin with no size.
    int locTypeXOffset = 0;
    int locTypeYOffset = 0;
    int commentTextXOffset = 0;
    int commentTextYOffset = 0;
    int commentTextWidth = 0;
    int commentTextHeight = 0;
    int valueXOffset = 0;
    int satelliteYOffset = 0;
    int valueWidth = 0;
    int valueHeight = 0;
    int locStateYOffset = 0;
    int distanceToStopLineXOffset = 0;
    int distanceToStopLineYOffset = 0;
    int distanceToStopLineHeight = 0;
    int distanceToStopLineTextWidth = 0;
    int distanceToStopLineTextHeight = 0;
    int speedLimitSignXOffset = 0;
    int speedLimitSignYOffset = 0;
    int speedLimitValueYOffset = 0;
    int speedLimitValueWidth = 0;
    int speedLimitValueHeight = 0;
    int speedLimitSignTextYOffset = 0;
    int speedLimitSignTextWidth = 0;
    int speedLimitSignTextHeight = 0;
    int trafficLightXOffset = 0;
    int trafficLightYOffset = 0;
    int reservedTimeTextXOffset = 0;
    int redLigYOffset = 0;
    int yellowLigYOffset = 0;
    int greenLigYOffset = 0;
    int reservedTimeTextWidth = 0;
    int reservedTimeTextHeight = 0;
    int trafficSignXOffset = 0;
    int trafficSignYOffset = 0;
    int trafficSignTextXOffset = 0;
    int trafficSignTextYOffset = 0;
    int trafficSignTextWidth = 0;
    int trafficSignTextHeight = 0;

    // Fields behind the Q_PROPERTY declarations; sizes start at zero and colours start as invalid
    // QColor values until set.
    int fontSize = 0;
    QColor fontColor;
    int textSize = 0;
    QColor textColor;
    QColor splitLineColor;
    QColor speedLimitColor;
    int speedLimitSize = 0;
    QColor speedLimitTextColor;
    int speedLimitTextSize = 0;
    QColor trafficLightReserveTimeColor;
    int trafficSignTextSize = 0;

    // Message state, each field starting at zero.
    int searchedSattelites = 0;
    int locationType = 0;
    int locationState = 0;
    int trafficLightState = 0;
    // Countdown kept as an unsigned 32-bit value, so it cannot go negative.
    uint32_t trafficLightReservedTime = 0;
    double trafficLightDistance = 0.0;
    int trafficLightType = 0;
    double speedLimit = 0.0;
    int trafficSign = 0;

    // Lookups from an integer code to what is shown for it; QMap keeps codes sorted, and value()
    // on a missing code yields a default-constructed entry with empty strings.
    QMap<int, LocTypeInfo> locationTypeMap;
    QMap<int, QString> trafficLightStateMap;
    QMap<int, QString> trafficLightTypeMap;
    QMap<int, TraSignInfo> trafficSignMap;
    // The pictures chosen by message values, one renderer per path, made on first use.
    tarnview::IconRendererCache icons;
};

#endif
