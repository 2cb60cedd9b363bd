/*
 * Draws a horizontal two-handle range slider. SetRange and SetValues hold the range and the
 * selected interval; HandlePosition maps values to pixels for painting, and ValueAt maps pixels
 * back to values for the mouse. Each paint refreshes the handle and band rectangles that
 * mousePressEvent hit-tests, so a press uses the geometry of the last paint. Dragging a handle
 * moves one bound, and dragging the band shifts both by the distance from the press value. A value
 * change emits its signal only when it exceeds kValueStep.
 */
#include "plot_plugin/plot_double_slider.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tarnview {

namespace {
// The plot's tolerances are single-precision constants widened to double.
const double kValueStep = static_cast<double>(0.0001f);
// The distance within which a value counts as at an end of the range, and the gap kept between the
// handles while dragging.
const double kNear = static_cast<double>(0.01f);
// What a press hit; kNone when it missed every rectangle.
enum Part { kMinHandle = 0, kMaxHandle = 1, kBand = 2, kNone = 3 };
}  // namespace

PlotDoubleSlider::PlotDoubleSlider(QWidget* parent) : QWidget(parent) {}

void PlotDoubleSlider::InitUi()
{
    // The fixed height and the colors come only from InitUi, not from the constructor.
    setFixedHeight(16);
    setFocusPolicy(Qt::StrongFocus);
    InitColor();
}

void PlotDoubleSlider::InitColor()
{
    handleColor = QColor("#93AEF2");
    grooveColor = QColor("#F4F4F4");
    bandColor = QColor("#1E5EFF");
    // The band is drawn at 20% opacity over the groove.
    bandColor.setAlphaF(static_cast<double>(0.2f));
}

void PlotDoubleSlider::SetRange(double min, double max)
{
    // An inverted range is ignored with no signal; equal bounds are accepted but stop painting.
    if (min > max) {
        return;
    }
    minRange = min;
    maxRange = max;
    // The values are pulled into the new range, each emitting its own signal if it moves by more
    // than kValueStep.
    if (minRange > minValue) {
        SetMinValue(minRange);
    }
    if (maxValue > maxRange) {
        SetMaxValue(maxRange);
    }
    update();
    // Emitted even when the range is unchanged.
    emit SignalRangeChanged(min, max);
}

void PlotDoubleSlider::SetValues(double min, double max)
{
    // The values are not clamped to the range here.
    if (min > max) {
        return;
    }
    SetMinValue(min);
    SetMaxValue(max);
    update();
}

void PlotDoubleSlider::SetMinValue(double value)
{
    // Changes of kValueStep or less are dropped, keeping the old value and emitting nothing.
    if (std::fabs(value - minValue) > kValueStep) {
        minValue = value;
        emit SignalMinValueChanged(value);
    }
}

void PlotDoubleSlider::SetMaxValue(double value)
{
    if (std::fabs(value - maxValue) > kValueStep) {
        maxValue = value;
        emit SignalMaxValueChanged(value);
    }
}

int PlotDoubleSlider::HandlePosition(double value) const
{
    const int w = width();
    const double span = maxRange - minRange;
    // Computed and bounded in floating point: a value far outside the range (which
    // SetRange keeps) must not overflow the conversion to int.
    double position = (value - minRange) * w / span;
    if (std::isnan(position)) {
        position = grooveStart;
    }
    position = std::trunc(position);
    position = std::min(position, static_cast<double>(w - handleWidth));
    position = std::max(position, static_cast<double>(grooveStart));
    return static_cast<int>(position);
}

void PlotDoubleSlider::PaintColoredRect(const QRect& rect, const QColor& color, QPainter* painter, bool outline)
{
    if (outline) {
        painter->setPen(color);
        QPainterPath path;
        // QRect's right and bottom are inclusive, hence the +1 for the float width and height.
        path.addRoundedRect(QRectF(rect.x(), rect.y(), rect.right() - rect.left() + 1, rect.bottom() - rect.top() + 1),
                            4, 4, Qt::AbsoluteSize);
        painter->drawPath(path);
    }
    painter->fillRect(rect, QBrush(color, Qt::SolidPattern));
}

void PlotDoubleSlider::PaintValueLabel(QPainter* painter)
{
    painter->setBrush(Qt::NoBrush);
    // With a zero span nothing is painted, and the hit rectangles keep their last values.
    if (maxRange - minRange == 0) {
        return;
    }
    const int w = width();
    const int posMin = HandlePosition(minValue);
    const int posMax = HandlePosition(maxValue);
    PaintColoredRect(QRect(QPoint(grooveStart, 0), QPoint(w - 7, grooveHeight - 1)), grooveColor, painter, true);
    // The band spans from the min handle's right edge to just before the max handle.
    PaintColoredRect(QRect(QPoint(posMin + handleWidth, 0), QPoint(posMax - 1, grooveHeight - 1)), bandColor, painter,
                     false);
    minHandleRect = QRect(QPoint(posMin, 0), QPoint(posMin + handleWidth - 1, handleHeight - 1));
    maxHandleRect = QRect(QPoint(posMax, 0), QPoint(posMax + handleWidth - 1, handleHeight - 1));
    // bandRect reaches under the max handle; handles are hit-tested first, so a press there still
    // picks the max handle.
    bandRect = QRect(QPoint(posMin + handleWidth, 0), QPoint(posMax + handleWidth - 1, handleHeight - 1));
    PaintColoredRect(minHandleRect, handleColor, painter, true);
    PaintColoredRect(maxHandleRect, handleColor, painter, true);
    // Two white grip marks per handle, at the same offsets on both.
    for (int x : {posMin + firstGripX, posMin + secondGripX, posMax + firstGripX, posMax + secondGripX}) {
        painter->fillRect(QRect(x, gripY, gripWidth, gripHeight), Qt::white);
    }
}

void PlotDoubleSlider::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    PaintValueLabel(&painter);
}

double PlotDoubleSlider::ValueAt(int x) const
{
    // The inverse of HandlePosition without its bounds, so x outside the widget maps outside the
    // range; callers check width() for zero first.
    return minRange + (maxRange - minRange) * x / width();
}

void PlotDoubleSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (width() != 0) {
            // Only a left press records the press value and the starting bounds that band drags
            // measure from.
            pressValue = ValueAt(event->pos().x());
        }
        pressMinValue = minValue;
        pressMaxValue = maxValue;
    }
    const QPoint at = event->pos();
    if (minHandleRect.contains(at)) {
        pressedPart = kMinHandle;
    } else if (maxHandleRect.contains(at)) {
        pressedPart = kMaxHandle;
    } else if (bandRect.contains(at)) {
        pressedPart = kBand;
    } else {
        pressedPart = kNone;
    }
    // When the handles overlap, the max handle is taken at the range's start and the min handle at
    // its end, so the pair can always be pulled apart; such a press counts as pressed even when it
    // hit nothing.
    if (std::abs(maxHandleRect.left() - minHandleRect.left()) < handleWidth) {
        if (std::fabs(minValue - minRange) <= kNear) {
            pressedPart = kMaxHandle;
            sliderPressed = true;
        } else if (std::fabs(minValue - maxRange) <= kNear) {
            pressedPart = kMinHandle;
            sliderPressed = true;
        } else {
            sliderPressed = pressedPart != kNone;
        }
    } else {
        sliderPressed = pressedPart != kNone;
    }
    update();
}

void PlotDoubleSlider::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) != 0 && width() != 0) {
        const double v = ValueAt(event->pos().x());
        auto moved = [this](double newMin, double newMax) {
            // False only when both bounds are within kNear of the range ends, i.e. the full range
            // is selected.
            return !(std::fabs(newMin - minRange) <= kNear && std::fabs(newMax - maxRange) <= kNear);
        };
        switch (pressedPart) {
            case kMinHandle: {
                // E.g. maxValue 5 with the cursor at 6: newMin clamps to 5, then drops to 4.99 so
                // the handles never meet.
                double newMin = std::max(std::min(v, maxValue), minRange);
                if (newMin == maxValue) {
                    newMin = maxValue - kNear;
                }
                SetSliderMoved(moved(newMin, maxValue));
                SetMinValue(newMin);
                break;
            }
            case kMaxHandle: {
                double newMax = std::max(std::min(v, maxRange), minValue);
                if (newMax == minValue) {
                    newMax = minValue + kNear;
                }
                SetSliderMoved(moved(minValue, newMax));
                SetMaxValue(newMax);
                break;
            }
            case kBand: {
                const double band = pressMaxValue - pressMinValue;
                double newMin = 0;
                double newMax = 0;
                if (v > pressValue) {
                    // The band keeps its width from the press: the leading bound is clamped and
                    // the other follows. E.g. pressed at 4 on 3..5, the cursor at 7.5 gives
                    // 6.5..8.5, and the cursor at 12 with maxRange 10 gives 8..10.
                    newMax = std::max(std::min(pressMaxValue + (v - pressValue), maxRange), minValue);
                    newMin = newMax - band;
                } else {
                    newMin = std::max(std::min(pressMinValue - (pressValue - v), maxValue), minRange);
                    newMax = newMin + band;
                }
                SetSliderMoved(moved(newMin, newMax));
                SetMinValue(newMin);
                SetMaxValue(newMax);
                break;
            }
            default: break;
        }
    }
    // Emitted on every move, dragging or not, with the current moved state.
    emit SignalSetSliderMoved(sliderMoved);
    update();
}

void PlotDoubleSlider::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // pressedPart is kept until the next press or until the cursor leaves the widget.
    sliderPressed = false;
}

void PlotDoubleSlider::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    pressedPart = kNone;
    update();
}

}  // namespace tarnview
