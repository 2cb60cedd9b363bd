/*
 * Wires a LineEdit to a child WarnLabel: each textChanged signal goes to the label, which runs the
 * owner's verification function and shows or hides its icon. HasWarning and ShowWarning only query
 * that label or pop up its tool tip.
 */
#include "ui_kit/line_edit_with_warn_label.h"

#include <QHBoxLayout>

#include "ui_kit/warn_label.h"

LineEditWithWarnLabel::LineEditWithWarnLabel(QWidget* parent)
    : LineEdit(parent), m_layout(new QHBoxLayout(this)), m_warnLabel(new WarnLabel(this))
{
    // Keep typed text clear of the icon.
    const QMargins margins = textMargins();
    setTextMargins(margins.left(), margins.top(), 24, margins.bottom());
    connect(this, &QLineEdit::textChanged, m_warnLabel, &WarnLabel::OnTextChanged);
    m_layout->setContentsMargins(4, 2, 4, 4);
    m_layout->setAlignment(Qt::AlignRight);
    m_layout->addWidget(m_warnLabel);
}

void LineEditWithWarnLabel::SetContentVerificationFunction(std::function<QString(QString const&)> const& function)
{
    m_warnLabel->SetContentVerificationFunction(function);
    // The label ignores text while it has no function, so text entered before installation was
    // never checked until this call.
    m_warnLabel->OnTextChanged(text());
}

bool LineEditWithWarnLabel::HasWarning()
{
    return m_warnLabel->isVisible();
}

void LineEditWithWarnLabel::ShowWarning()
{
    m_warnLabel->ShowToolTip();
}
