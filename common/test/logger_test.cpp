/*
 * Checks the logger in two ways. In-process tests call its static helpers directly: header
 * formatting, the length cut with its UTF-8 boundary handling, escaping of control characters, the
 * level tables and parsing of the level variable. Process tests do the rest. Each builds an
 * Installation, runs one TARN_CHILD_SCENARIO in a fresh copy through RunChild, and checks the
 * child's stdout and the files under root/log against kHeader. They cover the threshold read once
 * per process, console and file output through a symlink, whole lines under eight writing threads,
 * a long executable path, a root taken from a ROS parameter, and the out-of-memory handler.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <regex>
#include <set>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>

#include <ros/init.h>
#include <ros/param.h>

#include "common/file_handler.h"
#include "common/logger.h"
#include "common/utils.h"
#include "support/child_process.h"

using namespace TarnTest;

namespace {

// Converts calendar values to std::tm, which counts years from 1900 and months from 0, so
// Calendar(2024, 1, 2, ...) stores tm_year 124 and tm_mon 0; the other fields stay zero from the
// value-initialization.
std::tm Calendar(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// Anchored at the start, so a match must cover the whole header; after regex_search, m.suffix() is
// the message text alone, which the threshold test collects.
const std::regex kHeader(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[(Verbose|Debug|Info|Warn|Error)\]\[[^\]]*\] )");

// Installation of a copy of this program: <root>/bin/<name>, logging to <root>/log.
struct Installation {
    // A fresh temporary directory; the log directory is expected at root/log because exe sits in
    // root/bin.
    std::string root;
    // Empty when the copy could not be made, which the tests assert against before running it.
    std::string exe;
    explicit Installation(const std::string& name, const std::string& tag = "inst")
    {
        root = MakeTempDir(tag);
        exe = InstallCopy(root + "/bin", name);
    }
};

}  // namespace

// ---------------------------------------------------------------- line building

TEST(LoggerFormat, HeaderFieldsArePaddedAndJoined)
{
    // Each case expects two-digit padding for month, day and time fields, three-digit padding for
    // milliseconds, and "[level][module] " appended, so an empty module still yields "[]".
    struct Case {
        std::tm calendar;
        int millisecond;
        const char* level;
        const char* module;
        const char* expected;
    } cases[] = {
        {Calendar(2024, 1, 2, 9, 5, 3), 7, "Info", "Comm", "2024-01-02 09:05:03.007 [Info][Comm] "},
        {Calendar(2024, 3, 5, 7, 8, 9), 45, "Error", "FileHandler", "2024-03-05 07:08:09.045 [Error][FileHandler] "},
        {Calendar(1999, 12, 31, 23, 59, 59), 999, "Warn", "MSG Viewer", "1999-12-31 23:59:59.999 [Warn][MSG Viewer] "},
        {Calendar(2030, 10, 10, 0, 0, 0), 0, "Verbose", "", "2030-10-10 00:00:00.000 [Verbose][] "},
        {Calendar(2024, 6, 1, 12, 30, 5), 5, "Debug", "Plot", "2024-06-01 12:30:05.005 [Debug][Plot] "},
    };
    for (const auto& c : cases) {
        Tarn::DateTime dt = Tarn::FormatDateTime(c.calendar, c.millisecond);
        EXPECT_EQ(Tarn::Logger::FormatHeader(dt, c.level, c.module), c.expected);
    }
    // The DateTime fields are already padded strings: hour 9 becomes "09" and millisecond 7
    // becomes "007".
    Tarn::DateTime dt = Tarn::FormatDateTime(Calendar(2024, 1, 2, 9, 5, 3), 7);
    EXPECT_EQ(dt.year, "2024");
    EXPECT_EQ(dt.month, "01");
    EXPECT_EQ(dt.day, "02");
    EXPECT_EQ(dt.hour, "09");
    EXPECT_EQ(dt.minute, "05");
    EXPECT_EQ(dt.second, "03");
    EXPECT_EQ(dt.millisecond, "007");
}

TEST(LoggerFormat, LiveHeaderHasTheFixedShape)
{
    // This reads the current clock, so only the shape and the fixed level and module tail can be
    // checked.
    std::string header = Tarn::Logger::GetInstance().LogHeader("Warn", "Comm");
    EXPECT_TRUE(std::regex_search(header, kHeader)) << header;
    EXPECT_TRUE(Tarn::EndWith(header, " [Warn][Comm] "));
}

TEST(LoggerFormat, LengthLimitCutsAt2047AndAppendsDots)
{
    const std::string header = "2024-01-02 09:05:03.007 [Info][Comm] ";
    // With limit 2048, a line of header plus text up to 2048 bytes is kept whole. A longer one
    // keeps 2047 bytes and gains "...", so both 2049 and 5000 end at 2047 + 3 = 2050.
    struct Case {
        std::size_t lineLength;
        std::size_t expectedLength;
        bool cut;
    } cases[] = {
        {2047, 2047, false},
        {2048, 2048, false},
        {2049, 2050, true},
        {5000, 2050, true},
        {header.size(), header.size(), false},  // empty text: the header alone, ending in "] "
    };
    for (const auto& c : cases) {
        // The text is sized so that header plus text is exactly lineLength; the last case makes
        // the text empty.
        std::string text(c.lineLength - header.size(), 'x');
        std::string line = Tarn::Logger::BuildLine(header, text, 2048);
        EXPECT_EQ(line.size(), c.expectedLength) << c.lineLength;
        EXPECT_EQ(Tarn::EndWith(line, "..."), c.cut) << c.lineLength;
        if (c.cut) {
            // Only the first 2047 bytes come from the input; the last three are the dots.
            EXPECT_EQ(line.substr(0, 2047), (header + text).substr(0, 2047));
        } else {
            EXPECT_EQ(line, header + text);
        }
    }
}

TEST(LoggerFormat, CutNeverEndsInsideAUtf8Sequence)
{
    const std::string header = "H ";
    // Offsets of a multi-byte character around the cut position 2047.
    const std::string twoByte = "\xC3\xA9";          // é
    const std::string threeByte = "\xE2\x82\xAC";    // €
    const std::string fourByte = "\xF0\x9F\x98\x80"; // 😀
    // Each character is placed so that it ends at or crosses byte 2047, the last kept byte. A
    // character that would be split is dropped whole. For example, the three-byte character at
    // 2045 spans 2045..2047, so 2045 bytes are kept and the line is 2048. At 2044 it ends at 2046,
    // so 2047 bytes are kept and the line is 2050.
    struct Case {
        std::string character;
        std::size_t startOffset;  // byte position of the character in the line
        std::size_t keptBytes;    // bytes before "..."
    } cases[] = {
        {twoByte, 2046, 2046},    // é spans 2046..2047: dropped whole
        {twoByte, 2045, 2047},    // é spans 2045..2046: kept whole
        {threeByte, 2045, 2045},  // € spans 2045..2047
        {threeByte, 2046, 2046},
        {threeByte, 2044, 2047},
        {fourByte, 2044, 2044},
        {fourByte, 2043, 2047},
    };
    for (const auto& c : cases) {
        // 'a' padding moves the character to startOffset after the two-byte header; the 100
        // trailing 'b's push the line past the limit so a cut always happens.
        std::string text(c.startOffset - header.size(), 'a');
        text += c.character;
        text += std::string(100, 'b');
        std::string line = Tarn::Logger::BuildLine(header, text, 2048);
        ASSERT_TRUE(Tarn::EndWith(line, "..."));
        EXPECT_EQ(line.size(), c.keptBytes + 3) << c.startOffset;
        EXPECT_EQ(line.substr(0, c.keptBytes), (header + text).substr(0, c.keptBytes));
    }
    // Bytes that are not UTF-8 at all are cut at 2047 as they are.
    std::string junk(3000, '\x80');
    // With an empty header the limit applies to the 3000 bytes alone.
    EXPECT_EQ(Tarn::Logger::BuildLine("", junk, 2048).size(), 2050u);
}

TEST(LoggerFormat, ControlCharactersCannotForgeLines)
{
    // Newline, carriage return and tab become backslash letters, and other control bytes become \x
    // with two lowercase hex digits, so an embedded newline can never start a line that matches
    // kHeader. A literal backslash-n and valid UTF-8 pass through unchanged.
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"frame\n2024-01-01 00:00:00.000 [Error][Comm] forged", "frame\\n2024-01-01 00:00:00.000 [Error][Comm] forged"},
        {"a\r\nb", "a\\r\\nb"},
        {"tab\there", "tab\\there"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"esc\x1b[31mred", "esc\\x1b[31mred"},
        {"del\x7f", "del\\x7f"},
        {"plain \\n text \xC3\xA9", "plain \\n text \xC3\xA9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tarn::Logger::BuildLine("H ", c.text, 2048), "H " + c.expected);
    }
}

TEST(LoggerLevels, TablesAndEnvironmentParsing)
{
    // Exactly five levels, and the two maps must invert each other: each index maps to a name that
    // maps back, and LevelName agrees with the table.
    ASSERT_EQ(Tarn::Logger::logIndexToStrMap.size(), 5u);
    for (const auto& row : Tarn::Logger::logIndexToStrMap) {
        EXPECT_EQ(Tarn::Logger::logStrToIndexMap.at(row.second), row.first);
        EXPECT_EQ(row.second, Tarn::Logger::LevelName(row.first));
    }
    // Only exact, case-sensitive names are accepted; unset, empty, padded, wrong-case or numeric
    // values all give Info.
    struct Case {
        const char* value;  // nullptr: unset
        Tarn::LogLevel expected;
    } cases[] = {
        {nullptr, Tarn::Info}, {"Verbose", Tarn::Verbose}, {"Debug", Tarn::Debug}, {"Info", Tarn::Info},
        {"Warn", Tarn::Warn},  {"Error", Tarn::Error},     {"error", Tarn::Info},  {"", Tarn::Info},
        {" Warn", Tarn::Info}, {"Warn ", Tarn::Info},      {"4", Tarn::Info},
    };
    for (const auto& c : cases) {
        if (c.value == nullptr) {
            unsetenv("QBX_TOOL_LOG_LEVEL");
        } else {
            setenv("QBX_TOOL_LOG_LEVEL", c.value, 1);
        }
        // Called directly, GetLogLevelFromEnv reads the variable anew on each call, unlike the
        // threshold a running process keeps.
        EXPECT_EQ(Tarn::Logger::GetInstance().GetLogLevelFromEnv(), c.expected) << (c.value ? c.value : "(unset)");
    }
    // Restores the environment so later tests in this process see no level override.
    unsetenv("QBX_TOOL_LOG_LEVEL");
}

// ---------------------------------------------------------------- whole processes

// Logs every level through both front ends, then changes the environment and logs
// again: the threshold must stay the one read at start.
TARN_CHILD_SCENARIO(levels)
{
    // The loop walks the levels as integers from Verbose to Error, which the parent numbers 0 to
    // 4. Each level is logged as "W<n>" through WriteLog and as "S<n>" through LoggerStream, so
    // filtering of each front end is seen separately.
    for (int level = Tarn::Verbose; level <= Tarn::Error; ++level) {
        Tarn::Logger::GetInstance().WriteLog("Lvl", static_cast<Tarn::LogLevel>(level), "W" + std::to_string(level));
        Tarn::LoggerStream("Lvl", static_cast<Tarn::LogLevel>(level)) << "S" << level;
    }
    // Changed after logging has begun; "late" must appear only when the threshold was already
    // Verbose.
    setenv("QBX_TOOL_LOG_LEVEL", "Verbose", 1);
    Tarn::Logger::GetInstance().WriteLog("Lvl", Tarn::Verbose, "late");
    return 0;
}

TEST(LoggerProcess, ThresholdIsReadOnceFromTheEnvironment)
{
    Installation inst("tarn", "levels");
    ASSERT_FALSE(inst.exe.empty());
    struct Case {
        const char* value;
        // lowest is the lowest level number expected in the output; any value that is not an exact
        // name falls back to Info, which is 2.
        int lowest;
    } cases[] = {
        {"\x01unset", 2}, {"Verbose", 0}, {"Debug", 1}, {"Info", 2},  {"Warn", 3},
        {"Error", 4},     {"error", 2},   {"", 2},      {"VERBOSE", 2},
    };
    for (const auto& c : cases) {
        // RunChild drops the inherited QBX_TOOL_LOG_LEVEL, and the "\x01unset" value keeps it
        // removed, so the first case really runs unset.
        ChildResult r = RunChild(inst.exe, "levels", {{"QBX_TOOL_LOG_LEVEL", c.value}});
        ASSERT_EQ(r.exitCode, 0);
        std::set<std::string> texts;
        for (const auto& line : SplitLines(r.out)) {
            std::smatch m;
            ASSERT_TRUE(std::regex_search(line, m, kHeader)) << line;
            // The suffix after the header is the message, such as "W3" or "S3"; collecting into a
            // set makes line order irrelevant.
            texts.insert(m.suffix());
        }
        std::set<std::string> expected;
        for (int level = c.lowest; level <= 4; ++level) {
            expected.insert("W" + std::to_string(level));
            expected.insert("S" + std::to_string(level));
        }
        // "late" is logged at Verbose, so it passes only when the child started with a Verbose
        // threshold.
        if (c.lowest == 0) {
            expected.insert("late");
        }
        EXPECT_EQ(texts, expected) << "QBX_TOOL_LOG_LEVEL=" << c.value;
    }
}

TARN_CHILD_SCENARIO(format)
{
    auto& logger = Tarn::Logger::GetInstance();
    // An empty message yields a line that is the header alone, ending in "] ".
    logger.WriteLog("Comm", Tarn::Info, "");
    logger.WriteLog("Comm", Tarn::Warn, "frame id a\nforged line");
    // Header "YYYY-MM-DD hh:mm:ss.mmm [Error][Comm] " is 38 characters.
    logger.WriteLog("Comm", Tarn::Error, std::string(2048 - 38, 'x'));
    logger.WriteLog("Comm", Tarn::Error, std::string(2049 - 38, 'y'));
    return 0;
}

TEST(LoggerProcess, LinesReachConsoleAndLogFileThroughTheLink)
{
    Installation inst("tarn", "format");
    ASSERT_FALSE(inst.exe.empty());
    ChildResult r = RunChild(inst.exe, "format");
    ASSERT_EQ(r.exitCode, 0);
    std::vector<std::string> console = SplitLines(r.out);
    // Four WriteLog calls give four lines, because the escaped newline keeps the second message on
    // one line.
    ASSERT_EQ(console.size(), 4u) << r.out;

    const std::string logDir = inst.root + "/log";
    struct stat info {};
    // lstat inspects the link itself; tarn.log must be a symlink whose target is the real absolute
    // path of .bak_0_tarn.log.
    ASSERT_EQ(lstat((logDir + "/tarn.log").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    char target[4096] = {};
    // readlink does not add a terminator; the zero-filled buffer and the size minus one keep
    // target a C string.
    ASSERT_GT(readlink((logDir + "/tarn.log").c_str(), target, sizeof(target) - 1), 0);
    EXPECT_EQ(std::string(target), Tarn::GetRealPath(inst.root) + "/log/.bak_0_tarn.log");
    ASSERT_EQ(stat(logDir.c_str(), &info), 0);
    // Only the permission bits are compared: 0700 for the log directory and 0600 for the file.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(stat((logDir + "/.bak_0_tarn.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    std::vector<std::string> file = SplitLines(ReadWholeFile(logDir + "/tarn.log"));
    // Read through the link, the file holds the same lines as the console, in the same order.
    EXPECT_EQ(file, console);

    EXPECT_TRUE(std::regex_search(console[0], kHeader));
    EXPECT_TRUE(Tarn::EndWith(console[0], " [Info][Comm] "));
    EXPECT_TRUE(Tarn::EndWith(console[1], "[Warn][Comm] frame id a\\nforged line"));
    EXPECT_EQ(console[2].size(), 2048u);
    EXPECT_TRUE(Tarn::EndWith(console[2], "xx"));
    EXPECT_EQ(console[3].size(), 2050u);
    EXPECT_TRUE(Tarn::EndWith(console[3], "yy..."));

    // A second run goes on appending to the same file.
    ASSERT_EQ(RunChild(inst.exe, "format").exitCode, 0);
    // 4 + 4 = 8 lines: the second run appends through the same link instead of truncating.
    EXPECT_EQ(SplitLines(ReadWholeFile(logDir + "/tarn.log")).size(), 8u);
}

TARN_CHILD_SCENARIO(threads)
{
    std::vector<std::thread> threads;
    // A spin barrier so all eight threads begin writing together and their writes interleave as
    // much as possible.
    std::atomic<bool> go {false};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &go] {
            while (!go) {
            }
            for (int i = 0; i < 400; ++i) {
                // Lengths vary so that a torn write would show as a wrong payload.
                std::string pad(static_cast<std::size_t>((i * 37 + t * 101) % 1500), static_cast<char>('a' + t));
                // Even i goes through WriteLog at Info and odd i through LoggerStream at Warn, so
                // both front ends run concurrently.
                if (i % 2 == 0) {
                    Tarn::Logger::GetInstance().WriteLog("T" + std::to_string(t), Tarn::Info,
                                                         std::to_string(i) + " " + pad + " end");
                } else {
                    Tarn::LoggerStream("T" + std::to_string(t), Tarn::Warn) << i << " " << pad << " end";
                }
            }
        });
    }
    go = true;
    for (auto& thread : threads) {
        thread.join();
    }
    return 0;
}

TEST(LoggerProcess, EightThreadsWriteWholeLinesOnly)
{
    Installation inst("tarn", "threads");
    ASSERT_FALSE(inst.exe.empty());
    ChildResult r = RunChild(inst.exe, "threads");
    ASSERT_EQ(r.exitCode, 0);
    // regex_match must cover the whole line: level, module T0 to T7, index, letters a to h, then "
    // end". A fragment of another thread's line breaks the match or the payload check.
    const std::regex line(
        R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[(Info|Warn)\]\[T([0-7])\] (\d+) ([a-h]*) end$)");
    auto check = [&](const std::vector<std::string>& lines, const char* sink) {
        // Each sink must hold exactly 8 * 400 = 3200 lines, and the set of (thread, index) pairs
        // must also reach 3200, so no line is lost or doubled.
        ASSERT_EQ(lines.size(), 8u * 400u) << sink;
        std::set<std::pair<int, int>> seen;
        for (const auto& l : lines) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(l, m, line)) << sink << ": " << l.substr(0, 200);
            int t = std::stoi(m[2]);
            int i = std::stoi(m[3]);
            EXPECT_EQ(m[4].str(), std::string(static_cast<std::size_t>((i * 37 + t * 101) % 1500),
                                              static_cast<char>('a' + t)));
            seen.insert({t, i});
        }
        EXPECT_EQ(seen.size(), 8u * 400u) << sink;
    };
    check(SplitLines(r.out), "console");
    check(SplitLines(ReadWholeFile(inst.root + "/log/tarn.log")), "file");
}

TARN_CHILD_SCENARIO(paths)
{
    // Both helpers are expected to return the real path of the directory holding the executable,
    // not the file itself.
    std::cout << "exe=" << Tarn::GetExecutablePath() << std::endl;
    std::cout << "fh=" << Tarn::FileHander::GetExecutablePath() << std::endl;
    Tarn::Logger::GetInstance().WriteLog("Paths", Tarn::Info, "long path");
    return 0;
}

TEST(LoggerProcess, LongExecutablePathIsTakenWhole)
{
    std::string root = MakeTempDir("long");
    std::string deep = root;
    // Appends 46-character segments until the directory path is at least 600 characters long.
    while (deep.size() < 600) {
        deep += "/directory_with_a_rather_long_name_0123456789";
    }
    std::string exe = InstallCopy(deep + "/bin", "tarn");
    ASSERT_FALSE(exe.empty());
    ChildResult r = RunChild(exe, "paths");
    ASSERT_EQ(r.exitCode, 0);
    std::vector<std::string> lines = SplitLines(r.out);
    // The two path lines plus the one log line.
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], "exe=" + Tarn::GetRealPath(deep + "/bin"));
    EXPECT_EQ(lines[1], "fh=" + Tarn::GetRealPath(deep + "/bin"));
    // The log lands in deep/log, the parent of bin, which shows the root came from the full path.
    EXPECT_NE(ReadWholeFile(deep + "/log/tarn.log").find("long path"), std::string::npos);
}

TARN_CHILD_SCENARIO(rviz)
{
    // The process name is set to rviz. The parent expects the log as tarnview.log under the root
    // taken from the tarnPath parameter, and nothing beside the copy.
    prctl(PR_SET_NAME, "rviz", 0, 0, 0);
    int argc = 0;
    // With argc 0 there are no arguments to remap; AnonymousName lets successive runs register
    // with the same master.
    ros::init(argc, nullptr, "logger_rviz_test", ros::init_options::AnonymousName | ros::init_options::NoSigintHandler);
    const char* tarnPath = std::getenv("TEST_TARN_PATH");
    if (tarnPath != nullptr) {
        // Set before the first WriteLog, because the logger reads its root once per process.
        ros::param::set("tarnPath", std::string(tarnPath));
    } else {
        ros::param::del("tarnPath");
    }
    Tarn::Logger::GetInstance().WriteLog("QbxVision", Tarn::Info, "inside rviz");
    Tarn::Logger::GetInstance().WriteLog("QbxVision", Tarn::Info, "second line");
    // Removed so the parameter does not remain on the shared master for the next run.
    ros::param::del("tarnPath");
    return 0;
}

TEST(LoggerProcess, RvizTakesItsRootFromTheTarnPathParameter)
{
    // The test needs a running master reachable through ROS_MASTER_URI.
    ASSERT_NE(std::getenv("ROS_MASTER_URI"), nullptr) << "needs the harness's roscore";
    Installation inst("logger_test", "rviz");
    ASSERT_FALSE(inst.exe.empty());
    std::string installRoot = MakeTempDir("tarnroot");
    // The server sets the parameter as its executable's directory and "/../".
    ASSERT_TRUE(MakeDirs(installRoot + "/bin"));
    // The value ends in "/bin/../", yet the link target below uses the real path of installRoot,
    // so the ".." must be resolved.
    ChildResult r = RunChild(inst.exe, "rviz", {{"TEST_TARN_PATH", installRoot + "/bin/../"}});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("tarnRootPath is empty"), std::string::npos) << r.out;
    std::string content = ReadWholeFile(installRoot + "/log/tarnview.log");
    EXPECT_NE(content.find("[Info][QbxVision] inside rviz"), std::string::npos) << content;
    EXPECT_EQ(SplitLines(content).size(), 2u);
    char target[4096] = {};
    ASSERT_GT(readlink((installRoot + "/log/tarnview.log").c_str(), target, sizeof(target) - 1), 0);
    EXPECT_EQ(std::string(target), Tarn::GetRealPath(installRoot) + "/log/.bak_0_tarnview.log");
    // Nothing was written beside the copy of the program.
    struct stat info {};
    // The copy's own root must have no log directory.
    EXPECT_NE(stat((inst.root + "/log").c_str(), &info), 0);

    // Without the parameter: console only, and the sink says why on every line.
    r = RunChild(inst.exe, "rviz");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::vector<std::string> lines = SplitLines(r.out);
    // One initialization failure message, then a notice after each of the two lines: 1 + 2 * 2 = 5
    // lines.
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[0], "tarnRootPath is empty, initialize LogFile failed");
    EXPECT_TRUE(Tarn::EndWith(lines[1], "[Info][QbxVision] inside rviz"));
    EXPECT_EQ(lines[2], "LogFile is not initialized, will not write log to file.");
    EXPECT_TRUE(Tarn::EndWith(lines[3], "[Info][QbxVision] second line"));
    EXPECT_EQ(lines[4], "LogFile is not initialized, will not write log to file.");
}

TARN_CHILD_SCENARIO(oom)
{
    // A request of 2^62 bytes cannot be met, so operator new calls the installed handler. The
    // parent expects that handler to print one message and end the process with code 1.
    std::set_new_handler(Tarn::HandleMemoryException);
    void* p = ::operator new(static_cast<std::size_t>(1) << 62);
    ::operator delete(p);
    return 0;
}

TEST(LoggerProcess, OutOfMemoryHandlerReportsAndExitsWithOne)
{
    Installation inst("tarn", "oom");
    ChildResult r = RunChild(inst.exe, "oom");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Tarn exits due to insufficient memory. Free up the memory and restart the tool.\n");
}

// Must come after every scenario. Statics in one file initialize in order, so all registrations
// exist before the dispatcher runs a child's scenario and exits.
TARN_CHILD_DISPATCH();
