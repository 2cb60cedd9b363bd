/*
 * Draws a custom tool-tip bubble in its own translucent tool-tip window. A QLabel in a margin
 * layout holds the text, a drop-shadow effect surrounds it, and paintEvent draws a rounded
 * rectangle with a downward arrow. Installed as its parent's event filter, it answers the parent's
 * tool-tip event by moving above the parent and showing, and it hides on leave. UpdatePosition
 * sets both the window position and m_arrowRatio, the arrow's place as a fraction of the width,
 * which paintEvent then reads.
 */
#include "ui_kit/tool_tip.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPainterPath>
#include <QPolygonF>
#include <QScreen>
#include <QVBoxLayout>

namespace {
const QString kToolTipLabelStyle =
    ".QLabel {    background-color: #F3F4F8;    background-image: none;    font-size: 12px;    "
    "font-weight: 400;    color: #333333;    font-family: Roboto-Regular;}";
}  // namespace

ToolTip::ToolTip(QWidget* parent)
    : QWidget(parent),
      m_textLabel(new QLabel(this)),
      m_layout(new QVBoxLayout(this)),
      m_shadow(new QGraphicsDropShadowEffect(this))
{
    m_shadow->setOffset(0, 0);
    m_shadow->setColor(Qt::gray);
    // The blur radius equals the transparent inset the bubble leaves on each side, so the shadow
    // has room to draw.
    m_shadow->setBlurRadius(m_shadowWidth);
    setGraphicsEffect(m_shadow);

    // The Qt::ToolTip flag makes this a top-level window despite its parent, so move() takes
    // global coordinates.
    setWindowFlags(Qt::ToolTip);
    setAttribute(Qt::WA_TranslucentBackground);

    m_textLabel->setStyleSheet(kToolTipLabelStyle);
    m_layout->addWidget(m_textLabel);
    // With the defaults this gives 5 + 9 = 14 px left and right and 5 + 5 = 10 px top and bottom,
    // which keeps the text inside the bubble's 5 px inset.
    const int horizontal = m_shadowWidth + m_horizontalTextMargin;
    const int vertical = m_shadowWidth + m_verticalTextMargin;
    m_layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
}

void ToolTip::SetText(const QString& text)
{
    if (m_textLabel->text() != text) {
        m_textLabel->setText(text);
    }
}

bool ToolTip::IsEmpty() const
{
    return m_textLabel->text().isEmpty();
}

void ToolTip::UpdatePosition()
{
    QWidget* owner = parentWidget();
    if (owner == nullptr) {
        return;
    }
    const QPoint global = owner->mapToGlobal(QPoint(0, 0));
    QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen != nullptr ? screen->geometry().width() : 0;

    m_arrowRatio = 0.5;
    const int parentWidth = owner->width();
    const int tipWidth = width();
    const int tipHeight = height();
    const int halfParent = parentWidth / m_sideDivisor;

    // By default the bubble is centred over the parent; these tests check whether that centred
    // bubble would start left of x = 0 or end beyond screenWidth.
    const bool outLeft = tipWidth / 2.0 - parentWidth / 2.0 > global.x();
    const bool outRight = global.x() + parentWidth / 2.0 + tipWidth / 2.0 > screenWidth;
    if ((outLeft || outRight) && tipWidth > 0) {
        // Pin the bubble to the screen edge it would cross and move the arrow
        // under the parent's centre instead.
        const int edge = outRight ? screenWidth - tipWidth : 0;
        // Example: a parent at x 10 that is 40 px wide and a 120 px bubble give a centred left
        // edge of 10 + 20 - 60 = -30, so edge = 0 and the ratio is (20 + 10) / 120 = 0.25, which
        // puts the arrow 30 px in, under the parent's centre.
        m_arrowRatio = static_cast<double>((halfParent + global.x()) - edge) / tipWidth;
    }
    // The bubble's bottom, arrow tip included, lands on the parent's top edge.
    const int y = global.y() - tipHeight;
    // Places the point at m_arrowRatio of the width over the parent's centre: with ratio 0.5, a 40
    // px parent at x 100 and a 120 px bubble give 100 - (60 - 20) = 60.
    const int x = static_cast<int>(global.x() - (tipWidth * m_arrowRatio - halfParent));
    move(x, y);
}

bool ToolTip::eventFilter(QObject* watched, QEvent* event)
{
    if (!IsEmpty() && watched == parent()) {
        if (event->type() == QEvent::ToolTip) {
            UpdatePosition();
            show();
            // Returning true consumes the parent's event, so the standard tool tip is not shown as
            // well.
            return true;
        }
        if (event->type() == QEvent::Leave) {
            hide();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ToolTip::paintEvent(QPaintEvent* /*event*/)
{
    // The painter is a member, so begin and end must stay paired within each call.
    m_painter.begin(this);
    m_painter.setRenderHint(QPainter::Antialiasing);
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(QBrush(m_bubbleColor, Qt::SolidPattern));

    // Every repaint re-fits the bubble to its text and re-places it.
    adjustSize();
    UpdatePosition();

    const int w = width();
    const int h = height();
    QPainterPath bubble;
    // The rounded body is inset by the shadow width on every side, which is (5, 5, w - 10, h - 10)
    // with the defaults.
    bubble.addRoundedRect(QRectF(m_shadowWidth, m_shadowWidth, w - m_sideDivisor * m_shadowWidth,
                                 h - m_sideDivisor * m_shadowWidth),
                          m_cornerRadius, m_cornerRadius, Qt::AbsoluteSize);

    const double tipX = w * m_arrowRatio;
    QPolygonF arrow;
    arrow.reserve(m_arrowPointCount);
    // The tip touches the widget's bottom edge, and the 4 px base lies on the bubble's lower edge
    // at h - 5.
    arrow << QPointF(tipX - m_arrowHalfWidth, h - m_shadowWidth) << QPointF(tipX, h)
          << QPointF(tipX + m_arrowHalfWidth, h - m_shadowWidth);
    m_painter.drawPolygon(arrow, Qt::OddEvenFill);
    m_painter.drawPath(bubble);
    m_painter.end();
}
