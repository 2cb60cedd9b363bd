/*
 * Paints the traffic view. The left side shows the location type, satellite count and location
 * state, a fixed split line sits in the middle, and the right side shows the speed limit, the
 * traffic light with its countdown, the light type, the traffic sign and the stop-line distance.
 * The two update slots copy message fields into members and ask for a repaint. Paint then reads
 * only those members. Codes are looked up in maps filled by LoadPictures, and a code with no entry
 * draws no icon.
 */
#include "traffic/traffic_elements_widget.h"

#include <QPainter>
#include <QPen>
#include <QSettings>

using tarnview::PixelFont;

TrafficElementsWidget::TrafficElementsWidget() : DrivingElementsWidget("TrafficPanelSize", "TrafficEle", "TrafficView")
{
}

TrafficElementsWidget::~TrafficElementsWidget() = default;

void TrafficElementsWidget::LoadPictures()
{
    // These three backgrounds are loaded once here. Mapped icons are fetched by path through
    // icons.Get while drawing.
    trafficLightPic.load(QStringLiteral(":/icons/trafficLightPic.svg"));
    trafficLightTypePic.load(QStringLiteral(":/icons/trafficLightTypePic.svg"));
    speedLimitPic.load(QStringLiteral(":/icons/speedLimitPic.svg"));

    // Until these maps are filled, every lookup misses: the location and sign labels read
    // "Unknown", and no lamp or countdown is drawn.
    InitLocationTypeMap();
    InitTrafficLightStateMap();
    InitTrafficLightTypeMap();
    InitTrafficWarningSignMap();
    InitTrafficSignMap();
}

void TrafficElementsWidget::ReadLayout(const QSettings& settings)
{
    // Each settings key is paired with the field it fills. A new layout value needs both a member
    // and an entry here.
    ReadInts(settings, {
        {"locTypeXOffset", &locTypeXOffset}, {"locTypeYOffset", &locTypeYOffset},
        {"commentTextXOffset", &commentTextXOffset}, {"commentTextYOffset", &commentTextYOffset},
        {"commentTextWidth", &commentTextWidth}, {"commentTextHeight", &commentTextHeight},
        {"valueXOffset", &valueXOffset}, {"satelliteYOffset", &satelliteYOffset}, {"valueWidth", &valueWidth},
        {"valueHeight", &valueHeight}, {"locStateYOffset", &locStateYOffset},
        {"distanceToStopLineXOffset", &distanceToStopLineXOffset},
        {"distanceToStopLineYOffset", &distanceToStopLineYOffset},
        {"distanceToStopLineHeight", &distanceToStopLineHeight},
        {"distanceToStopLineTextWidth", &distanceToStopLineTextWidth},
        {"distanceToStopLineTextHeight", &distanceToStopLineTextHeight},
        {"speedLimitSignXOffset", &speedLimitSignXOffset}, {"speedLimitSignYOffset", &speedLimitSignYOffset},
        {"speedLimitValueYOffset", &speedLimitValueYOffset}, {"speedLimitValueWidth", &speedLimitValueWidth},
        {"speedLimitValueHeight", &speedLimitValueHeight}, {"speedLimitSignTextYOffset", &speedLimitSignTextYOffset},
        {"speedLimitSignTextWidth", &speedLimitSignTextWidth},
        {"speedLimitSignTextHeight", &speedLimitSignTextHeight}, {"trafficLightXOffset", &trafficLightXOffset},
        {"trafficLightYOffset", &trafficLightYOffset}, {"reservedTimeTextXOffset", &reservedTimeTextXOffset},
        {"redLigYOffset", &redLigYOffset}, {"yellowLigYOffset", &yellowLigYOffset},
        {"greenLigYOffset", &greenLigYOffset}, {"reservedTimeTextWidth", &reservedTimeTextWidth},
        {"reservedTimeTextHeight", &reservedTimeTextHeight}, {"trafficSignXOffset", &trafficSignXOffset},
        {"trafficSignYOffset", &trafficSignYOffset}, {"trafficSignTextXOffset", &trafficSignTextXOffset},
        {"trafficSignTextYOffset", &trafficSignTextYOffset}, {"trafficSignTextWidth", &trafficSignTextWidth},
        {"trafficSignTextHeight", &trafficSignTextHeight},
    });
}

void TrafficElementsWidget::InitLocationTypeMap()
{
    // Location types 1 to 6 have an entry. Any other code, 0 included, draws the label "Unknown"
    // with no icon.
    locationTypeMap[1] = {"Single", ":/icons/singlePic.svg"};
    locationTypeMap[2] = {"Fusion", ":/icons/fusionPic.svg"};
    locationTypeMap[3] = {"Rtk", ":/icons/rtkPic.svg"};
    locationTypeMap[4] = {"Vision", ":/icons/visionPic.svg"};
    locationTypeMap[5] = {"Lidar", ":/icons/lidarPic.svg"};
    locationTypeMap[6] = {"Integrated", ":/icons/integratedPic.svg"};
}

void TrafficElementsWidget::InitTrafficLightStateMap()
{
    // State codes 1 to 3 match the green, yellow and red of the 3D model's colours. Code 4 or any
    // other code has no entry here, so neither a lit lamp nor a countdown is drawn.
    trafficLightStateMap[1] = ":/icons/greenPic.svg";
    trafficLightStateMap[2] = ":/icons/yellowPic.svg";
    trafficLightStateMap[3] = ":/icons/redPic.svg";
}

void TrafficElementsWidget::InitTrafficLightTypeMap()
{
    // Light type codes 1 to 7 each have a direction picture. Other codes leave only the empty type
    // board.
    trafficLightTypeMap[1] = ":/icons/straightPic.svg";
    trafficLightTypeMap[2] = ":/icons/turnLeftPic.svg";
    trafficLightTypeMap[3] = ":/icons/turnAroundPic.svg";
    trafficLightTypeMap[4] = ":/icons/turnLeftAroundPic.svg";
    trafficLightTypeMap[5] = ":/icons/turnAroundStraightPic.svg";
    trafficLightTypeMap[6] = ":/icons/turnLeftStraightPic.svg";
    trafficLightTypeMap[7] = ":/icons/turnLeftAroundStraightPic.svg";
}

// Warning signs take codes 1 to 19 and InitTrafficSignMap takes 20 to 32, both in the one
// trafficSignMap. Overlapping codes would be overwritten by the later call. The "\n" in a label
// breaks it over two lines inside the text rectangle.
void TrafficElementsWidget::InitTrafficWarningSignMap()
{
    trafficSignMap[1] = {"Crossroad", ":/icons/crossroadPic.svg"};
    trafficSignMap[2] = {"T Junction", ":/icons/tJunctionPic.svg"};
    trafficSignMap[3] = {"Y Junction", ":/icons/yJunctionPic.svg"};
    trafficSignMap[4] = {"Roundabout", ":/icons/roundaboutPic.svg"};
    trafficSignMap[5] = {"Series bends", ":/icons/seriesBendsPic.svg"};
    trafficSignMap[6] = {"Uphill", ":/icons/uphillPic.svg"};
    trafficSignMap[7] = {"Downhill", ":/icons/downhillPic.svg"};
    trafficSignMap[8] = {"Alert \n people", ":/icons/alertPeoplePic.svg"};
    trafficSignMap[9] = {"Alert \n children", ":/icons/alertChildrenPic.svg"};
    trafficSignMap[10] = {"Watch lights", ":/icons/watchLightsPic.svg"};
    trafficSignMap[11] = {"Village", ":/icons/villagePic.svg"};
    trafficSignMap[12] = {"Tunnel", ":/icons/tunnelPic.svg"};
    trafficSignMap[13] = {"Accident \n area", ":/icons/accidentAreaPic.svg"};
    trafficSignMap[14] = {"Slow down", ":/icons/slowDownPic.svg"};
    trafficSignMap[15] = {"Detour \n both", ":/icons/detourBothPic.svg"};
    trafficSignMap[16] = {"Detour \n left", ":/icons/detourLeftPic.svg"};
    trafficSignMap[17] = {"Detour \n right", ":/icons/detourRightPic.svg"};
    trafficSignMap[18] = {"Road \n construction", ":/icons/roadConstructionPic.svg"};
    trafficSignMap[19] = {"Dangerous", ":/icons/dangerousPic.svg"};
}

void TrafficElementsWidget::InitTrafficSignMap()
{
    trafficSignMap[20] = {"No \n thoroughfare", ":/icons/noThoroughfarePic.svg"};
    trafficSignMap[21] = {"No entry", ":/icons/noEntryPic.svg"};
    trafficSignMap[22] = {"No honking", ":/icons/noHonkingPic.svg"};
    trafficSignMap[23] = {"No truck", ":/icons/noTruckPic.svg"};
    trafficSignMap[24] = {"No left", ":/icons/noLeftPic.svg"};
    trafficSignMap[25] = {"No right", ":/icons/noRightPic.svg"};
    trafficSignMap[26] = {"No \n straight", ":/icons/noStraightPic.svg"};
    trafficSignMap[27] = {"No \n overtaking", ":/icons/noOvertakingPic.svg"};
    trafficSignMap[28] = {"No U turn", ":/icons/noUTurnPic.svg"};
    trafficSignMap[29] = {"No left \n right", ":/icons/noLeftRightPic.svg"};
    trafficSignMap[30] = {"No straight \n left", ":/icons/noStraightLeftPic.svg"};
    trafficSignMap[31] = {"Keep left", ":/icons/keepLeftPic.svg"};
    trafficSignMap[32] = {"Keep \n right", ":/icons/keepRightPic.svg"};
}

void TrafficElementsWidget::UpdateLocationStatusValue(const custom::LocationStatus& msg)
{
    // Only the fields are stored here; update() schedules a paint instead of painting at once.
    searchedSattelites = msg.searchedSattelites;
    locationType = msg.locationType;
    locationState = msg.locationState;
    Guarded([this] { update(); });
}

void TrafficElementsWidget::UpdateTrafficInfoValue(const custom::TrafficInfo& msg)
{
    // Every field of the traffic message is copied before the single repaint request, so one paint
    // shows them all from the same message.
    trafficLightState = msg.trafficLightState;
    trafficLightReservedTime = msg.trafficLightReservedTime;
    trafficLightDistance = msg.trafficLightDistance;
    trafficLightType = msg.trafficLightType;
    speedLimit = msg.speed_limit;
    trafficSign = msg.trafficSign;
    Guarded([this] { update(); });
}

void TrafficElementsWidget::Paint(QPainter& painter)
{
    // Order matters only where drawing overlaps: later calls paint over earlier ones.
    DrawLeft(painter);
    DrawSplit(painter);
    DrawRight(painter);
}

void TrafficElementsWidget::DrawLeft(QPainter& painter)
{
    painter.save();
    DrawLocationType(painter);
    // Labels use textSize and textColor, while values use fontSize and fontColor.
    painter.setFont(PixelFont(textSize));
    painter.setPen(textColor);
    painter.drawText(QRectF(commentTextXOffset, commentTextYOffset + 30, commentTextWidth, commentTextHeight),
        Qt::AlignCenter, QStringLiteral("Star"));
    painter.drawText(QRectF(commentTextXOffset, commentTextYOffset + 60, commentTextWidth, commentTextHeight),
        Qt::AlignCenter, QStringLiteral("State"));
    painter.setFont(PixelFont(fontSize));
    painter.setPen(fontColor);
    // 'f' with 0 decimals prints a whole number, so 12 satellites show as "12".
    painter.drawText(QRectF(valueXOffset, satelliteYOffset, valueWidth, valueHeight), Qt::AlignCenter,
        QString::number(static_cast<double>(searchedSattelites), 'f', 0));
    painter.drawText(QRectF(valueXOffset, locStateYOffset, valueWidth, valueHeight), Qt::AlignCenter,
        QString::number(static_cast<double>(locationState), 'f', 0));
    painter.restore();
}

void TrafficElementsWidget::DrawLocationType(QPainter& painter)
{
    painter.save();
    QString name = QStringLiteral("Unknown");
    // constFind leaves the map unchanged on a miss, whereas a non-const operator[] would insert an
    // empty entry for the unknown code.
    const auto type = locationTypeMap.constFind(locationType);
    if (type != locationTypeMap.constEnd()) {
        name = type->text;
        // The icon is drawn only when the code is found; otherwise the label stays "Unknown".
        DrawScaled(painter, icons.Get(type->icon), locTypeXOffset, locTypeYOffset);
    }
    painter.setFont(PixelFont(textSize));
    painter.setPen(textColor);
    painter.drawText(QRectF(commentTextXOffset, commentTextYOffset, commentTextWidth, commentTextHeight),
        Qt::AlignCenter, name);
    painter.restore();
}

void TrafficElementsWidget::DrawSplit(QPainter& painter)
{
    painter.save();
    // A width of 1.0 with a flat cap draws a thin line with square ends.
    painter.setPen(QPen(QBrush(splitLineColor), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    // The split line's coordinates are fixed, so ReadLayout cannot move it.
    painter.drawLine(QPointF(116, 21), QPointF(116, 118));
    painter.restore();
}

void TrafficElementsWidget::DrawRight(QPainter& painter)
{
    painter.save();
    painter.setFont(PixelFont(fontSize));
    painter.setPen(fontColor);
    // The speed limit board is drawn first so that the number and "Road" text drawn later lie on
    // top of it.
    DrawScaled(painter, speedLimitPic, speedLimitSignXOffset, speedLimitSignYOffset);
    DrawTrafficLight(painter);
    DrawTrafficSign(painter);

    // Font and pen are set again because the two calls above change them between their own save
    // and restore.
    painter.setFont(PixelFont(fontSize));
    painter.setPen(fontColor);
    painter.drawText(QRectF(distanceToStopLineXOffset, distanceToStopLineYOffset, distanceToStopLineTextWidth,
                         distanceToStopLineHeight),
        Qt::AlignCenter, QString("%1m").arg(QString::number(trafficLightDistance, 'f', 1)));
    painter.setFont(PixelFont(textSize));
    painter.setPen(textColor);
    painter.drawText(QRectF(distanceToStopLineXOffset, distanceToStopLineYOffset + 21, distanceToStopLineTextWidth,
                         distanceToStopLineTextHeight),
        Qt::AlignCenter, QStringLiteral("Distance"));
    painter.setFont(PixelFont(speedLimitSize));
    painter.setPen(speedLimitColor);
    // The fixed +3 and +6 horizontal shifts place the value and the "Road" label inside the sign.
    // Both follow speedLimitSignXOffset.
    painter.drawText(QRectF(speedLimitSignXOffset + 3, speedLimitValueYOffset, speedLimitValueWidth,
                         speedLimitValueHeight),
        Qt::AlignCenter, QString::number(speedLimit, 'f', 0));
    painter.setFont(PixelFont(speedLimitTextSize));
    painter.setPen(speedLimitTextColor);
    painter.drawText(QRectF(speedLimitSignXOffset + 6, speedLimitSignTextYOffset, speedLimitSignTextWidth,
                         speedLimitSignTextHeight),
        Qt::AlignCenter, QStringLiteral("Road"));
    painter.restore();
}

void TrafficElementsWidget::DrawTrafficLight(QPainter& painter)
{
    painter.save();
    // The unlit light is drawn first, and the lit lamp icon is drawn over it at the same offset.
    DrawScaled(painter, trafficLightPic, trafficLightXOffset, trafficLightYOffset);
    const auto lamp = trafficLightStateMap.constFind(trafficLightState);
    if (lamp != trafficLightStateMap.constEnd()) {
        DrawScaled(painter, icons.Get(*lamp), trafficLightXOffset, trafficLightYOffset);
        // The countdown stands on the lit lamp.
        const int lampY = trafficLightState == 3 ? redLigYOffset
                        : trafficLightState == 2 ? yellowLigYOffset
                                                 : greenLigYOffset;
        // The countdown's y comes from the lit lamp: state 3 uses the red offset, 2 the yellow
        // offset, and anything else the green. Only state 1 can reach that last case, since the
        // map holds only 1 to 3.
        painter.setFont(PixelFont(fontSize));
        painter.setPen(trafficLightReserveTimeColor);
        // The countdown is drawn only inside this branch, so it disappears whenever the state has
        // no map entry.
        painter.drawText(QRectF(reservedTimeTextXOffset, lampY, reservedTimeTextWidth, reservedTimeTextHeight),
            Qt::AlignCenter, QString::number(static_cast<double>(trafficLightReservedTime), 'f', 0));
    }
    // The type board sits a fixed 41 pixels right of the light, with its direction icon drawn over
    // it at the same place.
    DrawScaled(painter, trafficLightTypePic, trafficLightXOffset + 41, trafficLightYOffset);
    const auto type = trafficLightTypeMap.constFind(trafficLightType);
    if (type != trafficLightTypeMap.constEnd()) {
        DrawScaled(painter, icons.Get(*type), trafficLightXOffset + 41, trafficLightYOffset);
    }
    painter.restore();
}

void TrafficElementsWidget::DrawTrafficSign(QPainter& painter)
{
    painter.save();
    QString name = QStringLiteral("Unknown");
    // Same miss handling as the location type: the label stays "Unknown" and no icon is drawn.
    const auto sign = trafficSignMap.constFind(trafficSign);
    if (sign != trafficSignMap.constEnd()) {
        name = sign->text;
        DrawScaled(painter, icons.Get(sign->icon), trafficSignXOffset, trafficSignYOffset);
    }
    // The sign label has its own size, trafficSignTextSize, so that two-line labels fit their
    // rectangle.
    painter.setFont(PixelFont(trafficSignTextSize));
    painter.setPen(fontColor);
    painter.drawText(
        QRectF(trafficSignTextXOffset, trafficSignTextYOffset, trafficSignTextWidth, trafficSignTextHeight),
        Qt::AlignCenter, name);
    painter.restore();
}
