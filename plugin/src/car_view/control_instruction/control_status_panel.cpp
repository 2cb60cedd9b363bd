/*
 * Configures and draws the control instruction dashboard. ReadConf runs the base configuration,
 * reads the bar layout from the "ControlInstruction" group, and loads the brake and throttle
 * arrows, the signals and the gear marker. DrawGuider anchors each bar's arrow 40 units above the
 * ruler's bottom and its text 20 units above that. The painter overload of UpdateValue then draws
 * the change arrow and may move the text. Because UpdateValue also records the current value as
 * seen, an arrow shows only in the paint that follows a change. Turn signals appear only when lit,
 * and the chosen gear gets a marker over its letter.
 */
#include "car_view/control_instruction/control_status_panel.h"

#include <QPainter>
#include <QSettings>

#include "car_view/driving_resources.h"

void ControlStatusPanel::ReadConf()
{
    BaseCarView::ReadConf();
    QSettings settings(tarnview::kPanelIniPath, QSettings::IniFormat);
    settings.setIniCodec("UTF8");
    settings.beginGroup("ControlInstruction");
    InitializeBarData(settings);
    settings.endGroup();

    leftBar.downArrow.load(QStringLiteral(":/icons/brakeDownPic.svg"));
    leftBar.upArrow.load(QStringLiteral(":/icons/brakeUpPic.svg"));
    rightBar.downArrow.load(QStringLiteral(":/icons/gasDownPic.svg"));
    rightBar.upArrow.load(QStringLiteral(":/icons/gasUpPic.svg"));
    leftSignalPic.load(QStringLiteral(":/icons/controlLightSignalPic.svg"));
    rightSignalPic.load(QStringLiteral(":/icons/controlRightSignalPic.svg"));
    gearPic.load(QStringLiteral(":/icons/gearPic.svg"));
}

void ControlStatusPanel::DrawGuider(QPainter& painter, Bar& bar)
{
    const int y = bar.yOffset + rulerBarPic.defaultSize().height() - 40;
    double textY = y - 20;
    // This is the painter overload, not the base slot; it may rewrite textY before the text is
    // drawn.
    UpdateValue(painter, bar, bar.pixXOffset, y, textY);
    DrawGuiderTxt(painter, bar, bar.textXOffset, textY);
}

void ControlStatusPanel::UpdateValue(QPainter& painter, Bar& bar, double x, double y, double& textY) const
{
    // Before the first accepted message nothing is drawn and previousValue is left unchanged.
    if (!HasValue()) {
        return;
    }
    // Equal values draw no arrow and keep the text where DrawGuider put it.
    if (bar.value > bar.previousValue) {
        const QSize size = bar.upArrow.defaultSize();
        bar.upArrow.render(&painter, QRectF(x, y, size.width(), size.height()));
    } else if (bar.value < bar.previousValue) {
        const QSize size = bar.downArrow.defaultSize();
        // The down arrow sits below the text line and the text then moves below the arrow.
        // Example: y = 100 and an arrow 16 high: textY starts at 80, the arrow is drawn at 96 and
        // the text moves to 116.
        textY += size.height();
        bar.downArrow.render(&painter, QRectF(x, textY, size.width(), size.height()));
        textY = y + size.height();
    }
    // The arrow shows only in the first paint after a change.
    bar.previousValue = bar.value;
}

void ControlStatusPanel::DrawWarnSignal(QPainter& painter)
{
    BaseCarView::DrawWarnSignal(painter);
    const QRectF left(leftSignalXOffset + 5, leftSignalYOffset, signalWidth, signalHeight);
    const QRectF right(rightSignalXOffset, rightSignalYOffset, signalWidth, signalHeight);
    const int turn = TurnLight();
    // turnLight 1 or 3 lights the left, 2 or 3 the right; an unlit side draws nothing at all.
    if (turn == 1 || turn == 3) {
        leftSignalPic.render(&painter, left);
    }
    if (turn == 2 || turn == 3) {
        rightSignalPic.render(&painter, right);
    }
}

void ControlStatusPanel::DrawGearStyle(QPainter& painter, ValueState style, QRectF& rect, QString text)
{
    BaseCarView::DrawGearStyle(painter, style, rect, text);
    // The marker covers the same rect as the chosen gear's letter and is drawn over it.
    if (style.chosen) {
        gearPic.render(&painter, rect);
    }
}
