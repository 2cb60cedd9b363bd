/*
 * Implements the file helpers declared beside it on top of POSIX calls and the GetRealPath and
 * GetExecutablePath utilities. Each failure becomes one Error line through the logger, under a
 * module name held in a process-wide atomic pointer. That name starts as "MapOffset" and can be
 * changed with SetFileHandlerLogModule. Every helper reads the name at the moment it logs, so a
 * change applies to all later lines.
 */
#include "common/file_handler.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "common/logger.h"
#include "common/utils.h"

namespace Tarn {

namespace {

// Constant-initialised, so set before any load-time initialiser runs; read by any thread.
std::atomic<const char*> g_fileHandlerLogModule{"MapOffset"};

}  // namespace

const char* FileHandlerLogModule()
{
    return g_fileHandlerLogModule.load();
}

void SetFileHandlerLogModule(const char* module)
{
    g_fileHandlerLogModule.store(module);
}

void LogFileHandlerError(const std::string& text)
{
    Logger::GetInstance().WriteLog(FileHandlerLogModule(), Error, text);
}

bool FileHander::IsFileExist(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts. A directory, a missing path
    // or a dangling link gives false.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FileHander::IsFileReadable(const std::string& path)
{
    // access checks against the real user and group ids of the process, not the effective ones.
    return access(path.c_str(), R_OK) == 0;
}

std::string FileHander::SplitDirectoryToGetFileName(const std::string& path)
{
    // Example: "a/b\\c.txt" gives "c.txt", and "dir/" gives an empty string because nothing
    // follows the separator.
    std::size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos) {
        return path;
    }
    return path.substr(separator + 1);
}

std::string FileHander::RelativePathToAbsolutePath(const std::string& path)
{
    std::string resolved = GetRealPath(path);
    if (resolved.empty()) {
        LogFileHandlerError("Failed to resolve the realpath from " + path);
        return path;
    }
    return resolved;
}

std::string FileHander::GetExecutablePath()
{
    // The whole executable path (not a cut one); failure is empty, never a guess.
    std::string directory = Tarn::GetExecutablePath();
    if (directory.empty()) {
        LogFileHandlerError("Failed to get executable path");
    }
    return directory;
}

std::string FileHander::ReadFile(const std::string& path)
{
    std::string resolved = GetRealPath(path);
    if (resolved.empty()) {
        LogFileHandlerError("Failed to resolve the realpath from " + path);
        return std::string();
    }
    // Binary mode, so line endings reach the caller untranslated.
    std::ifstream in(resolved, std::ios::in | std::ios::binary);
    if (!in.good()) {
        LogFileHandlerError("Failed to read content from " + path);
        return std::string();
    }
    // Reading to the end sets eofbit and failbit but not badbit, so the check below catches only a
    // real read error.
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        LogFileHandlerError("Failed to read content from " + path);
        return std::string();
    }
    return content;
}

}  // namespace Tarn
