// The decoder evaluation's user side: the selection tree, the dialog with its notices,
// the manager driven through scripted channels (search, time-out, CPU mean, stop, empty
// queue, one device check) and one real evaluation of the software decoder on the
// installed 1080p and 4k samples, started from the entrance button under Xvfb.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>
#include <ros/ros.h>

#include "qbx_vision/evaluation/bubble_tips_button.h"
#include "qbx_vision/evaluation/evaluate_dialog.h"
#include "qbx_vision/evaluation/evaluate_entrance_widget.h"
#include "qbx_vision/evaluation/evaluate_manager.h"
#include "qbx_vision/evaluation/evaluate_select_widget.h"
#include "qbx_vision/evaluation/evaluation_channel.h"
#include "support/rviz_test_host.h"
#include "ui_kit/tool_tip.h"

using namespace tarnview;

namespace {

using Records = std::map<int, std::map<int, int>>;
// Root of the installed evaluation data, fixed at compile time. The manager fixture copies the
// records file from here and links the sample directory into each temporary root.
const std::string kRoot = TARNVIEW_EVALUATION_ROOT;
// The status text a format row shows while it is being evaluated (live state -1). It is built from
// explicit UTF-8 bytes so the comparison does not depend on how the source file is encoded.
const QString kEllipsis = QString::fromUtf8("Evaluating\xE2\x80\xA6");

// Reads the first QLabel under the button's bubble widget. A bubble without a label yields an
// empty string, so the comparison fails instead of dereferencing null.
QString BubbleText(BubbleTipsButton* button)
{
    QLabel* label = button->GetBubbleWidget()->findChild<QLabel*>();
    return label != nullptr ? label->text() : QString();
}

// Reads the whole file as raw bytes. The stop test compares the records file before and after with
// this; a file that cannot be opened reads as an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A click as Qt delivers it: an enabled, user-checkable row's box toggles first (a
// half-ticked box becomes ticked), then the tree reports the click.
void ClickBox(QTreeWidgetItem* item)
{
    // A disabled row keeps its state, as Qt would leave it. The click signal is still emitted
    // below, so the widget's own handler must be the one that ignores locked or unsupported rows.
    if (item->flags() & Qt::ItemIsEnabled) {
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    // Column 0 holds the check box. The signal is emitted directly on the row's tree widget, so no
    // real mouse event or visible window is needed.
    emit item->treeWidget()->itemClicked(item, 0);
}

// Constructed first in the fixtures, so that the application exists before any widget.
struct QtReady {
    // Sets up ROS and the Qt application once, so widgets built after it have an application
    // object.
    QtReady() { tarnview_test::EnsureRosAndQt(); }
};

// Members are built in declaration order, so `qt` comes before `widget`. `emitted` collects every
// DecodeBoxStateChanged value, in order.
struct SelectFixture {
    SelectFixture()
    {
        // The connection is made after Initialize, so `emitted` holds only what the test's own
        // clicks cause.
        widget.Initialize();
        QObject::connect(&widget, &EvaluateSelectWidget::DecodeBoxStateChanged,
                         [this](bool enabled) { emitted.push_back(enabled); });
    }
    // Each decoder has its own tree widget with a single top-level row. `at` throws for a decoder
    // missing from the map, and child 1 is the 4k row, as the text checks below show.
    QTreeWidgetItem* Row(int decoder) { return widget.GetDecoderWidgetMap().at(decoder)->topLevelItem(0); }
    QTreeWidgetItem* Format(int decoder, int format) { return Row(decoder)->child(format); }
    QtReady qt;
    EvaluateSelectWidget widget;
    std::vector<bool> emitted;
};

// ---------------------------------------------------------------------------------------
// Selection tree

TEST(EvaluateSelectWidget, TickRules)
{
    SelectFixture f;
    // Decoder index to availability: all three are available and there are no stored records, so
    // every format starts as "Not Evaluated".
    f.widget.InitDecodeBoxState({{0, true}, {1, true}, {2, true}}, {});
    ASSERT_EQ(f.widget.GetDecoderWidgetMap().size(), 3U);
    EXPECT_EQ(f.widget.GetDecoderWidgetMap().at(1)->objectName(), "intelHardwareDecoderItem");
    EXPECT_EQ(f.Row(0)->text(0), "Software Decoder");
    EXPECT_EQ(f.Format(0, 1)->text(0), "4k | 30 fps");
    EXPECT_TRUE(f.Row(0)->font(0).bold());
    EXPECT_EQ(f.Format(0, 0)->text(1), "Not Evaluated");

    // A decoder box ticks both formats and unticks them.
    ClickBox(f.Row(0));
    EXPECT_EQ(f.Format(0, 0)->checkState(0), Qt::Checked);
    EXPECT_EQ(f.Format(0, 1)->checkState(0), Qt::Checked);
    ClickBox(f.Row(0));
    EXPECT_EQ(f.Format(0, 1)->checkState(0), Qt::Unchecked);
    // The signal reports whether anything is ticked anywhere: the first click gives true, and the
    // untick gives false.
    EXPECT_EQ(f.emitted, (std::vector<bool> {true, false}));

    // One of two formats: half ticked, and anything ticked counts.
    f.emitted.clear();
    // Ticking only the 4k format leaves its sibling unticked, so the decoder row ends half ticked
    // and the signal reports true.
    ClickBox(f.Format(1, 1));
    EXPECT_EQ(f.Row(1)->checkState(0), Qt::PartiallyChecked);
    // A click on the half-ticked decoder box ticks it and both formats.
    ClickBox(f.Row(1));
    EXPECT_EQ(f.Row(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(f.Format(1, 0)->checkState(0), Qt::Checked);
    // Traced: the format click gives true, the decoder click gives true, this untick still leaves
    // format 1 ticked and gives true, and the last untick gives false.
    ClickBox(f.Format(1, 0));
    ClickBox(f.Format(1, 1));
    EXPECT_EQ(f.Row(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(f.emitted, (std::vector<bool> {true, true, true, false}));

    // While an evaluation shows progress, a click changes nothing and emits nothing.
    f.emitted.clear();
    // false locks the rows, as during an evaluation.
    f.widget.UpdateDecodeBoxEnableState(false);
    // The disabled flag makes ClickBox skip the toggle. The click signal that still arrives must
    // emit nothing.
    ClickBox(f.Format(0, 0));
    EXPECT_EQ(f.Format(0, 0)->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(f.emitted.empty());
}

TEST(EvaluateSelectWidget, UnavailableKindsAndStoredResults)
{
    SelectFixture f;
    // Decoder, then format, then stored channel count. Only the 14 is shown as a count: the stored
    // 15 and the -1 both appear as "Not Evaluated", and decoder 1's format 1 has no entry at all.
    const Records records = {{0, {{0, 14}, {1, 15}}}, {1, {{0, -1}}}};
    // Decoder 2 is marked unavailable, so its whole subtree is built disabled.
    f.widget.InitDecodeBoxState({{0, true}, {1, true}, {2, false}}, records);
    EXPECT_EQ(f.Format(0, 0)->text(1), "14 channels");
    // Counts are drawn in this green. The -2 state below uses dark grey instead.
    EXPECT_EQ(f.Format(0, 0)->foreground(1).color(), QColor("#4CBF69"));
    EXPECT_EQ(f.Format(0, 1)->text(1), "Not Evaluated");
    EXPECT_EQ(f.Format(1, 0)->text(1), "Not Evaluated");
    EXPECT_EQ(f.Format(1, 1)->text(1), "Not Evaluated") << "no record at all";
    // Column 1 is the status column; every status is right-aligned there.
    EXPECT_EQ(f.Format(0, 0)->textAlignment(1), static_cast<int>(Qt::AlignRight));

    // NVIDIA: greyed, "Not Supported", never queued, its updates ignored.
    for (int format : {0, 1}) {
        // Both formats of the unavailable decoder are labelled the same way and cannot be clicked.
        EXPECT_EQ(f.Format(2, format)->text(1), "Not Supported");
        EXPECT_FALSE(f.Format(2, format)->flags() & Qt::ItemIsEnabled);
    }
    EXPECT_FALSE(f.Row(2)->flags() & Qt::ItemIsEnabled);
    // The row is disabled, so no toggle happens. The forwarded click must not emit either, which
    // is why `emitted` stays empty.
    ClickBox(f.Row(2));
    EXPECT_EQ(f.Row(2)->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(f.emitted.empty());
    f.Format(2, 0)->setCheckState(0, Qt::Checked);  // even a tick set behind the tree's back
    // A performance update for an unavailable decoder is dropped, so the label survives even a
    // count of 5.
    f.widget.UpdateDecodePerformanceState(2, 0, 5);
    EXPECT_EQ(f.Format(2, 0)->text(1), "Not Supported");
    // Unlocking after an evaluation restores only the available decoders.
    f.widget.UpdateDecodeBoxEnableState(true);
    EXPECT_FALSE(f.Row(2)->flags() & Qt::ItemIsEnabled) << "stays disabled";

    // Queue in decoder then format order.
    ClickBox(f.Row(0));
    // Ticks decoder 0's two formats, then decoder 1's 4k format.
    ClickBox(f.Format(1, 1));
    // The queue is pre-filled with a sentinel pair to show UpdateEvaluateQueue appends to it. The
    // tick forced onto decoder 2 above must not be queued.
    std::queue<std::pair<int, int>> queue;
    queue.push({9, 9});
    f.widget.UpdateEvaluateQueue(queue);
    std::vector<std::pair<int, int>> got;
    // Drains the queue front to back, so `got` keeps the FIFO order for the comparison.
    for (; !queue.empty(); queue.pop()) {
        got.push_back(queue.front());
    }
    EXPECT_EQ(got, (std::vector<std::pair<int, int>> {{9, 9}, {0, 0}, {0, 1}, {1, 1}})) << "appended, not cleared";

    // Live states: -2 grey "Not Evaluated", -1 green "Evaluating…", a count green.
    f.widget.UpdateDecodePerformanceState(0, 1, -2);
    EXPECT_EQ(f.Format(0, 1)->text(1), "Not Evaluated");
    // -2 draws the status text in grey, unlike the green of the other two states.
    EXPECT_EQ(f.Format(0, 1)->foreground(1).color(), QColor("#333333"));
    f.widget.UpdateDecodePerformanceState(0, 1, -1);
    EXPECT_EQ(f.Format(0, 1)->text(1), kEllipsis);
    EXPECT_EQ(f.Format(0, 1)->foreground(1).color(), QColor("#4CBF69"));
    f.widget.UpdateDecodePerformanceState(0, 1, 1);
    // A count of one uses the same "channels" suffix as any other count.
    EXPECT_EQ(f.Format(0, 1)->text(1), "1 channels");
}

// ---------------------------------------------------------------------------------------
// Dialog

struct DialogFixture {
    // Only decoder 0 is available, so the only format rows that can be ticked belong to decoder 0.
    DialogFixture()
    {
        dialog.Initialize();
        dialog.InitDecodeBoxState({{0, true}, {1, false}, {2, false}}, {});
        // The widgets are found by the object names the dialog gives them. A missing name leaves a
        // null pointer, and the tests would dereference it.
        evaluate = dialog.findChild<BubbleTipsButton*>("evaluateButton");
        exit = dialog.findChild<QPushButton*>("exitButton");
        detail = dialog.findChild<QLabel*>("upNoticeDetail");
        title = dialog.findChild<QLabel*>("upNoticeLabel");
        bar = dialog.findChild<QProgressBar*>("upNoticeBar");
        // The selection tree lives inside the dialog body; Format() walks it the same way
        // SelectFixture does.
        select = dialog.GetBody()->GetSelectWidget();
    }
    // Assumes the evaluate button's graphics effect is an opacity effect. The tests read 0.5 while
    // the button is disabled and 1.0 once it is enabled.
    double Opacity() const { return static_cast<QGraphicsOpacityEffect*>(evaluate->graphicsEffect())->opacity(); }
    QTreeWidgetItem* Format(int decoder, int format)
    {
        // Same decoder, row and child walk as SelectFixture::Format, but through the dialog's own
        // tree.
        return select->GetDecoderWidgetMap().at(decoder)->topLevelItem(0)->child(format);
    }
    // Runs `inNotice` once the notice is open (it runs modally inside `open`).
    void WithNotice(const std::function<void()>& open, const std::function<void(QDialog*)>& inNotice)
    {
        // The notice runs modally, so `open` blocks until it closes. The zero-delay timer runs
        // inside the notice's own event loop and waits up to 3 s for it to show. `inNotice` must
        // close the notice, or `open` never returns. `ran` proves the callback ran before `open`
        // returned.
        bool ran = false;
        QTimer::singleShot(0, [&] {
            tarnview_test::WaitForCondition([&] { return dialog.GetNoticeDialog()->isVisible(); }, 3000);
            ran = true;
            inNotice(dialog.GetNoticeDialog());
        });
        open();
        EXPECT_TRUE(ran);
    }
    QtReady qt;
    EvaluateDialog dialog;
    BubbleTipsButton* evaluate = nullptr;
    QPushButton* exit = nullptr;
    QLabel* detail = nullptr;
    QLabel* title = nullptr;
    QProgressBar* bar = nullptr;
    EvaluateSelectWidget* select = nullptr;
};

TEST(EvaluateDialog, ButtonsFollowTheTicksAndTheEvaluation)
{
    DialogFixture f;
    EXPECT_EQ(f.dialog.windowTitle(), "Evaluate Decoding Performance");
    // The dialog has a fixed size.
    EXPECT_EQ(f.dialog.size(), QSize(480, 540));
    EXPECT_FALSE(f.dialog.styleSheet().isEmpty());
    EXPECT_FALSE(f.evaluate->isEnabled());
    // A disabled evaluate button is drawn half transparent, and its bubble explains why.
    EXPECT_DOUBLE_EQ(f.Opacity(), 0.5);
    EXPECT_EQ(BubbleText(f.evaluate), "Select at least one evaluation method.");
    EXPECT_EQ(f.exit->text(), "Close");

    // One ticked format is enough to enable the button and restore full opacity.
    ClickBox(f.Format(0, 0));
    EXPECT_TRUE(f.evaluate->isEnabled());
    EXPECT_DOUBLE_EQ(f.Opacity(), 1.0);

    // SetEvaluatingInfo appends one pair per ticked format; here that is the single 1080p tick.
    std::queue<std::pair<int, int>> queue;
    f.dialog.SetEvaluatingInfo(queue);
    EXPECT_EQ(queue.size(), 1U);
    // true puts the dialog in its evaluating state: Close becomes Cancel, and evaluate is disabled
    // with a waiting hint.
    f.dialog.SetEvaluateButtonProperty(true);
    EXPECT_EQ(f.exit->text(), "Cancel");
    EXPECT_FALSE(f.evaluate->isEnabled());
    EXPECT_EQ(BubbleText(f.evaluate), "Evaluating. Please wait.");
    // The first argument is the percent done and the second the seconds left. The bar takes the
    // percent as its value.
    f.dialog.UpdateEvaluatingProgress(42, 17);
    EXPECT_EQ(f.detail->text(), "42% evaluated. The evaluation will be completed in 17s.");
    EXPECT_EQ(f.bar->value(), 42);
    // The dialog passes the lock on to the selection tree, as UpdateDecodeBoxEnableState(false)
    // does.
    EXPECT_FALSE(f.Format(0, 0)->flags() & Qt::ItemIsEnabled) << "rows locked during progress";

    // Finishing undoes each change above and sets the completion title.
    f.dialog.SetEvaluateFinished();
    EXPECT_EQ(f.exit->text(), "Close");
    EXPECT_TRUE(f.evaluate->isEnabled());
    EXPECT_EQ(f.title->text(), "Decoding performance evaluation completed.");
    EXPECT_TRUE(f.Format(0, 0)->flags() & Qt::ItemIsEnabled);

    // Load failures name the missing files.
    struct Case {
        // Format to whether its sample file was read. The message lists the formats marked false.
        std::map<FormatType, bool> loaded;
        QString detail;
    };
    // Traced: one missing format names its file; two are joined with " and "; an empty map leaves
    // the name slot empty, hence the double space. The directory in the message is the same
    // literal text each time.
    const std::vector<Case> cases = {
        {{{FORMAT_1080P_30FPS, true}, {FORMAT_4K_30FPS, false}},
         "Failed to read video data. Ensure that 4k_30hz_data.h265 files exist in ./tarnview/../video_data. "},
        {{{FORMAT_1080P_30FPS, false}, {FORMAT_4K_30FPS, false}},
         "Failed to read video data. Ensure that 1080p_30hz_data.h265 and 4k_30hz_data.h265 files exist in "
         "./tarnview/../video_data. "},
        {{}, "Failed to read video data. Ensure that  files exist in ./tarnview/../video_data. "},
    };
    // Each call overwrites the detail label, so each case is checked by itself.
    for (const Case& c : cases) {
        f.dialog.SetFailedInfo(c.loaded);
        EXPECT_EQ(f.detail->text(), c.detail);
        EXPECT_EQ(f.title->text(), "Failed to evaluate the decoder performance.");
    }
}

TEST(EvaluateDialog, NoticesConfirmAStop)
{
    DialogFixture f;
    int stops = 0;
    // The dialog emits this when a stop is confirmed. The slot counts it and resets the row to its
    // not-evaluated state.
    QObject::connect(&f.dialog, &EvaluateDialog::NoticeOkButtonSignal, [&] {
        ++stops;
        f.dialog.UpdateEvaluateStatus(0, 0, STATE_NOT_EVALUATED);  // as the manager does
    });
    // The dialog is shown so that visibility checks mean something and Escape reaches it.
    f.dialog.show();

    // Cancel while evaluating; No keeps it running, Yes stops it and the dialog stays.
    f.dialog.SetEvaluateButtonProperty(true);
    // Puts the row into the evaluating state, so the reset done on a confirmed stop is visible
    // later.
    f.dialog.UpdateEvaluateStatus(0, 0, STATE_EVALUATING);
    // While evaluating, the exit button opens the cancel notice instead of closing the dialog.
    f.WithNotice([&] { f.exit->click(); },
                 [&](QDialog* notice) {
                     // The cancel notice is 395 by 148; the close notice reached by Escape is 420
                     // by 158, which tells the two apart.
                     EXPECT_EQ(notice->size(), QSize(395, 148));
                     // Lets the notice paint before it is grabbed into the test output directory.
                     tarnview_test::ProcessEventsFor(100);
                     EXPECT_TRUE(tarnview_test::GrabWidgetToPng(notice, tarnview_test::OutputPath("evaluation_cancel_notice.png")));
                     EXPECT_TRUE(notice->findChild<QLabel*>("noticeLabel")->text().startsWith(
                         "Decoding performance is being evaluated. Clicking<br><b>Yes</b> will stop"));
                     notice->findChild<QPushButton*>("cancelButton")->click();  // unconnected here: no effect
                     // Rejecting closes the notice without a stop signal, so the evaluation state
                     // below is unchanged.
                     notice->reject();
                 });
    EXPECT_EQ(f.exit->text(), "Cancel");
    EXPECT_EQ(stops, 0);
    // Yes on the cancel notice emits the stop signal once and leaves the dialog open.
    f.WithNotice([&] { f.exit->click(); },
                 [&](QDialog* notice) { notice->findChild<QPushButton*>("okButton")->click(); });
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(f.dialog.isVisible());
    EXPECT_EQ(f.exit->text(), "Close");
    EXPECT_TRUE(f.evaluate->isEnabled());
    // A confirmed stop brings back the idle title and hides the progress bar.
    EXPECT_EQ(f.title->text(), "Evaluate Decoding Performance");
    EXPECT_FALSE(f.bar->isVisible());
    EXPECT_EQ(f.Format(0, 0)->text(1), "Not Evaluated");

    // Escape while evaluating: the close notice; Yes closes the dialog, accepted.
    f.dialog.SetEvaluateButtonProperty(true);
    // Escape while evaluating opens the close notice rather than closing the dialog.
    f.WithNotice([&] { QTest::keyClick(&f.dialog, Qt::Key_Escape); },
                 [&](QDialog* notice) {
                     EXPECT_EQ(notice->size(), QSize(420, 158));
                     notice->findChild<QPushButton*>("okButton")->click();
                 });
    // Yes on the close notice both emits the stop signal and closes the dialog with Accepted.
    EXPECT_FALSE(f.dialog.isVisible());
    EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(stops, 2);

    // The evaluation ends while the close notice is open: Yes only closes the notice.
    f.dialog.show();
    // The dialog is evaluating again, so Escape opens the close notice.
    f.dialog.SetEvaluateButtonProperty(true);
    f.WithNotice([&] { QTest::keyClick(&f.dialog, Qt::Key_Escape); },
                 [&](QDialog* notice) {
                     // The evaluation finishes while the notice is open, so its Yes no longer
                     // closes the dialog.
                     f.dialog.SetEvaluateFinished();
                     notice->findChild<QPushButton*>("okButton")->click();
                 });
    EXPECT_TRUE(f.dialog.isVisible());

    // Idle Escape and idle Close end the dialog accepted, never rejected.
    f.dialog.setResult(QDialog::Rejected);
    // The result is set to Rejected first, so Accepted here proves that an idle Escape sets it.
    QTest::keyClick(&f.dialog, Qt::Key_Escape);
    EXPECT_FALSE(f.dialog.isVisible());
    EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
}

// ---------------------------------------------------------------------------------------
// Manager through scripted channels

// Reports from a thread of its own, as a decoding channel does.
class ScriptedChannel : public EvaluationChannel {
public:
    // Pass and Fail report through DecodeThreadFinished after the delay; Never starts no thread
    // and never reports.
    enum class Outcome { Pass, Fail, Never };
    ScriptedChannel(Outcome outcomeIn, int delayMs, double loopTime) : outcome(outcomeIn), delay(delayMs), loop(loopTime)
    {
    }
    // Sets `stopped` under the lock and wakes the worker, so a pending report is dropped rather
    // than emitted. The worker is joined before the members it uses are destroyed. A Never channel
    // has no thread, so nothing is joined.
    ~ScriptedChannel() override
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            stopped = true;
        }
        condition.notify_all();
        if (worker.joinable()) {
            worker.join();
        }
    }
    // Accepts only 30 packets decoded 3 times, so a manager that feeds other sizes sees every
    // channel fail to start. The first argument is ignored.
    bool Initialize(int, const std::vector<std::vector<uint8_t>>& packets, int loops) override
    {
        if (packets.size() != 30 || loops != 3) {
            return false;
        }
        if (outcome == Outcome::Never) {
            return true;
        }
        worker = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex);
            // wait_for with a predicate returns true only if `stopped` was set before the delay
            // ran out; then the thread leaves without reporting.
            if (condition.wait_for(lock, std::chrono::milliseconds(delay), [this] { return stopped; })) {
                return;
            }
            // The lock is released before emitting, so the destructor can take it while the report
            // is delivered.
            lock.unlock();
            emit DecodeThreadFinished(outcome == Outcome::Pass);
        });
        return true;
    }
    // Every channel reports the same decode thread time, 500.
    double GetDecodeThreadTime() const override { return loop; }
    // 30 packets × 3 loops gives 90 frames, so the total is 450.
    double GetTotalOneFrameTimes() const override { return 90.0 * 5.0; }  // 5 ms a frame
    // No image conversion is needed for scripted channels.
    void ConvertImage() override {}

private:
    Outcome outcome;
    int delay;
    double loop;
    std::mutex mutex;
    std::condition_variable condition;
    bool stopped = false;
    std::thread worker;
};

class ManagerFixture : public ::testing::Test {
protected:
    // Builds a private root: a writable copy of the records file and a link to the installed
    // samples. tarnPath points the manager at this root.
    void SetUp() override
    {
        // Gets the shared test host before any manager is built.
        tarnview_test::RvizTestHost::Get();
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "config")));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(kRoot + "config/decode_evaluate_record.json"),
                                QString::fromStdString(root + "config/decode_evaluate_record.json")));
        // The copy takes the source file's permissions. Owner read and write let the manager
        // overwrite the records.
        QFile::setPermissions(QString::fromStdString(root + "config/decode_evaluate_record.json"),
                              QFile::ReadOwner | QFile::WriteOwner);
        const QString samples = QString::fromStdString(root + "tarnview/share/tarnview/media");
        ASSERT_TRUE(QDir().mkpath(samples));
        // Links the directory, so every test uses the installed samples. The empty-queue test
        // later swaps the link for a real directory.
        ASSERT_TRUE(QFile::link(QString::fromStdString(kRoot + "tarnview/share/tarnview/media/video_data"),
                                samples + "/video_data"));
        // The manager finds both the records file and the samples under this root.
        ros::param::set("tarnPath", root);
    }
    // Removes the parameter, so a later test cannot pick up a deleted temporary root.
    void TearDown() override { ros::param::del("tarnPath"); }

    // A manager with scripted channels: `decide(index of the channel in its pass, number
    // of the pass from 1)` gives each channel's outcome. The channel count of every pass
    // and the CPU samples present when it started are recorded. The CPU load is fixed.
    using Decide = std::function<ScriptedChannel::Outcome(int, int)>;
    // By default decoders 0 and 1 are found and decoder 2 is not, which makes decoder 2 "Not
    // Supported".
    std::unique_ptr<EvaluateManager> MakeManager(Decide decide, std::map<int, bool> devices = {{0, true}, {1, true}, {2, false}})
    {
        auto manager = std::make_unique<EvaluateManager>();
        EvaluateManager* raw = manager.get();
        EvaluateManager::ChannelSource source;
        // Called once for each channel of a pass. A current count of 0 means a new pass has begun,
        // so a new counter and the CPU samples held at that moment are recorded.
        source.create = [this, raw, decide]() -> std::unique_ptr<EvaluationChannel> {
            const int index = raw->GetCurrentChannelCount();
            if (index == 0) {
                counts.push_back(0);
                samplesAtPassStart.push_back(raw->GetCpuSampleCount());
            }
            ++counts.back();
            // Each channel reports after 120 ms, which keeps a many-pass search within the waits
            // below.
            return std::make_unique<ScriptedChannel>(decide(index, static_cast<int>(counts.size())), 120, 500.0);
        };
        // Counts how often the manager looks for devices and reports the fixed map.
        source.checkDevices = [this, devices](std::map<int, bool>& found) {
            ++deviceChecks;
            found = devices;
        };
        // The CPU load is always 10 percent, so it never decides the search here.
        source.sampleCpuPercent = [this] { return cpuPercent; };
        // The source is installed before Initialize.
        manager->SetChannelSourceForTest(source);
        manager->Initialize();
        return manager;
    }

    // Ticks each (decoder, format) row through ClickBox, as a user would.
    void Tick(EvaluateManager& manager, const std::vector<std::pair<int, int>>& pairs)
    {
        auto* select = manager.GetDialog()->GetBody()->GetSelectWidget();
        for (const auto& pair : pairs) {
            ClickBox(select->GetDecoderWidgetMap().at(pair.first)->topLevelItem(0)->child(pair.second));
        }
    }
    // Opens the dialog (first opening: device check), runs `body` inside it and closes it.
    void InDialog(EvaluateManager& manager, const std::function<void()>& body)
    {
        // ExecDisplayDialog runs the dialog modally. The zero-delay timer runs `body` in its event
        // loop and then clicks exit, so the call returns; the EXPECT checks its return value.
        QTimer::singleShot(0, [&] {
            body();
            manager.GetDialog()->findChild<QPushButton*>("exitButton")->click();
        });
        EXPECT_TRUE(manager.ExecDisplayDialog());
    }

    // Deleted with the fixture, together with the copied records and the link.
    QTemporaryDir dir;
    std::string root;
    // One entry per pass: how many channels it created, in pass order.
    std::vector<int> counts;
    std::vector<size_t> samplesAtPassStart;
    int deviceChecks = 0;
    double cpuPercent = 10.0;
};

TEST(EvaluateManagerCpu, MeanDropsTheFortySmallestSamples)
{
    std::vector<double> forty;
    for (int i = 1; i <= 40; ++i) {
        forty.push_back(i);
    }
    // 1 to 40 sum to 820, and 820 / 40 = 20.5; with exactly 40 samples nothing is dropped.
    EXPECT_DOUBLE_EQ(EvaluateManager::AverageCpuUsage(forty), 20.5) << "40 samples: the mean of all";
    std::vector<double> fortyOne = forty;
    fortyOne.push_back(0.5);
    fortyOne.push_back(99.0);  // 42 now: the two largest stay
    // Sorted, the 42 values are 0.5, 1…40, 99. Dropping the 40 smallest leaves 40 and 99, whose
    // mean is 69.5.
    EXPECT_DOUBLE_EQ(EvaluateManager::AverageCpuUsage(fortyOne), (99.0 + 40.0) / 2.0);
    fortyOne.pop_back();
    fortyOne.pop_back();
    fortyOne.push_back(77.0);  // 41: the largest alone
    // Now 1…40 and 77: after the 40 smallest go, 77 is the mean.
    EXPECT_DOUBLE_EQ(EvaluateManager::AverageCpuUsage(fortyOne), 77.0);
    // No samples at all give a full 100 percent.
    EXPECT_DOUBLE_EQ(EvaluateManager::AverageCpuUsage({}), 100.0);
}

TEST_F(ManagerFixture, SearchesEachPairAndWritesTheRecordsAtTheEnd)
{
    // A pass passes with up to 5 channels: a sixth channel exists only in larger passes,
    // and it fails.
    auto manager = MakeManager([](int index, int) {
        // Every channel at index 5 or above fails, so a pass succeeds only with at most 5
        // channels.
        return index >= 5 ? ScriptedChannel::Outcome::Fail : ScriptedChannel::Outcome::Pass;
    });
    int finished = 0;
    // Emitted when a whole evaluation ends. It must fire exactly once.
    QObject::connect(manager.get(), &EvaluateManager::HasDecodeHistoryRecord, [&] { ++finished; });
    const std::string path = root + "config/decode_evaluate_record.json";
    InDialog(*manager, [&] {
        Tick(*manager, {{0, 0}, {1, 1}});
        // The click returns with timers running. The passes run in the nested event loop of the
        // wait below, for up to 30 s.
        manager->GetDialog()->findChild<QPushButton*>("evaluateButton")->click();
        EXPECT_TRUE(manager->AreTimersActive());
        EXPECT_TRUE(tarnview_test::WaitForCondition([&] { return finished > 0; }, 30000));
    });
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(manager->AreTimersActive());
    // Per pair: 1 passes, 8 fails, 5 passes, 7 and 6 fail.
    EXPECT_EQ(counts, (std::vector<int> {1, 8, 5, 7, 6, 1, 8, 5, 7, 6}));
    // Samples are cleared at each pass start, so no pass inherits the load of the one before.
    for (size_t i = 0; i < samplesAtPassStart.size(); ++i) {
        EXPECT_EQ(samplesAtPassStart[i], 0U) << "no samples carried into pass " << i;
    }
    // The two evaluated pairs get 5; every format not ticked, and the unavailable decoder, are
    // stored as -2.
    EXPECT_EQ(manager->GetDecodeHistoryRecords(), Records({{0, {{0, 5}, {1, -2}}}, {1, {{0, -2}, {1, 5}}},
                                                           {2, {{0, -2}, {1, -2}}}}));
    // Reading the file back proves the records were written and match the ones in memory.
    EvaluateHistory written;
    written.Initialize(root);
    ASSERT_TRUE(written.ParseConfigFile());
    EXPECT_EQ(written.GetEvaluateRecords(), manager->GetDecodeHistoryRecords());
    EXPECT_TRUE(manager->GetIsEvaluated());
    auto* select = manager->GetDialog()->GetBody()->GetSelectWidget();
    EXPECT_EQ(select->GetDecoderWidgetMap().at(1)->topLevelItem(0)->child(1)->text(1), "5 channels");
    EXPECT_EQ(select->GetDecoderWidgetMap().at(2)->topLevelItem(0)->child(1)->text(1), "Not Supported");

    // A second opening checks no devices again.
    InDialog(*manager, [] {});
    EXPECT_EQ(deviceChecks, 1);
}

TEST_F(ManagerFixture, APassWhoseChannelNeverReportsEndsAtThe122ndTick)
{
    // No channel ever reports, so only the update ticks can end the pass.
    auto manager = MakeManager([](int, int) { return ScriptedChannel::Outcome::Never; });
    int finished = 0;
    QObject::connect(manager.get(), &EvaluateManager::HasDecodeHistoryRecord, [&] { ++finished; });
    InDialog(*manager, [&] {
        Tick(*manager, {{0, 0}});
        manager->GetDialog()->findChild<QPushButton*>("evaluateButton")->click();
        ASSERT_TRUE(manager->IsDecoding());
        // Drive the update ticks by hand.
        manager->GetUpdateTimer()->stop();
        for (int tick = 1; tick <= 121; ++tick) {
            manager->Update();
        }
        // 121 ticks come to 3993 ms, or 33 ms each. The 122nd tick, at 4026 ms, ends the pass.
        EXPECT_TRUE(manager->IsDecoding()) << "121 ticks are 3993 ms";
        manager->Update();
        // The one-channel pass failed: the pair ends with 0 and the evaluation with it.
        EXPECT_FALSE(manager->IsDecoding());
        EXPECT_EQ(finished, 1);
    });
    // The pair whose one-channel pass failed is stored as 0.
    EXPECT_EQ(manager->GetDecodeHistoryRecords().at(0).at(0), 0);
}

TEST_F(ManagerFixture, AStopDuringTheSecondPairKeepsTheFirstAndLeavesTheFileAlone)
{
    const std::string path = root + "config/decode_evaluate_record.json";
    // Snapshot of the records file, to show a stopped evaluation never writes it.
    const std::string before = ReadText(path);
    // First pair: only a single channel passes (1 passes; 8, 5, 3 and 2 fail). Second pair:
    // nothing ever reports.
    auto manager = MakeManager(
        [](int index, int pass) {
            // Passes 1 to 5 search the first pair. Pass 6 begins the second pair and never
            // reports.
            if (pass > 5) {
                return ScriptedChannel::Outcome::Never;
            }
            // Only a single channel succeeds. Traced: 1 passes; 8, 5, 3 and 2 fail; the result is
            // 1.
            return index >= 1 ? ScriptedChannel::Outcome::Fail : ScriptedChannel::Outcome::Pass;
        },
        {{0, true}, {1, false}, {2, false}});
    int finished = 0;
    QObject::connect(manager.get(), &EvaluateManager::HasDecodeHistoryRecord, [&] { ++finished; });
    EvaluateDialog* dialog = manager->GetDialog();
    InDialog(*manager, [&] {
        Tick(*manager, {{0, 0}, {0, 1}});
        dialog->findChild<QPushButton*>("evaluateButton")->click();
        // Six passes mean the first pair is done and the second pair has started its first pass.
        ASSERT_TRUE(tarnview_test::WaitForCondition([&] { return counts.size() == 6; }, 20000));
        EXPECT_EQ(counts, (std::vector<int> {1, 8, 5, 3, 2, 1}));
        EXPECT_EQ(manager->GetDecodeHistoryRecords().at(0).at(0), 1);
        // The user cancels and confirms.
        QTimer::singleShot(0, [&] {
            tarnview_test::WaitForCondition([&] { return dialog->GetNoticeDialog()->isVisible(); }, 3000);
            dialog->GetNoticeDialog()->findChild<QPushButton*>("okButton")->click();
        });
        dialog->findChild<QPushButton*>("exitButton")->click();
        // The confirmed stop ends decoding, stops the timers and discards the running channels.
        EXPECT_FALSE(manager->IsDecoding());
        EXPECT_FALSE(manager->AreTimersActive());
        EXPECT_EQ(manager->GetCurrentChannelCount(), 0);
    });
    // A stopped evaluation never reaches its end signal.
    EXPECT_EQ(finished, 0);
    auto* select = dialog->GetBody()->GetSelectWidget();
    // The finished pair keeps its count, and the interrupted pair shows "Not Evaluated".
    EXPECT_EQ(select->GetDecoderWidgetMap().at(0)->topLevelItem(0)->child(0)->text(1), "1 channels");
    EXPECT_EQ(select->GetDecoderWidgetMap().at(0)->topLevelItem(0)->child(1)->text(1), "Not Evaluated");
    EXPECT_EQ(ReadText(path), before);
    EXPECT_EQ(manager->GetDecodeHistoryRecords().at(0).at(0), 1) << "kept for the next evaluation's write";
}

TEST_F(ManagerFixture, EmptyQueueFinishesAtOnceAndLoadFailuresStartNothing)
{
    auto manager = MakeManager([](int, int) { return ScriptedChannel::Outcome::Pass; });
    int finished = 0;
    QObject::connect(manager.get(), &EvaluateManager::HasDecodeHistoryRecord, [&] { ++finished; });
    InDialog(*manager, [&] {
        // With nothing queued, the evaluation completes within this call. That is why the end
        // signal and the completion title are already set.
        manager->PrepareForEvaluate();  // nothing ticked
        EXPECT_EQ(finished, 1);
        EXPECT_FALSE(manager->AreTimersActive());
        EXPECT_EQ(manager->GetDialog()->findChild<QLabel*>("upNoticeLabel")->text(),
                  "Decoding performance evaluation completed.");
    });
    EXPECT_TRUE(manager->GetIsEvaluated()) << "the records file was written";

    // Without the 4k sample nothing starts.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(root + "tarnview/share/tarnview/media/video_data")));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "tarnview/share/tarnview/media/video_data")));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(kRoot + "tarnview/share/tarnview/media/video_data/1080p_30hz_data.h265"),
                            QString::fromStdString(root + "tarnview/share/tarnview/media/video_data/1080p_30hz_data.h265")));
    // A new manager, so the samples are looked up again under the changed directory.
    auto second = MakeManager([](int, int) { return ScriptedChannel::Outcome::Pass; });
    InDialog(*second, [&] {
        Tick(*second, {{0, 0}, {0, 1}});
        // Anything the failed start writes to stdout is captured and discarded.
        testing::internal::CaptureStdout();
        second->GetDialog()->findChild<QPushButton*>("evaluateButton")->click();
        testing::internal::GetCapturedStdout();
        // A load failure starts no timers, names only the 4k file and leaves evaluate enabled for
        // another try.
        EXPECT_FALSE(second->AreTimersActive());
        EXPECT_EQ(second->GetDialog()->findChild<QLabel*>("upNoticeDetail")->text(),
                  "Failed to read video data. Ensure that 4k_30hz_data.h265 files exist in ./tarnview/../video_data. ");
        EXPECT_TRUE(second->GetDialog()->findChild<QPushButton*>("evaluateButton")->isEnabled());
    });
}

// ---------------------------------------------------------------------------------------
// Entrance and one real evaluation

TEST_F(ManagerFixture, EntranceRunsARealSoftwareEvaluation)
{
    // The bar owns the entrance widget through its parent, so the raw `new` below needs no delete.
    QWidget bar;
    bar.resize(400, 40);
    // Built on `bar`, which owns it as described above.
    auto* entrance = new EvaluateEntranceWidget(&bar);
    entrance->Initialize();
    bar.show();
    BubbleTipsButton* button = entrance->GetEntranceButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->objectName(), "evaBtn");
    EXPECT_EQ(button->size(), QSize(20, 20));
    EXPECT_EQ(entrance->size(), QSize(20, 20));
    EXPECT_FALSE(button->GetBubbleWidget()->isVisible()) << "hidden until the next tool-tip event";
    EXPECT_EQ(BubbleText(button), "Click the button to evaluate the decoder performance.");
    ASSERT_NE(entrance->GetHintButton(), nullptr) << "no result recorded yet";
    EXPECT_TRUE(entrance->GetHintButton()->isVisible());

    // A video opens and closes again.
    entrance->UpdateEntranceButtonState(false);
    // false means a video is open: the entrance and hint buttons are disabled, and the bubble text
    // says why.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(entrance->GetHintButton()->isEnabled());
    EXPECT_EQ(BubbleText(button), "To evaluate the decoder performance, close all videos first.");
    entrance->UpdateEntranceButtonState(true);
    EXPECT_TRUE(entrance->GetHintButton()->isEnabled());
    EXPECT_EQ(BubbleText(button), "Click the button to evaluate the decoder performance.");

    // The hint opens the dialog like the entrance button.
    EvaluateDialog* dialog = entrance->GetManager()->GetDialog();
    // The dialog is modal, so its visibility is read from inside its event loop, and exit then
    // ends it.
    bool openedByHint = false;
    QTimer::singleShot(0, [&] {
        openedByHint = dialog->isVisible();
        dialog->findChild<QPushButton*>("exitButton")->click();
    });
    entrance->GetHintButton()->click();
    EXPECT_TRUE(openedByHint);
    tarnview_test::ProcessEventsFor(100);
    // The bar is painted and grabbed to a PNG in the output directory after the dialog closes.
    EXPECT_TRUE(tarnview_test::GrabWidgetToPng(&bar, tarnview_test::OutputPath("evaluation_entrance_bar.png")));

    int finished = 0;
    QObject::connect(entrance->GetManager(), &EvaluateManager::HasDecodeHistoryRecord, [&] { ++finished; });
    bool hintHiddenWhileOpen = false;
    // Runs inside the modal dialog. Clicking decoder 0's row ticks both formats, and a real
    // software evaluation may take up to 120 s.
    QTimer::singleShot(0, [&] {
        auto* select = dialog->GetBody()->GetSelectWidget();
        ClickBox(select->GetDecoderWidgetMap().at(0)->topLevelItem(0));
        dialog->findChild<QPushButton*>("evaluateButton")->click();
        EXPECT_TRUE(tarnview_test::WaitForCondition([&] { return finished > 0; }, 120000));
        // Read once the evaluation has ended, while the dialog is still open.
        hintHiddenWhileOpen = !entrance->GetHintButton()->isVisible();
        tarnview_test::ProcessEventsFor(300);
        EXPECT_TRUE(tarnview_test::GrabWidgetToPng(dialog, tarnview_test::OutputPath("evaluation_dialog_finished.png")));
        dialog->findChild<QPushButton*>("exitButton")->click();
    });
    // Opens the modal dialog; it returns after the exit click in the callback above.
    button->click();
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(hintHiddenWhileOpen);

    EvaluateHistory written;
    written.Initialize(root);
    ASSERT_TRUE(written.ParseConfigFile());
    const auto& records = written.GetEvaluateRecords();
    for (int format : {0, 1}) {
        // Each stored count must lie between 0 and 14.
        const int count = records.at(0).at(format);
        EXPECT_GE(count, 0) << format;
        EXPECT_LE(count, 14) << format;
        std::cout << "software decoder, format " << format << ": " << count << " channels" << std::endl;
    }
    // Decoder 1 was not ticked and decoder 2 is unavailable, so both are stored as -2.
    EXPECT_EQ(records.at(1).at(0), -2);
    EXPECT_EQ(records.at(2).at(1), -2);

    // The next start finds the result and shows no hint.
    QWidget secondBar;
    // The new entrance reads the records just written, so no hint button is created.
    auto* second = new EvaluateEntranceWidget(&secondBar);
    second->Initialize();
    EXPECT_EQ(second->GetHintButton(), nullptr);
    // Run once with a result already recorded.
    second->UpdateEvaluateHistoryState();
}

} // namespace
