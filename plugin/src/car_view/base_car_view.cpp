/*
 * Paints a vehicle status panel: gear letters, steering angle and acceleration readouts, a
 * steering wheel turned by the angle with a ring that tracks it, the speed, brake and throttle
 * bars, and a hazard sign. ReadConf must run first: it loads the layout from the panel INI file,
 * loads the SVG pictures and builds the gear table. Until the INI supplies a positive canvas size,
 * paintEvent draws nothing. UpdateValue copies each VehicleStatus message into fields and
 * schedules a repaint. paintEvent scales the fixed minWidth by minHeight canvas to the widget and
 * draws every part from those fields.
 */
#include "car_view/base_car_view.h"

#include <QConicalGradient>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QSettings>

#include "car_view/driving_resources.h"

namespace {

const char* const kCarViewModule = "CarView";

// Angles of QPainter::drawArc are sixteenths of a degree, truncated toward zero.
int Sixteenths(double degrees)
{
    // Example: 45.3 degrees gives 724, and -10.05 gives -160.
    return static_cast<int>(degrees * 16);
}

}  // namespace

BaseCarView::BaseCarView() : QWidget(nullptr)
{
    // Lets a style sheet background paint on this plain QWidget subclass.
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
}

BaseCarView::~BaseCarView() = default;

void BaseCarView::ReadConf()
{
    tarnview::ApplyDrivingStyleSheet(*this, tarnview::kWheelQssPath);

    // A key missing from the file reads as 0, and a minWidth or minHeight of 0 leaves the panel
    // blank in paintEvent.
    QSettings settings(tarnview::kPanelIniPath, QSettings::IniFormat);
    settings.setIniCodec("UTF8");
    settings.beginGroup("PanelSize");
    minWidth = settings.value("minWidth").toInt();
    minHeight = settings.value("minHeight").toInt();
    settings.endGroup();

    settings.beginGroup("Info");
    angleXOffset = settings.value("angleXOffset").toInt();
    ratioValueXOffset = settings.value("ratioValueXOffset").toInt();
    pValueXOffset = settings.value("pValueXOffset").toInt();
    rValueXOffset = settings.value("rValueXOffset").toInt();
    nValueXOffset = settings.value("nValueXOffset").toInt();
    dValueXOffset = settings.value("dValueXOffset").toInt();
    infoYOffset = settings.value("yOffset").toInt();
    infoWidth = settings.value("width").toInt();
    gearWidth = settings.value("gearWidth").toInt();
    infoHeight = settings.value("height").toInt();
    settings.endGroup();

    settings.beginGroup("Wheel");
    wheelWidth = settings.value("width").toInt();
    wheelHeight = settings.value("height").toInt();
    wheelXOffset = settings.value("xOffset").toInt();
    wheelYOffset = settings.value("yOffset").toInt();
    settings.endGroup();

    settings.beginGroup("Signal");
    signalWidth = settings.value("width").toInt();
    signalHeight = settings.value("height").toInt();
    leftSignalXOffset = settings.value("leftSignalXOffset").toInt();
    leftSignalYOffset = settings.value("leftSignalYOffset").toInt();
    signalXOffset = settings.value("signalXOffset").toInt();
    signalYOffset = settings.value("signalYOffset").toInt();
    rightSignalXOffset = settings.value("rightSignalXOffset").toInt();
    rightSignalYOffset = settings.value("rightSignalYOffset").toInt();
    settings.endGroup();

    wheelPic.load(QStringLiteral(":/icons/wheelPic.svg"));
    rulerBarPic.load(QStringLiteral(":/icons/rulerBarPic.svg"));
    signalPic.load(QStringLiteral(":/icons/signalPic.svg"));

    // Order matters here: InitializeGearInfo copies normalStyle and the Info offsets, so both must
    // be set before it runs.
    SetChooseStyle();
    InitializeGearInfo();
}

// Keys are read relative to whatever group the settings object is currently in. The values go both
// into the fields and into the left and right Bar records that the drawing code uses.
void BaseCarView::InitializeBarData(const QSettings& settings)
{
    leftXOffset = settings.value("leftXOffset").toInt();
    leftYOffset = settings.value("leftYOffset").toInt();
    leftPixXOffset = settings.value("leftPixXOffset").toInt();
    leftTextXOffset = settings.value("leftTextXOffset").toInt();
    rightXOffset = settings.value("rightXOffset").toInt();
    rightYOffset = settings.value("rightYOffset").toInt();
    rightPixXOffset = settings.value("rightPixXOffset").toInt();
    rightTextXOffset = settings.value("rightTextXOffset").toInt();

    leftBar.xOffset = leftXOffset;
    leftBar.yOffset = leftYOffset;
    leftBar.pixXOffset = leftPixXOffset;
    leftBar.textXOffset = leftTextXOffset;
    rightBar.xOffset = rightXOffset;
    rightBar.yOffset = rightYOffset;
    rightBar.pixXOffset = rightPixXOffset;
    rightBar.textXOffset = rightTextXOffset;
}

void BaseCarView::SetChooseStyle()
{
    chosenStyle.fontSize = 18;
    chosenStyle.chosen = true;
    // The colours are written as ARGB hex, alpha first, and parsed as one 32-bit number.
    chosenStyle.color = QColor::fromRgba(QString("ff00dfff").toUInt(nullptr, 16));
    normalStyle.fontSize = 14;
    normalStyle.chosen = false;
    normalStyle.color = QColor::fromRgba(QString("ff98999e").toUInt(nullptr, 16));
}

// Keys 1 to 4 map to P, R, N and D. Each letter gets its own x offset and shares the Info row's y
// and height. The table is cleared first, so a repeated call still leaves four entries.
void BaseCarView::InitializeGearInfo()
{
    gearInfos.clear();
    const struct {
        int key;
        const char* text;
        int x;
    } gears[] = {{1, "P", pValueXOffset}, {2, "R", rValueXOffset}, {3, "N", nValueXOffset}, {4, "D", dValueXOffset}};
    for (const auto& gearEntry : gears) {
        GearInfo info;
        info.style = normalStyle;
        info.rect = QRectF(gearEntry.x, infoYOffset, gearWidth, infoHeight);
        info.text = QString(gearEntry.text);
        gearInfos[gearEntry.key] = info;
    }
}

void BaseCarView::UpdateValue(const custom::VehicleStatus& msg)
{
    // Brake and throttle become percentages (0.35 becomes 35), which ValueException then clamps
    // for the bars.
    leftBar.value = 100 * msg.brake;
    rightBar.value = 100 * msg.throttle;
    vehicleSpeed = msg.vehicleSpeed;
    vehicleAcceleration = msg.vehicleAcceleration;
    steeringWheelAngle = msg.steeringWheelAngle;
    gear = msg.gear;
    steeringWheelRadians = msg.steeringWheelRadians;
    hazardLights = msg.hazardLights;
    turnLight = msg.turnLight;
    tarnview::RunGuarded(kCarViewModule, [this] {
        update();
        // hasValue stays false until the first message arrives, which keeps DrawGuiderTxt from
        // drawing before any data.
        hasValue = true;
    });
}

void BaseCarView::SetScale(QPainter& painter) const
{
    tarnview::ScalePainter(painter, tarnview::FitScale(*this, minWidth, minHeight));
}

void BaseCarView::paintEvent(QPaintEvent* /*event*/)
{
    // Without a canvas size there is nothing to scale to.
    if (minWidth <= 0 || minHeight <= 0) {
        return;
    }
    QPainter painter(this);
    SetScale(painter);
    // Later parts paint over earlier ones, so the bars and the warning sign sit on top of the
    // wheel and the ring.
    DrawInfo(painter);
    DrawSteeringWheel(painter);
    DrawRing(painter);
    DrawKmValue(painter);
    DrawKm(painter);
    // side selects the colour in DrawValueBar: 0 takes the left colour, 1 the right.
    leftBar.side = 0;
    rightBar.side = 1;
    DrawBar(painter, leftBar);
    DrawBar(painter, rightBar);
    DrawWarnSignal(painter);
}

void BaseCarView::DrawInfo(QPainter& painter)
{
    // The angle shows to one decimal with a degree sign (12.34 becomes "12.3°"), the radians to
    // one decimal and the acceleration to three. The acceleration box sits 130 right of the ratio
    // value and 3 lower, is 1.65 times the info width and is as tall as the signal.
    painter.setPen(fontColor);
    painter.setFont(tarnview::PixelFont(16));
    painter.drawText(QRectF(angleXOffset, infoYOffset, infoWidth, infoHeight), Qt::AlignCenter,
        QString::number(steeringWheelAngle, 'f', 1) + QChar(0x00B0));
    painter.drawText(QRectF(ratioValueXOffset, infoYOffset, infoWidth, infoHeight), Qt::AlignCenter,
        QString::number(steeringWheelRadians, 'f', 1));
    painter.drawText(QRectF(ratioValueXOffset + 130, infoYOffset + 3, infoWidth * 1.65, signalHeight),
        Qt::AlignCenter, QString::fromUtf8("%1m/s\u00B2").arg(QString::number(vehicleAcceleration, 'f', 3)));
    DrawGear(painter);
}

void BaseCarView::DrawGear(QPainter& painter)
{
    // Every paint first resets all letters to the normal style, so the previous gear loses its
    // highlight; a gear outside 1 to 4 leaves no letter highlighted.
    for (auto& entry : gearInfos) {
        entry.second.style = normalStyle;
    }
    const auto current = gearInfos.find(gear);
    if (current != gearInfos.end()) {
        current->second.style = chosenStyle;
    }
    for (auto& entry : gearInfos) {
        DrawGearStyle(painter, entry.second.style, entry.second.rect, entry.second.text);
    }
}

void BaseCarView::DrawGearStyle(QPainter& painter, ValueState style, QRectF& rect, QString text)
{
    painter.setPen(style.color);
    painter.setFont(tarnview::PixelFont(style.fontSize));
    painter.drawText(rect, Qt::AlignCenter, text);
}

void BaseCarView::BeginWheelCentre(QPainter& painter) const
{
    // The transform is reset and the canvas scale applied again, so the translation starts from
    // the plain scaled canvas whatever earlier steps left behind; callers wrap this in save and
    // restore. Both axes use wheelWidth, so the centre is that of a square.
    painter.resetTransform();
    SetScale(painter);
    painter.translate(wheelXOffset + wheelWidth / 2, wheelYOffset + wheelWidth / 2);
}

void BaseCarView::DrawSteeringWheel(QPainter& painter)
{
    painter.save();
    BeginWheelCentre(painter);
    painter.setPen(Qt::NoPen);
    // A positive steering angle is a turn to the right: the wheel turns clockwise on screen.
    painter.rotate(steeringWheelAngle);
    // The picture is laid out around the origin, so the rotation turns it about its centre; its
    // height is wheelHeight while its offsets use wheelWidth.
    wheelPic.render(&painter, QRectF(-wheelWidth / 2, -wheelWidth / 2, wheelWidth, wheelHeight));
    painter.restore();
}

void BaseCarView::DrawRing(QPainter& painter)
{
    painter.save();
    BeginWheelCentre(painter);
    // The ring's side comes from the SVG's own width minus ringPadding, and the ring is inset 5
    // from the wheel's corner.
    const double side = wheelPic.defaultSize().width() - ringPadding;
    const QRectF ring(-wheelWidth / 2 + 5, -wheelWidth / 2 + 5, side, side);
    // The ring runs clockwise from startAngle for a right turn (positive angle). Qt's arc
    // angles grow counter-clockwise, so the arcs are those of the mirrored angle.
    const double a = -steeringWheelAngle;

    painter.setPen(QPen(QBrush(ringColor), ringWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    // Draws the base arc from the angle back to startAngle. For an angle of 90, a is -90, the
    // start is startAngle - 90 and the span is +90: the quarter clockwise of startAngle. From one
    // full turn on, the arc closes into a circle.
    painter.drawArc(ring, Sixteenths(startAngle + a), Sixteenths(-a));

    // Past one full turn in either direction, the excess is drawn again over the base ring with a
    // conical gradient between transparent and red. For an angle of 450, a is -450, the start is
    // startAngle - 810 (startAngle - 90 on the circle) and the span is 90: the 90 degrees beyond
    // one turn.
    if (a > 360 || a < -360) {
        QConicalGradient gradient(ring.center(), startAngle);
        if (a > 360) {
            gradient.setColorAt(0.0, Qt::transparent);
            gradient.setColorAt(1.0, Qt::red);
            painter.setPen(QPen(QBrush(gradient), ringWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
            painter.drawArc(ring, Sixteenths(startAngle + a + 360), Sixteenths(360 - a));
        } else {
            gradient.setColorAt(0.0, Qt::red);
            gradient.setColorAt(1.0, Qt::transparent);
            painter.setPen(QPen(QBrush(gradient), ringWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
            painter.drawArc(ring, Sixteenths(startAngle + a - 360), Sixteenths(-a - 360));
        }
    }
    // Past two full turns, the excess beyond 720 is drawn in solid red over the gradient; for
    // example, a = 800 covers the 80 degrees beyond two turns.
    if (a > 720) {
        painter.setPen(QPen(QBrush(Qt::red), ringWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        painter.drawArc(ring, Sixteenths(startAngle + a + 360), Sixteenths(720 - a));
    } else if (a < -720) {
        painter.setPen(QPen(QBrush(Qt::red), ringWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        painter.drawArc(ring, Sixteenths(startAngle + a - 360), Sixteenths(-a - 720));
    }
    painter.restore();
}

void BaseCarView::DrawKmValue(QPainter& painter)
{
    painter.save();
    BeginWheelCentre(painter);
    painter.setPen(valueColor);
    painter.setFont(tarnview::PixelFont(valueFontSize));
    // The speed is drawn without decimals in a square of side 2 * circleRadius centred on the
    // wheel and shifted 6 up. DrawKm places the unit in the same square shifted 16 down, so it
    // sits under the number.
    painter.drawText(QRectF(-circleRadius, -6 - circleRadius, 2 * circleRadius, 2 * circleRadius), Qt::AlignCenter,
        QString::number(vehicleSpeed, 'f', 0));
    painter.restore();
}

void BaseCarView::DrawKm(QPainter& painter)
{
    painter.save();
    BeginWheelCentre(painter);
    painter.setPen(kmColor);
    painter.setFont(tarnview::PixelFont(kmFontSize));
    painter.drawText(QRectF(-circleRadius, 16 - circleRadius, 2 * circleRadius, 2 * circleRadius), Qt::AlignCenter,
        QStringLiteral("Km/h"));
    painter.restore();
}

void BaseCarView::DrawBar(QPainter& painter, Bar& bar)
{
    DrawRulerBar(painter, bar);
    DrawValueBar(painter, bar);
    DrawGuider(painter, bar);
}

void BaseCarView::DrawRulerBar(QPainter& painter, const Bar& bar)
{
    painter.setPen(Qt::NoPen);
    const QSize size = rulerBarPic.defaultSize();
    rulerBarPic.render(&painter, QRectF(bar.xOffset, bar.yOffset, size.width(), size.height()));
}

void BaseCarView::DrawValueBar(QPainter& painter, const Bar& bar)
{
    const QColor color = bar.side == 0 ? leftBarColor : rightBarColor;
    const QSize ruler = rulerBarPic.defaultSize();
    // The pen is as wide as the ruler picture and flat-capped, so the bar fills the ruler's width
    // and ends exactly at its two points.
    painter.setPen(QPen(QBrush(color), ruler.width(), Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    // The line starts 7 above the ruler's bottom and grows upward by the clamped length; the y of
    // its end is truncated to an integer.
    const double length = ValueException(bar);
    const double x = bar.xOffset + ruler.width() / 2;
    painter.drawLine(QPointF(x, bar.yOffset + ruler.height() - 7),
        QPointF(x, static_cast<int>(ruler.height() - 7 - length + bar.yOffset)));
}

void BaseCarView::DrawGuider(QPainter& /*painter*/, Bar& /*bar*/) {}

void BaseCarView::DrawWarnSignal(QPainter& painter)
{
    // Only a hazardLights value of exactly 1 shows the sign, drawn 3 right of its configured x.
    if (hazardLights == 1) {
        painter.setPen(Qt::NoPen);
        signalPic.render(&painter, QRectF(signalXOffset + 3, signalYOffset, signalWidth, signalHeight));
    }
}

// Clamps the percentage into minValue..maxValue and scales it to 87 per hundred; for example, 35
// inside the range gives a bar 30.45 long.
double BaseCarView::ValueException(const Bar& bar) const
{
    if (bar.value > maxValue) {
        return maxValue * 87 / 100;
    }
    if (bar.value < minValue) {
        return minValue * 87 / 100;
    }
    return bar.value * 87 / 100;
}

void BaseCarView::DrawGuiderTxt(QPainter& painter, const Bar& bar, double x, double y)
{
    // No percentage is drawn before the first UpdateValue.
    if (!hasValue) {
        return;
    }
    painter.setPen(fontColor);
    painter.setFont(tarnview::PixelFont(fontSize));
    // The value shows with one decimal and a percent sign (35 becomes "35.0%"), centred in a 44 by
    // 20 box at the given point.
    painter.drawText(QRectF(x, y, 44, 20), Qt::AlignCenter, QString::number(bar.value, 'f', 1) + "%");
}
