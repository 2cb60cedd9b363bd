#ifndef TARNVIEW_CAR_VIEW_STATUS_VIEW_PANEL_H
#define TARNVIEW_CAR_VIEW_STATUS_VIEW_PANEL_H

// The dashboard of the car status panel: guiders that follow the bar levels with their
// percentages, and both turn signals drawn lit or unlit.

#include "car_view/base_car_view.h"

class StatusViewPanel : public BaseCarView {
public:
    StatusViewPanel() = default;
    void ReadConf() override;

protected:
    void DrawGuider(QPainter& painter, Bar& bar) override;
    void DrawWarnSignal(QPainter& painter) override;
    void DrawGearStyle(QPainter& painter, ValueState style, QRectF& rect, QString text) override;

private:
    QSvgRenderer unLeftSignalPic;
    QSvgRenderer unRightSignalPic;
};

#endif
