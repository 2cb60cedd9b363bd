#include "ui_kit/plain_text_edit.h"

#include <algorithm>
#include <utility>

#include <QHBoxLayout>
#include <QTextCursor>
#include <QTextDocument>

#include "ui_kit/scroll_bar.h"
#include "ui_kit/style_sheet_resource.h"
#include "ui_kit/warn_label.h"

PlainTextEdit::PlainTextEdit(QWidget* parent)
    : QPlainTextEdit(parent),
      m_layout(new QHBoxLayout(this)),
      m_warnLabel(new WarnLabel(this)),
      m_verticalScrollBar(new ScrollBar(this)),
      m_horizontalScrollBar(new ScrollBar(this))
{
    setVerticalScrollBar(m_verticalScrollBar);
    setHorizontalScrollBar(m_horizontalScrollBar);
    SetKitStyleSheet(this, QStringLiteral(":/ui_kit_1_5/text_edit/style/plain_text_edit.qss"));
    connect(this, &QPlainTextEdit::textChanged, this, &PlainTextEdit::OnTextChanged);
    m_layout->setContentsMargins(4, 4, 12, 12);
    m_layout->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    m_layout->addWidget(m_warnLabel);
}

void PlainTextEdit::SetContentVerificationFunction(std::function<QString(QString const&)> const& function)
{
    m_warnLabel->SetContentVerificationFunction(function);
    OnTextChanged();
}

bool PlainTextEdit::HasWarning()
{
    return m_warnLabel->isVisible();
}

void PlainTextEdit::ShowWarning()
{
    m_warnLabel->ShowToolTip();
}

void PlainTextEdit::SetMaxTextLength(int length)
{
    m_maxTextLength = length;
}

namespace {

// The characters of `text` that a change of `previous` inserted, as the range
// [start, end). Where the inserted characters repeat their neighbours the
// range is ambiguous; it is then placed to end at the cursor when that fits,
// which is where typing and pasting leave it.
std::pair<int, int> InsertedRange(const QString& previous, const QString& text, int cursorPosition)
{
    const int oldLength = previous.length();
    const int length = text.length();
    const int common = std::min(oldLength, length);
    int prefix = 0;
    while (prefix < common && previous.at(prefix) == text.at(prefix)) {
        ++prefix;
    }
    int suffix = 0;
    while (suffix < common && previous.at(oldLength - 1 - suffix) == text.at(length - 1 - suffix)) {
        ++suffix;
    }
    const int boundedSuffix = std::min(suffix, common - prefix);
    int start = prefix;
    int end = length - boundedSuffix;
    const int width = end - start;
    if (width > 0 && width == length - oldLength) {
        // A pure insertion may start anywhere in [oldLength - suffix, prefix].
        const int atCursor = cursorPosition - width;
        if (atCursor >= oldLength - suffix && atCursor <= prefix) {
            start = atCursor;
            end = cursorPosition;
        }
    }
    return {start, end};
}

}  // namespace

void PlainTextEdit::OnTextChanged()
{
    const QString text = toPlainText();
    const int length = text.length();
    if (length > m_maxTextLength && m_maxTextLength >= 0) {
        int excess = length - m_maxTextLength;
        const std::pair<int, int> inserted = InsertedRange(m_previousText, text, textCursor().position());
        const int fromInserted = std::min(excess, inserted.second - inserted.first);

        QTextCursor cutter(document());
        // One undo step together with the edit that made the text too long.
        cutter.joinPreviousEditBlock();
        if (fromInserted > 0) {
            // Drop the end of what was just typed or pasted.
            cutter.setPosition(inserted.second - fromInserted);
            cutter.setPosition(inserted.second, QTextCursor::KeepAnchor);
            cutter.removeSelectedText();
            excess -= fromInserted;
        }
        if (excess > 0) {
            // Too long for another reason (a lowered maximum): cut the end.
            cutter.setPosition(m_maxTextLength);
            cutter.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cutter.removeSelectedText();
        }
        cutter.endEditBlock();
        ensureCursorVisible();
    }
    m_previousText = toPlainText();
    m_warnLabel->OnTextChanged(m_previousText);
}
