/*
 * Small process-wide helpers. They test string prefixes and suffixes, read the running
 * executable's name and directory from /proc/self, resolve real paths, split the local date and
 * time into zero-padded text fields, and print a message and exit when memory runs out.
 */
#include "common/utils.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace Tarn {

const char* const kMemoryExhaustedText =
    "Tarn exits due to insufficient memory. Free up the memory and restart the tool.";

bool StartWith(const std::string& text, const std::string& prefix)
{
    // The size check comes first, so compare never gets a length larger than the text. An empty
    // prefix always matches.
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndWith(const std::string& text, const std::string& suffix)
{
    if (suffix.size() > text.size()) {
        return false;
    }
    // "log.json" with suffix ".json" compares from position 3, the last five characters.
    return text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string GetExecutableName()
{
    // The first line of comm is the name as the kernel stores it, not the full path. Failure gives
    // an empty string.
    std::ifstream comm("/proc/self/comm");
    std::string name;
    if (!comm.is_open() || !std::getline(comm, name)) {
        return std::string();
    }
    return name;
}

std::string GetRealPath(const std::string& path)
{
    if (path.empty()) {
        return std::string();
    }
    // The buffer gets PATH_MAX plus one bytes, zeroed, so the result realpath writes always fits
    // and ends in NUL.
    std::vector<char> resolved(PATH_MAX + 1, '\0');
    if (realpath(path.c_str(), resolved.data()) == nullptr) {
        return std::string();
    }
    return std::string(resolved.data());
}

std::string GetExecutablePath()
{
    // A link text that fills the whole buffer may have been cut: refuse it rather
    // than hand out the directory of a shortened path.
    std::vector<char> buffer(PATH_MAX + 1, '\0');
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    // readlink adds no NUL and returns at most the size it was given. A length equal to that size
    // is taken as a possible cut.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size() - 1) {
        return std::string();
    }
    std::string target(buffer.data(), static_cast<std::size_t>(length));
    std::size_t slash = target.rfind('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    // "/opt/tool/bin/app" gives "/opt/tool/bin". A target directly under the root, "/app", gives
    // an empty string.
    return target.substr(0, slash);
}

DateTime FormatDateTime(const std::tm& calendar, int millisecond)
{
    auto field = [](int value, int width) {
        std::ostringstream out;
        out << std::setw(width) << std::setfill('0') << value;
        return out.str();
    };
    DateTime result;
    // tm_year counts from 1900 and tm_mon from 0. With tm_mon 0 and a millisecond of 7, the fields
    // become "01" and "007".
    result.year = std::to_string(calendar.tm_year + 1900);
    result.month = field(calendar.tm_mon + 1, 2);
    result.day = field(calendar.tm_mday, 2);
    result.hour = field(calendar.tm_hour, 2);
    result.minute = field(calendar.tm_min, 2);
    result.second = field(calendar.tm_sec, 2);
    result.millisecond = field(millisecond, 3);
    return result;
}

DateTime GetDateTime()
{
    // One reading for seconds and milliseconds, so a second boundary between two
    // readings cannot pair one second with the next second's milliseconds.
    struct timeval now {};
    gettimeofday(&now, nullptr);
    std::tm calendar {};
    time_t seconds = now.tv_sec;
    // localtime_r fills the caller's struct and does not use the shared static buffer of
    // localtime.
    localtime_r(&seconds, &calendar);
    return FormatDateTime(calendar, static_cast<int>(now.tv_usec / 1000));
}

void HandleMemoryException()
{
    std::cout << kMemoryExhaustedText << std::endl;
    // The message goes to standard output before the process ends with status 1.
    std::exit(1);
}

}  // namespace Tarn
