#ifndef TARN_COMMON_LOG_FILE_H
#define TARN_COMMON_LOG_FILE_H

#include <cstdint>
#include <string>

namespace Tarn {

// File sink of the logger: a ring of five files "log/.bak_<i>_<name>.log" under the
// installation root, reached through the link "log/<name>.log" that names the current
// one. Every line re-checks directory and link (they may be changed from outside),
// rotates when the current file would reach the size limit, and opens, appends and
// closes the file. Problems are printed on standard output, never logged: the sink
// runs under the logger's mutex. Not thread-safe by itself.
class LogFile {
public:
    LogFile(uint32_t maxFileNumber, int32_t maxFileSize, uint32_t maxLogContentSize, const std::string& prefix);
    ~LogFile();

    // Chooses root and log name from the process (its executable, or "tarnPath" in rviz).
    void Init();
    // Same with a given root and log name (tests and tools that know their root).
    void InitWithRoot(const std::string& root, const std::string& logName);
    void WriteLog(const std::string& line) noexcept;
    uint32_t GetMaxLogContentSize() const { return maxLogContentSize_; }

    bool IsInitialized() const { return initialized_; }
    const std::string& GetLogDirectory() const { return logDirectory_; }
    const std::string& GetLinkPath() const { return linkPath_; }
    uint32_t GetCurrentIndex() const { return currentIndex_; }
    // Lowers the rotation size, so a test can fill the ring without writing 250 MB.
    void SetMaxFileSize(int32_t bytes) { maxFileSize_ = bytes; }

    bool CheckAndCreateDirectory(const std::string& dir) const;
    bool CheckLogLinkFile();
    bool RepairLogLinkFile();
    bool IsLogFileNameValid(const std::string& path);
    void GenStoreLogFileName();
    bool RelinkLogFile();
    uint32_t GetFileSize(const std::string& path) const;
    bool OpenLogFile();
    void WriteFile(const std::string& line);
    void CloseLogFile();

    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

private:
    std::string root_;
    std::string logDirectory_;
    uint32_t maxFileNumber_;
    int32_t maxFileSize_;
    uint32_t maxLogContentSize_;
    std::string linkPath_;
    std::string storedFilePath_;
    uint32_t currentIndex_ = 0;
    int fd_ = -1;
    std::string prefix_;
    std::string logName_;
    bool initialized_ = false;
    bool truncateOnOpen_ = false;
};

}  // namespace Tarn

#endif
