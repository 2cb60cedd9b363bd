/*
 * Prepares tool-tip texts: one splits long text into 100-character lines, the other makes Qt show
 * markup-like text literally.
 */
#include "msg_viewer_panel/views/tool_tips.h"

#include <QTextDocument>

namespace tarnview {

namespace {
const int kToolTipLine = 100;
}  // namespace

QString ToolTipFeedLine(QString text)
{
    if (text.size() <= kToolTipLine) {
        return text;
    }
    QString lines;
    // One line feed per full 100 characters: 250 characters give 250 + 2 = 252.
    lines.reserve(text.size() + text.size() / kToolTipLine);
    for (int start = 0; start < text.size(); start += kToolTipLine) {
        if (start > 0) {
            lines.append(QChar('\n'));
        }
        lines.append(text.midRef(start, kToolTipLine));
    }
    return lines;
}

QString PlainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    // Rich text that shows the characters as they are, line feeds included.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace tarnview
