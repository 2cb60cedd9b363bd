#ifndef TARNVIEW_CAR_VIEW_CONTROL_STATUS_PANEL_H
#define TARNVIEW_CAR_VIEW_CONTROL_STATUS_PANEL_H

// The dashboard of the control instruction panel: an up or down arrow beside a bar in the
// first paint after its value changed, a marker over the current gear, and only the lit
// turn signals.

#include "car_view/base_car_view.h"

class ControlStatusPanel : public BaseCarView {
public:
    ControlStatusPanel() = default;
    void ReadConf() override;
    using BaseCarView::UpdateValue;

protected:
    void DrawGuider(QPainter& painter, Bar& bar) override;
    void DrawWarnSignal(QPainter& painter) override;
    void DrawGearStyle(QPainter& painter, ValueState style, QRectF& rect, QString text) override;
    // Draws the bar's change arrow at (x, y) and moves the text below a down arrow.
    void UpdateValue(QPainter& painter, Bar& bar, double x, double y, double& textY) const;

private:
    QSvgRenderer gearPic;
};

#endif
