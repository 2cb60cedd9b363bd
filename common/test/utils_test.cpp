/*
 * Tests for the Tarn string, path, time, file and number helpers. Helpers that report failures
 * print a log line to standard output, so Captured records that output and EndsWithLine compares
 * only its last line, which lets earlier output pass. Every temporary directory is passed through
 * GetRealPath first, so expected paths are built from the same resolved prefix as the helpers'
 * results.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_handler.h"
#include "common/utils.h"
#include "support/child_process.h"

using namespace TarnTest;

namespace {

// Runs f with standard output captured and returns what it printed.
template <typename F>
std::string Captured(F f)
{
    // Only one capture can be active at a time, and it ends only in GetCapturedStdout, so f must
    // return normally for the capture to close.
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

bool EndsWithLine(const std::string& out, const std::string& text)
{
    // A logged line ends in a newline, so matching text plus "\n" at the end pins the whole last
    // line rather than any suffix of it.
    return Tarn::EndWith(out, text + "\n");
}

}  // namespace

TEST(Utils, PrefixAndSuffix)
{
    struct Case {
        const char* text;
        const char* affix;
        bool start;
        bool end;
    } cases[] = {
        {"abc", "", true, true},       {"abc", "abcd", false, false}, {"map.json", ".json", false, true},
        {"a", "ab", false, false},     {"abc", "ab", true, false},    {"abc", "abc", true, true},
        {"", "", true, true},          {"/topic", "/", true, false},  {"abab", "ab", true, true},
    };
    // An empty affix matches at both ends, even of an empty text. An affix longer than the text
    // matches at neither end. "abab" with "ab" matches at both ends.
    for (const auto& c : cases) {
        EXPECT_EQ(Tarn::StartWith(c.text, c.affix), c.start) << c.text << " / " << c.affix;
        EXPECT_EQ(Tarn::EndWith(c.text, c.affix), c.end) << c.text << " / " << c.affix;
    }
}

TEST(Utils, ProcessAndPathHelpers)
{
    std::string name = Tarn::GetExecutableName();
    EXPECT_FALSE(name.empty());
    // The name must be non-empty, at most 15 bytes long, and free of any trailing newline.
    EXPECT_LE(name.size(), 15u);
    EXPECT_EQ(name.find('\n'), std::string::npos);

    // readlink does not add a terminator. The zeroed buffer and the size minus one leave room for
    // one.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    std::string exe(self);
    // The expected result is the directory part of the executable's path, with no trailing slash.
    EXPECT_EQ(Tarn::GetExecutablePath(), exe.substr(0, exe.rfind('/')));

    std::string dir = Tarn::GetRealPath(MakeTempDir("paths"));
    ASSERT_TRUE(MakeDirs(dir + "/a/b"));
    ASSERT_EQ(symlink((dir + "/a/b").c_str(), (dir + "/link").c_str()), 0);
    EXPECT_EQ(Tarn::GetRealPath(dir + "/a/b/../b/./"), dir + "/a/b");
    // The link is resolved before "..", so the result is dir/a and not dir.
    EXPECT_EQ(Tarn::GetRealPath(dir + "/link/.."), dir + "/a");
    EXPECT_EQ(Tarn::GetRealPath(dir + "/missing"), "");
    EXPECT_EQ(Tarn::GetRealPath(""), "");
}

TEST(Utils, LiveDateTimeHasPaddedFields)
{
    Tarn::DateTime dt = Tarn::GetDateTime();
    EXPECT_EQ(dt.year.size(), 4u);
    for (const std::string* field : {&dt.month, &dt.day, &dt.hour, &dt.minute, &dt.second}) {
        EXPECT_EQ(field->size(), 2u);
    }
    EXPECT_EQ(dt.millisecond.size(), 3u);
}

TEST(FileHander, FileTests)
{
    std::string dir = Tarn::GetRealPath(MakeTempDir("files"));
    std::string file = dir + "/f.txt";
    std::ofstream(file) << "x";
    ASSERT_EQ(symlink(file.c_str(), (dir + "/to_file").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/gone").c_str(), (dir + "/dangling").c_str()), 0);
    struct Case {
        std::string path;
        bool exists;
    } cases[] = {
        {file, true}, {dir + "/to_file", true}, {dir, false}, {dir + "/dangling", false},
        {dir + "/none", false}, {"/dev/null", false},
    };
    // Only paths that end at a regular file count as existing. A link to a file counts, but a
    // directory, a dangling link and the character device /dev/null do not.
    for (const auto& c : cases) {
        EXPECT_EQ(Tarn::FileHander::IsFileExist(c.path), c.exists) << c.path;
    }
    EXPECT_TRUE(Tarn::FileHander::IsFileReadable(file));
    EXPECT_FALSE(Tarn::FileHander::IsFileReadable(dir + "/none"));
}

TEST(FileHander, SplitDirectoryToGetFileName)
{
    struct Case {
        std::string path;
        const char* name;
    } cases[] = {
        {"dir\\sub\\f.txt", "f.txt"}, {"/a/b/", ""}, {"bare.json", "bare.json"},
        {"/a/b/c.json", "c.json"},    {"a/b\\c", "c"}, {"", ""},
    };
    // The path is passed by reference, so the test also checks that the call leaves its argument
    // unchanged. Both "/" and "\\" split the path, and a trailing separator gives an empty name.
    for (auto& c : cases) {
        std::string before = c.path;
        EXPECT_EQ(Tarn::FileHander::SplitDirectoryToGetFileName(c.path), c.name) << before;
        EXPECT_EQ(c.path, before);
    }
}

TEST(FileHander, ResolvingAndReadingLogTheirFailures)
{
    std::string dir = Tarn::GetRealPath(MakeTempDir("read"));
    std::string out = Captured([&] {
        // When the path cannot be resolved, the input comes back unchanged and an error line is
        // logged under MapOffset.
        EXPECT_EQ(Tarn::FileHander::RelativePathToAbsolutePath("missing/rel.json"), "missing/rel.json");
    });
    EXPECT_TRUE(EndsWithLine(out, "[Error][MapOffset] Failed to resolve the realpath from missing/rel.json")) << out;
    EXPECT_EQ(Captured([&] { EXPECT_EQ(Tarn::FileHander::RelativePathToAbsolutePath(dir + "/."), dir); }), "");

    // ReadFile resolves the path first, so a missing file logs the same resolve failure and
    // returns "".
    out = Captured([&] { EXPECT_EQ(Tarn::FileHander::ReadFile(dir + "/none"), ""); });
    EXPECT_TRUE(EndsWithLine(out, "[Error][MapOffset] Failed to resolve the realpath from " + dir + "/none")) << out;

    // The explicit length of 17 keeps the embedded zero byte. The CRLF checks that bytes come back
    // as written, with no text-mode translation.
    std::string binary("line1\r\nline2\0tail", 17);
    std::ofstream(dir + "/data.bin", std::ios::binary) << binary;
    std::ofstream(dir + "/empty.txt");
    EXPECT_EQ(Captured([&] { EXPECT_EQ(Tarn::FileHander::ReadFile(dir + "/data.bin"), binary); }), "");
    EXPECT_EQ(Captured([&] { EXPECT_EQ(Tarn::FileHander::ReadFile(dir + "/empty.txt"), ""); }), "");
}

TEST(UtilsFunctions, StringToNumber)
{
    const std::string invalid =
        "[Warn][Plot] \"std::invalid_argument\" error occurred when converting the string to an integer. "
        "The integer will be set to 0.";
    const std::string range =
        "[Warn][Plot] \"std::out_of_range\" error occurred when converting the string to an integer. "
        "The integer will be set to 0.";
    struct Case {
        const char* text;
        const char* type;
        double expected;
        std::string warning;
    } doubles[] = {
        {"12abc", "double", 12.0, ""}, {" -2.5", "double", -2.5, ""}, {"abc", "double", 0.0, invalid},
        {"1e999", "double", 0.0, range}, {"", "double", 0.0, invalid}, {"7", "int32_t", 7.0, ""},
        {"2147483648", "int32_t", 0.0, range}, {"-2147483648", "int32_t", -2147483648.0, ""},
        {"1e5", "long double", 100000.0, ""},
    };
    // A leading number is parsed and trailing text is ignored, as in "12abc" giving 12. Failures
    // give 0 and a warning under the module name that was passed. "-2147483648" still fits
    // int32_t.
    for (const auto& c : doubles) {
        // The value starts at -1 so that a call which never assigns it cannot pass as a 0 result.
        double value = -1;
        std::string out =
            Captured([&] { value = Tarn::UtilsFunctions::StringToNumber<double>(c.text, c.type, "Plot"); });
        EXPECT_EQ(value, c.expected) << c.text << " as " << c.type;
        if (c.warning.empty()) {
            EXPECT_EQ(out, "") << c.text;
        } else {
            EXPECT_TRUE(EndsWithLine(out, c.warning)) << out;
        }
    }
    // Any other type name converts as unsigned 64-bit: a minus sign wraps.
    EXPECT_EQ(Tarn::UtilsFunctions::StringToNumber<uint64_t>("-1", "uint64_t", "Plot"),
              std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(Tarn::UtilsFunctions::StringToNumber<uint64_t>("18446744073709551615", "size_t", "Plot"),
              18446744073709551615ull);
    EXPECT_EQ(Tarn::UtilsFunctions::StringToNumber<int32_t>("42x", "int32_t", "Plot"), 42);
    std::string out = Captured([&] {
        // 2^64 is one past the largest uint64_t value, so even an unknown type name reports
        // out_of_range and returns 0.
        EXPECT_EQ(Tarn::UtilsFunctions::StringToNumber<uint64_t>("18446744073709551616", "x", "Plot"), 0u);
    });
    EXPECT_TRUE(EndsWithLine(out, range)) << out;
}
