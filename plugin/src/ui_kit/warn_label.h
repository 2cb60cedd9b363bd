#ifndef TARNVIEW_UI_KIT_WARN_LABEL_H
#define TARNVIEW_UI_KIT_WARN_LABEL_H

#include "ui_kit/content_verification.h"
#include "ui_kit/icon_label.h"

// The warning icon of a validated input. The input hands every new text to
// OnTextChanged; the icon shows while the owner's verification function
// reports a warning, and the warning text is the icon's tool tip.
class WarnLabel : public IconLabel {
public:
    explicit WarnLabel(QWidget* parent = nullptr);

    // Replaces the function; validates nothing by itself.
    void SetContentVerificationFunction(std::function<QString(QString const&)> const& function);
    void OnTextChanged(const QString& text);

private:
    ContentVerificationFunction m_contentVerificationFunction;
};

#endif  // TARNVIEW_UI_KIT_WARN_LABEL_H
