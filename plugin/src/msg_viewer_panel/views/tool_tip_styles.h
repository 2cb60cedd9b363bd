#ifndef TARNVIEW_MSG_VIEWER_PANEL_VIEWS_TOOL_TIP_STYLES_H
#define TARNVIEW_MSG_VIEWER_PANEL_VIEWS_TOOL_TIP_STYLES_H

#include <QString>

namespace tarnview {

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
