#ifndef TARN_TEST_SUPPORT_LOG_CAPTURE_H
#define TARN_TEST_SUPPORT_LOG_CAPTURE_H

// Records the logger's console lines while it lives. The logger writes every line to
// std::cout; the capture puts its own stream buffer behind std::cout (passing every byte
// on to the previous one, so the output still shows) and restores it when destroyed.
// Use one capture at a time.

#include <memory>
#include <string>
#include <vector>

namespace TarnTest {

struct LogEntry {
    std::string level;   // "Error", "Warn", ...
    std::string module;  // "Converter", "DataValidation", ...
    std::string text;    // the text as the component wrote it
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();

    // Every complete line seen so far, parsed; lines that are not logger lines are skipped.
    std::vector<LogEntry> Entries() const;
    // Only the entries of one module.
    std::vector<LogEntry> Entries(const std::string& module) const;
    // Texts of one module's entries, in order.
    std::vector<std::string> Texts(const std::string& module) const;
    // Forgets what has been captured so far.
    void Clear();

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

private:
    class Buffer;
    std::unique_ptr<Buffer> buffer_;
};

// Splits one logger line "<date> <time> [<level>][<module>] <text>". False when the line
// does not have that form.
bool ParseLogLine(const std::string& line, LogEntry& entry);

}  // namespace TarnTest

#endif
