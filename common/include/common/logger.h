#ifndef TARN_COMMON_LOGGER_H
#define TARN_COMMON_LOGGER_H

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include "common/log_file.h"

namespace Tarn {

struct DateTime;

// Severity of a log statement; statements below the process threshold are dropped.
enum LogLevel : int32_t {
    Verbose = 0,
    Debug = 1,
    Info = 2,
    Warn = 3,
    Error = 4,
};

// Texts of every component's report of an unexpected exception (level Error); the
// first is followed by the exception's own message.
extern const char* const kUnexpectedExceptionWithInfo;
extern const char* const kUnexpectedException;

// Console sink: the line and a line feed on standard output, flushed.
class LogConsole {
public:
    void WriteLog(const std::string& line) const noexcept;
};

// The one logger of the process. Every component writes through WriteLog with a
// module name of its own; lines go to standard output and to the rotating log file.
class Logger {
public:
    static Logger& GetInstance();

    // A statement below the threshold costs one integer comparison.
    void WriteLog(const std::string& module, LogLevel level, const std::string& text) noexcept
    {
        if (level < threshold_) {
            return;
        }
        Write(module, level, text);
    }

    // Threshold check without building a line: the cheap path for dropped statements.
    bool IsEnabled(LogLevel level) const noexcept { return level >= threshold_; }

    LogLevel GetLogLevelFromEnv() const;

    // "YYYY-MM-DD hh:mm:ss.mmm [Level][Module] " of the current local time.
    std::string LogHeader(const std::string& levelName, const std::string& module) const;
    // The same header from given date and time texts.
    static std::string FormatHeader(const DateTime& dateTime, const std::string& levelName,
                                    const std::string& module);
    // The written line: header and text with control characters escaped (so a text
    // cannot forge further lines), cut to maxSize - 1 bytes and "..." when longer than
    // maxSize, never inside a UTF-8 sequence.
    static std::string BuildLine(const std::string& header, const std::string& text, std::size_t maxSize);
    // Control characters as C-style escapes ("\n", "\t", "\x1b"); other bytes unchanged.
    static std::string EscapeControlCharacters(const std::string& text);
    static const char* LevelName(LogLevel level) noexcept;

    static const std::map<LogLevel, std::string> logIndexToStrMap;
    static const std::map<std::string, LogLevel> logStrToIndexMap;

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

private:
    Logger();
    ~Logger() = default;

    void Write(const std::string& module, LogLevel level, const std::string& text) noexcept;

    LogLevel threshold_ = Info;
    LogFile logFile_;
    LogConsole logConsole_;
    std::mutex mutex_;
    std::string envName_;
};

// Stream-style front end: collects text and writes it as one statement when destroyed.
//   Tarn::LoggerStream("Comm", Tarn::Info) << "accepted " << n;
// Below the threshold nothing is formatted and no stream is built.
class LoggerStream {
public:
    LoggerStream(const std::string& module, LogLevel level);
    ~LoggerStream();

    template <typename T>
    LoggerStream& operator<<(const T& value)
    {
        if (enabled_) {
            Stream() << value;
        }
        return *this;
    }

    std::ostringstream& Stream()
    {
        if (!stream_) {
            stream_.emplace();
        }
        return *stream_;
    }

    LoggerStream(const LoggerStream&) = delete;
    LoggerStream& operator=(const LoggerStream&) = delete;

private:
    std::string module_;
    LogLevel level_;
    bool enabled_;
    std::optional<std::ostringstream> stream_;
};

}  // namespace Tarn

#endif
