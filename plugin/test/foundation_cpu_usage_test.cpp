// CPU usage sampler on fixture snapshots of the stat file and on the real /proc/stat.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/cpu_usage_handler.h"
#include "support/rviz_test_host.h"

namespace {

// The module the sampler's callers log it under.
constexpr tarnview::ModuleLog kCpuLog{"DecodeSwitch"};

// Seven counters in the order of the stat line's first fields. The cases below show how the
// sampler uses them: the total is all seven added together, and idle plus iowait is the time not
// counted as busy. Usage is therefore 1 - (growth of idle + iowait) / (growth of the total).
struct Counters {
    uint64_t user, nice, system, idle, iowait, irq, softirq;
};

// Each test gets its own stat file from OutputPath, and SetStatFilePathForTest points a handler at
// it in place of /proc/stat. TearDown deletes the file so no snapshot outlives the test.
class CpuUsageTest : public testing::Test {
protected:
    void SetUp() override { path_ = tarnview_test::OutputPath("stat").toStdString(); }
    void TearDown() override { std::remove(path_.c_str()); }

    // The first line of a stat file, with the fields the sampler ignores behind it.
    void WriteStat(const Counters& c)
    {
        // Truncating makes each call a complete new snapshot, which the handler reads on its next
        // UpdateCpuTimeRecord or CalculateCpuUsage.
        std::ofstream file(path_, std::ios::trunc);
        // The 77 sits in the eighth field, and the second case proves it stays out of the total.
        // The cpu0 line would change every result if it were added in.
        file << "cpu  " << c.user << ' ' << c.nice << ' ' << c.system << ' ' << c.idle << ' ' << c.iowait << ' '
             << c.irq << ' ' << c.softirq << " 77 0 0\n"
             << "cpu0 1 2 3 4 5 6 7 0 0 0\nintr 12345\n";
    }

    std::string path_;
};

TEST_F(CpuUsageTest, UsageOfTheIntervalBetweenTwoSnapshots)
{
    // threshold is what GetSystemCpuUsage reports when no interval can be used, and error says
    // whether the second snapshot was judged inconsistent.
    struct Case {
        const char* name;
        Counters first;
        Counters second;
        double threshold;  // < 0: keep the default
        double usage;
        bool error;
    };
    // Take "idle grew faster than the total": the totals go from 125 to 215 (+90), while idle plus
    // iowait goes from 105 to 205 (+100). That is more idle than elapsed time, so the handler
    // flags an error and reports the 0.9 threshold. A zero interval also reports the threshold but
    // is not an error.
    const Case cases[] = {
        // total +400, idle + iowait +100
        {"busy three quarters", {100, 0, 100, 1000, 50, 0, 0}, {300, 0, 200, 1080, 70, 0, 0}, -1, 0.75, false},
        {"steal and guest are not counted", {0, 0, 0, 0, 0, 0, 0}, {10, 10, 10, 60, 10, 0, 0}, -1, 0.3, false},
        {"no tick passed", {10, 0, 10, 100, 0, 0, 0}, {10, 0, 10, 100, 0, 0, 0}, -1, 1.0, false},
        {"no tick passed, own threshold", {10, 0, 10, 100, 0, 0, 0}, {10, 0, 10, 100, 0, 0, 0}, 0.5, 0.5, false},
        {"wholly idle is zero busy", {10, 0, 10, 100, 5, 0, 0}, {10, 0, 10, 480, 25, 0, 0}, -1, 0.0, false},
        {"wholly busy", {10, 0, 10, 100, 5, 0, 0}, {110, 50, 50, 100, 5, 0, 0}, -1, 1.0, false},
        {"idle went back", {10, 0, 10, 100, 5, 0, 0}, {500, 0, 10, 90, 5, 0, 0}, -1, 1.0, true},
        {"idle grew faster than the total", {10, 0, 10, 100, 5, 0, 0}, {5, 0, 5, 200, 5, 0, 0}, 0.9, 0.9, true},
    };
    for (const Case& c : cases) {
        // A fresh handler for each case, so no earlier record or threshold carries over between
        // cases.
        Tarn::CpuUsageHandler handler{kCpuLog};
        handler.SetStatFilePathForTest(path_);
        if (c.threshold >= 0) {
            handler.InitCpuUsageThreshold(c.threshold);
        }
        // UpdateCpuTimeRecord stores the first snapshot as the baseline, and CalculateCpuUsage
        // reads the second and works on the differences. The order of writes and calls here is
        // what defines the interval.
        WriteStat(c.first);
        handler.UpdateCpuTimeRecord();
        WriteStat(c.second);
        handler.CalculateCpuUsage();
        EXPECT_DOUBLE_EQ(handler.GetSystemCpuUsage(), c.usage) << c.name;
        EXPECT_EQ(handler.IsCpuStatError(), c.error) << c.name;
    }
}

TEST_F(CpuUsageTest, InconsistentCountersAreLoggedWithTheSixCounts)
{
    Tarn::CpuUsageHandler handler{kCpuLog};
    handler.SetStatFilePathForTest(path_);
    WriteStat({10, 0, 10, 100, 5, 0, 0});
    handler.UpdateCpuTimeRecord();
    WriteStat({5, 0, 5, 200, 6, 0, 0});
    // The handler's log goes to stdout. Capturing around only this call keeps other output out of
    // the match.
    testing::internal::CaptureStdout();
    handler.CalculateCpuUsage();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(handler.IsCpuStatError());
    // 216 is 5+0+5+200+6 and 125 is 10+0+10+100+5, so the line reports both totals along with the
    // raw idle and iowait values. It is written at Debug level, which main turns on.
    EXPECT_NE(out.find("[Debug][DecodeSwitch] Failed to read stat from " + path_ +
                       ". current cpu time : 216 last cpu time: 125 current idle time: 200 last idle time: 100"
                       " current iowait time: 6 last iowait time: 5"),
              std::string::npos)
        << out;
}

TEST_F(CpuUsageTest, UnreadableSampleIsAnErrorNotAStaleValue)
{
    Tarn::CpuUsageHandler handler{kCpuLog};
    handler.SetStatFilePathForTest(path_);
    WriteStat({100, 0, 100, 1000, 0, 0, 0});
    handler.UpdateCpuTimeRecord();
    WriteStat({300, 0, 200, 1100, 0, 0, 0});  // +400 total, +100 idle
    handler.CalculateCpuUsage();
    ASSERT_DOUBLE_EQ(handler.GetSystemCpuUsage(), 0.75);

    // With the file gone, the handler must report the threshold rather than keep 0.75, so a failed
    // read cannot pass for a fresh sample.
    std::remove(path_.c_str());
    testing::internal::CaptureStdout();
    handler.CalculateCpuUsage();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(handler.IsCpuStatError());
    EXPECT_DOUBLE_EQ(handler.GetSystemCpuUsage(), 1.0) << "the threshold, not the previous 0.75";
    EXPECT_NE(out.find("[Error][DecodeSwitch] Failed to open " + path_), std::string::npos) << out;

    // A line cut short is no sample either.
    {
        std::ofstream file(path_, std::ios::trunc);
        // Only three counters: this is rejected like a missing file.
        file << "cpu  1 2 3\n";
    }
    handler.CalculateCpuUsage();
    EXPECT_TRUE(handler.IsCpuStatError());
    EXPECT_DOUBLE_EQ(handler.GetSystemCpuUsage(), 1.0);

    // Once the file is back, the interval runs from the last good sample.
    WriteStat({400, 0, 300, 1300, 0, 0, 0});  // +400 total, +200 idle since it
    handler.CalculateCpuUsage();
    EXPECT_FALSE(handler.IsCpuStatError());
    // Getting 0.5 here proves that neither failed read overwrote the stored 300/0/200/1100 record.
    EXPECT_DOUBLE_EQ(handler.GetSystemCpuUsage(), 0.5);
}

TEST(CpuUsageRealStat, SamplesProcStat)
{
    // Without an earlier sample: the average since the machine started.
    Tarn::CpuUsageHandler sinceBoot{kCpuLog};
    sinceBoot.CalculateCpuUsage();
    EXPECT_FALSE(sinceBoot.IsCpuStatError());
    EXPECT_GT(sinceBoot.GetSystemCpuUsage(), 0.0);
    // A result strictly between 0 and 1 shows that neither the idle reading nor the default
    // threshold of 1 came out.
    EXPECT_LT(sinceBoot.GetSystemCpuUsage(), 1.0);

    Tarn::CpuUsageHandler handler{kCpuLog};
    handler.InitCpuUsageThreshold(2.0);  // tells "no tick passed" apart from a real value
    handler.UpdateCpuTimeRecord();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // volatile keeps the compiler from removing the loop, so this thread really burns CPU for the
    // 300 ms.
    volatile uint64_t spin = 0;
    while (std::chrono::steady_clock::now() < end) {
        ++spin;
    }
    handler.CalculateCpuUsage();
    EXPECT_FALSE(handler.IsCpuStatError());
    const double usage = handler.GetSystemCpuUsage();
    EXPECT_GT(usage, 0.0) << "this thread was busy the whole interval";
    // The figure covers the whole machine, and other cores may sit idle, so it is only bounded and
    // not expected near 1.
    EXPECT_LE(usage, 1.0);
}

}  // namespace

int main(int argc, char** argv)
{
    // The Debug line of inconsistent counters is only written at that level.
    setenv("QBX_TOOL_LOG_LEVEL", "Debug", 1);
    // The variable is set before any test runs, so every handler's logger already sees the Debug
    // level.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
