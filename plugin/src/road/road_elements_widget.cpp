/*
 * Paints road information on a fixed logical canvas. LoadPictures loads the fixed SVG pictures and
 * fills two maps from message codes to icon paths. ReadLayout reads every offset and size from
 * settings. UpdateRoadInfoValue copies a message's fields and schedules a repaint. Paint then
 * draws the upper block (lane picture, three lane types, lane-change permissions, intersection,
 * lane id and speed limit), the lower row of five values with labels, and two dashed dividers.
 * Pictures chosen by message codes come from the icon cache, while the fixed ones are member
 * renderers.
 */
#include "road/road_elements_widget.h"

#include <algorithm>

#include <QPainter>
#include <QPen>
#include <QSettings>

using tarnview::PixelFont;

RoadElementsWidget::RoadElementsWidget() : DrivingElementsWidget("RoadPanelSize", "RoadEle", "RoadView") {}

RoadElementsWidget::~RoadElementsWidget() = default;

void RoadElementsWidget::LoadPictures()
{
    lanePic.load(QStringLiteral(":/icons/lanePic.svg"));
    intersectionUnknownPic.load(QStringLiteral(":/icons/intersectionUnknownPic.svg"));
    laneTypeUnknownPic.load(QStringLiteral(":/icons/laneTypeUnknownPic.svg"));
    speedLimitPic.load(QStringLiteral(":/icons/speedLimitPic.svg"));
    canChangeLanePic.load(QStringLiteral(":/icons/canChangeLanePic.svg"));
    cannotChangeLanePic.load(QStringLiteral(":/icons/cannotChangeLanePic.svg"));
    canDriveByLanePic.load(QStringLiteral(":/icons/canDriveByLanePic.svg"));
    cannotDriveByLanePic.load(QStringLiteral(":/icons/cannotDriveByLanePic.svg"));

    // The maps are filled here, beside the pictures, so DrawLaneTypeInfo and
    // DrawFrontIntersectionType find their codes in them.
    InitLaneTypeMap();
    InitFrontIntersectionTypeMap();
}

void RoadElementsWidget::ReadLayout(const QSettings& settings)
{
    // Every position and size used by the Draw methods comes from this table. Each member stays 0
    // until its key is read.
    ReadInts(settings, {
        {"laneXOffset", &laneXOffset}, {"laneYOffset", &laneYOffset}, {"laneTypeXOffset", &laneTypeXOffset},
        {"laneTypeYOffset", &laneTypeYOffset}, {"laneTypeTextYOffset", &laneTypeTextYOffset},
        {"laneTypeTextWidth", &laneTypeTextWidth}, {"laneTypeTextHeight", &laneTypeTextHeight},
        {"leftLaneTypeXOffset", &leftLaneTypeXOffset}, {"rightLaneTypeXOffset", &rightLaneTypeXOffset},
        {"laneIdYOffset", &laneIdYOffset}, {"laneIdWidth", &laneIdWidth}, {"laneIdHeight", &laneIdHeight},
        {"canChangeLaneXOffset", &canChangeLaneXOffset}, {"canChangeLaneYOffset", &canChangeLaneYOffset},
        {"canDriveByLaneYOffset", &canDriveByLaneYOffset}, {"laneSpeedLimitXOffset", &laneSpeedLimitXOffset},
        {"laneSpeedLimitYOffset", &laneSpeedLimitYOffset}, {"laneSpeedYOffset", &laneSpeedYOffset},
        {"laneSpeedWidth", &laneSpeedWidth}, {"laneSpeedHeight", &laneSpeedHeight},
        {"laneSpeedTextYOffset", &laneSpeedTextYOffset}, {"laneSpeedTextWidth", &laneSpeedTextWidth},
        {"laneSpeedTextHeight", &laneSpeedTextHeight},
        {"frontIntersectionTypeYOffset", &frontIntersectionTypeYOffset}, {"roadCurXOffset", &roadCurXOffset},
        {"roadValueYOffset", &roadValueYOffset}, {"roadValueWidth", &roadValueWidth},
        {"roadValueHeight", &roadValueHeight}, {"commentTextYOffset", &commentTextYOffset},
        {"commentTextHeight", &commentTextHeight}, {"roadGradientXOffset", &roadGradientXOffset},
        {"roadGradientWidth", &roadGradientWidth}, {"disToIntersectionXOffset", &disToIntersectionXOffset},
        {"disToIntersectionTextWidth", &disToIntersectionTextWidth},
        {"distanceToEndXOffset", &distanceToEndXOffset}, {"roadResidueLengthXOffset", &roadResidueLengthXOffset},
    });
}

void RoadElementsWidget::InitLaneTypeMap()
{
    // Codes 1 to 15 have entries. Any other code, including the initial 0, draws
    // laneTypeUnknownPic with the text "Unknown" in DrawLaneTypeInfo. The two parking entries
    // carry an embedded newline, so their text takes two lines in the centred rectangle.
    laneTypeMap[1] = {"Normal", ":/icons/normalPic.svg"};
    laneTypeMap[2] = {"Emergency", ":/icons/emergencyPic.svg"};
    laneTypeMap[3] = {"Escape", ":/icons/escapePic.svg"};
    laneTypeMap[4] = {"Buslane", ":/icons/busLanePic.svg"};
    laneTypeMap[5] = {"Brt", ":/icons/brtPic.svg"};
    laneTypeMap[6] = {"Variable", ":/icons/variablePic.svg"};
    laneTypeMap[7] = {"Disappear", ":/icons/disappearPic.svg"};
    laneTypeMap[8] = {"New", ":/icons/newLanePic.svg"};
    laneTypeMap[9] = {"Access", ":/icons/accessPic.svg"};
    laneTypeMap[10] = {"Exit", ":/icons/exitPic.svg"};
    laneTypeMap[11] = {"Ramplink", ":/icons/rampLinkPic.svg"};
    laneTypeMap[12] = {"Constructing", ":/icons/constructingPic.svg"};
    laneTypeMap[13] = {"Parking \n entrance", ":/icons/parkingEntrancePic.svg"};
    laneTypeMap[14] = {"Parking \n area", ":/icons/parkingAreaPic.svg"};
    laneTypeMap[15] = {"Tidal lane", ":/icons/tidalLanePic.svg"};
}

void RoadElementsWidget::InitFrontIntersectionTypeMap()
{
    // Codes 1 to 8 have pictures. Any other code, including the initial 0, falls back to
    // intersectionUnknownPic in DrawFrontIntersectionType.
    frontIntersectionTypeMap[1] = ":/icons/intersectionTJunctionPic.svg";
    frontIntersectionTypeMap[2] = ":/icons/intersectionCrossroadsPic.svg";
    frontIntersectionTypeMap[3] = ":/icons/intersectionYJunctionPic.svg";
    frontIntersectionTypeMap[4] = ":/icons/intersectionMultiFolksPic.svg";
    frontIntersectionTypeMap[5] = ":/icons/intersectionObliquePic.svg";
    frontIntersectionTypeMap[6] = ":/icons/intersectionMisalignedTPic.svg";
    frontIntersectionTypeMap[7] = ":/icons/intersectionMisalignedYPic.svg";
    frontIntersectionTypeMap[8] = ":/icons/intersectionRoundAboutPic.svg";
}

void RoadElementsWidget::UpdateRoadInfoValue(const custom::RoadInfo& msg)
{
    // Fields are stored exactly as received. The checking is done earlier, by the panel's
    // RoadInfoChecker, before the signal connected to this slot is emitted.
    laneId = msg.laneId;
    laneType = msg.laneType;
    leftLaneType = msg.leftLaneType;
    rightLaneType = msg.rightLaneType;
    canChangeLane = msg.canChangeLane;
    canDriveByLane = msg.canDriveByLane;
    roadCurvature = msg.roadCurvature;
    roadGradient = msg.roadGradient;
    distanceToIntersection = msg.distanceToIntersection;
    roadResidueLength = msg.roadResidueLength;
    distanceToEnd = msg.distanceToEnd;
    frontIntersectionType = msg.frontIntersectionType;
    laneSpeedLimit = msg.laneSpeedLimit;
    // update() only schedules a repaint, so several messages arriving between two paints produce
    // one paint showing the latest values.
    Guarded([this] { update(); });
}

QString RoadElementsWidget::ToStringWithUnits(const double& distance)
{
    // The test is strict. For example, 12345 gives "12.3km", but exactly 10000 gives "10000.0m".
    if (distance > 10000) {
        return QString("%1km").arg(QString::number(distance / 1000, 'f', 1));
    }
    return QString("%1m").arg(QString::number(distance, 'f', 1));
}

// The smaller of the two ratios makes the whole canvas fit. For example, a 752 x 546 widget on the
// 376 x 182 reference gives min(2, 3) = 2.
double RoadElementsWidget::ScaleFactor() const
{
    // Whole steps only; the canvas size is not zero when the widget paints.
    return std::min(width() / ReferenceWidth(), height() / ReferenceHeight());
}

void RoadElementsWidget::Paint(QPainter& painter)
{
    // The dividers are drawn last, so they lie on top of the upper and lower blocks.
    DrawUp(painter);
    DrawDown(painter);
    DrawSplit(painter);
}

void RoadElementsWidget::DrawUp(QPainter& painter)
{
    // The state is saved here and restored at the end, so the fonts and pens set below do not
    // carry into DrawDown.
    painter.save();
    DrawScaled(painter, lanePic, laneXOffset, laneYOffset);
    painter.setFont(PixelFont(textSize));
    painter.setPen(textColor);
    // All three lane types share the font and pen set just above. Each call saves and restores the
    // painter state around its own drawing.
    DrawLaneTypeInfo(painter, laneType, laneTypeXOffset);
    DrawLaneTypeInfo(painter, leftLaneType, leftLaneTypeXOffset);
    DrawLaneTypeInfo(painter, rightLaneType, rightLaneTypeXOffset);
    DrawChangeLane(painter);
    DrawFrontIntersectionType(painter);
    // The whole 64-bit id, digit for digit (a double would round ids above 2^53).
    painter.drawText(QRectF(laneTypeXOffset - 65, laneIdYOffset, laneIdWidth, laneIdHeight), Qt::AlignCenter,
        QString::number(static_cast<qulonglong>(laneId)));
    // The sign is drawn at 0.69 of its scaled size. The value inside it is rounded to whole units,
    // so 59.6 shows as "60".
    DrawScaled(painter, speedLimitPic, laneSpeedLimitXOffset, laneSpeedLimitYOffset, 0.69);
    painter.setFont(PixelFont(speedLimitSize));
    painter.setPen(speedLimitColor);
    painter.drawText(QRectF(laneSpeedLimitXOffset, laneSpeedYOffset, laneSpeedWidth, laneSpeedHeight),
        Qt::AlignCenter, QString::number(laneSpeedLimit, 'f', 0));
    painter.setFont(PixelFont(speedLimitTextSize));
    painter.setPen(speedLimitTextColor);
    // The "Lane" caption sits 4 units right of the sign's left edge, in its own size and colour.
    painter.drawText(
        QRectF(laneSpeedLimitXOffset + 4, laneSpeedTextYOffset, laneSpeedTextWidth, laneSpeedTextHeight),
        Qt::AlignCenter, QStringLiteral("Lane"));
    painter.restore();
}

void RoadElementsWidget::DrawLaneTypeInfo(QPainter& painter, int type, int x)
{
    painter.save();
    QString name = QStringLiteral("Unknown");
    // constFind does not insert a default entry, unlike operator[] on a non-const QMap, so unknown
    // codes never grow the map.
    const auto lane = laneTypeMap.constFind(type);
    if (lane != laneTypeMap.constEnd()) {
        DrawScaled(painter, icons.Get(lane->icon), x, laneTypeYOffset);
        name = lane->text;
    } else {
        // The unknown picture is drawn 12 units further left than a known icon given the same x.
        DrawScaled(painter, laneTypeUnknownPic, x - 12, laneTypeYOffset);
    }
    // The caption rectangle starts 25 units left of x and centres the text, so a two-line parking
    // caption stays under its icon.
    painter.drawText(QRectF(x - 25, laneTypeTextYOffset, laneTypeTextWidth, laneTypeTextHeight), Qt::AlignCenter,
        name);
    painter.restore();
}

void RoadElementsWidget::DrawChangeLane(QPainter& painter)
{
    // Both permission pictures share one x offset and the 0.85 scale. Only their y offsets differ.
    DrawScaled(painter, canChangeLane ? canChangeLanePic : cannotChangeLanePic, canChangeLaneXOffset,
        canChangeLaneYOffset, 0.85);
    DrawScaled(painter, canDriveByLane ? canDriveByLanePic : cannotDriveByLanePic, canChangeLaneXOffset,
        canDriveByLaneYOffset, 0.85);
}

void RoadElementsWidget::DrawFrontIntersectionType(QPainter& painter)
{
    const auto type = frontIntersectionTypeMap.constFind(frontIntersectionType);
    // The reference binds either to a cached renderer or to the member picture. For example, code
    // 2 draws the crossroads icon and code 0 draws intersectionUnknownPic. The picture is placed
    // in the speed-limit column at 0.8 scale.
    QSvgRenderer& renderer = type != frontIntersectionTypeMap.constEnd() ? icons.Get(*type) : intersectionUnknownPic;
    DrawScaled(painter, renderer, laneSpeedLimitXOffset, frontIntersectionTypeYOffset, 0.8);
}

void RoadElementsWidget::DrawDown(QPainter& painter)
{
    painter.save();
    painter.setFont(PixelFont(textSize));
    // The five columns are listed once and drawn in two passes, so the pen changes only twice.
    const struct {
        int x;
        int valueWidth;
        QString value;
        int labelWidth;
        const char* label;
    } columns[] = {
        {roadCurXOffset, roadValueWidth, QString("%1m/r").arg(QString::number(roadCurvature, 'f', 4)),
            roadValueWidth, "Curvature"},
        {roadGradientXOffset, roadGradientWidth, QString("%1%").arg(QString::number(roadGradient, 'f', 3)),
            roadGradientWidth, "Slope"},
        {disToIntersectionXOffset, roadValueWidth, ToStringWithUnits(distanceToIntersection),
            disToIntersectionTextWidth, "Intersection"},
        {distanceToEndXOffset, roadValueWidth, ToStringWithUnits(distanceToEnd), roadValueWidth, "End"},
        {roadResidueLengthXOffset, roadValueWidth, ToStringWithUnits(roadResidueLength), roadValueWidth, "Surplus"},
    };
    // Values are drawn first in fontColor. Labels follow below them, at commentTextYOffset, in
    // textColor.
    painter.setPen(fontColor);
    for (const auto& column : columns) {
        painter.drawText(QRectF(column.x, roadValueYOffset, column.valueWidth, roadValueHeight), Qt::AlignCenter,
            column.value);
    }
    painter.setPen(textColor);
    // Only the Intersection label uses its own width. Its value above still uses roadValueWidth.
    for (const auto& column : columns) {
        painter.drawText(QRectF(column.x, commentTextYOffset, column.labelWidth, commentTextHeight), Qt::AlignCenter,
            QString(column.label));
    }
    painter.restore();
}

void RoadElementsWidget::DrawSplit(QPainter& painter)
{
    painter.save();
    // The 1-unit dashed pen uses the label colour. The two dividers sit at fixed canvas x
    // positions 150 and 302, between y 144 and 173, and are not read from the layout.
    painter.setPen(QPen(QBrush(textColor), 1.0, Qt::DashLine, Qt::FlatCap, Qt::RoundJoin));
    painter.drawLine(QPointF(150, 144), QPointF(150, 173));
    painter.drawLine(QPointF(302, 144), QPointF(302, 173));
    painter.restore();
}
