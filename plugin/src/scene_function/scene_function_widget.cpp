/*
 * Paints the scene-function view from the last navigation-status and key-object messages. The
 * update slots only store fields and request a repaint; Paint then draws the left block, the split
 * line, the obstacle sketch and the right column, in that order, from the stored values.
 * LoadPictures fills the renderers and lookup maps, and ReadLayout reads the offsets and the four
 * quadrant anchors from settings. Until both have run, every lookup falls back to its unknown
 * label and every offset is 0. Inside DrawObstacle, ReConfigureOffset must run before the other
 * draw helpers, because they read the quadrant and label members it sets.
 */
#include "scene_function/scene_function_widget.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPen>
#include <QSettings>

#include <tf/transform_datatypes.h>

namespace {

// 180 / pi, used to turn the radians returned by tf and atan2 into degrees.
constexpr double kDegreesPerRadian = 57.29577951308232;

// Truncates toward zero rather than rounding, so -3.7 becomes -3 and 3.7 becomes 3; every pixel
// coordinate below goes through this.
int Trunc(double value)
{
    return static_cast<int>(value);
}

QPen LinePen(const QColor& color, double width, Qt::PenStyle style)
{
    // Flat caps end each line exactly at its endpoints instead of extending it by half the pen
    // width.
    return QPen(QBrush(color), width, style, Qt::FlatCap, Qt::RoundJoin);
}

// "PEDESTRIAN \n SITTING" -> "Pedestrian \n sitting".
QString Capitalised(const QString& text)
{
    // Lowercases everything, then uppercases only the first character; an empty string is returned
    // unchanged.
    QString result = text.toLower();
    if (!result.isEmpty()) {
        result[0] = result[0].toUpper();
    }
    return result;
}

}  // namespace

SceneFunctionWidget::SceneFunctionWidget() : DrivingElementsWidget("SceneFunPanelSize", "SceneFun", "SceneView")
{
    // The reference size comes from the base class, so the widget is never laid out smaller than
    // the logical canvas.
    setMinimumSize(ReferenceWidth(), ReferenceHeight());
}

SceneFunctionWidget::~SceneFunctionWidget() = default;

void SceneFunctionWidget::LoadPictures()
{
    // Each renderer is loaded from the Qt resource file; a failed load leaves it invalid, and its
    // defaultSize, which the layout uses, is then empty.
    carPic.load(QStringLiteral(":/icons/carPic.svg"));
    framePic.load(QStringLiteral(":/icons/framePic.svg"));
    obstaclePic.load(QStringLiteral(":/icons/obstaclePic.svg"));
    arrowPic.load(QStringLiteral(":/icons/arrowPic.svg"));

    // Both the plain and the turn entries go into the same onGoingSceneMap: keys 1–8 here, 9–15 in
    // the turn initialiser.
    InitOnGoingSceneMap();
    InitOnGoingTurnSceneMap();
    InitNavSceneTypeMap();
    InitClassificationMap();
}

void SceneFunctionWidget::ReadLayout(const QSettings& settings)
{
    // Each key fills the member it points to; the mapping is by name, so a renamed settings key
    // silently leaves its member at 0.
    ReadInts(settings, {
        {"onGoingFuncXOffset", &onGoingFuncXOffset}, {"onGoingFuncYOffset", &onGoingFuncYOffset},
        {"onGoingFuncTextXOffset", &onGoingFuncTextXOffset}, {"onGoingFuncTextYOffset", &onGoingFuncTextYOffset},
        {"onGoingFuncTextWidth", &onGoingFuncTextWidth}, {"onGoingFuncTextHeight", &onGoingFuncTextHeight},
        {"frameXOffset", &frameXOffset}, {"frameYOffset", &frameYOffset},
        {"sceneFunctionXOffset", &sceneFunctionXOffset}, {"sceneFunctionYOffset", &sceneFunctionYOffset},
        {"textWidth", &textWidth}, {"textHeight", &textHeight}, {"textXOffset", &textXOffset},
        {"objectNameTextYOffset", &objectNameTextYOffset}, {"speedTextYOffset", &speedTextYOffset},
        {"classificationTextYOffset", &classificationTextYOffset},
    });
    // The quadrant anchors are read after the plain offsets, from keys such as
    // "firstQuadrantXOffset" and "secondQuadrantAngle".
    SetQuadrant(settings);
}

void SceneFunctionWidget::SetQuadrant(const QSettings& settings)
{
    const struct {
        Quadrant* quadrant;
        const char* name;
    } quadrants[] = {{&firstQuadrant, "first"}, {&secondQuadrant, "second"}, {&thirdQuadrant, "third"},
        {&fourthQuadrant, "fourth"}};
    for (const auto& entry : quadrants) {
        const QString prefix = QString(entry.name) + "Quadrant";
        // A missing key gives an invalid QVariant, whose toInt is 0, so an unset quadrant sits at
        // the canvas origin with angle 0.
        entry.quadrant->x = settings.value(prefix + "XOffset").toInt();
        entry.quadrant->y = settings.value(prefix + "YOffset").toInt();
        entry.quadrant->angle = settings.value(prefix + "Angle").toInt();
    }
}

// The keys are navStatus values; DrawLeft shows "UNKNOWN" and no icon for any value not listed
// here.
void SceneFunctionWidget::InitOnGoingSceneMap()
{
    onGoingSceneMap[1] = {"Go straight", ":/icons/goStraightPic.svg"};
    onGoingSceneMap[2] = {"By pass", ":/icons/byPassPic.svg"};
    onGoingSceneMap[3] = {"Stop", ":/icons/stopPic.svg"};
    onGoingSceneMap[4] = {"Start", ":/icons/startPic.svg"};
    onGoingSceneMap[5] = {"Summon", ":/icons/summonPic.svg"};
    onGoingSceneMap[6] = {"Keep lane", ":/icons/keepLanePic.svg"};
    onGoingSceneMap[7] = {"Idle", ":/icons/idleFuncPic.svg"};
    onGoingSceneMap[8] = {"Follow", ":/icons/followPic.svg"};
}

void SceneFunctionWidget::InitOnGoingTurnSceneMap()
{
    // Shares onGoingSceneMap with the plain entries, so keys must not overlap 1–8.
    onGoingSceneMap[9] = {"Merge left", ":/icons/mergeLeftPic.svg"};
    onGoingSceneMap[10] = {"Merge right", ":/icons/mergeRightPic.svg"};
    onGoingSceneMap[11] = {"Merge cancel", ":/icons/mergeCancelPic.svg"};
    onGoingSceneMap[12] = {"Turn left", ":/icons/onGoingFuncLeftPic.svg"};
    onGoingSceneMap[13] = {"Turn right", ":/icons/onGoingFuncRightPic.svg"};
    onGoingSceneMap[14] = {"U turn", ":/icons/uTurnPic.svg"};
    onGoingSceneMap[15] = {"Avoid", ":/icons/avoidPic.svg"};
}

void SceneFunctionWidget::InitNavSceneTypeMap()
{
    // Keys are navSceneType values; the texts are upper case because DrawLeft passes them through
    // Capitalised, so "OPEN \n CROSSING" is shown as "Open \n crossing" on two lines.
    navSceneTypeMap[1] = "PARK ROAD";
    navSceneTypeMap[2] = "HIGHWAY";
    navSceneTypeMap[3] = "PARKING";
    navSceneTypeMap[4] = "URBAN";
    navSceneTypeMap[5] = "OPEN ROAD";
    navSceneTypeMap[6] = "OPEN \n CROSSING";
    navSceneTypeMap[7] = "RAMP";
}

void SceneFunctionWidget::InitClassificationMap()
{
    // Keys are the message's classification values; anything else is shown as "Unknown" by
    // DrawRight.
    classificationMap[1] = "CAR";
    classificationMap[2] = "TRUCK";
    classificationMap[3] = "PEDESTRIAN";
    classificationMap[4] = "PEDESTRIAN \n SITTING";
    classificationMap[5] = "CYCLIST";
    classificationMap[6] = "TRAM";
    classificationMap[7] = "MISC";
    classificationMap[8] = "BUS";
}

void SceneFunctionWidget::UpdateKeyObjectValue(const custom::KeyObject& msg)
{
    // The plain fields are stored before the guarded block, so they are updated even if the
    // quaternion conversion throws.
    lateralDistance = msg.lateralDistance;
    verticalDistance = msg.verticalDistance;
    id = msg.id;
    speed = msg.speed;
    classification = msg.classification;
    Guarded([&] {
        // Only element 1 of Quaternion2Rpy is used, which is the yaw in degrees; DrawObstacleYaw
        // rotates the arrow by it.
        heading = Quaternion2Rpy(msg.speedOrientation)[1];
        update();
    });
}

void SceneFunctionWidget::UpdateNavigationStatusValue(const custom::NavigationStatus& msg)
{
    // Only stores the two keys; the text lookups happen at paint time, so an unknown value is
    // shown without being rejected here.
    navSceneType = msg.navSceneType;
    navStatus = msg.navStatus;
    Guarded([this] { update(); });
}

std::array<double, 3> SceneFunctionWidget::Quaternion2Rpy(const geometry_msgs::Quaternion& q) const
{
    tf::Quaternion quaternion;
    tf::quaternionMsgToTF(q, quaternion);
    double roll = 0.0;
    double pitch = 0.0;
    double yaw = 0.0;
    tf::Matrix3x3(quaternion).getRPY(roll, pitch, yaw);
    // The order is (pitch, yaw, roll), not tf's (roll, pitch, yaw); callers index [1] for yaw.
    return {pitch * kDegreesPerRadian, yaw * kDegreesPerRadian, roll * kDegreesPerRadian};
}

void SceneFunctionWidget::Paint(QPainter& painter)
{
    // A fontSize of 0, the default, keeps the font's own size; only a positive property value
    // overrides it.
    if (fontSize > 0) {
        font.setPixelSize(fontSize);
    }
    painter.setFont(font);
    // The order matters because later parts paint over earlier ones.
    DrawLeft(painter);
    DrawSplit(painter);
    DrawObstacle(painter);
    DrawRight(painter);
}

void SceneFunctionWidget::DrawLeft(QPainter& painter)
{
    painter.save();
    const QSize frameSize = framePic.defaultSize();
    const QRectF frame(frameXOffset, frameYOffset, frameSize.width(), frameSize.height());
    // The text box is 2 pixels smaller than the frame picture in each dimension, so the centred
    // scene name stays inside its border.
    const QRectF sceneText(sceneFunctionXOffset, sceneFunctionYOffset, frameSize.width() - 2, frameSize.height() - 2);
    painter.setPen(funcTextColor);

    QString text = QStringLiteral("UNKNOWN");
    // Looked up with the raw navStatus; on a miss the text stays "UNKNOWN" and no icon is
    // rendered.
    const auto scene = onGoingSceneMap.constFind(navStatus);
    if (scene != onGoingSceneMap.constEnd()) {
        text = scene->text;
        // The icon renderer is taken from the cache by resource path and drawn at a fixed 46 × 46
        // box.
        icons.Get(scene->icon).render(&painter, QRectF(onGoingFuncXOffset, onGoingFuncYOffset, 46, 46));
    }
    DrawOnGoingFuncText(painter, text);
    // The frame is rendered after the on-going icon and text, so it lies on top of them.
    framePic.render(&painter, frame);

    painter.setPen(fontColor);
    painter.drawText(sceneText, Qt::AlignCenter, Capitalised(navSceneTypeMap.value(navSceneType, "UNKNOWN")));
    painter.restore();
}

void SceneFunctionWidget::DrawOnGoingFuncText(QPainter& painter, QString& text) const
{
    painter.save();
    // Starts from an identity transform and reapplies SetScale, so the text offsets do not depend
    // on any transform the caller left on the painter.
    painter.resetTransform();
    SetScale(painter);
    painter.translate(onGoingFuncTextXOffset, onGoingFuncTextYOffset);
    painter.drawText(QRectF(0, 0, onGoingFuncTextWidth, onGoingFuncTextHeight), Qt::AlignCenter, text);
    painter.restore();
}

void SceneFunctionWidget::DrawSplit(QPainter& painter)
{
    painter.save();
    painter.setPen(LinePen(splitLineColor, 1, Qt::SolidLine));
    // The vertical divider sits at a fixed x of 150 in canvas units and does not move with the
    // layout settings.
    painter.drawLine(QPointF(150, 14), QPointF(150, 128));
    painter.restore();
}

void SceneFunctionWidget::ConstrainDistance(int limit, double& lateral, double& vertical)
{
    // Only magnitudes above the limit change, and the sign is kept: with limit 10, 15 becomes 10,
    // -12.5 becomes -10, and 3 is unchanged.
    const auto clamp = [limit](double& value) {
        if (std::abs(value) > limit) {
            value = value < 0 ? -limit : limit;
        }
    };
    clamp(lateral);
    clamp(vertical);
}

bool SceneFunctionWidget::AtQuadrant(const Quadrant& quadrant) const
{
    // Compares anchor coordinates, not identity, so two quadrants configured with the same x and y
    // both match.
    return currentQuadrantX == quadrant.x && currentQuadrantY == quadrant.y;
}

void SceneFunctionWidget::ReConfigureOffset(double dx, double dy)
{
    const double lateral = lateralDistance;
    const double vertical = verticalDistance;
    const QSize car = carPic.defaultSize();
    const QSize obstacle = obstaclePic.defaultSize();
    const Quadrant* chosen = nullptr;
    bool upper = false;  // first or second quadrant
    bool right = false;  // first or fourth quadrant
    // Boundary cases go to the first branch that matches: (0, 0) and (0, 5) pick the first
    // quadrant, and (-3, 0) picks the second. If a distance is NaN, no branch matches and the
    // previous anchor stays.
    if (lateral >= 0 && vertical >= 0) {
        chosen = &firstQuadrant;
        upper = true;
        right = true;
    } else if (lateral <= 0 && vertical >= 0) {
        chosen = &secondQuadrant;
        upper = true;
    } else if (lateral <= 0 && vertical <= 0) {
        chosen = &thirdQuadrant;
    } else if (lateral >= 0 && vertical <= 0) {
        chosen = &fourthQuadrant;
        right = true;
    }
    if (chosen != nullptr) {
        currentQuadrantX = chosen->x;
        currentQuadrantY = chosen->y;
        currentQuadrantAngle = chosen->angle;
        // In the upper quadrants the lateral label goes below the car and in the lower ones above
        // it, so it stays on the side away from the obstacle.
        lateralLabelY = upper ? currentQuadrantY + car.height() - 14 : currentQuadrantY - car.height();
        verticalLabelX = right ? Trunc(currentQuadrantX + dx + obstacle.width() + car.width())
                               : Trunc(currentQuadrantX + dx + obstacle.width() - car.width() - 14);
    }
    // The lateral label is centred between the car and the obstacle: with dx 40, anchor x 100 and
    // car width 30 (car width / 2 is integer division, 15), it gets Trunc(20 + 100 - 15 - 6) = 99.
    lateralLabelX = Trunc(dx / divisor + currentQuadrantX - (car.width() / divisor) - 6);
    // These are set on every call, even when no quadrant was chosen, and use the updated anchor
    // when one was.
    verticalLabelY = Trunc(currentQuadrantY - dy / divisor - 6);
}

void SceneFunctionWidget::DrawObstacle(QPainter& painter)
{
    painter.save();
    const QSize car = carPic.defaultSize();
    const QSize obstacle = obstaclePic.defaultSize();
    // The displayed angle uses the real distances, while the arc uses the clamped ones, so the
    // label stays exact when the sketch is clipped.
    const double shownAngle = std::atan2(std::abs(verticalDistance), std::abs(lateralDistance)) * kDegreesPerRadian;
    double lateral = lateralDistance;
    double vertical = verticalDistance;
    ConstrainDistance(10, lateral, vertical);
    const double arcAngle = std::atan2(std::abs(vertical), std::abs(lateral)) * kDegreesPerRadian;
    // 8 pixels per metre, so the clamped range of ±10 m maps to ±80 pixels. For example, lateral 5
    // and vertical -3 give dx 40 and dy -24, which falls in the fourth quadrant.
    const double dx = 80 * lateral / 10;
    const double dy = 80 * vertical / 10;
    // Must come before the boxes below are built, since they use the quadrant anchor it sets.
    ReConfigureOffset(dx, dy);

    // Both pictures are drawn at 66% of their SVG default size.
    const QRectF carBox(currentQuadrantX, currentQuadrantY, 0.66 * car.width(), 0.66 * car.height());
    // The box's y subtracts dy because screen y grows downward while a positive vertical distance
    // puts the obstacle above the car.
    QRectF obstacleBox(currentQuadrantX + dx - 2, currentQuadrantY - dy, 0.66 * obstacle.width(),
        0.66 * obstacle.height());
    // The lines and arc are drawn before the pictures, so the car and the obstacle cover the line
    // ends.
    DrawDistanceLine(painter, carBox, obstacleBox);
    DrawDashDistanceLine(painter, dx, carBox, obstacleBox);
    DrawDegreeArc(painter, dx, dy, arcAngle, carBox);
    carPic.render(&painter, carBox);
    obstaclePic.render(&painter, obstacleBox);
    DrawObstacleYaw(painter, obstacleBox);
    DrawAngleValue(painter, shownAngle);
    DrawDistanceInfo(painter);
    painter.restore();
}

void SceneFunctionWidget::DrawDistanceLine(QPainter& painter, const QRectF& car, const QRectF& obstacle)
{
    painter.setPen(LinePen(fontColor, 2, Qt::SolidLine));
    // Joins the centres of the two boxes: position plus half the size, truncated.
    painter.drawLine(QPoint(Trunc(car.x() + car.width() / divisor), Trunc(car.y() + car.height() / divisor)),
        QPoint(Trunc(obstacle.x() + obstacle.width() / divisor), Trunc(obstacle.y() + obstacle.height() / divisor)));
}

void SceneFunctionWidget::DrawDashDistanceLine(QPainter& painter, double dx, const QRectF& car, const QRectF& obstacle)
{
    painter.setPen(LinePen(dashLineColor, 2, Qt::DashLine));
    const int carCentreY = Trunc(currentQuadrantY + car.height() / divisor);
    // The first dash runs horizontally from the car centre to the obstacle's centre x, at the
    // car's centre height.
    painter.drawLine(QPoint(Trunc(currentQuadrantX + car.width() / divisor), carCentreY),
        QPoint(Trunc(obstacle.x() + obstacle.width() / divisor), carCentreY));
    // The second dash starts from the car's height centre shifted by dx and ends at the obstacle
    // centre.
    painter.drawLine(QPoint(Trunc(currentQuadrantX + dx + car.width() / divisor),
                         currentQuadrantY + carPic.defaultSize().height() / divisor),
        QPoint(Trunc(currentQuadrantX + dx + obstacle.width() / divisor - 2),
            Trunc(obstacle.y() + obstacle.height() / divisor)));
}

void SceneFunctionWidget::DrawDegreeArc(QPainter& painter, double dx, double dy, double angle, const QRectF& car)
{
    painter.save();
    painter.setPen(LinePen(dashLineColor, 2, Qt::DashLine));
    // The arc radius is the shorter clamped offset, so with dx 40 and dy -24 it is 24 pixels.
    const int radius = Trunc(std::min(std::abs(dx), std::abs(dy)));
    // Moves the origin so that the 2r square drawn at (0, 0) is centred on the car's centre.
    painter.translate(currentQuadrantX + car.width() / divisor - radius, currentQuadrantY + car.height() / divisor - radius);
    // Qt arc angles are in sixteenths of a degree: an arc angle of 30.96 truncates to 30, giving a
    // span of 480.
    int span = Trunc(angle) * 16;
    if (AtQuadrant(secondQuadrant) || AtQuadrant(fourthQuadrant)) {
        // A negative span draws clockwise, mirroring the arc in the second and fourth quadrants;
        // the start angle comes from the quadrant's configured angle.
        span = -span;
    }
    painter.drawArc(QRectF(0, 0, divisor * radius, divisor * radius), Trunc(currentQuadrantAngle) * 16, span);
    painter.restore();
}

void SceneFunctionWidget::DrawObstacleYaw(QPainter& painter, QRectF& obstacle)
{
    painter.save();
    const QSize arrow = arrowPic.defaultSize();
    // Rotates about the obstacle centre so the heading turns the arrow in place.
    painter.translate(obstacle.center());
    painter.rotate(heading);
    // The arrow is centred horizontally and lifted by one obstacle height, so it points out of the
    // obstacle's top before the rotation.
    arrowPic.render(&painter, QRectF(-(arrow.width() / divisor), -obstacle.height(), arrow.width(), arrow.height()));
    painter.restore();
}

void SceneFunctionWidget::DrawAngleValue(QPainter& painter, double angle)
{
    painter.save();
    painter.setPen(LinePen(fontColor, 2, Qt::SolidLine));
    painter.translate(currentQuadrantX, currentQuadrantY);
    const int carWidth = carPic.defaultSize().width();
    // In the right-hand quadrants the angle text goes left of the car, and otherwise it goes to
    // the right.
    const int left = AtQuadrant(firstQuadrant) || AtQuadrant(fourthQuadrant) ? -14 - carWidth : carWidth;
    painter.drawText(QRectF(left, 0, textWidth / divisor, textHeight), Qt::AlignBottom,
        QString::fromUtf8("%1\u00B0").arg(QString::number(angle, 'f', 0)));
    painter.restore();
}

void SceneFunctionWidget::DrawDistanceInfo(QPainter& painter)
{
    // Both distances at exactly 0 means no object to report, so no metre labels are drawn; the
    // sketch itself is still drawn.
    if (lateralDistance == 0 && verticalDistance == 0) {
        return;
    }
    painter.save();
    painter.setPen(LinePen(fontColor, 2, Qt::SolidLine));
    painter.drawText(QRectF(lateralLabelX, lateralLabelY, textWidth, textHeight), Qt::AlignBottom,
        QString("%1m").arg(QString::number(std::abs(lateralDistance), 'f', 1)));
    painter.translate(verticalLabelX, verticalLabelY);
    // The vertical label is rotated a quarter turn about its own anchor so that it reads along the
    // vertical dash line.
    painter.rotate(90);
    painter.drawText(QRectF(0, 0, textWidth, textHeight), Qt::AlignBottom,
        QString("%1m").arg(QString::number(std::abs(verticalDistance), 'f', 1)));
    painter.restore();
}

void SceneFunctionWidget::DrawRight(QPainter& painter)
{
    painter.save();
    painter.setPen(fontColor);
    painter.drawText(QRectF(textXOffset, objectNameTextYOffset, textWidth, textHeight), Qt::AlignCenter,
        QString("%1").arg(QString::number(static_cast<double>(id), 'f', 0)));
    painter.drawText(QRectF(textXOffset, speedTextYOffset, textWidth, textHeight), Qt::AlignCenter,
        QString("%1km/h").arg(QString::number(speed, 'f', 0)));
    // The box is twice textHeight tall so that the two-line "Pedestrian \n sitting" fits.
    painter.drawText(QRectF(textXOffset, classificationTextYOffset, 90, textHeight * divisor), Qt::AlignCenter,
        Capitalised(classificationMap.value(classification, "Unknown")));
    painter.restore();
}
