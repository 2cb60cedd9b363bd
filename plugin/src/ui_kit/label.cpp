/*
 * Label that keeps its full text and, when eliding is on, resets it cut to its width on each
 * resize; tool tip calls go to a kit tool tip that filters the label's events.
 */
#include "ui_kit/label.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include "ui_kit/tool_tip.h"

Label::Label(QWidget* parent) : QLabel(parent), m_toolTip(new ToolTip(this))
{
    Init();
}

Label::Label(const QString& text, QWidget* parent)
    : QLabel(text, parent), m_toolTip(new ToolTip(this)), m_fullText(text)
{
    Init();
}

void Label::Init()
{
    installEventFilter(m_toolTip);
}

void Label::SetText(const QString& text)
{
    m_fullText = text;
    setText(text);
}

void Label::EnableElidedText(bool enable)
{
    m_elideText = enable;
}

void Label::SetToolTip(const QString& text)
{
    m_toolTip->SetText(text);
}

void Label::ShowToolTip()
{
    m_toolTip->show();
}

void Label::HideToolTip()
{
    m_toolTip->hide();
}

QString Label::ElidedText(const QString& text)
{
    const QFontMetrics metrics(font());
    // Example: text 120 px wide in an 80 px label comes back as its first characters plus an
    // ellipsis, fitting within 80 px.
    if (metrics.horizontalAdvance(text) > width()) {
        return metrics.elidedText(text, Qt::ElideRight, width());
    }
    return text;
}

void Label::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (m_elideText) {
        setText(ElidedText(m_fullText));
    }
}
