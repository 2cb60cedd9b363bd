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
#include <qwt/qwt_widget_overlay.h>

#include "plot_plugin/plot_layout_data.h"

class QRegion;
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

// The movable vertical time line of a plot. While a PlotTimeLineOverlay draws it, the
// canvas's own drawing (into the canvas or its backing store) leaves it out, so that moving
// the line repaints a strip of the overlay over the cached canvas instead of every curve;
// any other rendering of the plot draws it as an item.
class PlotTimeLine : public PlotCurve {
public:
    PlotTimeLine() = default;
    ~PlotTimeLine() override;

    void SetOverlaid(bool on) { overlaid = on; }
    bool IsOverlaid() const { return overlaid; }
    void draw(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
              const QRectF& canvasRect) const override;
    // Draws the line as the plot would draw the item (the overlay's drawing).
    void DrawOverlaid(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                      const QRectF& canvasRect) const;

private:
    bool overlaid = false;
};

// A transparent layer over a plot's canvas that draws the plot's time line. The canvas keeps
// its picture in its backing store, so moving the line repaints only the strips the line
// leaves and enters: the canvas copies them from its store and this layer draws the line
// again. A full repaint of the canvas (after a replot) repaints this layer with it, at the
// maps of the moment. GUI thread only.
class PlotTimeLineOverlay : public QwtWidgetOverlay {
public:
    PlotTimeLineOverlay(QWidget* canvas, const PlotTimeLine& line);
    ~PlotTimeLineOverlay() override;
    // Asks for a repaint of the strip the line was last drawn in and of the one it is in now.
    void Refresh();
    // How often the layer drew the line (for tests).
    int GetDrawCount() const { return drawCount; }

protected:
    void drawOverlay(QPainter* painter) const override;

private:
    // The strip of the canvas the line covers at the plot's current maps; empty while the
    // line is hidden or has no samples.
    QRect LineStrip() const;

    const PlotTimeLine& line;
    mutable QRect drawnStrip;
    mutable int drawCount = 0;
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
