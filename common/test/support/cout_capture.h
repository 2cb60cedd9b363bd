#ifndef TARNVIEW_TEST_SUPPORT_COUT_CAPTURE_H
#define TARNVIEW_TEST_SUPPORT_COUT_CAPTURE_H

// The logger's console output, held for a test to read. Header-only: the sanitizer builds
// compile the test sources without the support library.

#include <iostream>
#include <sstream>
#include <string>

#include "support/child_process.h"

namespace tarnview_test {

// Everything written to std::cout (the logger's console) while it lives.
class CoutCapture {
public:
    CoutCapture() : old(std::cout.rdbuf(buffer.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(old); }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;

    // Lines that contain the text.
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : TarnTest::SplitLines(buffer.str())) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    std::string Text() const { return buffer.str(); }

private:
    std::ostringstream buffer;
    std::streambuf* old;
};

} // namespace tarnview_test

#endif
