/*
 * Tests LogFile, which appends lines to a ring of five files named ".bak_<index>_<name>.log" in
 * "<root>/log/". A symbolic link "<name>.log" points at the file currently in use. Ring builds a
 * sink over a fresh temporary root. It has helpers that read the link target and stored files, and
 * that break the layout by hand. Its Write returns whatever the sink printed. The cases cover
 * first creation and modes, the rotation threshold, wrapping round the ring, the real size limit,
 * repair of broken links, and reading the index back from the link target. They also cover the
 * messages printed when the root or the link cannot be made.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "common/log_file.h"
#include "common/utils.h"
#include "support/child_process.h"

using namespace TarnTest;

namespace {

constexpr int32_t kRealLimit = 52428800;

struct Ring {
    std::string root;
    std::string dir;
    Tarn::LogFile sink;

    // The default limit is the one LogFile runs with. Tests that need rotation after a few lines
    // pass 100 instead.
    explicit Ring(int32_t limit = kRealLimit, const std::string& name = "N") : sink(5, limit, 2048, ".bak")
    {
        root = Tarn::GetRealPath(MakeTempDir("ring"));
        dir = root + "/log/";
        sink.InitWithRoot(root, name);
    }
    std::string Stored(const std::string& index, const std::string& name = "N") const
    {
        return dir + ".bak_" + index + "_" + name + ".log";
    }
    std::string Link() const { return dir + "N.log"; }
    std::string Target() const
    {
        char buffer[4096] = {};
        // The zeroed buffer is one byte longer than the length passed to readlink, so the target
        // always ends in NUL. Any failure gives an empty string.
        return readlink(Link().c_str(), buffer, sizeof(buffer) - 1) > 0 ? std::string(buffer) : std::string();
    }
    std::string Content(const std::string& index) const { return ReadWholeFile(Stored(index)); }
    void Put(const std::string& path, const std::string& content) const
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    }
    void LinkTo(const std::string& target) const
    {
        // The old link is removed first because symlink fails when the name already exists.
        unlink(Link().c_str());
        ASSERT_EQ(symlink(target.c_str(), Link().c_str()), 0);
    }
    // Writes one line and returns what the sink printed on standard output.
    std::string Write(const std::string& line)
    {
        testing::internal::CaptureStdout();
        sink.WriteLog(line);
        return testing::internal::GetCapturedStdout();
    }
};

mode_t Mode(const std::string& path)
{
    struct stat info {};
    // Only permission bits are compared. A path that cannot be stat'ed reads as 0, which matches
    // no expected mode.
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

}  // namespace

TEST(LogFile, FirstLineCreatesDirectoryLinkAndFileWithTheirModes)
{
    Ring ring;
    // Empty output means nothing went wrong. The sink prints only problems.
    EXPECT_EQ(ring.Write("hello"), "");
    EXPECT_EQ(Mode(ring.dir), 0700u);
    EXPECT_EQ(ring.Target(), ring.Stored("0"));
    EXPECT_EQ(Mode(ring.Stored("0")), 0600u);
    EXPECT_EQ(ring.Content("0"), "hello\n");

    // A file left with wider permissions is narrowed on the next line.
    chmod(ring.Stored("0").c_str(), 0644);
    ring.Write("again");
    EXPECT_EQ(Mode(ring.Stored("0")), 0600u);
    EXPECT_EQ(ring.Content("0"), "hello\nagain\n");
}

TEST(LogFile, RotatesWhenTheLineWouldReachTheLimit)
{
    // Limit 100: a file of 50 bytes takes a line of 48 (50 + 48 + 1 = 99) but not
    // one of 49 (50 + 49 + 1 = 100).
    struct Case {
        std::size_t lineLength;
        bool rotates;
    } cases[] = {{48, false}, {49, true}, {200, true}};
    for (const auto& c : cases) {
        Ring ring(100);
        // 49 characters plus the newline the sink adds make exactly 50 bytes.
        ring.Write(std::string(49, 'a'));
        ASSERT_EQ(ring.Content("0").size(), 50u);
        std::string line(c.lineLength, 'b');
        ring.Write(line);
        if (c.rotates) {
            EXPECT_EQ(ring.Target(), ring.Stored("1")) << c.lineLength;
            EXPECT_EQ(ring.Content("1"), line + "\n");
            // The full file is left as it was. Rotation does not move its content.
            EXPECT_EQ(ring.Content("0").size(), 50u);
        } else {
            EXPECT_EQ(ring.Target(), ring.Stored("0")) << c.lineLength;
            EXPECT_EQ(ring.Content("0").size(), 50u + c.lineLength + 1);
        }
    }
}

TEST(LogFile, RingRunsThroughFiveFilesAndBackToZero)
{
    Ring ring(100);
    for (int i = 0; i < 7; ++i) {
        // Each line is 66 characters plus a newline, 67 bytes. Two of them would make 134, over
        // the limit of 100, so every line starts a new file.
        ring.Write("line " + std::to_string(i) + std::string(60, '.'));
    }
    // Lines 0..4 fill the files 0..4, line 5 empties file 0 and line 6 file 1.
    EXPECT_EQ(ring.Target(), ring.Stored("1"));
    EXPECT_EQ(ring.Content("0"), "line 5" + std::string(60, '.') + "\n");
    EXPECT_EQ(ring.Content("1"), "line 6" + std::string(60, '.') + "\n");
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(ring.Content(std::to_string(i)), "line " + std::to_string(i) + std::string(60, '.') + "\n");
        EXPECT_EQ(Mode(ring.Stored(std::to_string(i))), 0600u);
    }
}

TEST(LogFile, RealLimitOf52428800Bytes)
{
    struct Case {
        std::size_t lineLength;
        const char* expectedIndex;
    } cases[] = {{98, "0"}, {99, "1"}};
    for (const auto& c : cases) {
        Ring ring;
        ring.Write("first");
        // A sparse file of 52,428,700 bytes stands in for a full day of logging.
        ASSERT_EQ(truncate(ring.Stored("0").c_str(), kRealLimit - 100), 0);
        std::string line(c.lineLength, 'z');
        ring.Write(line);
        EXPECT_EQ(ring.Target(), ring.Stored(c.expectedIndex)) << c.lineLength;
        if (std::string(c.expectedIndex) == "0") {
            // 52428700 + 98 + 1 = 52428799, one below the limit, so the line is appended to file
            // 0. With 99 the total reaches the limit and rotation follows.
            EXPECT_EQ(ring.sink.GetFileSize(ring.Link()), static_cast<uint32_t>(kRealLimit - 1));
        } else {
            EXPECT_EQ(ring.Content("1"), line + "\n");
            EXPECT_EQ(ring.sink.GetFileSize(ring.Stored("0")), static_cast<uint32_t>(kRealLimit - 100));
        }
    }
}

TEST(LogFile, BrokenLinksAreRepairedAtIndexZero)
{
    struct Case {
        const char* what;
        std::function<void(Ring&)> breakIt;
        std::string keptFile;  // a file that the repair must leave alone (relative to dir)
    } cases[] = {
        {"deleted link", [](Ring& r) { unlink(r.Link().c_str()); }, ".bak_2_N.log"},
        {"dangling link", [](Ring& r) { r.LinkTo(r.Stored("3")); }, ".bak_2_N.log"},
        {"other prefix", [](Ring& r) { r.Put(r.dir + "x.bak_2_N.log", "keep\n"); r.LinkTo(r.dir + "x.bak_2_N.log"); },
         "x.bak_2_N.log"},
        {"no second underscore", [](Ring& r) { r.Put(r.dir + ".bak_2N.log", "keep\n"); r.LinkTo(r.dir + ".bak_2N.log"); },
         ".bak_2N.log"},
        {"other log name", [](Ring& r) { r.Put(r.Stored("2", "M"), "keep\n"); r.LinkTo(r.Stored("2", "M")); },
         ".bak_2_M.log"},
        {"regular file in place of the link",
         [](Ring& r) { unlink(r.Link().c_str()); r.Put(r.Link(), "plain\n"); }, ".bak_2_N.log"},
    };
    // In each case, file 0 holds a line and file 2 a marker before the layout is broken. Repair
    // must restart at index 0, empty that file and leave the marker file alone.
    for (auto& c : cases) {
        Ring ring(100);
        ring.Write("old zero");
        ring.Put(ring.Stored("2"), "keep\n");
        c.breakIt(ring);
        EXPECT_EQ(ring.Write("after repair"), "") << c.what;
        EXPECT_EQ(ring.Target(), ring.Stored("0")) << c.what;
        EXPECT_EQ(ring.Content("0"), "after repair\n") << c.what;
        EXPECT_EQ(ReadWholeFile(ring.dir + c.keptFile), "keep\n") << c.what;
        // The dangling case pointed at file 3, and the repair must not create it.
        EXPECT_EQ(access(ring.Stored("3").c_str(), F_OK), -1) << c.what;
    }
}

TEST(LogFile, IndexTakenFromTheLinkTarget)
{
    struct Case {
        const char* index;
        const char* next;
    } cases[] = {{"7", "0"}, {"x", "1"}, {"3", "4"}, {"4", "0"}, {"-1", "0"}, {"99999999999", "1"}};
    for (const auto& c : cases) {
        Ring ring(100);
        // The log directory must exist before the stored file and link are placed by hand.
        ring.sink.CheckAndCreateDirectory(ring.dir);
        ring.Put(ring.Stored(c.index), "");
        ring.LinkTo(ring.Stored(c.index));
        // 60 characters plus a newline make 61 bytes, appended to whatever file the link named.
        ring.Write(std::string(60, 'a'));  // appended to the linked file
        EXPECT_EQ(ring.Content(c.index).size(), 61u) << c.index;
        // 61 + 60 + 1 = 122 is over 100, so this line goes to the file that the table lists after
        // the linked index.
        ring.Write(std::string(60, 'b'));  // does not fit: next file of the ring
        EXPECT_EQ(ring.Target(), ring.Stored(c.next)) << c.index;
        EXPECT_EQ(ring.Content(c.next), std::string(60, 'b') + "\n") << c.index;
    }
}

TEST(LogFile, ProblemsArePrintedAndCostOnlyTheFileLine)
{
    Tarn::LogFile none(5, kRealLimit, 2048, ".bak");
    testing::internal::CaptureStdout();
    // An empty root fails at initialization, and every later write only prints that the sink is
    // not initialized.
    none.InitWithRoot("", "N");
    none.WriteLog("line");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tarnRootPath is empty, initialize LogFile failed\n"
              "LogFile is not initialized, will not write log to file.\n");

    Tarn::LogFile missing(5, kRealLimit, 2048, ".bak");
    missing.InitWithRoot("/nonexistent-tarn-root", "N");
    testing::internal::CaptureStdout();
    missing.WriteLog("line");
    // The directory is tried again on each write, so the message appears once per line.
    missing.WriteLog("line");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Create /nonexistent-tarn-root/log/ failed, will not write log to file.\n"
              "Create /nonexistent-tarn-root/log/ failed, will not write log to file.\n");

    // The link's place is taken by a directory: it cannot be made again.
    Ring ring;
    ASSERT_TRUE(MakeDirs(ring.Link()));
    // A directory sits at the link's path, and the sub-directory keeps it non-empty.
    ASSERT_EQ(mkdir((ring.Link() + "/sub").c_str(), 0700), 0);
    EXPECT_EQ(ring.Write("x"), "Create log file link failed, file: " + ring.Stored("0") + ", link: " + ring.Link() + "\n");
}

TEST(LogFile, StoredFileNameRules)
{
    Ring ring(100, "my_log");
    struct Case {
        std::string name;
        bool valid;
        uint32_t index;
    } cases[] = {
        {"/d/.bak_3_my_log.log", true, 3},   {"/d/.bak_ 12_my_log.log", true, 12},
        {"/d/.bak_+2_my_log.log", true, 2},  {"/d/.bak_x_my_log.log", true, 0},
        {"/d/.bak_-1_my_log.log", true, 4294967295u},
        {"/d/.bak_3_my_log.log.1", false, 0}, {"/d/.bak3_my_log.log", false, 0},
        {"/d/bak_3_my_log.log", false, 0},    {"/d/.bak_3_other.log", false, 0},
        {".bak_3_my_log.log", false, 0},      {"/d/.bak_3my_log.log", false, 0},
    };
    // IsLogFileNameValid also records the index it parsed, which GetCurrentIndex then returns. A
    // name must have a directory part, the exact ".bak_" prefix, an underscore before the log
    // name, and end in ".log".
    for (const auto& c : cases) {
        EXPECT_EQ(ring.sink.IsLogFileNameValid(c.name), c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(ring.sink.GetCurrentIndex(), c.index) << c.name;
        }
    }
    // Names with "_" in the log name still find their index.
    ring.Write(std::string(60, 'a'));
    ring.Write(std::string(60, 'b'));
    char buffer[4096] = {};
    ASSERT_GT(readlink((ring.dir + "my_log.log").c_str(), buffer, sizeof(buffer) - 1), 0);
    EXPECT_EQ(std::string(buffer), ring.dir + ".bak_1_my_log.log");
}
