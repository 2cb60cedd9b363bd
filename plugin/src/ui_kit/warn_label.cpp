/*
 * An IconLabel with the warning image, hidden from construction until a verification function
 * returns non-empty text.
 */
#include "ui_kit/warn_label.h"

WarnLabel::WarnLabel(QWidget* parent) : IconLabel("url(:/ui_kit_1_5/icons/warning.png)", parent)
{
    hide();
}

void WarnLabel::SetContentVerificationFunction(std::function<QString(QString const&)> const& function)
{
    m_contentVerificationFunction = function;
}

void WarnLabel::OnTextChanged(const QString& text)
{
    // Without a function every text is ignored and the icon keeps its current state.
    if (!m_contentVerificationFunction) {
        return;
    }
    const QString warning = m_contentVerificationFunction(text);
    SetToolTip(warning);
    if (!warning.isEmpty()) {
        show();
    } else {
        hide();
        HideToolTip();
    }
}
