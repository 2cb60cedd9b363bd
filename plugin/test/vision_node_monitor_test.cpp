// The frequency and running-status monitors of a vision item: the once-a-second
// frequencies and processing time, and the rules that pick the running state.
#include <string>
#include <vector>

#include <QApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "qbx_vision/pipeline/frequency_tool.h"
#include "qbx_vision/pipeline/running_status_tool.h"
#include "support/rviz_test_host.h"

using namespace tarnview;

namespace {

// The seven inputs the frequency tool is built with. The test reads only IMAGE, OBJECT_ARRAY and
// MARKER_ARRAY; MARKER_ARRAY shows that an input with no messages still reports 0.
const std::vector<MessageId> kAllInputs {IMAGE, OBJECT_ARRAY, IMAGE_RECTANGLE_ARRAY, IMAGE_LINE_ARRAY,
                                         IMAGE_FREESPACE, SEMANTIC_SEGMENTATION, MARKER_ARRAY};

// The frequencies `spy` (on FrequencyTool::FrequencyChanged) recorded for one input, in order.
QList<unsigned int> FrequenciesOf(const QSignalSpy& spy, MessageId id)
{
    // Each recorded FrequencyChanged report holds the input id in argument 0 and the count in
    // argument 1. Only the counts for `id` are kept, oldest first. For example, one refresh over
    // seven inputs records seven reports, and filtering by IMAGE leaves one value.
    QList<unsigned int> values;
    for (const QList<QVariant>& report : spy) {
        if (report.at(0).value<MessageId>() == id) {
            values.push_back(report.at(1).toUInt());
        }
    }
    return values;
}

// Flags for the events fed to the tool within one second. The fields are in the same order as the
// brace lists in the cases table: full, empty, perception, image, sent, slow.
struct Events {
    bool full = false, empty = false, perception = false, image = false, sent = false, slow = false;
};

} // namespace

TEST(RunningStatusTool, RulesPickOneStateFromTheEventsOfASecond)
{
    tarnview_test::EnsureRosAndQt();
    struct Case {
        const char* what;
        Events events;
        int number;
        rviz::StatusProperty::Level level;
        std::string text;
    };
    const std::string normal = "Running, Everything is normal.";
    const std::string tooSmall =
        "Some queues are full, possibly because the value of 'Timestamp Sync Queue Size' is too small.";
    const std::string noNormal = "The timestamps of the received data entries are inconsistent, and the visualized "
                                 "perception data cannot be drawn on the image. ";
    const std::string insufficient = "No data for one or more selected items (Objects, Traffic Lights, Road Lines, "
                                     "Freespace Semantic Segmentation or MarkerArray).";
    const std::string slow =
        "The process of drawing a detection frame on a single-frame image takes more than 33 ms. This may cause "
        "frame loss. You can decrease the font size in 'Display effects', or use a computer with higher performance "
        "to avoid this problem.";
    const std::string lowFrequency =
        "The node is running. The frequency of the currently received visualized perception data is lower than the "
        "frequency of the image data, and the frequency of the output drawn image is the same as the frequency of "
        "the visualized perception data.";
    const std::string unstable =
        "Timestamps of some data entries are inconsistent. The current data transmission is unstable.";
    using L = rviz::StatusProperty::Level;
    // The rows show which state wins. An empty queue (2) outranks a full one. A discard with
    // nothing sent (4) outranks a full queue. Slow drawing (5) outranks a plain hand-off (8). A
    // perception discard (7) outranks an image discard (6) when data was sent.
    const std::vector<Case> cases {
        {"frames handed on", {false, false, false, false, true, false}, 8, L::Ok, normal},
        {"handed on and a full queue", {true, false, false, false, true, false}, 3, L::Warn, tooSmall},
        {"perception dropped, nothing sent, queue full", {true, false, true, false, false, false}, 4, L::Error,
         noNormal},
        {"frames dropped, nothing sent", {false, false, false, true, false, false}, 4, L::Error, noNormal},
        {"queue empty", {true, true, false, false, false, false}, 2, L::Error, insufficient},
        {"only a full queue", {true, false, false, false, false, false}, 3, L::Warn, tooSmall},
        {"slow drawing", {false, false, false, false, true, true}, 5, L::Warn, slow},
        {"frames dropped but sent", {false, false, false, true, true, false}, 6, L::Warn, lowFrequency},
        {"perception dropped but sent", {false, false, true, false, true, false}, 7, L::Warn, unstable},
        {"both dropped and sent", {false, false, true, true, true, false}, 7, L::Warn, unstable},
        {"no events", {}, 1, L::Warn, "Waiting for data."},
    };
    RunningStatusTool tool;
    tool.Start();
    QSignalSpy reports(&tool, &RunningStatusTool::RunningStatusChanged);
    // All cases run on one tool in sequence. "no events" coming last and still reporting "Waiting
    // for data." shows that each refresh forgets the events of the second before it.
    for (const Case& c : cases) {
        // The order within the second does not matter except for the clearing events.
        if (c.events.full) tool.OnDetectedQueueFull();
        if (c.events.empty) tool.OnDetectedQueueEmpty();
        if (c.events.perception) tool.OnDetectedDiscardPerceptionData();
        if (c.events.image) tool.OnDetectedDiscardImageData();
        if (c.events.sent) tool.OnDetectedDataSend();
        if (c.events.slow) tool.OnDetectedPerformanceProblem();
        // Cleared here so the count and indices below refer only to this refresh.
        reports.clear();
        tool.RefreshRunningStatus();
        ASSERT_EQ(reports.count(), 1) << c.what;
        EXPECT_EQ(tool.GetOverViewStatus(), c.number) << c.what;
        // The level is read from the variant's raw storage as the enum type, not through a
        // QVariant conversion.
        EXPECT_EQ(*static_cast<const rviz::StatusProperty::Level*>(reports.at(0).at(0).constData()), c.level) << c.what;
        EXPECT_EQ(reports.at(0).at(1).toString().toStdString(), "Running Status");
        EXPECT_EQ(reports.at(0).at(2).toString().toStdString(), c.text) << c.what;
    }

    // An empty queue followed in the same second by a hand-off is not a lack of data.
    tool.OnDetectedQueueFull();
    tool.OnDetectedQueueEmpty();
    tool.OnDetectedDataSend();
    tool.RefreshRunningStatus();
    // Status 3 is the "only a full queue" state: the later hand-off cancelled the empty-queue
    // event, so the full queue is what remains.
    EXPECT_EQ(tool.GetOverViewStatus(), 3);
    // The same state again is reported again.
    reports.clear();
    // Both refreshes see no events and give the same "Waiting for data." state, yet each one
    // emits.
    tool.RefreshRunningStatus();
    tool.RefreshRunningStatus();
    EXPECT_EQ(reports.count(), 2);
}

TEST(RunningStatusTool, ReportsOnceASecondFromTheTimer)
{
    tarnview_test::EnsureRosAndQt();
    RunningStatusTool tool;
    EXPECT_EQ(tool.GetOverViewStatus(), 0);
    QSignalSpy reports(&tool, &RunningStatusTool::RunningStatusChanged);
    tool.Start();
    // Start alone does not report. The status stays 0 until the first refresh.
    EXPECT_EQ(tool.GetOverViewStatus(), 0);
    tool.OnDetectedDataSend();
    // 1500 ms covers one one-second tick. The first tick sees the hand-off and reports normal. The
    // next tick has no events, so it falls back to waiting.
    ASSERT_TRUE(reports.wait(1500));
    EXPECT_EQ(reports.last().at(2).toString().toStdString(), "Running, Everything is normal.");
    ASSERT_TRUE(reports.wait(1500));
    EXPECT_EQ(reports.last().at(2).toString().toStdString(), "Waiting for data.");
}

TEST(FrequencyTool, CountsPerSecondAndAveragesTheProcessingTime)
{
    tarnview_test::EnsureRosAndQt();
    std::vector<MessageId> inputs = kAllInputs;
    FrequencyTool tool(inputs);
    tool.Start();
    // Registered before the spy is created so that QSignalSpy can record the MessageId argument of
    // FrequencyChanged.
    qRegisterMetaType<MessageId>("MessageId");
    QSignalSpy frequencies(&tool, &FrequencyTool::FrequencyChanged);
    // Each lambda filters the spy again on every call, so it also sees reports recorded after it
    // was made.
    const auto image = [&frequencies]() { return FrequenciesOf(frequencies, IMAGE); };
    const auto objects = [&frequencies]() { return FrequenciesOf(frequencies, OBJECT_ARRAY); };
    const auto markers = [&frequencies]() { return FrequenciesOf(frequencies, MARKER_ARRAY); };
    QSignalSpy processing(&tool, &FrequencyTool::ProcessingTimeChanged);
    QSignalSpy problem(&tool, &FrequencyTool::DetectedPerformanceProblem);

    // 25 images in one second give a frequency of 25. The three frame times average to (30 + 40 +
    // 35) / 3 = 35 ms, and that second gives one performance-problem report.
    for (int i = 0; i < 25; ++i) {
        tool.OnMessageReceived(IMAGE);
    }
    tool.OnMessageReceived(OBJECT_ARRAY);
    tool.OnDetectedSingleFrameProcessingTime(30.0F);
    tool.OnDetectedSingleFrameProcessingTime(40.0F);
    tool.OnDetectedSingleFrameProcessingTime(35.0F);
    tool.RefreshFrequency();
    ASSERT_EQ(image().count(), 1);
    EXPECT_EQ(image().last(), 25U);
    EXPECT_EQ(objects().last(), 1U);
    EXPECT_EQ(markers().last(), 0U);
    ASSERT_EQ(processing.count(), 1);
    EXPECT_FLOAT_EQ(processing.last().at(0).toFloat(), 35.0F);
    EXPECT_EQ(problem.count(), 1);

    // A quiet second: zeros, no processing report.
    tool.RefreshFrequency();
    EXPECT_EQ(image().last(), 0U);
    EXPECT_EQ(processing.count(), 1);

    // Fast frames: an average but no performance problem.
    tool.OnDetectedSingleFrameProcessingTime(10.0F);
    tool.RefreshFrequency();
    EXPECT_FLOAT_EQ(processing.last().at(0).toFloat(), 10.0F);
    EXPECT_EQ(problem.count(), 1);

    // The timer refreshes by itself once a second.
    tool.OnMessageReceived(IMAGE);
    // Cleared so that wait() catches the next timer tick. That tick counts the one image received
    // since the previous manual refresh.
    frequencies.clear();
    ASSERT_TRUE(frequencies.wait(1500));
    EXPECT_EQ(image().last(), 1U);
}
