#ifndef TARNVIEW_MSG_VIEWER_PANEL_VIEWS_VIEW_CONSTANTS_H
#define TARNVIEW_MSG_VIEWER_PANEL_VIEWS_VIEW_CONSTANTS_H

namespace tarnview {

// How often a display panel's views read the record's data again while the panel is shown:
// the table model, the key-value grids, the key-value status bars and the title bar.
constexpr int kViewRefreshMs = 100;

// The most characters of a value that a cell, a key-value item or their tool tips show; the
// title bar and the status bars warn of a longer value.
constexpr int kMaxShownText = 3000;

}  // namespace tarnview

#endif
