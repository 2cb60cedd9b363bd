#ifndef TARNVIEW_UI_KIT_PLAIN_TEXT_EDIT_H
#define TARNVIEW_UI_KIT_PLAIN_TEXT_EDIT_H

#include <QPlainTextEdit>

#include "ui_kit/content_verification.h"

class QHBoxLayout;
class ScrollBar;
class WarnLabel;

// Multi-line edit with a maximum length, the kit scroll bars and a warning
// icon in its lower right corner driven by the owner's verification function.
//
// Text beyond the maximum is refused from what was just typed or pasted: the
// end of the inserted text is dropped and the text the user already had stays.
// Only when the text is too long for another reason (a lowered maximum) is it
// cut at its end.
class PlainTextEdit : public QPlainTextEdit {
public:
    explicit PlainTextEdit(QWidget* parent = nullptr);

    // Installs the function and runs OnTextChanged at once, which also cuts
    // the text to the maximum length.
    void SetContentVerificationFunction(std::function<QString(QString const&)> const& function);
    bool HasWarning();
    void ShowWarning();
    // Takes effect at the next change of the text.
    void SetMaxTextLength(int length);
    void OnTextChanged();

private:
    QHBoxLayout* m_layout = nullptr;
    WarnLabel* m_warnLabel = nullptr;
    ScrollBar* m_verticalScrollBar = nullptr;
    ScrollBar* m_horizontalScrollBar = nullptr;
    int m_maxTextLength = 4000;
    // The text as the last run of OnTextChanged left it: comparing with it
    // tells which characters a change inserted.
    QString m_previousText;
};

#endif  // TARNVIEW_UI_KIT_PLAIN_TEXT_EDIT_H
