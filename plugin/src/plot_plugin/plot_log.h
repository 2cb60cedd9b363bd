#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_LOG_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_LOG_H

#include "common/module_log.h"

namespace tarnview {

// The log lines of the plot panel.
inline constexpr char kPlotModule[] = "Plot";
inline constexpr ModuleLog LogPlot{kPlotModule};

} // namespace tarnview

#endif
