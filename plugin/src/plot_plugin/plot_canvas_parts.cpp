/*
 * Supplies the drawing and mouse parts of a plot canvas: a curve that draws long store-backed
 * series decimated per pixel column and breaks its line at non-finite samples, a time line that
 * can leave its painting to an overlay, the axis scale drawing, a picker that shows each curve's
 * value nearest the cursor, and a wheel magnifier. The overlay repaints only the strip the line
 * covered when last drawn plus the strip it covers now; drawOverlay records that strip for the
 * next Refresh. The magnifier keeps the axis intervals from before zooming so Restore can return
 * to them, and it sums the wheel delta.
 */
#include "plot_plugin/plot_canvas_parts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QWheelEvent>

#include <qwt/qwt_clipper.h>
#include <qwt/qwt_painter.h>
#include <qwt/qwt_picker_machine.h>
#include <qwt/qwt_plot.h>
#include <qwt/qwt_plot_canvas.h>
#include <qwt/qwt_scale_div.h>
#include <qwt/qwt_scale_map.h>
#include <qwt/qwt_symbol.h>

#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_line_store.h"

namespace tarnview {

namespace {
QFont LabelFont()
{
    // The weight is the number 400 itself, as the plot's labels have always been set.
    return QFont("Ubuntu", 10, 400);
}

// Null when the curve's data is not a PlotSeriesData; callers then fall back to Qwt's generic
// per-sample handling.
const PlotSeriesData* StoreData(const QwtPlotCurve& curve)
{
    return dynamic_cast<const PlotSeriesData*>(curve.data());
}
}  // namespace

// ---- PlotCurve ----

PlotCurve::PlotCurve()
{
    setRenderHint(QwtPlotItem::RenderAntialiased, true);
}

PlotCurve::~PlotCurve() = default;

PlotTimeLine::~PlotTimeLine() = default;

void PlotTimeLine::draw(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                        const QRectF& canvasRect) const
{
    // An overlaid line is skipped only when painting onto the canvas or its backing store, so
    // painting to any other device still includes the line.
    if (overlaid && painter != nullptr && plot() != nullptr) {
        // The canvas paints itself either directly or into its backing store; in both cases
        // the overlay draws the line on top.
        const QWidget* canvas = plot()->canvas();
        const QPaintDevice* device = painter->device();
        const auto* plotCanvas = qobject_cast<const QwtPlotCanvas*>(canvas);
        if (device == static_cast<const QPaintDevice*>(canvas) ||
            (plotCanvas != nullptr && device == plotCanvas->backingStore())) {
            return;
        }
    }
    PlotCurve::draw(painter, xMap, yMap, canvasRect);
}

void PlotTimeLine::DrawOverlaid(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                                const QRectF& canvasRect) const
{
    // Bypasses the device check in draw, so the overlay can paint the line that draw skipped.
    PlotCurve::draw(painter, xMap, yMap, canvasRect);
}

// ---- PlotTimeLineOverlay ----

PlotTimeLineOverlay::PlotTimeLineOverlay(QWidget* canvas, const PlotTimeLine& line)
    : QwtWidgetOverlay(canvas), line(line)
{
    // No mask: the strips to repaint are asked for explicitly, and a full repaint of the
    // canvas repaints the whole layer with it.
    setMaskMode(NoMask);
    setRenderMode(DrawOverlay);
}

PlotTimeLineOverlay::~PlotTimeLineOverlay() = default;

QRect PlotTimeLineOverlay::LineStrip() const
{
    const QwtPlot* plt = line.plot();
    // No plot, a hidden line or no samples give an empty strip, so Refresh then has nothing new to
    // repaint.
    if (plt == nullptr || !line.isVisible() || line.dataSize() == 0) {
        return QRect();
    }
    const QwtScaleMap xMap = plt->canvasMap(line.xAxis());
    const QwtScaleMap yMap = plt->canvasMap(line.yAxis());
    double left = std::numeric_limits<double>::infinity();
    double right = -left;
    double top = left;
    double bottom = -left;
    // The box covers the finite pixel positions of every sample. For example, points from x 10 to
    // 50 and y 20 to 30 with a pen width of 2 give a pad of 4 and a strip from (6, 16) to (54,
    // 34).
    for (size_t i = 0; i < line.dataSize(); ++i) {
        const QPointF p = line.sample(static_cast<int>(i));
        const double x = xMap.transform(p.x());
        const double y = yMap.transform(p.y());
        if (!std::isfinite(x) || !std::isfinite(y)) {
            continue;
        }
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    // When every sample was skipped, the bounds keep their infinite start values, with left above
    // right, and this test rejects them.
    if (!(left <= right) || !(top <= bottom)) {
        return QRect();
    }
    // The pen's width and the antialiased edge on either side.
    const double pad = std::max(line.pen().widthF(), 1.0) + 2.0;
    const QRectF strip(QPointF(left - pad, top - pad), QPointF(right + pad, bottom + pad));
    // toAlignedRect rounds outwards, and the intersection keeps the strip inside the overlay.
    return strip.toAlignedRect() & rect();
}

void PlotTimeLineOverlay::Refresh()
{
    // The old strip erases the line where it was, and the new strip draws it where it is now; if
    // both are empty, no update is asked for.
    QRegion region(drawnStrip);
    region += LineStrip();
    if (!region.isEmpty()) {
        update(region);
    }
}

void PlotTimeLineOverlay::drawOverlay(QPainter* painter) const
{
    // Cleared first, so a hidden line leaves no strip for the next Refresh to erase.
    drawnStrip = QRect();
    const QwtPlot* plt = line.plot();
    if (painter == nullptr || plt == nullptr || !line.isVisible()) {
        return;
    }
    // What the plot does for each item on the canvas, clipped as the canvas clips.
    const QRect canvasRect = plt->canvas()->contentsRect();
    painter->save();
    painter->setClipRect(canvasRect, Qt::IntersectClip);
    painter->setRenderHint(QPainter::Antialiasing, line.testRenderHint(QwtPlotItem::RenderAntialiased));
    line.DrawOverlaid(painter, plt->canvasMap(line.xAxis()), plt->canvasMap(line.yAxis()), canvasRect);
    painter->restore();
    // Recorded after drawing, so the next Refresh also repaints this area.
    drawnStrip = LineStrip();
    ++drawCount;
}

// A filled dot of size 5 in the pen's colour, so that a curve without extent still shows.
void PlotCurve::SetSymbol()
{
    auto* symbol = new QwtSymbol(QwtSymbol::Ellipse);
    symbol->setSize(5);
    const QColor color = pen().color();
    symbol->setBrush(QBrush(color, Qt::SolidPattern));
    symbol->setColor(color);
    setSymbol(symbol);
}

void PlotCurve::UpdateSymbol()
{
    const QRectF rect = boundingRect();
    // A bounding rect with neither width nor height, such as a single point, would draw no visible
    // line, so the dot is set only then and dropped once the curve spans an area.
    if (rect.width() != 0.0 || rect.height() != 0.0) {
        if (symbol() != nullptr) {
            setSymbol(nullptr);
        }
    } else if (symbol() == nullptr) {
        SetSymbol();
    }
}

int64_t PlotCurve::NearestSample(double x) const
{
    if (const PlotSeriesData* series = StoreData(*this)) {
        return series->Store().NearestIndex(x);
    }
    // Fallback scan: the finite sample with the smallest x distance wins, and on a tie the earlier
    // one. The result is -1 when no sample is finite.
    int64_t best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    const size_t count = dataSize();
    for (size_t i = 0; i < count; ++i) {
        const QPointF p = sample(static_cast<int>(i));
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
            continue;
        }
        const double d = std::fabs(p.x() - x);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int64_t>(i);
        }
    }
    return best;
}

void PlotCurve::drawSeries(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                           const QRectF& canvasRect, int from, int to) const
{
    const PlotSeriesData* series = StoreData(*this);
    if (series == nullptr) {
        QwtPlotCurve::drawSeries(painter, xMap, yMap, canvasRect, from, to);
        return;
    }
    const PlotLineStore& store = series->Store();
    const int count = static_cast<int>(store.Size());
    // A negative end means up to the last sample; the range is then clamped to the store, and an
    // empty range draws nothing.
    if (to < 0) {
        to = count - 1;
    }
    from = std::max(from, 0);
    to = std::min(to, count - 1);
    if (from > to) {
        return;
    }
    // A long time series: only what a pixel column can show, the first, lowest, highest
    // and last sample of each column, is handed to the painter.
    if (decimation && symbol() == nullptr && style() == Lines && from == 0 && to == count - 1 &&
        store.Size() > static_cast<size_t>(4.0 * std::max(canvasRect.width(), 1.0))) {
        QVector<QPolygonF> lines;
        if (store.Decimate(xMap, yMap, canvasRect.left(), canvasRect.right(), QwtPainter::roundingAlignment(painter),
                           lines)) {
            // If Decimate returns false, the code falls through to the normal drawing below.
            painter->save();
            painter->setPen(pen());
            painter->setBrush(Qt::NoBrush);
            painter->setRenderHint(QPainter::Antialiasing, testRenderHint(QwtPlotItem::RenderAntialiased));
            const double pw = std::max(pen().widthF(), 1.0);
            // The clip extends past the canvas by the pen width, so strokes at the edge are not
            // cut short.
            const QRectF clip = canvasRect.adjusted(-pw, -pw, pw, pw);
            for (const QPolygonF& line : lines) {
                QwtPainter::drawPolyline(painter, QwtClipper::clipPolygonF(clip, line, false));
            }
            painter->restore();
            return;
        }
    }
    if (store.NonFiniteCount() == 0) {
        QwtPlotCurve::drawSeries(painter, xMap, yMap, canvasRect, from, to);
        return;
    }
    // A non-finite value is a gap: the finite runs are drawn one by one.
    int runStart = from;
    // The break assumes that the indexes come in ascending order. With a range of 0 to 9 and bad
    // indexes 3, 4 and 8, the runs drawn are 0 to 2, 5 to 7, and 9.
    for (size_t bad : store.NonFiniteIndexes()) {
        const int b = static_cast<int>(bad);
        if (b < from) {
            continue;
        }
        if (b > to) {
            break;
        }
        if (b - 1 >= runStart) {
            QwtPlotCurve::drawSeries(painter, xMap, yMap, canvasRect, runStart, b - 1);
        }
        runStart = b + 1;
    }
    if (runStart <= to) {
        QwtPlotCurve::drawSeries(painter, xMap, yMap, canvasRect, runStart, to);
    }
}

// ---- PlotScaleDraw ----

PlotScaleDraw::PlotScaleDraw(int axis) : axis(axis) {}

QwtText PlotScaleDraw::label(double value) const
{
    // Two decimals. On the bottom axis the text is elided from the left to fit its share of the
    // axis length: a length of 600 with 6 major ticks allows 90 px.
    QString text = QString::number(value, 'f', 2);
    if (axis == QwtPlot::xBottom) {
        const int ticks = scaleDiv().ticks(QwtScaleDiv::MajorTick).size();
        // Without a major tick there is no share of the length to fit in.
        if (ticks > 0) {
            const int width = static_cast<int>(length() / ticks - 10);
            const QString elided = PlotGlobal::GetElidedText(text, LabelFont(), width, Qt::ElideLeft);
            // If elision leaves nothing, the full text is kept.
            if (!elided.isEmpty()) {
                text = elided;
            }
        }
    }
    return QwtText(text, QwtText::AutoText);
}

// Ticks are not drawn on any axis.
void PlotScaleDraw::drawTick(QPainter* /*painter*/, double /*value*/, double /*len*/) const {}

void PlotScaleDraw::drawBackbone(QPainter* painter) const
{
    // The bottom backbone is a solid light line and the left one is dashed; the other axes use a
    // default pen.
    if (axis == QwtPlot::xBottom || axis == QwtPlot::yLeft) {
        const Qt::PenStyle style = axis == QwtPlot::xBottom ? Qt::SolidLine : Qt::DashLine;
        painter->setPen(QPen(QBrush(QColor("#E6E8EC")), 1.0, style, Qt::SquareCap, Qt::BevelJoin));
    } else {
        painter->setPen(QPen());
    }
    QwtScaleDraw::drawBackbone(painter);
}

void PlotScaleDraw::drawLabel(QPainter* painter, double value) const
{
    painter->setFont(LabelFont());
    painter->setPen(QColor("#999999"));
    QwtScaleDraw::drawLabel(painter, value);
}

// ---- PlotPicker ----

PlotPicker::PlotPicker(QWidget* canvas) : QwtPlotPicker(canvas) {}

PlotPicker::~PlotPicker() = default;

void PlotPicker::InitUi()
{
    // The first user-defined rubber band: nothing is drawn for it.
    setRubberBand(static_cast<RubberBand>(UserRubberBand));
    setTrackerMode(AlwaysOn);
    // With a tracker that is always on, the closest values are shown while the mouse simply moves,
    // with no button pressed.
    setStateMachine(new QwtPickerDragPointMachine);
}

void PlotPicker::CalcClosestPoint(const QPoint& pos)
{
    const QwtPlot* plt = plot();
    if (plt == nullptr) {
        return;
    }
    const QwtPlotItemList items = plt->itemList(QwtPlotItem::Rtti_PlotCurve);
    if (items.isEmpty()) {
        return;
    }
    // Converts the cursor pixel to plot coordinates. The stored values are cleared only after the
    // plot is known to have curves.
    const double x = invTransform(pos).x();
    closestValues.clear();
    for (QwtPlotItem* item : items) {
        const auto* curve = dynamic_cast<const PlotCurve*>(item);
        if (curve == nullptr || curve->IsTimeLine()) {
            continue;
        }
        const QRectF rect = curve->boundingRect();
        // Only curves whose x range contains the cursor's x count. Time lines are skipped. Values
        // are keyed by curve name, so curves sharing a name keep only the last one.
        if (rect.left() <= x && x <= rect.left() + rect.width()) {
            const int64_t index = curve->NearestSample(x);
            if (index >= 0) {
                closestValues[curve->GetName()] = curve->sample(static_cast<int>(index)).y();
            }
        }
    }
}

QRect PlotPicker::trackerRect(const QFont& font) const
{
    QRect rect = QwtPlotPicker::trackerRect(font);
    if (visible && !rect.isNull()) {
        // Adds room around the text for the tracker's border and its rounded corners.
        rect.adjust(-5, -5, 5, 5);
    }
    return rect;
}

void PlotPicker::widgetMouseMoveEvent(QMouseEvent* event)
{
    if (event != nullptr) {
        CalcClosestPoint(event->localPos().toPoint());
    }
    QwtPlotPicker::widgetMouseMoveEvent(event);
}

QwtText PlotPicker::trackerTextF(const QPointF& /*pos*/) const
{
    QwtText text;
    // An empty text is returned while the picker is hidden, so no tracker is shown.
    if (!visible) {
        return text;
    }
    text.setColor(Qt::black);
    text.setBorderPen(QPen(QColor(230, 230, 230, 1)));
    text.setBorderRadius(2.0);
    text.setBackgroundBrush(QBrush(QColor("#E6E6E6"), Qt::SolidPattern));
    QString lines;
    for (auto it = closestValues.constBegin(); it != closestValues.constEnd(); ++it) {
        // Each curve gets its own line: the value with two decimals, then the curve name. chop
        // drops the final newline.
        lines += QString("%1 : %2\n").arg(QString::asprintf("%.2f", it.value()), it.key());
    }
    lines.chop(1);
    text.setText(lines, QwtText::AutoText);
    return text;
}

// ---- PlotMagnifier ----

PlotMagnifier::PlotMagnifier(QWidget* canvas) : QwtPlotMagnifier(canvas)
{
    // Only the wheel zooms.
    setMouseButton(Qt::NoButton);
}

PlotMagnifier::~PlotMagnifier() = default;

void PlotMagnifier::widgetWheelEvent(QWheelEvent* event)
{
    // The base wheel handling is replaced. The position is stored only after rescaling, because
    // Rescale saves the intervals from before zooming only while the position is still (0, 0).
    Rescale(event);
    emit SignalRescale(event);
    if (event != nullptr) {
        lastWheelPos = event->position().toPoint();
    }
}

void PlotMagnifier::Rescale(QWheelEvent* event)
{
    // Only a wheel event whose modifiers exactly match the wheel modifiers zooms. The raw delta is
    // summed so that the zoom state can be reported and restored.
    if (event == nullptr || event->modifiers() != wheelModifiers() || wheelFactor() == 0.0) {
        return;
    }
    RescaleByDelta(event->angleDelta().y(), event->position().toPoint());
    delta += event->angleDelta().y();
}

void PlotMagnifier::RescaleByDelta(int wheelDelta, const QPoint& pos)
{
    // Integer division: a delta of 240 with a step of 120 gives 2 steps, so a factor of 0.9
    // becomes 0.81 for a positive delta and about 1.23 for a negative one. A delta below one step
    // gives a factor of 1, and Rescale then returns.
    const int steps = wheelDelta / wheelStep;
    const double f = std::pow(wheelFactor(), std::abs(steps));
    const double factor = wheelDelta > 0 ? f : 1.0 / f;
    Rescale(factor, pos);
}

void PlotMagnifier::Rescale(double factor, const QPoint& pos)
{
    QwtPlot* plt = plot();
    if (plt == nullptr) {
        return;
    }
    factor = std::fabs(factor);
    if (factor == 0.0 || factor == 1.0) {
        return;
    }
    // Auto replot is off while the axes change, so the plot is replotted once at the end.
    const bool autoReplot = plt->autoReplot();
    plt->setAutoReplot(false);
    bool doReplot = false;
    const QWidget* canvas = plt->canvas();
    for (int axisId = 0; axisId < QwtPlot::axisCnt; ++axisId) {
        if (!isAxisEnabled(axisId)) {
            continue;
        }
        const QwtScaleMap map = plt->canvasMap(axisId);
        double s1 = map.s1();
        double s2 = map.s2();
        // The pre-zoom intervals are captured only before the first wheel zoom, or after Restore
        // has cleared the position.
        if (!IsRescaled() && lastWheelPos == QPoint(0, 0)) {
            savedIntervals[axisId] = QPointF(s1, s2);
        }
        if (map.transformation() != nullptr) {
            s1 = map.transformation()->transform(s1);
            s2 = map.transformation()->transform(s2);
        }
        double ratio = 0.0;
        if (axisId == QwtPlot::xBottom) {
            // The point under the cursor stays fixed. The y ratio is flipped because pixel y grows
            // downwards. With an interval of 0 to 100, a ratio of 0.25 and a factor of 0.5, the
            // anchor is 25 and the new interval is 12.5 to 62.5.
            ratio = canvas->width() != 0 ? pos.x() / static_cast<double>(canvas->width()) : 0.0;
        } else {
            ratio = canvas->height() != 0 ? 1.0 - pos.y() / static_cast<double>(canvas->height()) : 1.0;
        }
        const double anchor = s1 + (s2 - s1) * ratio;
        double lower = anchor - (anchor - s1) * factor;
        double upper = anchor + (s2 - anchor) * factor;
        // Scaling happens in the transformed space, so a logarithmic axis zooms evenly, and the
        // ends are then mapped back.
        if (map.transformation() != nullptr) {
            lower = map.transformation()->invTransform(lower);
            upper = map.transformation()->invTransform(upper);
        }
        plt->setAxisScale(axisId, lower, upper);
        doReplot = true;
    }
    plt->setAutoReplot(autoReplot);
    if (doReplot) {
        plt->replot();
    }
}

void PlotMagnifier::Restore()
{
    QwtPlot* plt = plot();
    if (plt == nullptr) {
        return;
    }
    const bool autoReplot = plt->autoReplot();
    plt->setAutoReplot(false);
    bool doReplot = false;
    for (int axisId = 0; axisId < QwtPlot::axisCnt; ++axisId) {
        // Only axes with a saved interval are reset.
        if (isAxisEnabled(axisId) && savedIntervals.contains(axisId)) {
            const QPointF interval = savedIntervals.value(axisId);
            plt->setAxisScale(axisId, interval.x(), interval.y());
            doReplot = true;
        }
    }
    plt->setAutoReplot(autoReplot);
    if (doReplot) {
        plt->replot();
    }
    // Clearing these makes the next wheel zoom save fresh intervals.
    delta = 0;
    lastWheelPos = QPoint(0, 0);
}

void PlotMagnifier::SetMagnifierData(const PlotMagnifierData& data)
{
    delta = data.delta;
    // A delta of 0 means the saved plot was not zoomed, so the y axis is left alone.
    if (data.delta == 0) {
        return;
    }
    const double yMin = data.yMin;
    const double yMax = data.yMax;
    // With this as the context object, the callback is dropped if the magnifier is destroyed
    // first. It keeps the current left interval as the target for Restore, then applies the saved
    // y range.
    QTimer::singleShot(10, this, [this, yMin, yMax]() {
        QwtPlot* plt = plot();
        if (plt == nullptr) {
            return;
        }
        const QwtScaleDiv& div = plt->axisScaleDiv(QwtPlot::yLeft);
        savedIntervals[QwtPlot::yLeft] = QPointF(div.lowerBound(), div.upperBound());
        plt->setAxisScale(QwtPlot::yLeft, yMin, yMax);
        plt->replot();
    });
}

}  // namespace tarnview
