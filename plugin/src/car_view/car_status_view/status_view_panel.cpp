/*
 * Configures and draws the car status dashboard. ReadConf runs the base configuration first. It
 * then reads the bar layout from the "CarStatusView" group and loads the guiders and both the lit
 * and unlit turn-signal pictures. DrawGuider places each bar's guider at a height that rises with
 * the length ValueException gives. DrawWarnSignal draws both turn signals at every paint, lit or
 * unlit per side.
 */
#include "car_view/car_status_view/status_view_panel.h"

#include <QPainter>
#include <QSettings>

#include "car_view/driving_resources.h"

void StatusViewPanel::ReadConf()
{
    BaseCarView::ReadConf();
    QSettings settings(tarnview::kPanelIniPath, QSettings::IniFormat);
    settings.setIniCodec("UTF8");
    settings.beginGroup("CarStatusView");
    InitializeBarData(settings);
    settings.endGroup();

    rightBar.guider.load(QStringLiteral(":/icons/rightGuiderPic.svg"));
    leftBar.guider.load(QStringLiteral(":/icons/leftGuiderPic.svg"));
    leftSignalPic.load(QStringLiteral(":/icons/leftSignalPic.svg"));
    rightSignalPic.load(QStringLiteral(":/icons/rightSignalPic.svg"));
    unLeftSignalPic.load(QStringLiteral(":/icons/unLeftSignalPic.svg"));
    unRightSignalPic.load(QStringLiteral(":/icons/unRightSignalPic.svg"));
}

void StatusViewPanel::DrawGuider(QPainter& painter, Bar& bar)
{
    const double length = ValueException(bar);
    // The guider starts 15 units above the ruler's bottom and moves up by the length; its
    // percentage goes 20 units higher. Example: ruler height 115, length 40, yOffset 10 gives y =
    // 100 - 40 + 10 = 70, and the text at 50.
    const double y = (rulerBarPic.defaultSize().height() - 15) - length + bar.yOffset;
    const QSize size = bar.guider.defaultSize();
    bar.guider.render(&painter, QRectF(bar.pixXOffset, y, size.width(), size.height()));
    DrawGuiderTxt(painter, bar, bar.textXOffset, y - 20);
}

void StatusViewPanel::DrawWarnSignal(QPainter& painter)
{
    BaseCarView::DrawWarnSignal(painter);
    const QRectF left(leftSignalXOffset + 5, leftSignalYOffset, signalWidth, signalHeight);
    const QRectF right(rightSignalXOffset, rightSignalYOffset, signalWidth, signalHeight);
    const int turn = TurnLight();
    // turnLight 1 lights the left, 2 the right, 3 both; 0 leaves both drawn unlit.
    const bool leftLit = turn == 1 || turn == 3;
    const bool rightLit = turn == 2 || turn == 3;
    (leftLit ? leftSignalPic : unLeftSignalPic).render(&painter, left);
    (rightLit ? rightSignalPic : unRightSignalPic).render(&painter, right);
}

void StatusViewPanel::DrawGearStyle(QPainter& painter, ValueState style, QRectF& rect, QString text)
{
    BaseCarView::DrawGearStyle(painter, style, rect, text);
}
