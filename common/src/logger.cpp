/*
 * Implements the process logger, a lazily created singleton that is never destroyed. Its threshold
 * is read once from QBX_TOOL_LOG_LEVEL when it is constructed. A statement at or above the
 * threshold becomes one line outside the lock: a timestamp header, the escaped text and a cap of
 * 2048 bytes. Under the mutex the line then goes first to the console and then to the rotating
 * LogFile, so whole lines from different threads never interleave. LoggerStream collects a
 * statement through operator<< and passes it to WriteLog when it goes out of scope.
 */
#include "common/logger.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "common/utils.h"

namespace Tarn {

namespace {
constexpr uint32_t kMaxLogFileNumber = 5;
// 50 MiB per stored file; with five files the ring holds about 250 MB at most.
constexpr int32_t kMaxLogFileSize = 52428800;
// Longest written line in bytes, header included; BuildLine cuts longer lines.
constexpr uint32_t kMaxLogContentSize = 2048;
constexpr const char* kStoredFilePrefix = ".bak";
constexpr const char* kLogLevelEnvName = "QBX_TOOL_LOG_LEVEL";
}  // namespace

const char* const kUnexpectedExceptionWithInfo =
    "An unexpected exception occurs during service processing. Check whether the data is correct. "
    "The exception information is as follows: ";
const char* const kUnexpectedException =
    "An unexpected exception occurs during service processing. Check whether the data is correct.";

const std::map<LogLevel, std::string> Logger::logIndexToStrMap = {
    {Verbose, "Verbose"}, {Debug, "Debug"}, {Info, "Info"}, {Warn, "Warn"}, {Error, "Error"},
};

const std::map<std::string, LogLevel> Logger::logStrToIndexMap = {
    {"Verbose", Verbose}, {"Debug", Debug}, {"Info", Info}, {"Warn", Warn}, {"Error", Error},
};

void LogConsole::WriteLog(const std::string& line) const noexcept
{
    try {
        std::cout << line << '\n' << std::flush;
    } catch (...) {
        // Standard output with exceptions enabled by someone else: the line is lost.
    }
}

Logger& Logger::GetInstance()
{
    // Never destroyed: threads and static destructors of other components may still
    // log while the process exits. Between lines the logger holds no open file.
    static Logger* instance = new Logger();
    return *instance;
}

Logger::Logger()
    : threshold_(Info),
      logFile_(kMaxLogFileNumber, kMaxLogFileSize, kMaxLogContentSize, kStoredFilePrefix),
      envName_(kLogLevelEnvName)
{
    // Read once: changing the environment variable later has no effect on a running process.
    threshold_ = GetLogLevelFromEnv();
    // Init runs during the construction of the singleton. This is why the file sink and the
    // utilities it calls must not log.
    logFile_.Init();
}

const char* Logger::LevelName(LogLevel level) noexcept
{
    // Not through the maps: a component's static initialiser may log before this
    // file's own static tables are built.
    switch (level) {
        case Verbose: return "Verbose";
        case Debug: return "Debug";
        case Info: return "Info";
        case Warn: return "Warn";
        case Error: return "Error";
    }
    return "";
}

LogLevel Logger::GetLogLevelFromEnv() const
{
    // secure_getenv returns null in set-user-ID or set-group-ID processes, which then run at Info.
    const char* value = secure_getenv(kLogLevelEnvName);
    if (value == nullptr) {
        return Info;
    }
    const std::string text(value);
    // Only the exact capitalised names match; "debug" or "DEBUG" falls back to Info.
    for (LogLevel level : {Verbose, Debug, Info, Warn, Error}) {
        if (text == LevelName(level)) {
            return level;
        }
    }
    return Info;
}

std::string Logger::FormatHeader(const DateTime& dateTime, const std::string& levelName, const std::string& module)
{
    std::string header;
    header.reserve(32 + levelName.size() + module.size());
    header.append(dateTime.year).append("-").append(dateTime.month).append("-").append(dateTime.day);
    header.append(" ").append(dateTime.hour).append(":").append(dateTime.minute).append(":");
    header.append(dateTime.second).append(".").append(dateTime.millisecond);
    header.append(" [").append(levelName).append("][").append(module).append("] ");
    return header;
}

std::string Logger::LogHeader(const std::string& levelName, const std::string& module) const
{
    return FormatHeader(GetDateTime(), levelName, module);
}

std::string Logger::EscapeControlCharacters(const std::string& text)
{
    // The first scan finds the first control byte. A text without one is returned as it is,
    // without rebuilding it byte by byte.
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            break;
        }
        ++i;
    }
    if (i == text.size()) {
        return text;
    }
    static const char kHex[] = "0123456789abcdef";
    // Bytes before the first control byte are copied whole. Example: "a\tb" becomes "a\\tb", and
    // byte 0x1b becomes "\x1b". Bytes from 0x80 up pass through, so UTF-8 stays intact.
    std::string out(text, 0, i);
    out.reserve(text.size() + 8);
    for (; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 0x0f];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

std::string Logger::BuildLine(const std::string& header, const std::string& text, std::size_t maxSize)
{
    std::string line = EscapeControlCharacters(header);
    line += EscapeControlCharacters(text);
    // A maxSize of 0 disables the cap. Escaping runs first, so the cap counts escaped bytes.
    if (maxSize == 0 || line.size() <= maxSize) {
        return line;
    }
    // Example: with maxSize 2048, a 3000-byte line is cut to 2047 bytes and then gets "...", 2050
    // bytes in all.
    std::size_t cut = maxSize - 1;
    // When the first dropped byte continues a UTF-8 sequence, drop that sequence
    // whole. A lead byte lies at most three bytes back; without one the text is not
    // UTF-8 there and is cut where it is.
    if ((static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
        // Example: cut 2047 with a three-byte character at 2045 to 2047. Bytes 2047 and 2046 are
        // continuation bytes and byte 2045 is the lead byte, so cut becomes 2045 and the whole
        // character is dropped.
        for (std::size_t back = 1; back <= 3 && back <= cut; ++back) {
            unsigned char c = static_cast<unsigned char>(line[cut - back]);
            if ((c & 0xC0) == 0xC0) {
                cut -= back;
                break;
            }
            if ((c & 0xC0) != 0x80) {
                break;
            }
        }
    }
    line.resize(cut);
    line += "...";
    return line;
}

void Logger::Write(const std::string& module, LogLevel level, const std::string& text) noexcept
{
    try {
        const std::string line =
            BuildLine(LogHeader(LevelName(level), module), text, logFile_.GetMaxLogContentSize());
        // The line is built before locking, so one thread's formatting does not hold up others.
        // The lock keeps the console and file writes of each line together.
        std::lock_guard<std::mutex> lock(mutex_);
        logConsole_.WriteLog(line);
        logFile_.WriteLog(line);
    } catch (...) {
        // Out of memory while building the line: the statement is lost, the caller goes on.
    }
}

LoggerStream::LoggerStream(const std::string& module, LogLevel level)
    : level_(level), enabled_(Logger::GetInstance().IsEnabled(level))
{
    // A disabled stream copies no module name and never builds its ostringstream.
    if (enabled_) {
        module_ = module;
    }
}

LoggerStream::~LoggerStream()
{
    if (!enabled_) {
        return;
    }
    try {
        // Passes through WriteLog, which repeats the threshold check. A statement into which
        // nothing was streamed logs an empty text.
        Logger::GetInstance().WriteLog(module_, level_, stream_ ? stream_->str() : std::string());
    } catch (...) {
    }
}

}  // namespace Tarn
