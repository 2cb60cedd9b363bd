#ifndef TARNVIEW_RECORD_VIDEO_DATA_RECORDING_LOG_H
#define TARNVIEW_RECORD_VIDEO_DATA_RECORDING_LOG_H

// The log lines of the recording subsystem, shared by its sources (not installed,
// not used outside record_video_data): every line goes to the logger under one module,
// and the texts several sources share.

#include <string>

#include "common/module_log.h"

namespace tarnview {

inline constexpr char kRecordingModule[] = "RecordVideoDataTool";
inline constexpr ModuleLog LogRecording{kRecordingModule};

namespace recording_log {

// A set-up step of an encoder or of the overlay filter that could not get its object.
inline std::string EncoderSetupFailure(const char* what)
{
    return std::string("Failed to initialize the encoder: ") + what +
           ". Memory may be insufficient. Release memory and restart Tarn.";
}

inline std::string FilterSetupFailure(const char* what)
{
    return std::string("Failed to initialize the filter: ") + what +
           ". Memory may be insufficient. Release memory and restart Tarn.";
}

// An FFmpeg call that failed with a code.
inline std::string FfmpegFailure(const char* what, int code)
{
    return std::string(what) + " FFmpeg error type: " + std::to_string(code) +
           ". See the Tarn User Guide for details.";
}

} // namespace recording_log
} // namespace tarnview

#endif
