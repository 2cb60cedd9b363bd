/*
 * Tests ConfigFileTool's JSON reading from strings and files, its indented file writing and its
 * schema check. Each test compares return codes and the error lines logged on standard output.
 * LoggedTexts captures stdout while a call runs and keeps the text after the "[Error][MapOffset] "
 * marker. A line without the marker comes back prefixed with "?", so it can never equal an
 * expected message. Write tests use fresh temporary directories and check the file contents,
 * modes, symbolic links and leftover entries. The disk-full case runs in a forked child with a
 * lowered file size limit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "common/config_file_tool.h"
#include "common/utils.h"
#include "support/child_process.h"

using namespace TarnTest;
using Tarn::ConfigFileTool;

namespace {

template <typename F>
std::vector<std::string> LoggedTexts(F f)
{
    testing::internal::CaptureStdout();
    f();
    std::vector<std::string> texts;
    for (const auto& line : SplitLines(testing::internal::GetCapturedStdout())) {
        const std::string marker = "[Error][MapOffset] ";
        std::size_t at = line.find(marker);
        // Each captured line becomes one entry, so a case that expects no log gets an empty
        // vector.
        texts.push_back(at == std::string::npos ? "?" + line : line.substr(at + marker.size()));
    }
    return texts;
}

// Sorted, and without "." and "..", so it can be compared against a fixed list whatever order
// readdir returns.
std::vector<std::string> DirectoryEntries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") {
                names.push_back(n);
            }
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Parse errors are not checked. Callers pass text that is known to be valid.
rapidjson::Document Parse(const std::string& text)
{
    rapidjson::Document d;
    d.Parse(text.c_str());
    return d;
}

}  // namespace

TEST(ConfigFileTool, ReadJsonStringReportsParseErrors)
{
    struct Case {
        std::string text;
        int result;
        std::string offsetLine;  // second log line; empty when parsing succeeds
    } cases[] = {
        {"{\"a\": [1, 2]}", 0, ""},
        {"  [true]  \n", 0, ""},
        {"{} a", 1, "Error(offset 3): The document root must not be followed by other values."},
        {"   ", 1, "Error(offset 3): The document is empty."},
        {"", 1, "Error(offset 0): The document is empty."},
        {"\xEF\xBB\xBF{}", 1, "Error(offset 0): Invalid value."},
        {"{\"a\":1 \"b\":2}", 1, "Error(offset 7): Missing a comma or '}' after an object member."},
        {"[1,]", 1, "Error(offset 3): Invalid value."},
        {"{\"a\":1} // c", 1, "Error(offset 8): The document root must not be followed by other values."},
        {"[NaN]", 1, "Error(offset 1): Invalid value."},
        {std::string("[1]\0garbage", 11), 0, ""},
    };
    for (const auto& c : cases) {
        // The document starts with a "before" member, so each case shows whether the call replaced
        // the document or left it alone.
        rapidjson::Document d = Parse("{\"before\":true}");
        std::vector<std::string> logged;
        // 9 is neither 0 nor 1, so a lambda that never ran fails the comparison.
        int result = 9;
        logged = LoggedTexts([&] { result = ConfigFileTool::ReadJsonString(c.text, d); });
        EXPECT_EQ(result, c.result) << c.text;
        if (c.result == 0) {
            EXPECT_TRUE(logged.empty()) << c.text;
            // A successful parse replaces the earlier content completely.
            EXPECT_FALSE(d.IsObject() && d.HasMember("before"));
        } else {
            ASSERT_EQ(logged.size(), 2u) << c.text;
            // The first line quotes the input with its control characters escaped the way Logger
            // does it, so the BOM and newline cases compare exactly.
            EXPECT_EQ(logged[0], "The string '" + Tarn::Logger::EscapeControlCharacters(c.text) + "' is not a valid JSON");
            EXPECT_EQ(logged[1], c.offsetLine) << c.text;
            // A failed parse leaves the document as it was.
            ASSERT_TRUE(d.IsObject());
            EXPECT_TRUE(d.HasMember("before"));
        }
    }
    rapidjson::Document d;
    // The text after the embedded NUL is not parsed: only "[1]" is read, so the array has one
    // element. The last table case asserts the same thing.
    ASSERT_EQ(ConfigFileTool::ReadJsonString(std::string("[1]\0[2]", 7), d), 0);
    EXPECT_EQ(d.Size(), 1u);
}

TEST(ConfigFileTool, WriteJsonFileIndentsByFourAndReplacesWhole)
{
    // Resolved so that the logged paths, which the tool writes in resolved form, match strings
    // built from dir.
    std::string dir = Tarn::GetRealPath(MakeTempDir("write"));
    std::string path = dir + "/settings.json";
    rapidjson::Document d = Parse("{\"topics\":[\"a\"],\"n\":{\"x\":1.5,\"e\":[]}}");

    // New file: the path cannot be resolved yet, which is logged, and writing goes on.
    std::vector<std::string> logged = LoggedTexts([&] { EXPECT_EQ(ConfigFileTool::WriteJsonFile(path, d), 0); });
    // Exactly one line is logged. An extra error here would mean the write itself failed.
    EXPECT_EQ(logged, std::vector<std::string>{"Failed to resolve the realpath from " + path});
    // Four-space indent, an empty array kept on one line, and no newline after the closing brace.
    const std::string expected =
        "{\n"
        "    \"topics\": [\n"
        "        \"a\"\n"
        "    ],\n"
        "    \"n\": {\n"
        "        \"x\": 1.5,\n"
        "        \"e\": []\n"
        "    }\n"
        "}";
    EXPECT_EQ(ReadWholeFile(path), expected);

    // Existing file reached through a symbolic link: the real file is replaced, the
    // link stays, the file keeps its permissions, no temporary file is left.
    chmod(path.c_str(), 0640);
    // The link gets a separate name, so writing through it must follow it to settings.json.
    ASSERT_EQ(symlink(path.c_str(), (dir + "/link.json").c_str()), 0);
    rapidjson::Document small = Parse("{\"topics\":[]}");
    // The link resolves, so nothing is logged this time.
    logged = LoggedTexts([&] { EXPECT_EQ(ConfigFileTool::WriteJsonFile(dir + "/link.json", small), 0); });
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(ReadWholeFile(path), "{\n    \"topics\": []\n}");
    struct stat info {};
    ASSERT_EQ(lstat((dir + "/link.json").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Only the link and the real file remain, which shows that any temporary file used for the
    // replacement was renamed or removed.
    EXPECT_EQ(DirectoryEntries(dir), (std::vector<std::string>{"link.json", "settings.json"}));
}

TEST(ConfigFileTool, FailedWritesKeepTheOldContentAndReportFailure)
{
    std::string dir = Tarn::GetRealPath(MakeTempDir("fail"));
    std::string path = dir + "/settings.json";
    std::ofstream(path) << "{\"old\": true}";

    // A number that is not finite cannot be written as JSON.
    rapidjson::Document bad;
    bad.SetObject();
    // An infinite double cannot be written as JSON text, so serialization fails before the file is
    // touched.
    bad.AddMember("x", std::numeric_limits<double>::infinity(), bad.GetAllocator());
    std::vector<std::string> logged = LoggedTexts([&] { EXPECT_EQ(ConfigFileTool::WriteJsonFile(path, bad), 1); });
    EXPECT_EQ(logged, std::vector<std::string>{"Failed to serialize the JSON document for the file \"" + path +
                                               "\". Check whether the data is correct."});
    EXPECT_EQ(ReadWholeFile(path), "{\"old\": true}");

    // A directory that does not exist: nothing is created.
    rapidjson::Document d = Parse("{}");
    logged = LoggedTexts([&] { EXPECT_EQ(ConfigFileTool::WriteJsonFile(dir + "/none/x.json", d), 1); });
    // Both the failed path resolution and the failed file creation are logged, in that order.
    EXPECT_EQ(logged, (std::vector<std::string>{"Failed to resolve the realpath from " + dir + "/none/x.json",
                                                "Can not find or create the file which named \"" + dir +
                                                    "/none/x.json\"."}));
    // The missing parent directory is not created as a side effect.
    EXPECT_EQ(access((dir + "/none").c_str(), F_OK), -1);

    // A write error (as on a full disk) is reported, the old content stays, and the
    // temporary file beside it is removed.
    std::string full = dir + "/full";
    ASSERT_TRUE(MakeDirs(full));
    std::string target = full + "/f.json";
    std::ofstream(target) << "{\"old\": 1}";
    {
        // A child process whose file size limit (RLIMIT_FSIZE) is below the document's size.
        pid_t pid = fork();
        if (pid == 0) {
            // A 4096-byte cap. 2000 array elements, each on its own indented line of at least six
            // bytes, come to over 12000 bytes and cannot fit.
            struct rlimit limit {4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing
            // the child, so the tool's error path runs.
            signal(SIGXFSZ, SIG_IGN);
            rapidjson::Document big;
            big.SetArray();
            for (int i = 0; i < 2000; ++i) {
                big.PushBack(i, big.GetAllocator());
            }
            // Stdout is captured inside the child. The parent's capture would not see output from
            // another process.
            testing::internal::CaptureStdout();
            int rc = ConfigFileTool::WriteJsonFile(target, big);
            std::string out = testing::internal::GetCapturedStdout();
            bool logged = out.find("Failed to write the file which named \"" + target + "\".") != std::string::npos;
            if (rc != 1 || !logged) {
                fprintf(stderr, "rc=%d out=%s\n", rc, out.c_str());
            }
            // _exit ends the child without running gtest's exit handlers. Only the exit status
            // carries the result back.
            _exit(rc == 1 && logged ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Both a normal exit and status 0 are required. A crash or a failed check in the child
        // makes the test fail.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(ReadWholeFile(target), "{\"old\": 1}");
    // The temporary file written beside f.json was removed after the failed write.
    EXPECT_EQ(DirectoryEntries(full), std::vector<std::string>{"f.json"});
}

TEST(ConfigFileTool, ReadJsonFileChecksInOrder)
{
    std::string dir = Tarn::GetRealPath(MakeTempDir("readfile"));
    std::ofstream(dir + "/ok.json") << "{\"a\":[1]}";
    std::ofstream(dir + "/empty.json");
    std::ofstream(dir + "/bad.json") << "{\"a\":}";
    // The cases follow the order of the checks. A missing path and a directory both fail the
    // regular-file check, an empty file fails the read, and bad JSON reaches the parser and logs
    // its two lines.
    struct Case {
        std::string path;
        int result;
        std::vector<std::string> logged;
    } cases[] = {
        {dir + "/ok.json", 0, {}},
        {dir + "/missing.json", 1, {dir + "/missing.json is not a file."}},
        {dir, 1, {dir + " is not a file."}},
        {dir + "/empty.json", 1, {"Failed to read the file. The file path is " + dir + "/empty.json."}},
        {dir + "/bad.json", 1,
         {"The string '{\"a\":}' is not a valid JSON", "Error(offset 5): Invalid value."}},
    };
    for (const auto& c : cases) {
        rapidjson::Document d;
        int result = 9;
        std::vector<std::string> logged = LoggedTexts([&] { result = ConfigFileTool::ReadJsonFile(c.path, d); });
        EXPECT_EQ(result, c.result) << c.path;
        EXPECT_EQ(logged, c.logged) << c.path;
    }
    rapidjson::Document d;
    // Checks that a successful read also fills the document, which the loop above does not
    // inspect.
    ASSERT_EQ(ConfigFileTool::ReadJsonFile(dir + "/ok.json", d), 0);
    EXPECT_EQ(d["a"][0].GetInt(), 1);
}

TEST(ConfigFileTool, SchemaCheck)
{
    rapidjson::Document schema;
    // The schema is itself read through ReadJsonString, so a typo in it fails here rather than in
    // the cases.
    ASSERT_EQ(ConfigFileTool::ReadJsonString(R"({
        "type": "object",
        "required": ["commands"],
        "properties": {
            "commands": {"type": "array", "items": {"type": "string"}},
            "version": {"type": "integer", "minimum": 1}
        }
    })", schema), 0);
    struct Case {
        const char* document;
        bool valid;
        const char* report;
    } cases[] = {
        {R"({"commands": ["ls", "df"], "version": 2})", true, ""},
        {R"({"commands": []})", true, ""},
        {R"({"version": 2})", false,
         R"(Error report: #{"required":{"instanceRef":"#","schemaRef":"#"}})"},
        {R"({"commands": ["ls", 5]})", false,
         R"(Error report: #/properties/commands/items{"type":{"instanceRef":"#/commands/1","schemaRef":"#/properties/commands/items"}})"},
        {R"({"commands": [], "version": 0})", false,
         R"(Error report: #/properties/version{"minimum":{"instanceRef":"#/version","schemaRef":"#/properties/version"}})"},
        {R"([1])", false, R"(Error report: #{"type":{"instanceRef":"#","schemaRef":"#"}})"},
    };
    for (const auto& c : cases) {
        rapidjson::Document d = Parse(c.document);
        // Starts as the opposite of the expected value, so a lambda that never ran cannot pass.
        bool valid = !c.valid;
        std::vector<std::string> logged =
            LoggedTexts([&] { valid = ConfigFileTool::IsJsonConsistentWithSchema(d, schema); });
        EXPECT_EQ(valid, c.valid) << c.document;
        if (c.valid) {
            EXPECT_TRUE(logged.empty());
        } else {
            // One report line is logged. It names the schema location and the failing keyword, and
            // gives the instance reference of the bad value.
            EXPECT_EQ(logged, std::vector<std::string>{c.report}) << c.document;
        }
    }
}
