/*
 * Writes each log line through a check, rotate, open, append and close cycle on a ring of stored
 * files reached through a symbolic link. WriteLog drives the cycle. It ensures the directory
 * exists, then validates the link with CheckLogLinkFile or rebuilds it with RepairLogLinkFile. If
 * the line would take the current file to the size limit, RelinkLogFile points the link at the
 * next index and the open truncates that file. currentIndex_ and storedFilePath_ are shared state
 * rewritten by the link checks, so each step relies on the one before having refreshed them.
 * Problems are reported only through Print.
 */
#include "common/log_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <limits>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include <ros/param.h>
#include <ros/init.h>

#include "common/utils.h"

namespace Tarn {

namespace {

// Problems of the sink go to standard output: it runs under the logger's mutex and
// must never call the logger.
void Print(const std::string& text)
{
    try {
        // A stream with exceptions enabled may throw here; the message is then dropped so callers
        // stay noexcept.
        std::cout << text << '\n' << std::flush;
    } catch (...) {
    }
}

// The index text of a stored file name, read like std::stoi but without throwing:
// no number or a number out of the 32-bit range counts as 0.
int32_t ParseIndex(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    // Example: "3" gives 3; "x" leaves end at begin and gives 0; "99999999999" is outside the
    // int32 range and gives 0.
    long value = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        return 0;
    }
    return static_cast<int32_t>(value);
}

}  // namespace

LogFile::LogFile(uint32_t maxFileNumber, int32_t maxFileSize, uint32_t maxLogContentSize, const std::string& prefix)
    : maxFileNumber_(maxFileNumber), maxFileSize_(maxFileSize), maxLogContentSize_(maxLogContentSize), prefix_(prefix)
{
}

LogFile::~LogFile()
{
    CloseLogFile();
}

void LogFile::Init()
{
    std::string processName = GetExecutableName();
    std::string root;
    std::string logName;
    if (processName != "rviz") {
        // An unreadable executable path leaves the root empty: never fall back to
        // "/../", which would put the logs under the file-system root.
        std::string exeDir = GetExecutablePath();
        if (!exeDir.empty()) {
            root = GetRealPath(exeDir + "/../");
        }
        logName = processName;
    } else {
        // Inside rviz the data server's "tarnPath" names the installation root; it is
        // read in the namespace of rviz's node, and only once ROS is initialised.
        if (ros::isInitialized()) {
            try {
                ros::param::get("tarnPath", root);
            } catch (...) {
                root.clear();
            }
        }
        // An unset or unresolvable parameter leaves root empty, and the check below then stops
        // initialisation.
        root = GetRealPath(root);
        logName = "tarnview";
    }
    if (root.empty() || logName.empty()) {
        Print("tarnRootPath is empty, initialize LogFile failed");
        return;
    }
    InitWithRoot(root, logName);
}

void LogFile::InitWithRoot(const std::string& root, const std::string& logName)
{
    root_ = root;
    logName_ = logName;
    logDirectory_ = root_ + "/log/";
    linkPath_ = logDirectory_ + logName_ + ".log";
    // Example: root "/opt/t" and name "srv" give the directory "/opt/t/log/" and the link
    // "/opt/t/log/srv.log".
    initialized_ = !root_.empty() && !logName_.empty();
    if (!initialized_) {
        Print("tarnRootPath is empty, initialize LogFile failed");
    }
}

void LogFile::WriteLog(const std::string& line) noexcept
{
    try {
        // Without initialisation the logger still prints every line on the console; only the file
        // is skipped.
        if (!initialized_) {
            Print("LogFile is not initialized, will not write log to file.");
            return;
        }
        if (!CheckAndCreateDirectory(logDirectory_)) {
            return;
        }
        // A missing or dangling link, or one whose target breaks the naming pattern, is replaced
        // by a link to index 0. A successful check also refreshes storedFilePath_ and
        // currentIndex_, which RelinkLogFile reads.
        if (!CheckLogLinkFile() && !RepairLogLinkFile()) {
            return;
        }
        // stat follows the link, so this is the size of the current stored file. A missing file
        // gives the uint32 maximum, which is left out of the sum.
        uint32_t size = GetFileSize(linkPath_);
        // The +1 is the line feed that WriteFile appends. Example: with a 52428800-byte limit, a
        // file of 52428700 bytes and a 99-byte line give a total of 52428800, so the ring rotates
        // before writing.
        uint64_t total = static_cast<uint64_t>(line.size()) + 1;
        if (size != std::numeric_limits<uint32_t>::max()) {
            total += size;
        }
        // A negative limit never rotates.
        if (maxFileSize_ >= 0 && total >= static_cast<uint64_t>(maxFileSize_)) {
            if (!RelinkLogFile()) {
                Print("Relink log file failed. will not write log to file.");
                return;
            }
            // The next stored file may still hold an earlier round of the ring, so it is emptied
            // on open.
            truncateOnOpen_ = true;
        } else {
            truncateOnOpen_ = false;
        }
        if (OpenLogFile()) {
            WriteFile(line);
            CloseLogFile();
        } else {
            Print("Open file failed, will not write log to file.");
        }
    } catch (...) {
        CloseLogFile();
    }
}

bool LogFile::CheckAndCreateDirectory(const std::string& dir) const
{
    if (access(dir.c_str(), W_OK) == 0) {
        return true;
    }
    // mkdir creates only the last path component, so this fails when the installation root itself
    // is missing.
    if (mkdir(dir.c_str(), 0700) == 0) {
        // The umask may have taken bits away; the log directory is the owner's alone.
        chmod(dir.c_str(), 0700);
        return true;
    }
    Print("Create " + dir + " failed, will not write log to file.");
    return false;
}

bool LogFile::CheckLogLinkFile()
{
    std::vector<char> buffer(4096, '\0');
    // One byte is kept spare. readlink does not terminate the text, so the returned length bounds
    // the copy.
    ssize_t length = readlink(linkPath_.c_str(), buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        return false;
    }
    storedFilePath_.assign(buffer.data(), static_cast<std::size_t>(length));
    // A link whose stored file is gone counts as broken, so this line rebuilds it at index 0.
    if (access(storedFilePath_.c_str(), F_OK) != 0) {
        return false;
    }
    return IsLogFileNameValid(storedFilePath_);
}

bool LogFile::RepairLogLinkFile()
{
    // Repair restarts the ring at index 0 and deletes any file already stored under that name, so
    // the link leads to a fresh file.
    currentIndex_ = 0;
    GenStoreLogFileName();
    unlink(storedFilePath_.c_str());
    unlink(linkPath_.c_str());
    if (symlink(storedFilePath_.c_str(), linkPath_.c_str()) == 0) {
        return true;
    }
    Print("Create log file link failed, file: " + storedFilePath_ + ", link: " + linkPath_);
    return false;
}

bool LogFile::IsLogFileNameValid(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return false;
    }
    const std::string name = path.substr(slash + 1);
    std::size_t first = name.find('_');
    // The name must be prefix_, '_', an index, '_', logName_ and ".log". Example: ".bak_3_srv.log"
    // with prefix ".bak" and name "srv" passes and sets currentIndex_ to 3.
    if (first == std::string::npos || name.compare(0, first, prefix_) != 0 || first != prefix_.size()) {
        return false;
    }
    std::size_t second = name.find('_', first + 1);
    if (second == std::string::npos) {
        return false;
    }
    if (name.compare(second + 1, std::string::npos, logName_ + ".log") != 0) {
        return false;
    }
    // This side effect on currentIndex_ is what both the link check and RelinkLogFile rely on.
    currentIndex_ = static_cast<uint32_t>(ParseIndex(name.substr(first + 1, second - first - 1)));
    return true;
}

void LogFile::GenStoreLogFileName()
{
    storedFilePath_ = logDirectory_ + prefix_ + "_" + std::to_string(currentIndex_) + "_" + logName_ + ".log";
}

bool LogFile::RelinkLogFile()
{
    currentIndex_ = 0;
    uint32_t next = 0;
    if (IsLogFileNameValid(storedFilePath_)) {
        // Steps through 0 to maxFileNumber_ - 1 and wraps; with five files, index 4 is followed by
        // 0. A stored name that does not fit the pattern restarts at 0.
        next = currentIndex_ < maxFileNumber_ - 1 ? currentIndex_ + 1 : 0;
    }
    // If the old link cannot be removed, it stays as it was and this line is not written.
    if (unlink(linkPath_.c_str()) != 0) {
        return false;
    }
    currentIndex_ = next;
    GenStoreLogFileName();
    return symlink(storedFilePath_.c_str(), linkPath_.c_str()) == 0;
}

uint32_t LogFile::GetFileSize(const std::string& path) const
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::numeric_limits<uint32_t>::max();
    }
    // Sizes of 4 GiB or more are capped one below the maximum, so they are not confused with the
    // value for a failed stat.
    if (static_cast<uint64_t>(info.st_size) >= std::numeric_limits<uint32_t>::max()) {
        return std::numeric_limits<uint32_t>::max() - 1;
    }
    return static_cast<uint32_t>(info.st_size);
}

bool LogFile::OpenLogFile()
{
    // Drops any descriptor left over from an earlier line.
    CloseLogFile();
    // Created with 0600 from the start, so the file is never readable by others,
    // not even between open and chmod.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncateOnOpen_ ? O_TRUNC : O_APPEND);
    // Opening the link path follows it, so the stored file that the link names is the one created
    // or written.
    fd_ = open(linkPath_.c_str(), flags, 0600);
    if (fd_ < 0) {
        Print("Open log file fail: " + linkPath_);
        return false;
    }
    // The mode given to open applies only on creation; fchmod also narrows a stored file that
    // already existed with wider permissions.
    if (fchmod(fd_, 0600) != 0) {
        Print("chmod " + linkPath_ + " file failed, will not write log.");
        CloseLogFile();
        return false;
    }
    return true;
}

void LogFile::WriteFile(const std::string& line)
{
    if (fd_ < 0) {
        return;
    }
    std::string data;
    data.reserve(line.size() + 1);
    // Line and line feed are built as one buffer, so a single write call usually appends the whole
    // line.
    data.append(line).push_back('\n');
    const char* cursor = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t written = write(fd_, cursor, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Any other write error drops the rest of the line without a report.
            return;
        }
        cursor += written;
        left -= static_cast<std::size_t>(written);
    }
}

void LogFile::CloseLogFile()
{
    if (fd_ >= 0) {
        close(fd_);
        // Reset so that a second close, from the destructor or from the catch in WriteLog, does
        // nothing.
        fd_ = -1;
    }
}

}  // namespace Tarn
