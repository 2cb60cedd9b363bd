#ifndef TARNVIEW_UI_KIT_TOOL_TIP_H
#define TARNVIEW_UI_KIT_TOOL_TIP_H

#include <QColor>
#include <QPainter>
#include <QWidget>

class QEvent;
class QGraphicsDropShadowEffect;
class QLabel;
class QPaintEvent;
class QVBoxLayout;

// The kit's own tool tip: a borderless bubble with a drop shadow and an arrow
// pointing down at the centre of the widget it belongs to. The owner creates it
// with itself as parent and installs it as its event filter; while the text is
// empty the owner's tool-tip and leave events pass through untouched.
class ToolTip : public QWidget {
public:
    explicit ToolTip(QWidget* parent);

    // Changes the text only when it differs from the shown one.
    void SetText(const QString& text);
    bool IsEmpty() const;
    // Moves the bubble just above the parent, keeping it inside the screen's
    // width; the arrow follows the parent's centre.
    void UpdatePosition();

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_textLabel = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QGraphicsDropShadowEffect* m_shadow = nullptr;
    QPainter m_painter;
    QColor m_bubbleColor{"#F3F4F8"};
    int m_arrowPointCount = 3;
    double m_arrowRatio = 0.5;
    int m_arrowHalfWidth = 2;
    int m_cornerRadius = 2;
    int m_shadowWidth = 5;
    int m_horizontalTextMargin = 9;
    int m_verticalTextMargin = 5;
    int m_sideDivisor = 2;
};

#endif  // TARNVIEW_UI_KIT_TOOL_TIP_H
