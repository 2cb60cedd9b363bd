#ifndef TARNVIEW_UI_KIT_LINE_EDIT_WITH_WARN_LABEL_H
#define TARNVIEW_UI_KIT_LINE_EDIT_WITH_WARN_LABEL_H

#include "ui_kit/content_verification.h"
#include "ui_kit/line_edit.h"

class QHBoxLayout;
class WarnLabel;

// Line edit that validates every change with the owner's function and shows
// a warning icon at its right end while the text is invalid.
class LineEditWithWarnLabel : public LineEdit {
public:
    explicit LineEditWithWarnLabel(QWidget* parent = nullptr);

    // Installs the function and validates the current text at once.
    void SetContentVerificationFunction(std::function<QString(QString const&)> const& function);
    // True while the warning icon is visible (so only while the edit is shown).
    bool HasWarning();
    // Pops up the warning text above the icon.
    void ShowWarning();

private:
    QHBoxLayout* m_layout = nullptr;
    WarnLabel* m_warnLabel = nullptr;
};

#endif  // TARNVIEW_UI_KIT_LINE_EDIT_WITH_WARN_LABEL_H
