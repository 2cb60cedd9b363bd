// The decoder switch tool and its dialogs. The dialogs alone with their texts, sizes and
// the result table's edge cases; the tool in rviz's test host on a real roscore, switching
// the decoders of real vision displays that show HEVC camera streams, or exchanging with
// a test node in the vision side's role where the case needs answers the vision side
// never gives. Modal dialogs are answered by queued calls from a polling timer.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <custom/DecoderInfo.h>
#include <custom/Video.h>
#include <gtest/gtest.h>
#include <ros/ros.h>
#include <ros/service.h>
#include <rviz/config.h>
#include <rviz/display.h>
#include <rviz/failed_display.h>
#include <rviz/properties/int_property.h>
#include <rviz/render_panel.h>
#include <rviz/tool.h>
#include <rviz/tool_manager.h>
#include <rviz/visualization_manager.h>
#include <rviz/yaml_config_reader.h>
#include <rviz/yaml_config_writer.h>

#include "decoder_switch/decoder_switch.h"
#include "decoder_switch/decoder_switch_dialogs.h"
#include "qbx_vision/display/decoder_property.h"
#include "qbx_vision/display/qbx_vision_display.h"
#include "qbx_vision/display/qbx_vision_property.h"
#include "qbx_vision/pipeline/image_render.h"
#include "qbx_vision/wall/total_widget.h"
#include "support/cpu_binding.h"
#include "support/hevc_test_stream.h"
#include "support/rviz_program.h"
#include "support/rviz_test_host.h"
#include "support/video_publisher.h"

using namespace tarnview;

namespace {

// Each failure text begins with a blank, so after the pattern's own blank a failed line holds two
// in a row. The checks compare through Lines and Simplified, which fold such runs into one.
const char* const kIntelFailure =
    " Failed to create the Intel hardware decoder. Check whether the Intel CPU meets the requirements for H.265 video "
    "decoding and whether the driver for the Intel hardware decoder is installed successfully.";
// The explanation follows the error code, not the target mode. The mode-7 case below still expects
// this text for code -3, and code -2 always brings the text above.
const char* const kNvidiaFailure =
    " Failed to create the NVIDIA hardware decoder. Check whether the NVIDIA video card meets the H.265 video "
    "decoding requirements and whether the NVIDIA video card driver of a proper version are installed.";
// The prompt expected when software is chosen while the measured usage is above the threshold. The
// busy-machine case asserts a usage above 0.5 before it compares this text.
const char* const kHighUsage =
    "The CPU usage is high. Switching the decoding mode of all QBX Vision decoders from hardware to software will "
    "increase the CPU usage and frame freezing of the Tarn interface.\nAre you sure you want to proceed?";
// Shown when the usage handler reports a statistics error. It appears for mode 1 as well, so it
// does not depend on the target mode.
const char* const kUsageUnavailable =
    "The CPU usage cannot be obtained. Switching may cause frame freezing.\nAre you sure you want to proceed?";

// Answers the application's modal dialogs in order, each by a queued call. Every dialog
// seen is recorded by its title; one beyond the script is recorded and rejected, so that
// a wrong flow ends instead of hanging.
class DialogScript {
public:
    using Action = std::function<void(QDialog*)>;

    // Polling starts at construction, so a script must exist before the blocking exec it answers.
    // Timer events are still delivered inside the modal dialog's nested event loop, which is how
    // the steps run while exec waits.
    DialogScript()
    {
        // Dialogs are found at this 10 ms resolution, so a recorded time is at most about one
        // interval later than the dialog's opening.
        timer.setInterval(10);
        // The timer is a member, so the connection ends with the script and no poll runs on a
        // destroyed script.
        QObject::connect(&timer, &QTimer::timeout, [this]() { Poll(); });
        timer.start();
    }
    // Steps may be appended after earlier ones have been used. `next` carries on from where it
    // stopped, so one script can serve several picks of the tool in turn.
    void Then(const QString& title, const Action& action) { steps.push_back({title, action}); }

    // Titles are recorded before they are checked against the script, so unexpected and mismatched
    // dialogs appear here too.
    QStringList seen;
    // Subtracting two entries gives the time between two dialogs. The count-wait checks compare
    // that difference with 450 ms.
    std::vector<qint64> seenAt;  // milliseconds since the script was made
    // Empty only when every dialog matched its step and the action closed it. Callers print the
    // joined list on failure.
    QStringList failures;

private:
    // Runs every 10 ms. It takes at most one step per call, and it takes one only when a visible
    // modal dialog is up.
    void Poll()
    {
        // An action that runs events itself must not see its own dialog as the next one.
        if (busy) {
            // The busy flag is cleared after the action returns, so the next poll may take the
            // following dialog.
            return;
        }
        // Only the topmost modal widget is looked at. A modal widget that is not a QDialog casts
        // to null and is left alone.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A dialog that has already been hidden by its answer is not taken as the next step, even
        // while it is still the active modal widget.
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        seen.push_back(dialog->windowTitle());
        seenAt.push_back(clock.elapsed());
        // Rejecting ends the surplus dialog's exec, so a flow that opens more dialogs than
        // scripted finishes and reports, rather than blocking the test.
        if (next >= steps.size()) {
            failures.push_back("unexpected dialog " + dialog->windowTitle());
            dialog->reject();
            return;
        }
        // The step is copied rather than referenced because an action may call Then, and push_back
        // could reallocate the vector under a reference. The step is used up even when its title
        // does not match.
        const Step step = steps[next++];
        if (step.title != dialog->windowTitle()) {
            failures.push_back("expected " + step.title + ", got " + dialog->windowTitle());
            dialog->reject();
            return;
        }
        // Actions such as ReadResult run events while their dialog is still open. Without this
        // flag, the timer would fire inside them, see the same dialog and spend the next step on
        // it.
        busy = true;
        step.action(dialog);
        busy = false;
        // Every action must close its dialog. One left open is recorded and rejected, so that the
        // exec still returns.
        if (dialog->isVisible()) {
            failures.push_back("the action left " + step.title + " open");
            dialog->reject();
        }
    }

    // One scripted answer: the window title the dialog must carry, and the action to run on it.
    struct Step {
        QString title;
        Action action;
    };
    std::vector<Step> steps;
    size_t next = 0;
    bool busy = false;
    // The timer is a member, so it stops when the script is destroyed at the end of its block.
    QTimer timer;
    // QElapsedTimer must be started before elapsed() is meaningful. The immediately invoked lambda
    // starts it in the initializer, so seenAt counts from the script's construction.
    QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
};

// What a result dialog showed while it ran.
struct ResultSeen {
    // The summary label's text, read before the detail is opened.
    QString text;
    QImage picture;
    // The dialog's size before the detail is opened. The result dialog is expected to be 400 x 120
    // at that point.
    QSize size;
    QString secondButton;
    // The size after "Show Detail" has been clicked, expected to be 400 x 220.
    QSize detailSize;
    QString detailButton;
    // The detail browser's plain text. Each icon in it becomes an object replacement character,
    // which Lines removes.
    QString plain;
    QString html;
    // Whether the browser was visible when the dialog first came up.
    bool browserVisible = false;
};

// Both sides of every picture comparison are converted to ARGB32, so that the image comparison
// looks at pixels rather than failing on differing formats. A path that does not load gives a null
// image, which the tests rule out separately.
QImage Picture(const QString& path)
{
    return QPixmap(path).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage LabelPicture(const QLabel* label)
{
    // Reads the label's pixmap by value and converts it to the same format as Picture, so the two
    // can be compared directly.
    return label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Reads the result dialog, opens its detail (and screenshots it when a path is given),
// hides it again and closes with "Ok".
DialogScript::Action ReadResult(ResultSeen& seen, const QString& screenshot = QString())
{
    // `seen` is captured by reference, so it must outlive the exec that runs this action. The path
    // is captured by value.
    return [&seen, screenshot](QDialog* dialog) {
        // If the cast fails, ASSERT_NE returns only from this lambda. The dialog then stays open,
        // and Poll records "left open" and rejects it.
        auto* box = dynamic_cast<DecoderMessageBoxDetail*>(dialog);
        ASSERT_NE(box, nullptr);
        seen.text = box->GetTextLabel()->text();
        seen.picture = LabelPicture(box->GetPictureLabel());
        seen.size = box->size();
        seen.secondButton = box->GetCancelButton()->text();
        // Read before the first click, so it tells whether the detail was hidden when the dialog
        // opened.
        seen.browserVisible = box->GetDetailBrowser()->isVisible();
        // The second button toggles the detail. This first click opens it, and the box grows while
        // the button's text changes.
        box->GetCancelButton()->click();
        // Runs events for 150 ms so the resize and the relabelling have happened before they are
        // read.
        tarnview_test::ProcessEventsFor(150);
        seen.detailSize = box->size();
        seen.detailButton = box->GetCancelButton()->text();
        seen.plain = box->GetDetailBrowser()->toPlainText();
        seen.html = box->GetDetailBrowser()->toHtml();
        // The extra 300 ms lets the opened detail paint before the widget is grabbed into the
        // file.
        if (!screenshot.isEmpty()) {
            tarnview_test::ProcessEventsFor(300);
            EXPECT_TRUE(tarnview_test::GrabWidgetToPng(box, screenshot));
        }
        // Hides the detail again before closing. The callers check that the box is back at 400 x
        // 120 after the exec.
        box->GetCancelButton()->click();
        // "Ok" accepts, which ends ExecDecoderMessageBox with true.
        box->GetOkButton()->click();
    };
}

// Clicks the radio button for `mode` and then Apply. When given a pointer, it first stores which
// of the three radios was checked as the dialog opened.
DialogScript::Action Choose(unsigned mode, unsigned* shownChecked = nullptr)
{
    return [mode, shownChecked](QDialog* dialog) {
        auto* select = dynamic_cast<DecoderTypeSelectDlg*>(dialog);
        ASSERT_NE(select, nullptr);
        if (shownChecked != nullptr) {
            *shownChecked = 99;
            // Only indexes 0 to 2 are looked at, because the dialog has three radios and index 3
            // gives a null pointer.
            for (unsigned m = 0; m < 3; ++m) {
                if (select->GetRadioButton(m)->isChecked()) {
                    *shownChecked = m;
                }
            }
        }
        // The radio must be clicked before Apply, since Apply takes the mode that is checked at
        // that moment.
        select->GetRadioButton(mode)->click();
        select->GetApplyButton()->click();
    };
}

// Cancels either kind of dialog. Message boxes are reached through their common base class;
// anything else is taken to be the selection dialog.
DialogScript::Action ClickCancel()
{
    return [](QDialog* dialog) {
        auto* box = dynamic_cast<DecoderMessageBoxBase*>(dialog);
        if (box != nullptr) {
            box->GetCancelButton()->click();
        } else {
            dynamic_cast<DecoderTypeSelectDlg*>(dialog)->GetCancelButton()->click();
        }
    };
}

// The image sources of the detail's lines, in order: "success" or "error".
QStringList LineIcons(const QString& html)
{
    QStringList icons;
    // Matches each icon resource path in the HTML and captures its base name. For example,
    // src=":/qss/resource/icons/error.png" yields "error", and the matches come out in document
    // order.
    QRegularExpression pattern(":/qss/resource/icons/(\\w+)\\.png");
    auto match = pattern.globalMatch(html);
    while (match.hasNext()) {
        icons.push_back(match.next().captured(1));
    }
    return icons;
}

// The detail's lines as shown: without the icons' placeholders, and with runs of blanks
// as one, as rich text lays them out.
QStringList Lines(const QString& plain)
{
    // An empty detail still gives one empty line, which is why the "empty" case expects {""}.
    QStringList lines = plain.split('\n');
    for (QString& line : lines) {
        // toPlainText puts U+FFFC where each inline image stood, so the icon has to be removed
        // before the line is compared.
        line.remove(QChar(QChar::ObjectReplacementCharacter));
        // simplified() trims the line and folds every run of whitespace to a single blank, so the
        // double blank in failed lines becomes one.
        line = line.simplified();
    }
    return lines;
}

// Applies the same folding to the expected lines, so both sides of a comparison are treated alike.
QStringList Simplified(QStringList lines)
{
    for (QString& line : lines) {
        line = line.simplified();
    }
    return lines;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The dialogs alone

class DecoderDialogsTest : public testing::Test {
protected:
    // The ROS and Qt environment must exist before any widget is made.
    void SetUp() override { tarnview_test::EnsureRosAndQt(); }
};

TEST_F(DecoderDialogsTest, SelectionDialogTextsSizeAndCancel)
{
    // Made without exec, so its texts, sizes and selection can be read before it is shown.
    DecoderTypeSelectDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Select Decoder");
    EXPECT_EQ(dialog.GetRadioButton(0)->text(), "Software Decoder");
    EXPECT_EQ(dialog.GetRadioButton(1)->text(), "Intel Hardware Decoder");
    EXPECT_EQ(dialog.GetRadioButton(2)->text(), "NVIDIA Hardware Decoder");
    // The dialog has three radio buttons, and an index past them yields a null pointer.
    EXPECT_EQ(dialog.GetRadioButton(3), nullptr);
    EXPECT_EQ(dialog.GetApplyButton()->text(), "Apply");
    EXPECT_EQ(dialog.GetCancelButton()->text(), "Cancel");
    bool promptFound = false;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        // The prompt counts only if its text matches exactly and word wrap is on, so that the long
        // note fits the fixed width.
        promptFound |= label->text() ==
                       "Select the decoder type to be switched.\nNote: This function will switch the decoder type of "
                       "all existing video plug-ins and set the decoder type of newly added video plug-ins to the "
                       "selected decoder type. " &&
                       label->wordWrap();
    }
    EXPECT_TRUE(promptFound);
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(dialog.minimumSize(), QSize(400, 250));
    EXPECT_EQ(dialog.maximumSize(), QSize(400, 250));
    // A new dialog starts on mode 0.
    EXPECT_EQ(dialog.GetSelectType(), 0u);

    // Setting the type also checks the matching radio, as the next line confirms.
    dialog.SetSelectType(1);
    EXPECT_TRUE(dialog.GetRadioButton(1)->isChecked());
    // NVIDIA chosen, then Cancel: the selection in force is shown again next time.
    {
        // Made before ExecSelectDlg, because that call blocks until the script's action closes the
        // dialog.
        DialogScript script;
        QSize shownSize;
        script.Then("Select Decoder", [&](QDialog* d) {
            shownSize = d->size();
            // Runs events for 200 ms so the dialog is painted before it is grabbed.
            tarnview_test::ProcessEventsFor(200);
            EXPECT_TRUE(tarnview_test::GrabWidgetToPng(d, tarnview_test::OutputPath("decoder_switch_select.png")));
            dialog.GetRadioButton(2)->click();
            dialog.GetCancelButton()->click();
        });
        // Cancel makes ExecSelectDlg return 0.
        EXPECT_EQ(dialog.ExecSelectDlg(), 0);
        EXPECT_TRUE(script.failures.isEmpty()) << script.failures.join("; ").toStdString();
        EXPECT_EQ(shownSize, QSize(400, 250));
    }
    // Radio 2 was clicked but then cancelled, so the selection and the checked radio go back to
    // mode 1.
    EXPECT_EQ(dialog.GetSelectType(), 1u);
    EXPECT_TRUE(dialog.GetRadioButton(1)->isChecked());
    EXPECT_FALSE(dialog.GetRadioButton(2)->isChecked());
    // Closing the window is a cancel too.
    {
        DialogScript script;
        script.Then("Select Decoder", [&](QDialog* d) {
            dialog.GetRadioButton(0)->click();
            // Closing the window directly, with no button pressed.
            d->close();
        });
        EXPECT_EQ(dialog.ExecSelectDlg(), 0);
    }
    EXPECT_EQ(dialog.GetSelectType(), 1u);
    EXPECT_TRUE(dialog.GetRadioButton(1)->isChecked());
    // Apply takes the checked mode.
    {
        DialogScript script;
        script.Then("Select Decoder", Choose(2));
        // Apply makes ExecSelectDlg return 1 and takes mode 2 as the new selection.
        EXPECT_EQ(dialog.ExecSelectDlg(), 1);
    }
    EXPECT_EQ(dialog.GetSelectType(), 2u);
    // A mode without a radio button keeps the buttons, while the selection holds it.
    dialog.SetSelectType(5);
    // The stored type is 5 even though there is no radio for it. Radio 2, which was last checked,
    // stays checked.
    EXPECT_EQ(dialog.GetSelectType(), 5u);
    EXPECT_TRUE(dialog.GetRadioButton(2)->isChecked());
}

TEST_F(DecoderDialogsTest, WarningDialogTextsAndAnswers)
{
    // The warning dialog, with no parent.
    DecoderMessageBoxAlarm alarm(nullptr);
    EXPECT_EQ(alarm.windowTitle(), "Switching Decoder");
    EXPECT_EQ(alarm.GetOkButton()->text(), "Switch anyway");
    EXPECT_EQ(alarm.GetCancelButton()->text(), "Don't switch");
    EXPECT_EQ(alarm.size(), QSize(400, 140));
    // The label's picture must be the warning resource, pixel for pixel.
    EXPECT_EQ(LabelPicture(alarm.GetPictureLabel()), Picture(":/qss/resource/images/warning.png"));
    // Rules out that the equality above only holds because both images failed to load.
    EXPECT_FALSE(Picture(":/qss/resource/images/warning.png").isNull());
    struct Case {
        const char* name;
        std::function<void(DecoderMessageBoxAlarm&)> answer;
        bool expected;
    };
    // The three ways the warning can end. Only the first one makes ExecDecoderMessageBox return
    // true.
    const std::vector<Case> cases {
        {"switch anyway", [](DecoderMessageBoxAlarm& a) { a.GetOkButton()->click(); }, true},
        {"don't switch", [](DecoderMessageBoxAlarm& a) { a.GetCancelButton()->click(); }, false},
        {"window closed", [](DecoderMessageBoxAlarm& a) { a.close(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again before each run, so every case checks the text that is actually shown.
        alarm.SetPromptingMessage(kUsageUnavailable);
        // A fresh script per case, since each exec uses up one step.
        DialogScript script;
        QString shown;
        script.Then("Switching Decoder", [&](QDialog*) {
            shown = alarm.GetTextLabel()->text();
            // The screenshot is taken once, in the accepting case, after 200 ms of painting.
            if (c.expected) {
                tarnview_test::ProcessEventsFor(200);
                tarnview_test::GrabWidgetToPng(&alarm, tarnview_test::OutputPath("decoder_switch_warning.png"));
            }
            c.answer(alarm);
        });
        EXPECT_EQ(alarm.ExecDecoderMessageBox(), c.expected);
        EXPECT_EQ(shown, kUsageUnavailable);
        EXPECT_TRUE(script.failures.isEmpty()) << script.failures.join("; ").toStdString();
    }
}

TEST_F(DecoderDialogsTest, ResultDialogSummariesLinesAndEdgeCases)
{
    DecoderMessageBoxDetail box(nullptr);
    EXPECT_EQ(box.windowTitle(), "Switching Decoder");
    EXPECT_EQ(box.GetOkButton()->text(), "Ok");
    EXPECT_EQ(box.GetCancelButton()->text(), "Show Detail");
    EXPECT_FALSE(box.GetDetailBrowser()->isVisible());
    // Both result pictures must load and must differ, so that comparing the shown picture really
    // tells a failure from a success.
    const QImage information = Picture(":/qss/resource/images/information.png");
    const QImage error = Picture(":/qss/resource/images/error.png");
    ASSERT_FALSE(information.isNull());
    ASSERT_FALSE(error.isNull());
    ASSERT_NE(information, error);

    // One input to SetDecoderMessage (a mode and the result code per topic) together with
    // everything the dialog is expected to show for it.
    struct Case {
        const char* name;
        unsigned mode;
        std::map<std::string, int> results;
        QString summary;
        bool failure;
        QStringList icons;
        QStringList lines;
    };
    // %1 is the topic, %2 the mode's name, %3 the code and %4 the explanation. There are two
    // blanks before "failed", as the dialog writes it; the checks compare after Simplified.
    const QString failedPattern =
        "The decoder of QBX Vision \"%1\"  failed to be switched to a %2 decoder.(error code:%3 %4)";
    // Lines come in topic order, whatever order the results were given in. {"/cam_b", -2} and
    // {"/cam_a", 2} show /cam_a's success first. Codes 0, 1, 2 and 5 count as successes and
    // negative codes as failures; -7 gets "Unknown error", and mode 7 leaves the mode name empty.
    // The failure sentence, with its trailing blank, appears only when something failed.
    const std::vector<Case> cases {
        {"one of two failed for Intel", 1, {{"/cam_b", -2}, {"/cam_a", 2}},
         "1 QBX Vision decoders have been successfully switched to Intel decoders. 1 QBX Vision decoders failed to "
         "be switched. ",
         true, {"success", "error"},
         {"The decoder of QBX Vision \"/cam_a\" has been switched to Intel",
          failedPattern.arg("/cam_b", "Intel", "-2", kIntelFailure)}},
        {"only code 0", 0, {{"/x", 0}, {"/y", 0}},
         "2 QBX Vision decoders have been successfully switched to Software decoders.", false, {"success", "success"},
         {"The decoder of QBX Vision \"/x\" has been switched to Software",
          "The decoder of QBX Vision \"/y\" has been switched to Software"}},
        {"codes outside -3 to 3", 2, {{"/p", 5}, {"/q", -7}},
         "1 QBX Vision decoders have been successfully switched to NVIDIA decoders. 1 QBX Vision decoders failed to "
         "be switched. ",
         true, {"success", "error"},
         {"The decoder of QBX Vision \"/p\" has been switched to NVIDIA",
          failedPattern.arg("/q", "NVIDIA", "-7", "Unknown error")}},
        {"empty", 0, {}, "0 QBX Vision decoders have been successfully switched to Software decoders.", false, {}, {""}},
        {"mode without name", 7, {{"/z", -3}, {"/%2", 1}},
         "1 QBX Vision decoders have been successfully switched to  decoders. 1 QBX Vision decoders failed to be "
         "switched. ",
         true, {"success", "error"},
         {"The decoder of QBX Vision \"/%2\" has been switched to ", failedPattern.arg("/z", "", "-3", kNvidiaFailure)}},
    };
    // One box serves every case in turn, so each run also shows that nothing from the previous run
    // remains.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.SetDecoderMessage(c.mode, c.results);
        // The message level is 2 when any topic failed, and 0 otherwise.
        EXPECT_EQ(box.GetMessageLevel(), c.failure ? 2 : 0);
        ResultSeen seen;
        DialogScript script;
        script.Then("Switching Decoder", ReadResult(seen));
        EXPECT_TRUE(box.ExecDecoderMessageBox());
        EXPECT_TRUE(script.failures.isEmpty()) << script.failures.join("; ").toStdString();
        EXPECT_EQ(seen.text, c.summary);
        EXPECT_EQ(seen.picture, c.failure ? error : information);
        EXPECT_EQ(seen.size, QSize(400, 120));
        EXPECT_FALSE(seen.browserVisible);
        EXPECT_EQ(seen.secondButton, "Show Detail");
        EXPECT_EQ(seen.detailSize, QSize(400, 220));
        EXPECT_EQ(seen.detailButton, "Hide Detail");
        EXPECT_EQ(LineIcons(seen.html), c.icons);
        EXPECT_EQ(Lines(seen.plain), Simplified(c.lines));
        EXPECT_EQ(box.size(), QSize(400, 120));  // hidden again before "Ok"
    }

    // Closed with the detail shown: the next run starts hidden at 400 x 120.
    box.SetDecoderMessage(0, {{"/a", 1}});
    {
        DialogScript script;
        script.Then("Switching Decoder", [&](QDialog*) {
            box.GetCancelButton()->click();
            EXPECT_TRUE(box.IsDetailShown());
            EXPECT_EQ(box.size(), QSize(400, 220));
            box.close();
        });
        // Closing ends the exec without "Ok". Its return value is not needed here.
        box.ExecDecoderMessageBox();
    }
    ResultSeen again;
    {
        DialogScript script;
        script.Then("Switching Decoder", ReadResult(again));
        box.ExecDecoderMessageBox();
    }
    // The earlier run was closed with the detail open, and this one still starts hidden at the
    // collapsed size.
    EXPECT_EQ(again.size, QSize(400, 120));
    EXPECT_FALSE(again.browserVisible);
    EXPECT_EQ(again.secondButton, "Show Detail");
    EXPECT_EQ(again.detailSize, QSize(400, 220));
    EXPECT_EQ(Lines(again.plain), QStringList {"The decoder of QBX Vision \"/a\" has been switched to Software"});
}

TEST_F(DecoderDialogsTest, MarkupInATopicIsShownLiterally)
{
    // The local picture would be loaded and drawn if the topic were taken as markup.
    DecoderMessageBoxDetail box(nullptr);
    // The topic carries bold tags and an image tag that points at a resource which does exist.
    box.SetDecoderMessage(0, {{"<b>x</b><img src=:/qss/resource/images/warning.png>", 1}});
    ResultSeen seen;
    DialogScript script;
    script.Then("Switching Decoder", ReadResult(seen));
    box.ExecDecoderMessageBox();
    EXPECT_EQ(Lines(seen.plain),
              QStringList {"The decoder of QBX Vision \"<b>x</b><img src=:/qss/resource/images/warning.png>\" has "
                           "been switched to Software"});
    // Parsed markup would come out of toHtml as src=":/qss/.../warning.png" with a closing quote.
    // Escaped text keeps the path followed by "&gt;", so a quote after the path means the image
    // tag was parsed as markup.
    EXPECT_FALSE(seen.html.contains("images/warning.png\"")) << seen.html.toStdString();
}

// ---------------------------------------------------------------------------------------------
// The tool in rviz

namespace {

using tarnview_test::SmallStream;
using tarnview_test::VideoPublisher;

// Everything on the four topics of the exchange, as a node beside the tool sees it. Its
// callbacks run on the global queue, which rviz serves on the GUI thread.
struct TopicWatch {
    // Make the watch before picking the tool, so it sees the whole exchange. Its vectors only grow
    // while the host runs events.
    TopicWatch()
    {
        ros::NodeHandle handle;
        // Each subscription keeps up to 50 queued messages and copies every message it receives
        // into its own vector.
        inquiries = handle.subscribe<custom::DecoderInfo>(
            "/inquire_decoder_number", 50, [this](const custom::DecoderInfo::ConstPtr& m) { asked.push_back(*m); });
        counts = handle.subscribe<custom::DecoderInfo>(
            "/decoder_number", 50, [this](const custom::DecoderInfo::ConstPtr& m) { answered.push_back(*m); });
        modes = handle.subscribe<custom::DecoderInfo>(
            "/decoder_selection_mode", 50, [this](const custom::DecoderInfo::ConstPtr& m) { set.push_back(*m); });
        reports = handle.subscribe<custom::DecoderInfo>(
            "/decoder_information", 50, [this](const custom::DecoderInfo::ConstPtr& m) { reported.push_back(*m); });
    }
    // The inquiries the tool sends before opening the selection dialog.
    std::vector<custom::DecoderInfo> asked;
    // The count answers, one per vision item that answered.
    std::vector<custom::DecoderInfo> answered;
    // The modes published once a choice has been applied.
    std::vector<custom::DecoderInfo> set;
    // The per-topic results, including any duplicates.
    std::vector<custom::DecoderInfo> reported;
    ros::Subscriber inquiries;
    ros::Subscriber counts;
    ros::Subscriber modes;
    ros::Subscriber reports;
};

// A node in the vision side's role: answers each inquiry with `count` (unless silent) and
// each mode with the given reports.
struct VisionStandIn {
    // Publishers and subscribers are made together, so a single instance plays the whole vision
    // side for one test.
    VisionStandIn()
    {
        ros::NodeHandle handle;
        countPublisher = handle.advertise<custom::DecoderInfo>("/decoder_number", 30);
        reportPublisher = handle.advertise<custom::DecoderInfo>("/decoder_information", 30);
        inquiries = handle.subscribe<custom::DecoderInfo>(
            "/inquire_decoder_number", 30, [this](const custom::DecoderInfo::ConstPtr& m) {
                // Only inquiries that have the flag set are answered, and only while `answering`
                // holds. The late-reply test turns it off and sends the count by hand.
                if (m->isInquiring && answering) {
                    SendCount(count);
                }
            });
        modes = handle.subscribe<custom::DecoderInfo>(
            "/decoder_selection_mode", 30, [this](const custom::DecoderInfo::ConstPtr&) {
                for (const auto& report : reports) {
                    custom::DecoderInfo message;
                    message.decoderTopic.data = report.first;
                    message.resultCode = report.second;
                    reportPublisher.publish(message);
                }
            });
    }
    // Only decoderNum is filled; every other field keeps its default.
    void SendCount(uint8_t number)
    {
        custom::DecoderInfo answer;
        answer.decoderNum = number;
        countPublisher.publish(answer);
    }
    bool answering = true;
    uint8_t count = 0;
    std::vector<std::pair<std::string, int>> reports;
    ros::Publisher countPublisher;
    ros::Publisher reportPublisher;
    ros::Subscriber inquiries;
    ros::Subscriber modes;
};

class DecoderSwitchTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The host is shared across tests. Resetting it clears the displays and tools that earlier
        // tests left behind.
        host = &tarnview_test::RvizTestHost::Get();
        host->Reset();
        // A static value that a switch writes (mode 1 leaves it at 1), so it is zeroed before each
        // test and again after.
        DecoderProperty::globalSettingNum = 0;
        // Loaded by its class id through rviz's plugin mechanism. The cast checks that the plugin
        // really is the switch tool.
        rviz::Tool* made = host->Tools()->addTool("tarnview::DecoderSwitch");
        tool = dynamic_cast<DecoderSwitch*>(made);
        ASSERT_NE(tool, nullptr);
        // A usage that neither the machine's load nor the timer can change: a statistics
        // file that does not advance gives the threshold, 0.5, which warns about nothing.
        tool->GetCpuTimer()->stop();
        // The same file content will be read twice, so nothing advances between the two reads.
        // That gives the 0.5 the ASSERT below requires.
        SetStat("cpu 1000 0 1000 1000 0 0 0\n");
        tool->GetCpuUsageHandler().SetStatFilePathForTest(StatPath());
        // The second calculation sees the same counters as the first, so the usage cannot depend
        // on when the calculations ran.
        tool->GetCpuUsageHandler().CalculateCpuUsage();
        tool->GetCpuUsageHandler().CalculateCpuUsage();
        ASSERT_DOUBLE_EQ(tool->GetCpuUsageHandler().GetSystemCpuUsage(), 0.5);
    }
    void TearDown() override
    {
        // Reset again so this test's displays and tool do not reach the next test.
        host->Reset();
        DecoderProperty::globalSettingNum = 0;
    }

    // The file lives in a temporary directory that is removed together with the fixture.
    std::string StatPath() const { return statDir.path().toStdString() + "/stat"; }
    // The temporary stream is flushed and closed at the end of the statement, so the next read
    // sees the complete text.
    void SetStat(const std::string& text) const { std::ofstream(StatPath(), std::ios::trunc) << text; }

    // Picks the tool as the tool bar does; returns when its last dialog has closed.
    void Pick() { host->Tools()->setCurrentTool(tool); }

    QbxVisionDisplay* VisionDisplay(const std::vector<QString>& topics)
    {
        // A FailedDisplay stands in when the plugin cannot load. The EXPECT reports that case
        // before the cast turns it into null.
        rviz::Display* made = host->Manager()->createDisplay("tarnview::QbxVisionDisplay", "Vision", true);
        EXPECT_EQ(dynamic_cast<rviz::FailedDisplay*>(made), nullptr);
        auto* display = dynamic_cast<QbxVisionDisplay*>(made);
        if (display == nullptr) {
            return nullptr;
        }
        // All widgets are added first, because an item exists only once its widget does, and at(i)
        // below throws for a missing item.
        for (size_t i = 0; i < topics.size(); ++i) {
            display->GetAssociatedWidget()->AddVideoWidget();
        }
        for (size_t i = 0; i < topics.size(); ++i) {
            display->GetVisionItems().at(i)->SetTopic(topics[i], "custom/Video");
        }
        return display;
    }
    // True when every item has shown a new frame. A display with no items counts as shown.
    bool AllShown(QbxVisionDisplay* display) const
    {
        for (const auto& item : display->GetVisionItems()) {
            if (!item->GetImageRender()->IsNewFrameShown()) {
                return false;
            }
        }
        return true;
    }

    tarnview_test::RvizTestHost* host = nullptr;
    DecoderSwitch* tool = nullptr;
    // Holds the statistics file that SetStat writes.
    QTemporaryDir statDir;
};

// Maps each reported topic to its code. When a topic appears twice, the later message overwrites
// the earlier one here.
std::map<std::string, int> Reports(const std::vector<custom::DecoderInfo>& messages)
{
    std::map<std::string, int> codes;
    for (const auto& message : messages) {
        codes[message.decoderTopic.data] = message.resultCode;
    }
    return codes;
}

}  // namespace

TEST_F(DecoderSwitchTest, RegisteredWithNameIconAndProperty)
{
    EXPECT_EQ(tool->getName(), "Decoder Switch");
    EXPECT_EQ(tool->getClassId(), "tarnview::DecoderSwitch");
    EXPECT_FALSE(tool->getIcon().isNull());
    rviz::IntProperty* property = tool->GetSelectionProperty();
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->getName(), "Decoder Selection");
    // A newly added tool saves mode 0.
    EXPECT_EQ(property->getInt(), 0);
    EXPECT_EQ(property->getDescription(), "The property to save the decoder selection of the switch.");
    EXPECT_EQ(property->getParent(), tool->getPropertyContainer());
    // The dialog starts on the software radio.
    EXPECT_TRUE(tool->GetSelectDialog()->GetRadioButton(0)->isChecked());
    EXPECT_FALSE(Picture(":/qss/resource/icons/switching_decoder.png").isNull());
}

TEST_F(DecoderSwitchTest, NoVisionDisplayPublishesTheModeOnceAfterTheWait)
{
    TopicWatch watch;
    DialogScript script;
    script.Then("Select Decoder", Choose(0));
    QElapsedTimer clock;
    clock.start();
    // Pick blocks until the flow's last dialog has closed, so the script's steps have run when it
    // returns.
    Pick();
    // The extra events deliver the published messages to the watch.
    host->ProcessEvents(200);
    EXPECT_TRUE(script.failures.isEmpty()) << script.failures.join("; ").toStdString();
    EXPECT_EQ(script.seen, QStringList {"Select Decoder"});  // no warning, no result
    ASSERT_EQ(script.seenAt.size(), 1u);
    // The script was made before Pick, so this time includes the count wait that comes before the
    // selection dialog.
    EXPECT_GE(script.seenAt[0], 450) << "the selection opened before the count wait ended";
    ASSERT_EQ(watch.asked.size(), 1u);
    EXPECT_TRUE(watch.asked[0].isInquiring);
    EXPECT_TRUE(watch.asked[0].decoderTopic.data.empty());
    EXPECT_EQ(watch.asked[0].targetMode + watch.asked[0].decoderType + watch.asked[0].resultCode +
                  watch.asked[0].decoderNum,
              0);
    // With no vision display counted, the mode is still published once, and no result dialog
    // follows.
    ASSERT_EQ(watch.set.size(), 1u);
    EXPECT_EQ(watch.set[0].targetMode, 0);
    EXPECT_FALSE(watch.set[0].isInquiring);
    EXPECT_EQ(tool->GetSelectionProperty()->getInt(), 0);

    // NVIDIA chosen: the property takes it even though no decoder reported.
    script.Then("Select Decoder", Choose(2));
    Pick();
    host->ProcessEvents(200);
    ASSERT_EQ(watch.set.size(), 2u);
    EXPECT_EQ(watch.set[1].targetMode, 2);
    EXPECT_EQ(tool->GetSelectionProperty()->getInt(), 2);
    // Cancel: nothing published after the inquiry, the property keeps its value.
    script.Then("Select Decoder", ClickCancel());
    Pick();
    host->ProcessEvents(200);
    // One inquiry per pick, including the cancelled one, because the inquiry comes before the
    // selection.
    EXPECT_EQ(watch.asked.size(), 3u);
    // Cancelling publishes no mode.
    EXPECT_EQ(watch.set.size(), 2u);
    EXPECT_EQ(tool->GetSelectionProperty()->getInt(), 2);
    EXPECT_TRUE(script.failures.isEmpty()) << script.failures.join("; ").toStdString();
}

TEST_F(DecoderSwitchTest, SwitchesRealVisionDisplays)
{
    const auto& stream = SmallStream();
    ASSERT_FALSE(stream.packets.empty());
    VideoPublisher camA("/cam_a", stream);
    VideoPublisher camB("/cam_b", stream);
    // Three items but two distinct topics: /cam_a appears twice.
    QbxVisionDisplay* display = VisionDisplay({"/cam_a", "/cam_a", "/cam_b"});
    ASSERT_NE(display, nullptr);
    // Waits up to 15 s for every item to show a decoded picture, so the switch acts on working
    // decoders.
    ASSERT_TRUE(host->WaitFor([&]() { return AllShown(display); }, 15000)) << "no decoded picture on screen";
    const QImage information = Picture(":/qss/resource/images/information.png");
    const QImage error = Picture(":/qss/resource/images/error.png");

    // Software (the items' mode already): every decoder reports its success.
    {
        TopicWatch watch;
        DialogScript script;
        ResultSeen seen;
        script.Then("Select Decoder", Choose(0));
        script.Then("Switching Decoder", ReadResult(seen));
        Pick();
        host->ProcessEvents(300);
        EXPECT_TRUE(script.failures.isEmpty()) << script.failures.join("; ").toStdString();
        EXPECT_EQ(script.seen, (QStringList {"Select Decoder", "Switching Decoder"}));
        // Every item answered with 2, and two reports arrive, one per distinct topic. The summary
        // therefore speaks of two decoders.
        ASSERT_EQ(watch.answered.size(), 3u);  // one per vision item
        for (const auto& answer : watch.answered) {
            EXPECT_EQ(answer.decoderNum, 2);
        }
        EXPECT_EQ(watch.reported.size(), 2u);
        // Code 1 is a success for the software mode.
        EXPECT_EQ(Reports(watch.reported), (std::map<std::string, int> {{"/cam_a", 1}, {"/cam_b", 1}}));
        EXPECT_EQ(seen.text, "2 QBX Vision decoders have been successfully switched to Software decoders.");
        EXPECT_EQ(seen.picture, information);
        EXPECT_EQ(LineIcons(seen.html), (QStringList {"success", "success"}));
        EXPECT_EQ(tool->GetSelectionProperty()->getInt(), 0);
    }
    // Intel: no QSV device here, both decoders fail.
    {
        TopicWatch watch;
        DialogScript script;
        ResultSeen seen;
        script.Then("Select Decoder", Choose(1));
        script.Then("Switching Decoder", ReadResult(seen, tarnview_test::OutputPath("decoder_switch_intel.png")));
        Pick();
        host->ProcessEvents(300);
        EXPECT_TRUE(script.failures.isEmpty()) << script.failures.join("; ").toStdString();
        // Both topics fail mode 1 with code -2, which brings the matching explanation text.
        EXPECT_EQ(Reports(watch.reported), (std::map<std::string, int> {{"/cam_a", -2}, {"/cam_b", -2}}));
        EXPECT_EQ(seen.text,
                  "0 QBX Vision decoders have been successfully switched to Intel decoders. 2 QBX Vision decoders "
                  "failed to be switched. ");
        EXPECT_EQ(seen.picture, error);
        EXPECT_EQ(LineIcons(seen.html), (QStringList {"error", "error"}));
        const QString failed = "The decoder of QBX Vision \"%1\"  failed to be switched to a Intel decoder.(error "
                               "code:-2 %2)";
        EXPECT_EQ(Lines(seen.plain),
                  Simplified({failed.arg("/cam_a", kIntelFailure), failed.arg("/cam_b", kIntelFailure)}));
        // The property and the static setting take mode 1 even though every decoder failed.
        EXPECT_EQ(tool->GetSelectionProperty()->getInt(), 1);
        EXPECT_EQ(DecoderProperty::globalSettingNum, 1);
    }
    // NVIDIA: no CUDA device either.
    {
        TopicWatch watch;
        DialogScript script;
        ResultSeen seen;
        script.Then("Select Decoder", Choose(2));
        script.Then("Switching Decoder", ReadResult(seen));
        Pick();
        host->ProcessEvents(300);
        EXPECT_TRUE(script.failures.isEmpty()) << script.failures.join("; ").toStdString();
        // Mode 2 fails with -3 for both topics.
        EXPECT_EQ(Reports(watch.reported), (std::map<std::string, int> {{"/cam_a", -3}, {"/cam_b", -3}}));
        EXPECT_EQ(seen.picture, error);
        const QString failed = "The decoder of QBX Vision \"%1\"  failed to be switched to a NVIDIA decoder.(error "
                               "code:-3 %2)";
        EXPECT_EQ(Lines(seen.plain),
                  Simplified({failed.arg("/cam_a", kNvidiaFailure), failed.arg("/cam_b", kNvidiaFailure)}));
        EXPECT_EQ(tool->GetSelectionProperty()->getInt(), 2);
    }
    // Software on a busy machine: the high-usage warning; "Don't switch" sends nothing and
    // puts the selection back to the mode in force (NVIDIA). Left out when the run is bound
    // to fewer cores than the machine has: its spinners cannot make the machine busy.
    if (tarnview_test::BoundToFewerCores() == 0) {
        // Reads the real system counters so that the spinners' load is measured.
        tool->GetCpuUsageHandler().SetStatFilePathForTest("/proc/stat");
        std::atomic<bool> spinning {true};
        std::vector<std::thread> spinners;
        // hardware_concurrency may return 0. At least one spinner is started.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            spinners.emplace_back([&spinning]() {
                // volatile keeps the busy loop from being optimised away.
                volatile uint64_t sink = 0;
                // A relaxed load is enough, since each spinner only has to see the false value
                // eventually.
                while (spinning.load(std::memory_order_relaxed)) {
                    sink = sink + 1;
                }
            });
        }
        // Records the counters, lets one second of full load pass, then computes the usage over
        // that second.
        tool->GetCpuUsageHandler().UpdateCpuTimeRecord();
        host->ProcessEvents(1000);
        tool->GetCpuUsageHandler().CalculateCpuUsage();
        const double usage = tool->GetCpuUsageHandler().GetSystemCpuUsage();
        TopicWatch watch;
        DialogScript script;
        QString prompt;
        unsigned shownChecked = 99;
        // The radio checked when the dialog opens shows which mode is in force; mode 2 is
        // expected.
        script.Then("Select Decoder", Choose(0, &shownChecked));
        script.Then("Switching Decoder", [&](QDialog* dialog) {
            auto* alarm = dynamic_cast<DecoderMessageBoxAlarm*>(dialog);
            ASSERT_NE(alarm, nullptr);
            prompt = alarm->GetTextLabel()->text();
            alarm->GetCancelButton()->click();
        });
        // Pick returns only after "Don't switch". The spinners are stopped and joined before any
        // check runs.
        Pick();
        spinning = false;
        for (auto& spinner : spinners) {
            spinner.join();
        }
        host->ProcessEvents(300);
        // Checked after the flow, so the spinners are already joined whatever the result.
        EXPECT_GT(usage, 0.5);
        EXPECT_TRUE(script.failures.isEmpty()) << script.failures.join("; ").toStdString();
        EXPECT_EQ(shownChecked, 2u);
        EXPECT_EQ(prompt, kHighUsage);
        EXPECT_TRUE(watch.set.empty());
        EXPECT_TRUE(watch.reported.empty());
        // Radio 0 was clicked, but the declined warning puts both the selection and the radio back
        // to 2.
        EXPECT_EQ(tool->GetSelectDialog()->GetSelectType(), 2u);
        EXPECT_TRUE(tool->GetSelectDialog()->GetRadioButton(2)->isChecked());
        EXPECT_EQ(tool->GetSelectionProperty()->getInt(), 2);
    }
    // Back to software for the other tests' sake, with the usage steady again.
    SetStat("cpu 1000 0 1000 1000 0 0 0\n");
    // The same steady reading as in SetUp, so the following switch back to software raises no
    // warning.
    tool->GetCpuUsageHandler().SetStatFilePathForTest(StatPath());
    tool->GetCpuUsageHandler().CalculateCpuUsage();
    tool->GetCpuUsageHandler().CalculateCpuUsage();
    {
        DialogScript script;
        ResultSeen seen;
        script.Then("Select Decoder", Choose(0));
        script.Then("Switching Decoder", ReadResult(seen));
        Pick();
        // ReadResult filled `seen` while Pick was running, so no extra events are needed before
        // this check.
        EXPECT_EQ(seen.text, "2 QBX Vision decoders have been successfully switched to Software decoders.");
    }
    // After switching back to software, every item must show pictures again.
    EXPECT_TRUE(host->WaitFor([&]() { return AllShown(display); }, 15000));
}

TEST_F(DecoderSwitchTest, ReportsFromAnyNodeAreCheckedAndEscaped)
{
    VisionStandIn standIn;
    TopicWatch watch;
    // A topic with markup, a second report of one topic (the first stays), codes outside -3 to 3.
    standIn.count = 4;
    {
        standIn.reports = {{"<b>x</b>", 1}, {"/y", -1}, {"/y", 1}, {"/p", 5}, {"/q", -7}};
        DialogScript script;
        ResultSeen seen;
        script.Then("Select Decoder", Choose(0));
        script.Then("Switching Decoder", ReadResult(seen));
        Pick();
        EXPECT_TRUE(script.failures.isEmpty()) << script.failures.join("; ").toStdString();
        // All counted reports in: the wait ends at once, not by its timer.
        ASSERT_EQ(script.seenAt.size(), 2u);
        // The results dialog followed the selection in under 450 ms, because every counted topic
        // had reported.
        EXPECT_LT(script.seenAt[1] - script.seenAt[0], 450);
        EXPECT_EQ(seen.text,
                  "2 QBX Vision decoders have been successfully switched to Software decoders. 2 QBX Vision decoders "
                  "failed to be switched. ");
        const QString failed = "The decoder of QBX Vision \"%1\"  failed to be switched to a Software decoder.(error "
                               "code:%2 %3)";
        // In byte order of the topics.
        EXPECT_EQ(Lines(seen.plain),
                  Simplified({"The decoder of QBX Vision \"/p\" has been switched to Software",
                              failed.arg("/q", "-7", "Unknown error"),
                              failed.arg("/y", "-1",
                                         " Failed to create the software decoder. The system memory may be insufficient. "
                                         "Release the memory and restart the Tarn."),
                              "The decoder of QBX Vision \"<b>x</b>\" has been switched to Software"}));
        // The markup in the topic reaches the HTML as escaped text.
        EXPECT_TRUE(seen.html.contains("&lt;b&gt;x&lt;/b&gt;")) << seen.html.toStdString();
    }
    // Three counted, two reported: the wait ends by its timer and the dialog speaks of two.
    standIn.count = 3;
    standIn.reports = {{"/m", 1}, {"/n", 1}};
    DialogScript second;
    ResultSeen partial;
    second.Then("Select Decoder", Choose(0));
    second.Then("Switching Decoder", ReadResult(partial));
    Pick();
    EXPECT_TRUE(second.failures.isEmpty()) << second.failures.join("; ").toStdString();
    ASSERT_EQ(second.seenAt.size(), 2u);
    EXPECT_GE(second.seenAt[1] - second.seenAt[0], 450);
    EXPECT_EQ(partial.text, "2 QBX Vision decoders have been successfully switched to Software decoders.");
    EXPECT_EQ(Lines(partial.plain).size(), 2);
}

TEST_F(DecoderSwitchTest, LateCountReplyIsIgnored)
{
    VisionStandIn standIn;
    // The inquiry goes unanswered, so the tool counts 0 while it waits.
    standIn.answering = false;
    standIn.count = 3;
    standIn.reports = {{"/late", 1}};
    TopicWatch watch;
    DialogScript script;
    script.Then("Select Decoder", [&](QDialog* dialog) {
        // The count wait is over: this answer reaches the tool while nobody waits for it.
        standIn.SendCount(3);
        // Delivers the late answer while the selection dialog is open.
        tarnview_test::ProcessEventsFor(300);
        Choose(0)(dialog);
    });
    Pick();
    host->ProcessEvents(300);
    EXPECT_TRUE(script.failures.isEmpty()) << script.failures.join("; ").toStdString();
    // The only count answer seen is the late one, which was sent by hand.
    EXPECT_EQ(watch.answered.size(), 1u);
    EXPECT_EQ(script.seen, QStringList {"Select Decoder"});  // counted 0: no result dialog
    // The mode is still published once. With a count of 0, the tool does not wait for /late's
    // report and shows no result.
    EXPECT_EQ(watch.set.size(), 1u);
}

TEST_F(DecoderSwitchTest, UnreadableUsageWarnsForEveryMode)
{
    VisionStandIn standIn;
    standIn.count = 1;
    standIn.reports = {{"/only", -2}};
    // Idle advanced more than the total: the counters are inconsistent.
    SetStat("cpu 500 0 0 100 0 0 0\n");
    // Stores the first counters as the baseline.
    tool->GetCpuUsageHandler().UpdateCpuTimeRecord();
    // Against the baseline, idle rises from 100 to 700, by 600, while the total rises from 600 to
    // 700, by only 100. That is the inconsistency the next line requires to be flagged.
    SetStat("cpu 0 0 0 700 0 0 0\n");
    tool->GetCpuUsageHandler().CalculateCpuUsage();
    ASSERT_TRUE(tool->GetCpuUsageHandler().IsCpuStatError());
    TopicWatch watch;
    DialogScript script;
    QString prompt;
    ResultSeen seen;
    // Mode 1 is a hardware mode, yet the unreadable usage still warns.
    script.Then("Select Decoder", Choose(1));
    script.Then("Switching Decoder", [&](QDialog* dialog) {
        auto* alarm = dynamic_cast<DecoderMessageBoxAlarm*>(dialog);
        ASSERT_NE(alarm, nullptr);
        prompt = alarm->GetTextLabel()->text();
        // "Switch anyway" carries on to publishing the mode and showing the result.
        alarm->GetOkButton()->click();
    });
    script.Then("Switching Decoder", ReadResult(seen));
    Pick();
    host->ProcessEvents(200);
    EXPECT_TRUE(script.failures.isEmpty()) << script.failures.join("; ").toStdString();
    EXPECT_EQ(prompt, kUsageUnavailable);
    ASSERT_EQ(watch.set.size(), 1u);
    EXPECT_EQ(watch.set[0].targetMode, 1);
    // The single report, -2 for /only, gives no success and one failure.
    EXPECT_EQ(seen.text,
              "0 QBX Vision decoders have been successfully switched to Intel decoders. 1 QBX Vision decoders failed "
              "to be switched. ");
}

TEST_F(DecoderSwitchTest, SecondActivationDuringTheCountWaitIsIgnored)
{
    TopicWatch watch;
    DialogScript script;
    script.Then("Select Decoder", ClickCancel());
    bool tried = false;
    // Fires 150 ms in, while the first flow is still in its count wait.
    QTimer::singleShot(150, [&]() {
        // Records whether the flow was running at that moment, to prove the second pick came
        // during it.
        tried = tool->IsFlowRunning();
        Pick();  // the user picks the tool again while the first flow waits
    });
    Pick();
    host->ProcessEvents(800);
    EXPECT_TRUE(tried);
    EXPECT_TRUE(script.failures.isEmpty()) << script.failures.join("; ").toStdString();
    EXPECT_EQ(script.seen, QStringList {"Select Decoder"});
    // A single inquiry shows that the second pick started no flow of its own.
    EXPECT_EQ(watch.asked.size(), 1u);
    // The running flag is cleared once the flow has ended.
    EXPECT_FALSE(tool->IsFlowRunning());
}

TEST_F(DecoderSwitchTest, SavedSelectionReachesTheDialogOnlyOnce)
{
    rviz::Config config;
    config.mapSetValue("Class", "tarnview::DecoderSwitch");
    config.mapSetValue("Decoder Selection", 2);
    // Loaded the way rviz loads a saved tool. The saved value reaches both the property and the
    // dialog.
    tool->load(config);
    EXPECT_EQ(tool->GetSelectionProperty()->getInt(), 2);
    EXPECT_EQ(tool->GetSelectDialog()->GetSelectType(), 2u);
    unsigned shownChecked = 99;
    DialogScript script;
    script.Then("Select Decoder", [&](QDialog* dialog) {
        auto* select = dynamic_cast<DecoderTypeSelectDlg*>(dialog);
        for (unsigned m = 0; m < 3; ++m) {
            if (select->GetRadioButton(m)->isChecked()) {
                shownChecked = m;
            }
        }
        select->GetCancelButton()->click();
    });
    Pick();
    // The dialog opened on the loaded mode.
    EXPECT_EQ(shownChecked, 2u);
    EXPECT_EQ(tool->GetSelectionProperty()->getInt(), 2);

    // Later changes of the property do not reach the dialog; the next activation writes
    // the dialog's selection back.
    tool->GetSelectionProperty()->setInt(1);
    // Changing the property later does not move the dialog.
    EXPECT_EQ(tool->GetSelectDialog()->GetSelectType(), 2u);
    script.Then("Select Decoder", ClickCancel());
    Pick();
    // Even a cancelled activation writes the dialog's selection back into the property.
    EXPECT_EQ(tool->GetSelectionProperty()->getInt(), 2);

    // Saved under its name, as an integer, through rviz's YAML.
    rviz::Config saved;
    tool->save(saved);
    rviz::YamlConfigWriter writer;
    const QString yaml = writer.writeString(saved);
    // Saved under its display name as a plain integer.
    EXPECT_TRUE(yaml.contains("Decoder Selection: 2")) << yaml.toStdString();
    rviz::Config read;
    rviz::YamlConfigReader reader;
    reader.readString(read, yaml);
    int value = -1;
    // mapGetInt succeeds only for a value that reads as an integer.
    EXPECT_TRUE(read.mapGetInt("Decoder Selection", &value));
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(script.failures.isEmpty()) << script.failures.join("; ").toStdString();
}

TEST_F(DecoderSwitchTest, FirstMouseEventReturnsToInteract)
{
    DialogScript script;
    script.Then("Select Decoder", ClickCancel());
    Pick();
    // After the cancel, the switch tool is still the current tool until a mouse event arrives.
    ASSERT_EQ(host->Tools()->getCurrentTool(), tool);
    // The move and the click both reach the render panel. Its first mouse event sends the current
    // tool back to Interact.
    QTest::mouseMove(host->Panel(), QPoint(200, 200));
    QTest::mousePress(host->Panel(), Qt::LeftButton, Qt::NoModifier, QPoint(210, 200));
    QTest::mouseRelease(host->Panel(), Qt::LeftButton, Qt::NoModifier, QPoint(210, 200));
    host->ProcessEvents(100);
    ASSERT_NE(host->Tools()->getCurrentTool(), nullptr);
    EXPECT_EQ(host->Tools()->getCurrentTool()->getName(), "Interact");
    EXPECT_EQ(host->Tools()->getDefaultTool()->getName(), "Interact");

    // Without an "Interact" tool there is no default tool afterwards, and no current one.
    for (int i = host->Tools()->numTools() - 1; i >= 0; --i) {
        // The loop counts down, so removing a tool does not shift any index it has yet to visit.
        if (host->Tools()->getTool(i)->getName() == "Interact") {
            host->Tools()->removeTool(i);
        }
    }
    script.Then("Select Decoder", ClickCancel());
    Pick();
    // Without an Interact tool, the press leaves no default tool and no current one.
    QTest::mousePress(host->Panel(), Qt::LeftButton, Qt::NoModifier, QPoint(220, 200));
    host->ProcessEvents(100);
    EXPECT_EQ(host->Tools()->getDefaultTool(), nullptr);
    EXPECT_EQ(host->Tools()->getCurrentTool(), nullptr);
    EXPECT_TRUE(script.failures.isEmpty()) << script.failures.join("; ").toStdString();
}

// ---------------------------------------------------------------------------------------------
// The real rviz program: a saved configuration with a vision display of two camera streams
// and the tool; the tool bar's button, the selection and the result's "Show Detail" are
// clicked with xdotool, and the result dialog with its detail is captured from the screen.

namespace {

// Returns everything the shell command printed to standard output, or an empty string if popen
// fails. Output is read in pieces of up to 511 characters.
std::string RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        output += buffer;
    }
    pclose(pipe);
    return output;
}

// The visible top-level window of that exact title: its position and size, or an empty rect.
QRect WindowGeometry(const std::string& title, int timeoutSeconds)
{
    // --sync waits for the window to appear, timeout bounds that wait, and the anchored pattern
    // matches the exact title. The id keeps its newline, which simply ends the next command line.
    const std::string id = RunCommand("timeout " + std::to_string(timeoutSeconds) +
                               " xdotool search --sync --onlyvisible --name '^" + title + "$' 2>/dev/null | head -1");
    if (id.empty()) {
        return QRect();
    }
    // --shell prints KEY=VALUE lines. The values needed here are X, Y, WIDTH and HEIGHT.
    const QString shell = QString::fromStdString(RunCommand("xdotool getwindowgeometry --shell " + id));
    std::map<QString, int> values;
    for (const QString& line : shell.split('\n', Qt::SkipEmptyParts)) {
        const QStringList pair = line.split('=');
        if (pair.size() == 2) {
            values[pair[0]] = pair[1].toInt();
        }
    }
    // A key missing from the output reads as 0 through the map's operator[].
    return QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
}

void Click(const QPoint& point)
{
    // --sync waits until the pointer has arrived before `click 1`, the left button.
    RunCommand("xdotool mousemove --sync " + std::to_string(point.x()) + " " + std::to_string(point.y()) + " click 1");
}

QImage Screenshot(const QString& path)
{
    // Grabs one 1920 x 1080 frame from the top-left of the current X display. A failing ffmpeg
    // gives a null image.
    const std::string grab = "ffmpeg -loglevel error -y -f x11grab -video_size 1920x1080 -i \"$DISPLAY\"+0,0 "
                             "-frames:v 1 '" + path.toStdString() + "'";
    return std::system(grab.c_str()) == 0 ? QImage(path) : QImage();
}

// Centre of the pixels near the tool icon's teal in the top band of the screen.
QPoint FindToolButton(const QImage& screen)
{
    long sumX = 0;
    long sumY = 0;
    long count = 0;
    // Searches only the top 140 rows. A pixel counts when each channel is within 30 of (0, 150,
    // 200), and fewer than 4 such pixels give (-1, -1).
    for (int y = 0; y < std::min(140, screen.height()); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            const QRgb p = screen.pixel(x, y);
            if (std::abs(qRed(p) - 0) < 30 && std::abs(qGreen(p) - 150) < 30 && std::abs(qBlue(p) - 200) < 30) {
                sumX += x;
                sumY += y;
                ++count;
            }
        }
    }
    return count < 4 ? QPoint(-1, -1) : QPoint(static_cast<int>(sumX / count), static_cast<int>(sumY / count));
}

QPoint CentreIn(QWidget* widget, QWidget* window)
{
    // Positions are measured relative to the dialog's own window, so they can be added to the
    // top-left corner of the same dialog's window in rviz.
    return widget->mapTo(window, widget->rect().center());
}

}  // namespace

TEST(DecoderSwitchProgram, RvizSwitchesVisionDisplaysAndShowsTheResult)
{
    // Without xdotool nothing can be clicked, so the test stops at once.
    ASSERT_FALSE(RunCommand("command -v xdotool").empty()) << "xdotool is needed to click in the rviz program";
    auto& host = tarnview_test::RvizTestHost::Get();
    host.Reset();
    const auto& stream = SmallStream();
    ASSERT_FALSE(stream.packets.empty());

    // Where the buttons sit in the dialogs, from the same dialogs made here.
    QPoint intelRadio;
    QPoint applyButton;
    {
        DecoderTypeSelectDlg select;
        // The dialog is shown and events are run so that its layout has settled before the centres
        // are measured.
        select.show();
        tarnview_test::ProcessEventsFor(100);
        intelRadio = CentreIn(select.GetRadioButton(1), &select);
        applyButton = CentreIn(select.GetApplyButton(), &select);
    }
    QPoint detailButton;
    QPoint okButton;
    {
        DecoderMessageBoxDetail box(nullptr);
        // Measured on the collapsed result dialog, which is the state in which rviz first shows
        // it.
        box.SetDecoderMessage(1, {{"/cam_a", -2}, {"/cam_b", -2}});
        DialogScript script;
        script.Then("Switching Decoder", [&](QDialog*) {
            detailButton = CentreIn(box.GetCancelButton(), &box);
            okButton = CentreIn(box.GetOkButton(), &box);
            box.GetOkButton()->click();
        });
        box.ExecDecoderMessageBox();
    }

    const std::string config = tarnview_test::OutputPath("decoder_switch.rviz").toStdString();
    const std::string log = tarnview_test::OutputPath("rviz_decoder_switch.log").toStdString();
    {
        // This display is made only to produce its saved form. The host is reset once the
        // configuration is written.
        auto* source = dynamic_cast<QbxVisionDisplay*>(
            host.Manager()->createDisplay("tarnview::QbxVisionDisplay", "Camera Vision", true));
        ASSERT_NE(source, nullptr);
        source->GetAssociatedWidget()->AddVideoWidget();
        source->GetAssociatedWidget()->AddVideoWidget();
        source->GetVisionItems().at(0)->SetTopic("/cam_a", "custom/Video");
        source->GetVisionItems().at(1)->SetTopic("/cam_b", "custom/Video");
        host.ProcessEvents(100);
        rviz::Config root;
        rviz::Config manager = tarnview_test::RvizConfigFrame(root);
        source->save(manager.mapMakeChild("Displays").listAppendNew());
        rviz::Config tools = manager.mapMakeChild("Tools");
        // Interact is listed so the program has a tool to return to after the switch tool's first
        // mouse event.
        tools.listAppendNew().mapSetValue("Class", "rviz/Interact");
        rviz::Config switchEntry = tools.listAppendNew();
        switchEntry.mapSetValue("Class", "tarnview::DecoderSwitch");
        switchEntry.mapSetValue("Decoder Selection", 0);
        rviz::YamlConfigWriter writer;
        writer.writeFile(root, QString::fromStdString(config));
        ASSERT_FALSE(writer.error()) << writer.errorMessage().toStdString();
        host.Reset();
    }
    // The publishers run before rviz starts, so the displays have streams to show.
    VideoPublisher camA("/cam_a", stream);
    VideoPublisher camB("/cam_b", stream);
    const pid_t child = tarnview_test::StartRviz(config, "rviz_decoder_switch", log);
    ASSERT_GE(child, 0);
    bool exited = false;
    int status = 0;
    // The pause between the checks WaitForRviz makes.
    const auto sleep = [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); };
    const bool up = tarnview_test::WaitForRviz(child, "rviz_decoder_switch", sleep, status, exited);
    QRect selectWindow;
    QRect resultWindow;
    QImage resultShot;
    QPoint toolButton(-1, -1);
    // Each step runs only if the one before it succeeded. Otherwise its rect stays empty or its
    // point stays at -1, and the assertions below name the step that failed.
    if (up) {
        std::this_thread::sleep_for(std::chrono::seconds(5));  // the streams on screen
        const QImage before = Screenshot(tarnview_test::OutputPath("rviz_decoder_switch_before.png"));
        toolButton = FindToolButton(before);
        if (toolButton.x() >= 0) {
            Click(toolButton);
            selectWindow = WindowGeometry("Select Decoder", 20);
        }
        if (!selectWindow.isEmpty()) {
            // Window origin plus the offsets measured on the local copy of the dialog.
            Click(selectWindow.topLeft() + intelRadio);
            Click(selectWindow.topLeft() + applyButton);
            resultWindow = WindowGeometry("Switching Decoder", 20);
        }
        if (!resultWindow.isEmpty()) {
            Click(resultWindow.topLeft() + detailButton);
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            // Read again, because opening the detail grows the window to 400 x 220.
            resultWindow = WindowGeometry("Switching Decoder", 5);
            const QImage screen = Screenshot(tarnview_test::OutputPath("rviz_decoder_switch_result_screen.png"));
            // Cuts the dialog's window out of the full-screen capture.
            resultShot = screen.copy(resultWindow);
            resultShot.save(tarnview_test::OutputPath("rviz_decoder_switch_result.png"));
            Click(resultWindow.topLeft() + okButton);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
    // `exited` means rviz ended by itself. Otherwise it is stopped here, and the log is read
    // afterwards.
    if (!exited) {
        tarnview_test::StopRviz(child, status);
    }
    const std::string text = tarnview_test::ReadTextFile(log);
    EXPECT_FALSE(exited) << text;
    ASSERT_TRUE(up) << text;
    for (const std::string& line :
         tarnview_test::LogLinesWithBoth(text, {"ERROR", "ailed to load"}, {"tarnview", "luginlib"})) {
        ADD_FAILURE() << line;
    }
    ASSERT_GE(toolButton.x(), 0) << "the tool's button is not in the tool bar";
    ASSERT_FALSE(selectWindow.isEmpty()) << "no selection dialog";
    // The fixed size of the selection dialog, as seen by the window system.
    EXPECT_EQ(selectWindow.size(), QSize(400, 250));
    ASSERT_FALSE(resultWindow.isEmpty()) << "no result dialog";
    EXPECT_EQ(resultWindow.size(), QSize(400, 220));  // with its detail open
    ASSERT_FALSE(resultShot.isNull());
    // The error picture's red is in the summary row and beside each failed line.
    int red = 0;
    // Counts strongly red pixels, with red above 190 and green and blue below 80, across the
    // captured dialog.
    for (int y = 0; y < resultShot.height(); ++y) {
        for (int x = 0; x < resultShot.width(); ++x) {
            const QRgb p = resultShot.pixel(x, y);
            red += (qRed(p) > 190 && qGreen(p) < 80 && qBlue(p) < 80) ? 1 : 0;
        }
    }
    EXPECT_GT(red, 300);
}
