#ifndef TARN_SERVER_LOG_TEXTS_H
#define TARN_SERVER_LOG_TEXTS_H

#include <string>

#include "common/logger.h"

namespace Tarn {

// The log module of the transport's lines and of the packet checks.
inline constexpr const char* COMM_MODULE = "Comm";
// Logged for an exception that reaches the main thread, the listening thread or a worker loop;
// for a standard exception " The exception information is as follows: " and its own text follow.
inline constexpr const char* EXCEPTION_TEXT =
    "An unexpected exception occurs during service processing. Check whether the data is correct.";

// One line of the transport's log module.
inline void LogComm(LogLevel level, const std::string& text)
{
    Logger::GetInstance().WriteLog(COMM_MODULE, level, text);
}

}  // namespace Tarn

#endif
