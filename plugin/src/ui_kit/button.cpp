/*
 * Push button whose own events pass through a kit tool tip filter; SetToolTip sets that tool tip's
 * text, not Qt's.
 */
#include "ui_kit/button.h"

#include "ui_kit/tool_tip.h"

Button::Button(QWidget* parent) : QPushButton(parent), m_toolTip(new ToolTip(this))
{
    Init();
}

Button::Button(const QString& text, QWidget* parent) : QPushButton(text, parent), m_toolTip(new ToolTip(this))
{
    Init();
}

void Button::Init()
{
    // Maximum policy: never wider or taller than its size hint.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    installEventFilter(m_toolTip);
}

void Button::SetToolTip(const QString& text)
{
    m_toolTip->SetText(text);
}

void Button::SetSize(int width, int height)
{
    setFixedSize(width, height);
}
