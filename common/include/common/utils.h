#ifndef TARN_COMMON_UTILS_H
#define TARN_COMMON_UTILS_H

#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>

#include "common/logger.h"

namespace Tarn {

// Local date and time as the texts that go into a log header.
struct DateTime {
    std::string year;
    std::string month;
    std::string day;
    std::string hour;
    std::string minute;
    std::string second;
    std::string millisecond;
};

// None of these free functions log: the log file uses them while the logger is
// being built or while it holds its mutex. Failure shows as an empty result.
bool StartWith(const std::string& text, const std::string& prefix);
bool EndWith(const std::string& text, const std::string& suffix);
// Process name: first line of /proc/self/comm (at most 15 characters).
std::string GetExecutableName();
// Canonical absolute path; empty when the path cannot be resolved.
std::string GetRealPath(const std::string& path);
// Directory of the running executable without trailing "/"; empty when the
// executable's link cannot be read whole or holds no "/".
std::string GetExecutablePath();
// Current local time, one clock reading for the calendar fields and the milliseconds.
DateTime GetDateTime();
// Formats given calendar fields and milliseconds (0..999) the way GetDateTime does.
DateTime FormatDateTime(const std::tm& calendar, int millisecond);

// Handler for std::set_new_handler: reports the lack of memory and ends the process with 1.
[[noreturn]] void HandleMemoryException();

extern const char* const kMemoryExhaustedText;

namespace UtilsFunctions {

// Converts a text to a number. The conversion is chosen by typeName: "int32_t",
// "double", "long double", anything else unsigned 64-bit. A text without a number
// or out of range gives 0 and a warning under the caller's module name.
template <typename T>
T StringToNumber(const std::string& text, const std::string& typeName, const std::string& module = "Utils")
{
    try {
        if (typeName == "int32_t") {
            return static_cast<T>(std::stoi(text));
        }
        if (typeName == "double") {
            return static_cast<T>(std::stod(text));
        }
        if (typeName == "long double") {
            return static_cast<T>(std::stold(text));
        }
        return static_cast<T>(std::stoull(text));
    } catch (const std::invalid_argument&) {
        Logger::GetInstance().WriteLog(module, Warn,
            "\"std::invalid_argument\" error occurred when converting the string to an integer. "
            "The integer will be set to 0.");
    } catch (const std::out_of_range&) {
        Logger::GetInstance().WriteLog(module, Warn,
            "\"std::out_of_range\" error occurred when converting the string to an integer. "
            "The integer will be set to 0.");
    }
    return static_cast<T>(0);
}

}  // namespace UtilsFunctions
}  // namespace Tarn

#endif
