#ifndef TARNVIEW_ROUTE_PLANNER_ROUTE_PLANNER_LOG_H
#define TARNVIEW_ROUTE_PLANNER_ROUTE_PLANNER_LOG_H

#include "common/module_log.h"

namespace tarnview {

// The log lines of the route planner panel.
inline constexpr char kRoutePlannerModule[] = "RoutePlanner";
inline constexpr ModuleLog LogRoutePlanner{kRoutePlannerModule};

} // namespace tarnview

#endif
