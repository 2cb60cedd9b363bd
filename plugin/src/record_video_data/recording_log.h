#ifndef TARNVIEW_RECORD_VIDEO_DATA_RECORDING_LOG_H
#define TARNVIEW_RECORD_VIDEO_DATA_RECORDING_LOG_H

// The log lines of the recording subsystem, shared by its sources (not installed,
// not used outside record_video_data): every line goes to the logger under one module.

#include <exception>
#include <string>

#include "common/logger.h"

namespace tarnview {
namespace recording_log {

constexpr const char* kModule = "RecordVideoDataTool";

inline void Log(Tarn::LogLevel level, const std::string& text)
{
    Tarn::Logger::GetInstance().WriteLog(kModule, level, text);
}

inline void LogError(const std::string& text)
{
    Log(Tarn::Error, text);
}

// A caught exception in the shared wording; null for one that is no std::exception.
inline void LogException(const std::exception* exception)
{
    if (exception != nullptr) {
        LogError(std::string(Tarn::kUnexpectedExceptionWithInfo) + exception->what());
    } else {
        LogError(Tarn::kUnexpectedException);
    }
}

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
