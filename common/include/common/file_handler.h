#ifndef TARN_COMMON_FILE_HANDLER_H
#define TARN_COMMON_FILE_HANDLER_H

#include <string>

namespace Tarn {

// Module name under which the file and JSON helpers log: "MapOffset" (the data server's)
// until a process sets its own; the plug-in library sets "FileHandler" while it loads.
const char* FileHandlerLogModule();
// `module` must outlive every later log line; set before any helper runs.
void SetFileHandlerLogModule(const char* module);

// One Error line under FileHandlerLogModule().
void LogFileHandlerError(const std::string& text);

// File operations that log their failures at level Error.
class FileHander {
public:
    // The path leads (links followed) to a regular file.
    static bool IsFileExist(const std::string& path);
    // The process may read the path.
    static bool IsFileReadable(const std::string& path);
    // The part after the last "/" or "\\"; the whole path without either; empty when it ends with one.
    static std::string SplitDirectoryToGetFileName(const std::string& path);
    // Canonical absolute path; on failure the path unchanged, after a log line.
    static std::string RelativePathToAbsolutePath(const std::string& path);
    // Directory of the running executable; empty after a log line on failure.
    static std::string GetExecutablePath();
    // Whole content of the file, byte for byte; empty after a log line on failure.
    static std::string ReadFile(const std::string& path);
};

}  // namespace Tarn

#endif
