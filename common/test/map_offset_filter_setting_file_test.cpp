/*
 * Tests MapOffsetFilterSettingFile, which reads a JSON file into topic and child-frame-id lists
 * with leading slashes removed. The tests check which file shapes replace which list and what
 * ParseConfigFile returns, that lookups ignore leading slashes, and that concurrent readers never
 * see a half-replaced list during reloads. Each test gets a fresh fixture holding a real directory
 * and file path. Preload sets a known state before every case so one file's effect shows against
 * it, and Parse hides the parser's stdout. Offsets come only from the setters and must survive
 * every parse.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/map_offset_filter_setting_file.h"
#include "common/utils.h"
#include "support/child_process.h"

using namespace TarnTest;
using Tarn::MapOffsetFilterSettingFile;
using Names = std::vector<std::string>;

namespace {

struct FilterFixture : testing::Test {
    std::string dir;
    std::string path;
    MapOffsetFilterSettingFile filter;

    void SetUp() override
    {
        // The real path, so that the absolute path stored at parse time compares equal to path.
        dir = Tarn::GetRealPath(MakeTempDir("filter"));
        path = dir + "/map_offset_filter_setting.json";
        filter.SetFilePath(path);
    }
    // Truncates so shorter content leaves no tail of the previous file.
    void Write(const std::string& content) { std::ofstream(path, std::ios::trunc) << content; }
    // Loads a known state: topics {old}, frames {oldframe}.
    void Preload()
    {
        Write(R"({"topics": ["old"], "tf_child_frame_id": ["oldframe"]})");
        ASSERT_TRUE(filter.ParseConfigFile());
    }
    bool Parse()
    {
        // Captures and discards what ParseConfigFile prints to stdout.
        testing::internal::CaptureStdout();
        bool ok = filter.ParseConfigFile();
        testing::internal::GetCapturedStdout();
        return ok;
    }
};

}  // namespace

TEST_F(FilterFixture, ValidFilesReplaceBothListsWithSlashesRemoved)
{
    struct Case {
        const char* content;
        Names topics;
        Names frames;
    } cases[] = {
        {R"({"topics": ["/a", "//b", 5, "c", "c"], "tf_child_frame_id": ["/base_link", 3, {"x": 1}, "gps"]})",
         {"a", "b", "c", "c"}, {"base_link", "gps"}},
        {R"({"tf_child_frame_id": [], "other": 1, "topics": []})", {}, {}},
        {R"({"topics": ["/", "a/b/", ""], "tf_child_frame_id": ["///x/y"]})", {"", "a/b/", ""}, {"x/y"}},
        {"{\"topics\": [\"na\\u0000me\"], \"tf_child_frame_id\": []}", {"na"}, {}},
    };
    for (const auto& c : cases) {
        Preload();
        Write(c.content);
        // Set after the file is written and before the parse, which must leave them unchanged.
        filter.SetXOffset(12.5);
        filter.SetYOffset(-3.0);
        EXPECT_TRUE(Parse()) << c.content;
        EXPECT_EQ(filter.GetNeedModifiedTopics(), c.topics) << c.content;
        EXPECT_EQ(filter.GetNeedModifiedTfChildFrameIds(), c.frames) << c.content;
        // Offsets are never taken from the file.
        EXPECT_EQ(filter.GetXOffset(), 12.5);
        EXPECT_EQ(filter.GetYOffset(), -3.0);
    }
}

// From a known state (topics {old}, frames {oldframe}): what each kind of file replaces and what the
// parse reports. A valid "topics" array always takes effect; the frames only with a valid array of
// their own; without a valid "topics" array nothing changes.
TEST_F(FilterFixture, EachListIsReplacedOnlyFromAValidArray)
{
    // The result is true only when both keys hold arrays. A topics array alone still replaces the
    // topics but reports false, and without a topics array neither list changes.
    const Names old {"old"};
    const Names oldFrame {"oldframe"};
    struct Case {
        const char* what;
        const char* content;  // nullptr: no file
        bool result;
        Names topics;
        Names frames;
    } cases[] = {
        {"both", R"({"topics": ["/x"], "tf_child_frame_id": ["/y"]})", true, {"x"}, {"y"}},
        {"both empty", R"({"topics": [], "tf_child_frame_id": []})", true, {}, {}},
        {"topics only", R"({"topics": ["/x", "z"]})", false, {"x", "z"}, oldFrame},
        {"topics, frames an object", R"({"topics": ["x"], "tf_child_frame_id": {"y": 1}})", false, {"x"}, oldFrame},
        {"topics, frames a string", R"({"topics": [], "tf_child_frame_id": "y"})", false, {}, oldFrame},
        {"frames only", R"({"tf_child_frame_id": ["y"]})", false, old, oldFrame},
        {"neither", R"({"other": 1})", false, old, oldFrame},
        {"topics a string", R"({"topics": "x", "tf_child_frame_id": ["y"]})", false, old, oldFrame},
        {"topics null", R"({"topics": null, "tf_child_frame_id": ["y"]})", false, old, oldFrame},
        {"elements of other types",
            R"({"topics": [5, "/a", null, ["b"], {"c": 1}], "tf_child_frame_id": [true, "//f", 2.5]})", true, {"a"},
            {"f"}},
        {"root is an array", R"([{"topics": ["x"], "tf_child_frame_id": ["y"]}])", false, old, oldFrame},
        {"not JSON", "{\"topics\": [}", false, old, oldFrame},
        {"empty file", "", false, old, oldFrame},
        {"missing file", nullptr, false, old, oldFrame},
    };
    for (const auto& c : cases) {
        Preload();
        if (c.content == nullptr) {
            // Removing the file gives the missing-file case.
            std::remove(path.c_str());
        } else {
            Write(c.content);
        }
        filter.SetOffsets(4.0, -8.5);
        EXPECT_EQ(Parse(), c.result) << c.what;
        EXPECT_EQ(filter.GetNeedModifiedTopics(), c.topics) << c.what;
        EXPECT_EQ(filter.GetNeedModifiedTfChildFrameIds(), c.frames) << c.what;
        // Lookups follow the lists in force.
        EXPECT_EQ(filter.IsTopicNeedApplyOffset("/old"), c.topics == old) << c.what;
        EXPECT_EQ(filter.IsChildFrameIdNeedApplyOffset("oldframe"), c.frames == oldFrame) << c.what;
        EXPECT_EQ(filter.GetXOffset(), 4.0) << c.what;
        EXPECT_EQ(filter.GetYOffset(), -8.5) << c.what;
    }
}

TEST_F(FilterFixture, LookupsIgnoreOnlyLeadingSlashes)
{
    // The "/" entry becomes "", so the empty name and "///" match as topics. Queries are compared
    // case-sensitively, with spaces and trailing slashes significant.
    Write(R"({"topics": ["/a", "//b", 5, "c", "c", "/"], "tf_child_frame_id": ["/lidar", "Radar"]})");
    ASSERT_TRUE(Parse());
    struct Case {
        const char* name;
        bool topic;
        bool frame;
    } cases[] = {
        {"/a", true, false},     {"a", true, false},      {"///a", true, false}, {"a/", false, false},
        {"A", false, false},     {"b", true, false},      {" a", false, false},  {"", true, false},
        {"///", true, false},    {"lidar", false, true},  {"/lidar", false, true}, {"radar", false, false},
        {"/Radar", false, true}, {"lidar ", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filter.IsTopicNeedApplyOffset(c.name), c.topic) << "'" << c.name << "'";
        EXPECT_EQ(filter.IsChildFrameIdNeedApplyOffset(c.name), c.frame) << "'" << c.name << "'";
    }
    std::string name = "//x/y/";
    // EraseSlash works in place and removes only the leading slashes.
    filter.EraseSlash(name);
    EXPECT_EQ(name, "x/y/");
    // The stored path becomes absolute at the parse.
    EXPECT_EQ(filter.GetFilePath(), path);
}

TEST_F(FilterFixture, LookupsStayConsistentWhileTheFileIsReloaded)
{
    // Two valid files that list the topic either with all its companions or none of
    // them: a reader must see one state or the other, never a mixture.
    std::string fileA = dir + "/a.json";
    std::string fileB = dir + "/b.json";
    // The two files differ in every entry and in count, so any mixture yields a list equal to
    // neither.
    std::ofstream(fileA) << R"({"topics": ["t1", "t2", "t3"], "tf_child_frame_id": ["f1"]})";
    std::ofstream(fileB) << R"({"topics": ["u1"], "tf_child_frame_id": ["g1", "g2"]})";
    filter.SetFilePath(fileA);
    ASSERT_TRUE(filter.ParseConfigFile());

    std::atomic<bool> stop {false};
    // Counts reads that match neither list; the count must stay zero.
    std::atomic<int> torn {0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 6; ++r) {
        readers.emplace_back([&] {
            while (!stop) {
                Names topics = filter.GetNeedModifiedTopics();
                if (!(topics == Names {"t1", "t2", "t3"} || topics == Names {"u1"})) {
                    ++torn;
                }
                // Lookups run against the replacement as a converter's would.
                filter.IsTopicNeedApplyOffset("/t3");
                filter.IsChildFrameIdNeedApplyOffset("g2");
                filter.GetXOffset();
            }
        });
    }
    // Even i loads b.json and odd i loads a.json. The last pass, i = 399, loads a.json and sets X
    // to 399, which the final checks expect.
    for (int i = 0; i < 400; ++i) {
        filter.SetFilePath(i % 2 == 0 ? fileB : fileA);
        ASSERT_TRUE(filter.ParseConfigFile());
        filter.SetXOffset(i);
        filter.SetYOffset(-i);
    }
    stop = true;
    for (auto& t : readers) {
        t.join();
    }
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(filter.GetNeedModifiedTopics(), (Names {"t1", "t2", "t3"}));
    EXPECT_EQ(filter.GetXOffset(), 399.0);
}
