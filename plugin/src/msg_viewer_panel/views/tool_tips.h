#ifndef TARNVIEW_MSG_VIEWER_PANEL_VIEWS_TOOL_TIPS_H
#define TARNVIEW_MSG_VIEWER_PANEL_VIEWS_TOOL_TIPS_H

#include <QString>

namespace tarnview {

// A tool-tip text broken into lines of 100 characters (no line feed at the end).
QString ToolTipFeedLine(QString text);

// A tool tip that Qt shows exactly as the text reads: a text that Qt would take for rich
// text (it comes from a message or a user) is escaped into rich text that shows it literally.
QString PlainToolTip(const QString& text);

// The two tool-tip rules that the editable label and the key-value item append to their
// labels' style sheets: light for the white panel background, dark for the black one.
inline QString LightToolTipStyle()
{
    return QStringLiteral("QToolTip {border: none;background-color: #ffffff; color:black; font-size:14px;}");
}
inline QString DarkToolTipStyle()
{
    return QStringLiteral("QToolTip {border: none;background-color: black; color:white; font-size:14px;}");
}

}  // namespace tarnview

#endif
