/*
 * Captures what is written to std::cout while a LogCapture lives and reads logger lines out of it.
 * The constructor installs a Buffer as cout's stream buffer. The Buffer keeps a copy of every
 * write and forwards it to the buffer it replaced, and the destructor puts that buffer back.
 * Entries flushes cout, copies the text under the buffer's lock and parses each newline-terminated
 * line; the module filters build on Entries.
 */
#include "support/log_capture.h"

#include <iostream>
#include <mutex>
#include <streambuf>

namespace TarnTest {

class LogCapture::Buffer : public std::streambuf {
public:
    explicit Buffer(std::streambuf* next) : next_(next) {}

    std::streambuf* Next() const { return next_; }

    std::string Text() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text_.clear();
    }

protected:
    // Reached for single characters; they go through xsputn so copying, forwarding and locking
    // happen in one place. EOF is acknowledged without writing anything.
    int_type overflow(int_type ch) override
    {
        if (traits_type::eq_int_type(ch, traits_type::eof())) {
            return traits_type::not_eof(ch);
        }
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }

    // One lock covers both the append and the forward, so concurrent writes keep their bytes
    // together in the copy and on the console. The full count is reported whatever next_ accepts.
    std::streamsize xsputn(const char* data, std::streamsize count) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text_.append(data, static_cast<size_t>(count));
        if (next_ != nullptr) {
            next_->sputn(data, count);
        }
        return count;
    }

    int sync() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return next_ != nullptr ? next_->pubsync() : 0;
    }

private:
    std::streambuf* next_;
    mutable std::mutex mutex_;
    std::string text_;
};

LogCapture::LogCapture() : buffer_(std::make_unique<Buffer>(std::cout.rdbuf()))
{
    // Flushing before the swap sends pending output to the old buffer rather than into the
    // capture.
    std::cout.flush();
    std::cout.rdbuf(buffer_.get());
}

LogCapture::~LogCapture()
{
    std::cout.flush();
    std::cout.rdbuf(buffer_->Next());
}

void LogCapture::Clear()
{
    // The flush lands pending output before the clear, so that output is dropped too.
    std::cout.flush();
    buffer_->Clear();
}

bool ParseLogLine(const std::string& line, LogEntry& entry)
{
    // "<date> <time> [<level>][<module>] <text>": the first " [" after the time opens the level.
    const size_t open = line.find(" [");
    if (open == std::string::npos) {
        return false;
    }
    // Trace: "d t [Warn][Converter] x" gives level "Warn", module "Converter" and text "x". A line
    // missing any of the three markers is rejected.
    const size_t levelEnd = line.find("][", open + 2);
    if (levelEnd == std::string::npos) {
        return false;
    }
    const size_t moduleEnd = line.find("] ", levelEnd + 2);
    if (moduleEnd == std::string::npos) {
        return false;
    }
    entry.level = line.substr(open + 2, levelEnd - open - 2);
    entry.module = line.substr(levelEnd + 2, moduleEnd - levelEnd - 2);
    entry.text = line.substr(moduleEnd + 2);
    return true;
}

std::vector<LogEntry> LogCapture::Entries() const
{
    std::cout.flush();
    const std::string text = buffer_->Text();
    std::vector<LogEntry> entries;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        // A trailing line without its newline stays unparsed until the newline arrives.
        if (end == std::string::npos) {
            break;
        }
        LogEntry entry;
        if (ParseLogLine(text.substr(start, end - start), entry)) {
            entries.push_back(entry);
        }
        start = end + 1;
    }
    return entries;
}

std::vector<LogEntry> LogCapture::Entries(const std::string& module) const
{
    std::vector<LogEntry> selected;
    for (auto& entry : Entries()) {
        if (entry.module == module) {
            selected.push_back(entry);
        }
    }
    return selected;
}

std::vector<std::string> LogCapture::Texts(const std::string& module) const
{
    std::vector<std::string> texts;
    for (auto& entry : Entries(module)) {
        texts.push_back(entry.text);
    }
    return texts;
}

}  // namespace TarnTest
