#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_DOUBLE_SLIDER_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_DOUBLE_SLIDER_H

#include <QColor>
#include <QRect>
#include <QWidget>

class QPainter;

namespace tarnview {

// The two-handle range slider under a plot: picks [min value, max value] out of
// [min range, max range], painted by hand; the handles or the band between them are
// dragged with the left button. GUI thread only.
class PlotDoubleSlider : public QWidget {
    Q_OBJECT

public:
    explicit PlotDoubleSlider(QWidget* parent = nullptr);
    void InitUi();
    void InitColor();
    // Ignored when min > max.
    void SetRange(double min, double max);
    void SetValues(double min, double max);
    // Stored and signalled only when more than 0.0001 away from the stored value.
    void SetMinValue(double value);
    void SetMaxValue(double value);
    double GetMinValue() const { return minValue; }
    double GetMaxValue() const { return maxValue; }
    double GetMinRange() const { return minRange; }
    double GetMaxRange() const { return maxRange; }
    bool IsSliderPressed() const { return sliderPressed; }
    bool IsSliderMoved() const { return sliderMoved; }
    void SetSliderMoved(bool moved) { sliderMoved = moved; }
    void PaintValueLabel(QPainter* painter);
    void PaintColoredRect(const QRect& rect, const QColor& color, QPainter* painter, bool outline);

    // The hit areas of the last paint and the part pressed last (0 min, 1 max, 2 band, 3 none).
    QRect GetMinHandleRect() const { return minHandleRect; }
    QRect GetMaxHandleRect() const { return maxHandleRect; }
    int GetPressedPart() const { return pressedPart; }
    // The left x of a handle for a value at the current width.
    int HandlePosition(double value) const;

signals:
    void SignalMinValueChanged(double min);
    void SignalMaxValueChanged(double max);
    void SignalSetSliderMoved(bool isSliderMoved);
    void SignalRangeChanged(double min, double max);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double ValueAt(int x) const;

    const int handleWidth = 12;
    const int handleHeight = 16;
    const int grooveStart = 6;
    const int grooveHeight = 16;
    const int firstGripX = 4;
    const int secondGripX = 7;
    const int gripY = 5;
    const int gripWidth = 1;
    const int gripHeight = 6;
    double minRange = 0;
    double maxRange = 100;
    double minValue = 0;
    double maxValue = 100;
    double pressValue = 0;
    double pressMinValue = 0;
    double pressMaxValue = 0;
    QRect minHandleRect;
    QRect maxHandleRect;
    QRect bandRect;
    int pressedPart = 3;
    QColor handleColor;
    QColor grooveColor;
    QColor bandColor;
    bool sliderPressed = false;
    bool sliderMoved = false;
};

}  // namespace tarnview

#endif
