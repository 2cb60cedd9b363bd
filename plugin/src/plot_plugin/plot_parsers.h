#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_PARSERS_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_PARSERS_H

#include <map>
#include <string>

#include "msg_viewer_panel/data/msg_parsers.h"

namespace tarnview {

// The plot's per-topic parser cache: one parser per topic, built from the definition its
// first message carries, and one slot with the topic's newest flattened message. A slot
// keeps its address while the cache lives, so readers hold pointers to it. A message is
// parsed into scratch storage and swapped in only when it parses, so a failed message
// leaves the previous one readable; a message of another type or MD5 sum than the
// topic's first is refused before parsing. GUI thread only.
class PlotParsers : public MsgParsers {
public:
    using DeserializedMsg = MsgParsers::DeserializedMsg;
    using CachedPack = MsgParsers::CachedPack;
};

using PlotTopicToMsg = std::map<std::string, const PlotParsers::DeserializedMsg*>;

}  // namespace tarnview

#endif
