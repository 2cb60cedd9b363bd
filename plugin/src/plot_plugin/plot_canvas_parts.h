#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_CANVAS_PARTS_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_CANVAS_PARTS_H

#include <cstdint>

#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QString>

#include <qwt/qwt_plot_curve.h>
#include <qwt/qwt_plot_magnifier.h>
#include <qwt/qwt_plot_picker.h>
#include <qwt/qwt_scale_draw.h>

#include "plot_plugin/plot_layout_data.h"

class QWheelEvent;

namespace tarnview {

// One curve line of a plot: a Qwt curve with a display name, drawn as a dot when its
// samples collapse to one point. A curve whose samples come from a PlotLineStore is drawn
// with gaps at non-finite values and, while decimation is on (time series), through
// min/max per pixel column of the visible interval. GUI thread only.
class PlotCurve : public QwtPlotCurve {
public:
    PlotCurve();
    ~PlotCurve() override;

    void SetTimeLine(bool isTimeLine) { timeLine = isTimeLine; }
    bool IsTimeLine() const { return timeLine; }
    void SetName(const QString& curveName) { name = curveName; }
    QString GetName() const { return name; }
    // A new 5 x 5 ellipse in the pen's colour.
    void SetSymbol();
    // A dot for a curve whose extent is a single point, none otherwise.
    void UpdateSymbol();

    void SetDecimation(bool on) { decimation = on; }
    bool IsDecimation() const { return decimation; }
    // Index of the sample with finite values nearest to x in X (the lowest on a tie); -1
    // without one.
    int64_t NearestSample(double x) const;

protected:
    void drawSeries(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap, const QRectF& canvasRect,
                    int from, int to) const override;

private:
    bool timeLine = false;
    bool decimation = false;
    QString name;
};

// The movable vertical time line of a plot.
class PlotTimeLine : public PlotCurve {
public:
    PlotTimeLine() = default;
    ~PlotTimeLine() override;
};

// Scale drawing of the bottom X and the left Y axis: no ticks, a light backbone, grey
// labels with two decimals; X labels shortened on the left to fit between major ticks.
class PlotScaleDraw : public QwtScaleDraw {
public:
    explicit PlotScaleDraw(int axis);
    QwtText label(double value) const override;

protected:
    void drawTick(QPainter* painter, double value, double len) const override;
    void drawBackbone(QPainter* painter) const override;
    void drawLabel(QPainter* painter, double value) const override;

private:
    int axis;
};

// The point tracker: the Y value of each curve's sample nearest to the mouse's X, shown
// with the curve names beside the mouse while the time line is shown.
class PlotPicker : public QwtPlotPicker {
    Q_OBJECT

public:
    explicit PlotPicker(QWidget* canvas);
    ~PlotPicker() override;
    void InitUi();
    void SetVisible(bool isVisible) { visible = isVisible; }
    bool IsVisible() const { return visible; }
    void CalcClosestPoint(const QPoint& pos);
    const QMap<QString, double>& GetClosestValues() const { return closestValues; }
    // The text the tracker shows for a position (public for the plot's tests).
    QwtText TrackerText(const QPointF& pos) const { return trackerTextF(pos); }

protected:
    QRect trackerRect(const QFont& font) const override;
    void widgetMouseMoveEvent(QMouseEvent* event) override;
    QwtText trackerTextF(const QPointF& pos) const override;

private:
    QMap<QString, double> closestValues;
    bool visible = false;
};

// Wheel zoom about the mouse position. It keeps the accumulated wheel delta (not 0:
// zoomed) and each axis's interval from before zooming began.
class PlotMagnifier : public QwtPlotMagnifier {
    Q_OBJECT

public:
    explicit PlotMagnifier(QWidget* canvas);
    ~PlotMagnifier() override;

    int GetDelta() const { return delta; }
    bool IsRescaled() const { return delta != 0; }
    void Rescale(QWheelEvent* event);
    void RescaleByDelta(int wheelDelta, const QPoint& pos);
    void Rescale(double factor, const QPoint& pos);
    void Restore();
    void SetMagnifierData(const PlotMagnifierData& data);
    QPoint GetLastWheelPos() const { return lastWheelPos; }
    const QMap<int, QPointF>& GetSavedIntervals() const { return savedIntervals; }

signals:
    void SignalRescale(QWheelEvent* event);

protected:
    void widgetWheelEvent(QWheelEvent* event) override;

private:
    const int wheelStep = 120;
    int delta = 0;
    QPoint lastWheelPos {0, 0};
    QMap<int, QPointF> savedIntervals;
};

}  // namespace tarnview

#endif
