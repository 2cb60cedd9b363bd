// The plot's layout records and small widgets under real key and mouse events on the
// harness's display: the verified edit, the field pickers, the settings dialog with its
// spin boxes, the range slider, the title bar and the plot menu; and a gallery of them.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "plot_plugin/plot_double_slider.h"
#include "plot_plugin/plot_field_widgets.h"
#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_layout_data.h"
#include "plot_plugin/plot_setting_dialog.h"
#include "plot_plugin/plot_title_widgets.h"
#include "plot_plugin/plot_warn_edit.h"
#include "support/child_process.h"
#include "support/cout_capture.h"
#include "support/rviz_test_host.h"

using namespace tarnview;

namespace {

using LogCapture = tarnview_test::CoutCapture;

// Every test here shares one fixture that prepares ROS and the Qt application once per suite.
class PlotWidgets : public testing::Test {
protected:
    static void SetUpTestSuite() { tarnview_test::EnsureRosAndQt("plot_widgets_test"); }
};

// Returns count consecutive ideographs starting at U+4E00, the first CJK unified ideograph, so the
// length-weight tests get distinct wide characters.
QString Chinese(int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        text.append(QChar(0x4E00 + i));
    }
    return text;
}

// Answers the next modal question box with the given button, from a timer.
void AnswerQuestion(QMessageBox::StandardButton answer)
{
    // The answer runs from a 100 ms timer inside the modal box's loop, because the click that
    // opens the box blocks. Nothing happens if no modal box is active.
    QTimer::singleShot(100, [answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr) {
            box->button(answer)->click();
        }
    });
}

// The UI kit's warning icon shows its text in a bubble of its own (a label inside it).
QString BubbleText(const QLabel* icon)
{
    // The text is the icon's first nested QLabel; without one the result is empty.
    const auto* text = icon->findChild<QLabel*>();
    return text == nullptr ? QString() : text->text();
}

QValidator::State Validate(const QValidator& validator, const QString& text)
{
    // validate() takes its text and cursor by reference and may change them, so a local copy is
    // passed with the cursor at the end, as after typing.
    QString input = text;
    int pos = input.size();
    return validator.validate(input, pos);
}

void TypeAfterBackspace(PlotSpinBox& box, const QString& text)
{
    // The cursor goes to the end, so one backspace removes the last character. On "AUTO" the tests
    // expect this to empty the box rather than leave "AUT".
    box.GetEdit()->setFocus();
    box.GetEdit()->setCursorPosition(box.GetEdit()->text().size());
    QTest::keyClick(box.GetEdit(), Qt::Key_Backspace);
    QTest::keyClicks(box.GetEdit(), text);
}

}  // namespace

TEST_F(PlotWidgets, LayoutRecordDefaultsAndCopies)
{
    AxisLineData line;
    EXPECT_EQ(QString("#77A0F0"), line.color);
    EXPECT_TRUE(line.yField.isEmpty() && line.yFieldType.isEmpty() && line.selectedArrayName.isEmpty() &&
                line.curveName.isEmpty());
    EXPECT_FALSE(line.isArray);
    PlotCanvasData canvas;
    EXPECT_FALSE(canvas.axisData.isMsgPath);
    EXPECT_TRUE(canvas.axisData.xField.isEmpty());
    EXPECT_TRUE(canvas.axisData.axisLineList.isEmpty());
    EXPECT_EQ(QString("Plot"), canvas.setting.title);
    EXPECT_TRUE(canvas.setting.isYMinAuto && canvas.setting.isYMaxAuto && canvas.setting.isXRangeAuto);
    EXPECT_EQ(0.0, canvas.setting.yMin);
    EXPECT_EQ(10.0, canvas.setting.yMax);
    EXPECT_EQ(10.0, canvas.setting.xRange);
    EXPECT_FALSE(canvas.isMaximize);
    EXPECT_EQ(0, canvas.magnifierData.delta);
    EXPECT_EQ(0.0, canvas.magnifierData.yMin);
    EXPECT_EQ(10.0, canvas.magnifierData.yMax);
    EXPECT_EQ(QSize(0, 0), canvas.size);
    EXPECT_FALSE(canvas.slider.isSliderMoved);
    EXPECT_EQ(0.0, canvas.slider.xMinValue);
    EXPECT_EQ(10.0, canvas.slider.xMaxValue);
    EXPECT_EQ(0.0, canvas.slider.xMinRange);
    EXPECT_EQ(10.0, canvas.slider.xMaxRange);

    // A copy is changed below to show that copying the canvas record copies the line list and
    // title. The original keeps an empty y field and "Speed".
    canvas.axisData.axisLineList.append(line);
    canvas.setting.title = "Speed";
    PlotCanvasData copy = canvas;
    copy.axisData.axisLineList[0].yField = "/t/x";
    copy.setting.title = "Other";
    EXPECT_TRUE(canvas.axisData.axisLineList[0].yField.isEmpty());
    EXPECT_EQ(QString("Speed"), canvas.setting.title);
    EXPECT_EQ(1, copy.axisData.axisLineList.size());

    SplitterData node;
    EXPECT_EQ(0, node.orientation);
    EXPECT_EQ(nullptr, node.firstSplitter);
    EXPECT_EQ(nullptr, node.secondPlot);
    node.firstPlot = std::make_unique<PlotCanvasData>();  // released with the node
    PlotConfigData config;
    // A new configuration has no current template and a null geometry.
    EXPECT_EQ(nullptr, config.currentTemplate);
    EXPECT_TRUE(config.plotGeometry.isNull());
}

TEST_F(PlotWidgets, ValidatorRefusesAndAccepts)
{
    // The y validator spans ±1e19 and the x validator 1 to 3600, both with two decimals.
    PlotDoubleValidator y(-1e19, 1e19, 2, nullptr);
    PlotDoubleValidator x(1.0, 3600.0, 2, nullptr);
    // Rejected by both: an exponent with no mantissa, a leading plus, a trailing minus and a
    // negative exponent.
    for (const char* text : {"e5", "E5", "+5", "5-", "1e-5"}) {
        EXPECT_EQ(QValidator::Invalid, Validate(y, text)) << text;
        EXPECT_EQ(QValidator::Invalid, Validate(x, text)) << text;
    }
    // A lone "-" passes for y, whose range includes negatives. It fails for x, whose minimum is 1.
    for (const char* text : {"-1e5", "1e+5", "10000000000000000000.00", "2.50", "-"}) {
        EXPECT_NE(QValidator::Invalid, Validate(y, text)) << text;
    }
    // Three decimals exceed the two allowed, and the other three values lie beyond ±1e19.
    for (const char* text : {"1.234", "10000000000000000000.01", "-10000000000000000000.01", "20000000000000000000"}) {
        EXPECT_EQ(QValidator::Invalid, Validate(y, text)) << text;
    }
    // Zero is below the x minimum of 1, while 5000 and 3600.01 exceed 3600.
    for (const char* text : {"0", "-", "5000", "3600.01"}) {
        EXPECT_EQ(QValidator::Invalid, Validate(x, text)) << text;
    }
    EXPECT_EQ(QValidator::Acceptable, Validate(x, "3600"));
    // Empty text is only Intermediate, so editing can continue.
    EXPECT_EQ(QValidator::Intermediate, Validate(x, ""));
}

TEST_F(PlotWidgets, SpinBoxStates)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The flag picks the X-range variant, whose 3600 limit is checked below; box is the plain Y
    // variant.
    auto* box = new PlotSpinBox(false, &window);
    box->InitUi();
    auto* range = new PlotSpinBox(true, &window);
    range->InitUi();
    layout->addWidget(box);
    layout->addWidget(range);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(QString("AUTO"), box->GetText());
    EXPECT_TRUE(box->GetAuto());
    QSignalSpy changes(box, &PlotSpinBox::SignalTextChanged);

    // Backspace at the end of AUTO empties the box with "No content."; 7 then gives 7.
    TypeAfterBackspace(*box, "");
    // One backspace at the end of "AUTO" empties the whole box.
    EXPECT_EQ(QString(), box->GetText());
    EXPECT_TRUE(box->HasWarning());
    EXPECT_EQ(QString("No content."), box->GetWarningLabel()->toolTip());
    QTest::keyClicks(box->GetEdit(), "7");
    EXPECT_EQ(QString("7"), box->GetText());
    EXPECT_FALSE(box->HasWarning());
    // The value is read as a long double.
    EXPECT_EQ(7.0L, box->GetValue());
    // Deleting every character of a number returns to AUTO.
    QTest::keyClick(box->GetEdit(), Qt::Key_Backspace);
    // Removing the only character returns the box to AUTO instead of leaving it empty.
    EXPECT_EQ(QString("AUTO"), box->GetText());
    EXPECT_TRUE(box->GetAuto());

    // The whole AUTO selected: 5 replaces it; "." leaves the box empty; "-" warns.
    box->GetEdit()->selectAll();
    // Typing over the selected "AUTO" replaces it.
    QTest::keyClicks(box->GetEdit(), "5");
    EXPECT_EQ(QString("5"), box->GetText());
    EXPECT_FALSE(box->GetAuto());
    // Each case starts again from AUTO.
    box->SetAuto(true);
    box->GetEdit()->selectAll();
    QTest::keyClicks(box->GetEdit(), ".");
    // A lone "." is dropped, leaving an empty box with the "No content." warning.
    EXPECT_EQ(QString(), box->GetText());
    EXPECT_EQ(QString("No content."), box->GetWarningLabel()->toolTip());
    box->SetAuto(true);
    box->GetEdit()->selectAll();
    QTest::keyClicks(box->GetEdit(), "-");
    EXPECT_EQ(QString("-"), box->GetText());
    EXPECT_EQ(QString("Invalid input value."), box->GetWarningLabel()->toolTip());
    EXPECT_TRUE(box->HasWarning());

    // Numbers are cut to two decimals, never rounded.
    box->SetValue(2.999L);
    // Cut, not rounded: 2.999 becomes 2.99, not 3.00.
    EXPECT_EQ(QString("2.99"), box->GetText());
    box->SetValue(-0.5L);
    // Two decimals are always shown, so -0.5 becomes -0.50.
    EXPECT_EQ(QString("-0.50"), box->GetText());
    box->SetValue(1e19L);
    EXPECT_EQ(QString("10000000000000000000.00"), box->GetText());
    // 1e300 is printed in full, not in exponent form: one digit "1", 300 zeros, the point and two
    // decimals make 1 + 300 + 1 + 2 = 304 characters.
    EXPECT_EQ(QString("1"), PlotSpinBox::FormatValue(1e300L).left(1));
    EXPECT_EQ(304, PlotSpinBox::FormatValue(1e300L).size());

    // The arrows: from AUTO, up gives 1.00 in a Y box; the X range's down arrow keeps AUTO.
    box->SetAuto(true);
    // Up from AUTO starts a Y box at 1.00.
    box->GetUpButton()->click();
    EXPECT_EQ(QString("1.00"), box->GetText());
    // Down from AUTO keeps the X-range box on AUTO.
    range->GetDownButton()->click();
    EXPECT_TRUE(range->GetAuto());
    // 3600 disables the X range's up arrow; so does 3599.50.
    TypeAfterBackspace(*range, "3600");
    EXPECT_EQ(QString("3600"), range->GetText());
    // At 3600, the X maximum, the up arrow is disabled.
    EXPECT_FALSE(range->GetUpButton()->isEnabled());
    range->SetValue(3599.5L);
    // 3599.50 also disables the up arrow, while down stays usable.
    EXPECT_FALSE(range->GetUpButton()->isEnabled());
    EXPECT_TRUE(range->GetDownButton()->isEnabled());
    range->SetValue(10.0L);
    EXPECT_TRUE(range->GetUpButton()->isEnabled());
    // Only a loose check that the plain box emitted text changes.
    EXPECT_GT(changes.count(), 0);
}

TEST_F(PlotWidgets, SettingDialogChecksSavesAndAsks)
{
    PlotSetting initial;
    // Only the number changes here; isYMinAuto keeps its default, so -3 sits behind AUTO.
    initial.yMin = -3.0;
    PlotSettingDialog dialog(initial, nullptr);
    dialog.InitUi();
    QSignalSpy saves(&dialog, &PlotSettingDialog::SignalSaveSetting);
    dialog.UpdateSettingData(initial);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    PlotSpinBox* yMin = dialog.GetYMinBox();
    PlotSpinBox* yMax = dialog.GetYMaxBox();
    // Minimum and maximum both set to 5 are equal, so each box gets its own ordering warning.
    TypeAfterBackspace(*yMin, "5");
    TypeAfterBackspace(*yMax, "5");
    EXPECT_EQ(QString("The minimum value must be less than the maximum value."), yMin->GetWarningLabel()->toolTip());
    EXPECT_EQ(QString("The maximum value must be greater than the minimum value."),
              yMax->GetWarningLabel()->toolTip());
    EXPECT_FALSE(dialog.GetSaveButton()->isEnabled());
    // Return does nothing while Save is disabled; Escape never closes.
    QTest::keyClick(&dialog, Qt::Key_Return);
    // Neither key closed the dialog or saved.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(0, saves.count());
    // Y max back to AUTO clears both warnings.
    yMax->GetEdit()->setCursorPosition(1);
    // The cursor sits after the single "5", so this backspace empties Y max and returns it to
    // AUTO.
    QTest::keyClick(yMax->GetEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(yMax->GetAuto());
    // Y min still holds "5"; with the cursor at its end, one backspace returns it to AUTO.
    yMin->GetEdit()->setFocus();
    QTest::keyClick(yMin->GetEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(yMin->GetAuto());
    // Backspace on AUTO empties the box, then 4 is typed. Against an AUTO maximum this raises no
    // warning.
    TypeAfterBackspace(*yMin, "4");
    EXPECT_FALSE(yMin->HasWarning());
    EXPECT_FALSE(yMax->HasWarning());
    EXPECT_TRUE(dialog.GetSaveButton()->isEnabled());
    // Return now triggers the enabled Save and closes the dialog.
    QTest::keyClick(&dialog, Qt::Key_Return);
    ASSERT_EQ(1, saves.count());
    const PlotSetting saved = saves.at(0).at(0).value<PlotSetting>();
    // The second signal argument is false for this save.
    EXPECT_FALSE(saves.at(0).at(1).toBool());
    EXPECT_FALSE(saved.isYMinAuto);
    EXPECT_EQ(4.0, saved.yMin);
    EXPECT_TRUE(saved.isYMaxAuto);
    // Y max is AUTO, so the saved number is still the default 10.
    EXPECT_EQ(10.0, saved.yMax);
    EXPECT_FALSE(dialog.isVisible());

    // Y min left AUTO keeps the previous number in the emitted setting.
    PlotSettingDialog autoDialog(initial, nullptr);
    // A second dialog is saved at once without any edits, without being shown.
    autoDialog.InitUi();
    QSignalSpy autoSaves(&autoDialog, &PlotSettingDialog::SignalSaveSetting);
    autoDialog.UpdateSettingData(initial);
    autoDialog.SlotSaveBtnClicked();
    ASSERT_EQ(1, autoSaves.count());
    EXPECT_TRUE(autoSaves.at(0).at(0).value<PlotSetting>().isYMinAuto);
    // Y min stayed AUTO, and the saved setting carries the earlier -3 with it.
    EXPECT_EQ(-3.0, autoSaves.at(0).at(0).value<PlotSetting>().yMin);

    // A changed title, then close: the question. No keeps the edits, Yes closes.
    dialog.UpdateSettingData(initial);
    // The dialog is shown again with the initial data reloaded.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // A programmatic title change also counts as an unsaved edit.
    dialog.GetTitleEdit()->setText("Changed");
    AnswerQuestion(QMessageBox::No);
    dialog.GetCancelButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QString("Changed"), dialog.GetTitle());
    AnswerQuestion(QMessageBox::Yes);
    dialog.GetCancelButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    dialog.UpdateSettingData(initial);
    // Reloading the initial data restores the default title.
    EXPECT_EQ(QString("Plot"), dialog.GetTitle());

    // A title warning disables Save.
    dialog.SetVerifyNames({"Plot2"});
    // A title equal to a verified name raises a warning that disables Save.
    dialog.GetTitleEdit()->setText("Plot2");
    EXPECT_FALSE(dialog.GetSaveButton()->isEnabled());
}

// Bounds given as numbers, switched to AUTO by deleting their text: the saved setting keeps
// the numbers (an X range of 0 would be relayed to every time-series plot and saved).
TEST_F(PlotWidgets, SettingDialogNumberSwitchedToAutoKeepsItsNumber)
{
    PlotSetting initial;
    initial.isYMinAuto = false;
    initial.yMin = -3.0;
    initial.isYMaxAuto = false;
    initial.yMax = 7.0;
    initial.isXRangeAuto = false;
    initial.xRange = 30.0;
    PlotSettingDialog dialog(initial, nullptr);
    dialog.InitUi();
    dialog.UpdateSettingData(initial);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy saves(&dialog, &PlotSettingDialog::SignalSaveSetting);
    // Y min and X range are emptied back to AUTO; Y max keeps its number 7.
    for (PlotSpinBox* box : {dialog.GetYMinBox(), dialog.GetXRangeBox()}) {
        EXPECT_FALSE(box->GetAuto());
        box->GetEdit()->setFocus();
        box->GetEdit()->selectAll();
        QTest::keyClick(box->GetEdit(), Qt::Key_Backspace);
        EXPECT_TRUE(box->GetAuto()) << box->GetText().toStdString();
    }
    ASSERT_TRUE(dialog.GetSaveButton()->isEnabled());
    QTest::mouseClick(dialog.GetSaveButton(), Qt::LeftButton);
    ASSERT_EQ(1, saves.count());
    const PlotSetting saved = saves.at(0).at(0).value<PlotSetting>();
    EXPECT_TRUE(saved.isYMinAuto);
    EXPECT_EQ(-3.0, saved.yMin);
    EXPECT_FALSE(saved.isYMaxAuto);
    EXPECT_EQ(7.0, saved.yMax);
    EXPECT_TRUE(saved.isXRangeAuto);
    // X range is AUTO yet keeps 30; it is not saved as 0.
    EXPECT_EQ(30.0, saved.xRange);
    EXPECT_FALSE(dialog.isVisible()) << "no question: nothing is left unsaved";

    // Opened again: AUTO shown, and back to a number from there.
    dialog.UpdateSettingData(saved);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.GetXRangeBox()->GetAuto());
    // From AUTO, one backspace empties the box and 12 is typed, making X range a number again.
    TypeAfterBackspace(*dialog.GetXRangeBox(), "12");
    QTest::mouseClick(dialog.GetSaveButton(), Qt::LeftButton);
    ASSERT_EQ(2, saves.count());
    EXPECT_FALSE(saves.at(1).at(0).value<PlotSetting>().isXRangeAuto);
    EXPECT_EQ(12.0, saves.at(1).at(0).value<PlotSetting>().xRange);
    // The Y minimum number survives the second save too.
    EXPECT_EQ(-3.0, saves.at(1).at(0).value<PlotSetting>().yMin);
}

TEST_F(PlotWidgets, WarnEditChecksAndLengthLimit)
{
    PlotWarnEdit edit;
    // Init must run before use; the warning icon is looked up below.
    edit.Init();
    QSignalSpy warnings(&edit, &PlotWarnEdit::SignalWarningStatusChanged);
    edit.show();
    // A new edit accepts anything, even empty.
    EXPECT_FALSE(edit.HasWarning());
    EXPECT_EQ(0, warnings.count());
    edit.setFocus();
    // A fresh edit shows no warning even when empty. Typing and then deleting every character
    // raises "No content.".
    QTest::keyClicks(&edit, "ab");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_TRUE(edit.HasWarning());
    ASSERT_GE(warnings.count(), 1);
    EXPECT_TRUE(warnings.last().at(0).toBool());
    // The icon is found by its object name, warnLabel.
    auto* icon = edit.findChild<QLabel*>("warnLabel");
    ASSERT_NE(nullptr, icon);
    EXPECT_EQ(QString("No content."), BubbleText(icon));
    EXPECT_TRUE(icon->isVisible());
    QTest::keyClicks(&edit, "x");
    EXPECT_FALSE(edit.HasWarning());
    EXPECT_FALSE(warnings.last().at(0).toBool());

    // Names, case-sensitive.
    edit.SetVerifyNames({"Plot1"});
    edit.setText("Plot1");
    EXPECT_TRUE(edit.HasWarning());
    EXPECT_EQ(QString("Duplicate name."), BubbleText(icon));
    edit.setText("plot1");
    EXPECT_FALSE(edit.HasWarning());
    // Switching to content-only checking drops the name list, so "Plot1" is accepted.
    edit.SetVerifyContent();
    edit.setText("Plot1");
    EXPECT_FALSE(edit.HasWarning());

    // Ten Chinese characters: limit 100. Seventy pasted: the first forty stay.
    edit.setText(Chinese(10));
    // These figures fit a budget of 120 weight units, with ASCII at 1 and these ideographs at 3.
    // Ten ideographs use 30, leaving room for 90 more ASCII characters, so the limit is 10 + 90 =
    // 100 characters.
    EXPECT_EQ(100, edit.maxLength());
    edit.setText(QString());
    edit.insert(Chinese(70));
    // Seventy ideographs would weigh 210; only the first 40 fit the 120-unit budget.
    EXPECT_EQ(Chinese(40), edit.text());
    EXPECT_GE(edit.maxLength(), 40);
    edit.setText(QString());
    edit.setText("abc" + Chinese(40));
    // "abc" weighs 3, so only 39 ideographs fit: 3 + 39 × 3 = 120.
    EXPECT_EQ("abc" + Chinese(39), edit.text());
    EXPECT_EQ(120, PlotWarnEdit::TextWeight(edit.text()));

    // ClearWarning: empty, no warning, focused, limit 120.
    edit.setText(QString());
    // Emptying the text raises the warning again before ClearWarning is tested.
    EXPECT_TRUE(edit.HasWarning());
    edit.ClearWarning();
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_FALSE(edit.HasWarning());
    EXPECT_EQ(120, edit.maxLength());
}

TEST_F(PlotWidgets, FieldListFiltersAndCloses)
{
    QLineEdit edit;
    edit.show();
    // Filtering is case-insensitive substring matching: "VEL" matches "velocity" and also "level".
    PlotItemView view({"/a/velocity", "/b/level", "/c/speed"}, &edit);
    view.InitUi(&edit);
    QObject::connect(&edit, &QLineEdit::textChanged, &view, &PlotItemView::SlotLineEditTextChanged);
    view.show();
    QSignalSpy finished(&view, &PlotItemView::SignalUpdateFinished);
    edit.setFocus();
    QTest::keyClicks(&edit, "VEL");
    EXPECT_EQ((QStringList {"/a/velocity", "/b/level"}), view.GetShownItems());
    EXPECT_EQ(2, view.GetRows().size());
    // Rows are 30 pixels high, so two matches make a 60-pixel list.
    EXPECT_EQ(60, view.height());
    const int updates = finished.count();
    QTest::keyClicks(&edit, "x");
    // No match shows a single placeholder row, 30 pixels, and emits no update-finished signal.
    EXPECT_EQ(QStringList {"No matching field."}, view.GetShownItems());
    EXPECT_EQ(30, view.height());
    EXPECT_EQ(updates, finished.count());
    edit.clear();
    // Clearing the edit brings back all three fields.
    EXPECT_EQ(3, view.GetShownItems().size());

    // Twelve entries: 210 pixels, scrolling; at most 3 rows asked for: 90.
    QStringList twelve;
    for (int i = 0; i < 12; ++i) {
        twelve << QString("/t/f%1").arg(i);
    }
    view.UpdateView(twelve, false);
    // Twelve entries stop at 210 pixels, seven 30-pixel rows, and the rest scroll. A limit of
    // three rows gives 90.
    EXPECT_EQ(210, view.height());
    view.SetMaxVisibleItems(3);
    EXPECT_EQ(90, view.height());

    // A click on a row reports it and closes the list.
    view.SetMaxVisibleItems(12);
    // The limit goes back to twelve before the click test.
    QSignalSpy clicks(&view, &PlotItemView::SignalItemClicked);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The window needs time to lay out its rows before a click can land on one.
    tarnview_test::ProcessEventsFor(50);
    ASSERT_GT(view.GetRows().at(1)->width(), 100);
    ASSERT_FALSE(view.GetRows().isEmpty());
    QTest::mouseClick(view.GetRows().at(1), Qt::LeftButton);
    ASSERT_EQ(1, clicks.count());
    // The click reports the row index and its text.
    EXPECT_EQ(1, clicks.at(0).at(0).toInt());
    EXPECT_EQ(QString("/t/f1"), clicks.at(0).at(1).toString());
    EXPECT_FALSE(view.isVisible());
    // Return in the edit closes it.
    view.show();
    // Return in the edit closes the list.
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_FALSE(view.isVisible());
}

TEST_F(PlotWidgets, ComboBoxPicks)
{
    PlotComboBox combo("timestamp", nullptr);
    // Setters before InitUi do nothing.
    combo.SetLabel("msg path");
    // The label set before InitUi is ignored; the text stays "timestamp".
    EXPECT_EQ(QString("timestamp"), combo.GetCurrentText());
    combo.InitUi({"timestamp", "msg path"});
    combo.show();
    QSignalSpy texts(&combo, &PlotComboBox::SignalTextChanged);
    combo.GetButton()->click();
    EXPECT_TRUE(combo.GetItemView()->isVisible());
    // Two entries at 30 pixels each.
    EXPECT_EQ(60, combo.GetItemView()->height());
    // The current entry: nothing emitted, the list closes.
    combo.SlotItemClicked(0, "timestamp");
    // Picking the current entry emits nothing but still closes the list and unchecks the button.
    EXPECT_EQ(0, texts.count());
    EXPECT_FALSE(combo.GetItemView()->isVisible());
    EXPECT_FALSE(combo.GetButton()->isChecked());
    combo.SlotItemClicked(1, "msg path");
    ASSERT_EQ(1, texts.count());
    EXPECT_EQ(QString("msg path"), combo.GetCurrentText());
    combo.SetCurrentText("msg path");
    // Setting the text emits again even though "msg path" is already current.
    EXPECT_EQ(2, texts.count());
}

TEST_F(PlotWidgets, EditLabelCommitsOnEscapeAndKeepsTitleWarnings)
{
    PlotEditLabel field("/t/x", false, nullptr);
    field.InitUi();
    field.resize(200, 24);
    field.show();
    QSignalSpy finished(&field, &PlotEditLabel::SignalEditFinished);
    // A double-click on the label switches the field to its edit.
    QTest::mouseDClick(field.GetLabel(), Qt::LeftButton);
    ASSERT_TRUE(field.IsEditShown());
    field.GetEdit()->setText("/t/y");
    // Escape commits the typed text instead of discarding it.
    QTest::keyClick(field.GetEdit(), Qt::Key_Escape);
    EXPECT_FALSE(field.IsEditShown());
    ASSERT_EQ(1, finished.count());
    EXPECT_EQ(QString("/t/y"), finished.at(0).at(0).toString());
    EXPECT_EQ(QString("/t/y"), field.GetTitle());

    PlotEditLabel title("Plot1", true, nullptr);
    title.InitUi();
    title.resize(200, 24);
    title.show();
    QSignalSpy titleFinished(&title, &PlotEditLabel::SignalEditFinished);
    title.ShowEdit();
    // The verified names are set only after the edit is shown.
    title.SetVerifyName({"Plot2"});
    title.GetEdit()->setText("Plot2");
    ASSERT_TRUE(title.GetEdit()->HasWarning());
    // Return with a duplicate title keeps the edit open, yet still emits the typed text.
    QTest::keyClick(title.GetEdit(), Qt::Key_Return);
    EXPECT_TRUE(title.IsEditShown());
    ASSERT_EQ(1, titleFinished.count());
    EXPECT_EQ(QString("Plot2"), titleFinished.at(0).at(0).toString());
}

TEST_F(PlotWidgets, RangeSlider)
{
    PlotDoubleSlider slider;
    slider.InitUi();
    slider.setFixedWidth(200);
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    slider.repaint();
    // At 200 pixels wide, the handles' left edges start at 6 and 188.
    EXPECT_EQ(6, slider.GetMinHandleRect().left());
    EXPECT_EQ(188, slider.GetMaxHandleRect().left());
    const QImage image = slider.grab().toImage();
    // Three pixels in row 8 near the max handle are compared exactly, so any change in how the
    // handles are drawn shows up here.
    EXPECT_EQ(QColor(Qt::white).rgb(), image.pixelColor(192, 8).rgb());
    EXPECT_EQ(QColor(Qt::white).rgb(), image.pixelColor(195, 8).rgb());
    EXPECT_NE(QColor(Qt::white).rgb(), image.pixelColor(193, 8).rgb());

    QSignalSpy mins(&slider, &PlotDoubleSlider::SignalMinValueChanged);
    QSignalSpy maxs(&slider, &PlotDoubleSlider::SignalMaxValueChanged);
    QSignalSpy ranges(&slider, &PlotDoubleSlider::SignalRangeChanged);
    slider.SetMinValue(0.00005);
    // A minimum this small emits no change.
    EXPECT_EQ(0, mins.count());
    // A range whose minimum exceeds its maximum is ignored. The values stay at 0 and no range
    // signal is emitted.
    slider.SetRange(5, 1);
    slider.SetValues(5, 1);
    EXPECT_EQ(0.0, slider.GetMinRange());
    EXPECT_EQ(0.0, slider.GetMinValue());
    EXPECT_EQ(0, ranges.count());
    slider.SetRange(10, 50);
    // A valid range emits one range signal and also one minimum and one maximum value change.
    EXPECT_EQ(1, mins.count());
    EXPECT_EQ(1, maxs.count());
    ASSERT_EQ(1, ranges.count());
    EXPECT_EQ(10.0, ranges.at(0).at(0).toDouble());
    EXPECT_EQ(50.0, ranges.at(0).at(1).toDouble());

    // Dragging the min handle onto the max handle stops 0.01 below it.
    slider.SetRange(0, 100);
    slider.SetValues(20, 60);
    slider.repaint();
    const QPoint minGrip = slider.GetMinHandleRect().center();
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, minGrip);
    // The move event is built by hand with LeftButton held, so the slider sees a drag and not a
    // hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(199, 8), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&slider, &move);
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(199, 8));
    // The gap is 0.01 as a float converted to double, so the expected value uses the same cast.
    EXPECT_DOUBLE_EQ(60.0 - static_cast<double>(0.01f), slider.GetMinValue());
    EXPECT_TRUE(slider.IsSliderMoved());
    // The band keeps its width when dragged to the right end.
    slider.SetValues(20, 40);
    slider.repaint();
    // The press lands between the two handles, on the band.
    const QPoint band((slider.GetMinHandleRect().right() + slider.GetMaxHandleRect().left()) / 2, 8);
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, band);
    QMouseEvent far(QEvent::MouseMove, QPointF(band.x() + 150, 8), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&slider, &far);
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, band);
    // The band is 20 wide, so when stopped at 100 its minimum lands at 80.
    EXPECT_DOUBLE_EQ(100.0, slider.GetMaxValue());
    EXPECT_NEAR(80.0, slider.GetMinValue(), 1e-9);
    // Both handles at the left end: a press grabs the max handle.
    slider.SetValues(0, 0.5);
    // Both handles sit at the left end, overlapping where the press lands.
    slider.repaint();
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    EXPECT_EQ(1, slider.GetPressedPart());
    EXPECT_TRUE(slider.IsSliderPressed());
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    // Both at the right end: the min handle.
    slider.SetValues(99.9, 100);
    // Both handles sit at the right end; the press at x 192 must pick the min handle.
    slider.repaint();
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(192, 8));
    EXPECT_EQ(0, slider.GetPressedPart());
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(192, 8));
    // Values far outside the range paint at the ends.
    slider.SetValues(1e300, 1e300);
    slider.repaint();
    // Out-of-range values are drawn at the ends: 188 and 6, the same edges as the defaults.
    EXPECT_EQ(188, slider.GetMinHandleRect().left());
    slider.SetValues(-1e300, -1e300);
    slider.repaint();
    EXPECT_EQ(6, slider.GetMaxHandleRect().left());
}

TEST_F(PlotWidgets, MenuAndTitleBar)
{
    PlotMoreWidget menu(nullptr);
    QSignalSpy maximized(&menu, &PlotMoreWidget::SignalMaximize);
    // Setters before InitUi emit nothing; the first click below still maximizes.
    menu.SetMaximize(true);
    menu.SetRemoveItemDisabled(true);
    EXPECT_EQ(0, maximized.count());
    menu.InitUi();
    menu.show();
    // Maximizing renames the item and disables both split items and the remove item.
    QTest::mouseClick(menu.GetMaximizeItem(), Qt::LeftButton);
    EXPECT_EQ(QString("Restore Window Size"), menu.GetMaximizeItem()->GetTitle());
    EXPECT_FALSE(menu.GetHorizontalItem()->isEnabled());
    EXPECT_FALSE(menu.GetVerticalItem()->isEnabled());
    EXPECT_FALSE(menu.GetRemoveItem()->isEnabled());
    ASSERT_EQ(1, maximized.count());
    EXPECT_TRUE(maximized.at(0).at(0).toBool());
    QTest::mouseClick(menu.GetMaximizeItem(), Qt::LeftButton);
    EXPECT_EQ(QString("Maximize"), menu.GetMaximizeItem()->GetTitle());
    // Restoring re-enables the remove item.
    EXPECT_TRUE(menu.GetRemoveItem()->isEnabled());
    ASSERT_EQ(2, maximized.count());
    EXPECT_FALSE(maximized.at(1).at(0).toBool());
    // A disabled entry emits nothing on a press.
    QSignalSpy removed(&menu, &PlotMoreWidget::SignalRemovePlot);
    menu.SetRemoveItemDisabled(true);
    // A press alone triggers an enabled entry, so this press checks the disabled case.
    QTest::mousePress(menu.GetRemoveItem(), Qt::LeftButton);
    EXPECT_EQ(0, removed.count());
    menu.SetRemoveItemDisabled(false);
    QTest::mousePress(menu.GetRemoveItem(), Qt::LeftButton);
    EXPECT_EQ(1, removed.count());
    // Split Vertical hides the menu before it signals.
    bool visibleAtSignal = true;
    // The lambda records whether the menu was still visible when the split signal arrived.
    QObject::connect(&menu, &PlotMoreWidget::SignalSplit, [&](Qt::Orientation orientation) {
        visibleAtSignal = menu.isVisible();
        EXPECT_EQ(Qt::Vertical, orientation);
    });
    QTest::mouseClick(menu.GetVerticalItem(), Qt::LeftButton);
    EXPECT_FALSE(visibleAtSignal);

    PlotEditTitle bar("Plot", nullptr);
    // The checked state set before InitEditTitle does not keep the first click from reporting
    // true.
    bar.SetTemplateButtonChecked(true);
    bar.InitEditTitle();
    bar.resize(300, 24);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy templates(&bar, &PlotEditTitle::SignalTemplateButtonClicked);
    // Two clicks toggle the button. Each emits the new checked state and the button's x position.
    QTest::mouseClick(bar.GetTemplateButton(), Qt::LeftButton);
    QTest::mouseClick(bar.GetTemplateButton(), Qt::LeftButton);
    ASSERT_EQ(2, templates.count());
    EXPECT_TRUE(templates.at(0).at(0).toBool());
    EXPECT_FALSE(templates.at(1).at(0).toBool());
    EXPECT_EQ(bar.GetTemplateButton()->x(), templates.at(0).at(1).toInt());
    bar.SetTemplateButtonChecked(true);
    bar.SetTemplateButtonChecked(false);
    // Setting the checked state in code emits nothing.
    EXPECT_EQ(2, templates.count());
}

TEST_F(PlotWidgets, MissingStyleSheetIsLogged)
{
    QLabel label;
    // A preset style sheet must survive a failed load unchanged.
    label.setStyleSheet("QLabel{color:red;}");
    LogCapture log;
    // A missing resource returns false and logs the error exactly once.
    EXPECT_FALSE(LoadPlotStyleSheet(":/plotqrc/assets/qss/none.qss", &label));
    EXPECT_EQ(1, log.Count("[Error][Plot] Failed to open the file."));
    EXPECT_EQ(QString("QLabel{color:red;}"), label.styleSheet());
    EXPECT_TRUE(LoadPlotStyleSheet(":/plotqrc/assets/qss/plot_more_widget.qss", &label));
}

TEST_F(PlotWidgets, Gallery)
{
    PlotSetting setting;
    PlotSettingDialog dialog(setting, nullptr);
    dialog.InitUi();
    dialog.UpdateSettingData(setting);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Equal Y bounds put both ordering warnings on screen for the picture.
    TypeAfterBackspace(*dialog.GetYMinBox(), "5");
    TypeAfterBackspace(*dialog.GetYMaxBox(), "5");

    QLineEdit edit;
    edit.resize(300, 24);
    edit.show();
    QStringList fields;
    for (const char* f : {"/TopicVehicleInfo/vehicleSpeed", "/TopicVehicleInfo/vehicleAcceleration",
                          "/vehicle/imu/linear_acceleration/x", "/vehicle/imu/angular_velocity/z", "/plot/meanSquareDifference"}) {
        fields << f;
    }
    PlotItemView view(fields, &edit);
    view.InitUi(&edit);
    view.setFixedWidth(300);
    QObject::connect(&edit, &QLineEdit::textChanged, &view, &PlotItemView::SlotLineEditTextChanged);
    view.show();
    // "acc" filters the list to the acceleration fields.
    QTest::keyClicks(&edit, "acc");

    PlotDoubleSlider slider;
    slider.InitUi();
    slider.setFixedWidth(300);
    slider.SetValues(20, 70);
    slider.show();

    PlotMoreWidget menu(nullptr);
    menu.InitUi();
    menu.show();
    menu.SetMaximize(true);

    PlotEditTitle bar("Plot", nullptr);
    bar.InitEditTitle();
    bar.resize(300, 24);
    bar.show();
    // Events run for 300 ms so every widget has painted before the grabs.
    tarnview_test::ProcessEventsFor(300);

    // Each top-level widget renders itself (on screen they overlap).
    const QImage parts[] = {dialog.grab().toImage(), view.grab().toImage(), slider.grab().toImage(),
                            menu.grab().toImage(), bar.grab().toImage()};
    // The gallery is as wide as the widest part, and the parts stack downward with 10-pixel gaps.
    int width = 0;
    int height = 0;
    for (const QImage& part : parts) {
        width = std::max(width, part.width());
        height += part.height() + 10;
    }
    // A 10-pixel margin on each side: height sums every part plus one 10-pixel gap per part, and
    // the extra 10 leaves the same margin under the last part.
    QImage gallery(width + 20, height + 10, QImage::Format_ARGB32);
    gallery.fill(QColor("#DDDDDD"));
    QPainter painter(&gallery);
    int y = 10;
    for (const QImage& part : parts) {
        painter.drawImage(10, y, part);
        y += part.height() + 10;
    }
    painter.end();
    EXPECT_TRUE(gallery.save(tarnview_test::OutputPath("plot_widgets_gallery.png")));
}
