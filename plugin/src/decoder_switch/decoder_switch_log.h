#ifndef TARNVIEW_DECODER_SWITCH_DECODER_SWITCH_LOG_H
#define TARNVIEW_DECODER_SWITCH_DECODER_SWITCH_LOG_H

#include "common/module_log.h"

namespace tarnview {

// The log lines of the decoder switch, and of the processor load readings of the other video tools.
inline constexpr char kDecoderSwitchModule[] = "DecodeSwitch";
inline constexpr ModuleLog LogDecoderSwitch{kDecoderSwitchModule};

} // namespace tarnview

#endif
