// The plot's template dialogs under real keys and clicks on the harness's display.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "plot_plugin/plot_template_dialogs.h"
#include "plot_plugin/plot_template_widget.h"
#include "plot_plugin/plot_warn_edit.h"
#include "support/cout_capture.h"
#include "support/rviz_test_host.h"

using namespace tarnview;

// The printer sits inside Qt's namespace so GoogleTest finds it by argument-dependent lookup. A
// failed QString comparison then prints the quoted text instead of raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Every test shares one fixture whose suite-level setup prepares ROS and the Qt application once,
// before any widget is built.
class PlotTemplateDialogs : public testing::Test {
protected:
    static void SetUpTestSuite() { tarnview_test::EnsureRosAndQt("plot_template_test"); }
};

// Pumps the event loop in 5 ms steps until the condition holds or the time is used up, 3000 ms by
// default. It returns the condition's value, so a caller can assert on it or ignore it and check
// afterwards.
bool Spin(const std::function<bool()>& condition, int milliseconds = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents();
        // Deferred deletions are flushed explicitly on each pass. Objects queued with deleteLater
        // are then destroyed within the wait, which the QPointer checks below rely on.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (condition()) {
            return true;
        }
        QTest::qSleep(5);
    }
    // One last check after the time runs out, so a condition that became true during the final
    // sleep still counts.
    return condition();
}

// Answers the next question box with the given button; counts the boxes answered.
int g_questions = 0;
// The click that opens a modal box blocks in the box's own loop, so the answer is scheduled 100 ms
// ahead and runs inside that loop. If no modal box is active when it fires, it does nothing and
// g_questions is unchanged; tests use this to show that no question was asked.
void AnswerQuestion(QMessageBox::StandardButton answer)
{
    QTimer::singleShot(100, [answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr) {
            EXPECT_EQ("Do you want to continue canceling the operation?", box->text());
            EXPECT_EQ("Plot", box->windowTitle());
            ++g_questions;
            // The box must offer the requested button, since button() is dereferenced without a
            // check.
            box->button(answer)->click();
        }
    });
}

// The warning the edit shows in its bubble.
QString Warning(const PlotWarnEdit* edit)
{
    // The warning icon is the child label named warnLabel, and its text sits in a nested label. A
    // missing icon or missing inner label yields an empty string.
    const auto* icon = edit->findChild<QLabel*>("warnLabel");
    const auto* text = icon == nullptr ? nullptr : icon->findChild<QLabel*>();
    // Visibility is taken relative to the edit, not the screen. A hidden icon therefore reads as
    // "no warning" even if its inner label still holds old text.
    return text == nullptr || !icon->isVisibleTo(edit) ? QString() : text->text();
}

// Selecting everything and deleting it takes the edit through the empty state before typing. An
// empty text leaves the edit emptied, which is how the tests provoke "No content.".
void Retype(PlotWarnEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

}  // namespace

TEST_F(PlotTemplateDialogs, SaveAsChecksNamesAndAsksBeforeDroppingThem)
{
    PlotSaveAsTemplateDialog dialog(nullptr);
    dialog.Initialize();
    QSignalSpy saved(&dialog, &PlotSaveAsTemplateDialog::SignalSaveBtnClicked);
    // Opened as the template list opens it.
    dialog.SetTemplateName(QString());
    // Duplicates are checked against these names only; the dialog's own typed name is compared
    // with them.
    dialog.SetVerifyNames({"default", "Mine"});
    dialog.ClearWarning();
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ("Save As Template", dialog.windowTitle());
    EXPECT_EQ(QSize(359, 112), dialog.size());
    PlotWarnEdit* edit = dialog.GetNameEdit();
    EXPECT_TRUE(edit->text().isEmpty());
    // An empty name keeps Save disabled from the start.
    EXPECT_FALSE(dialog.GetSaveButton()->isEnabled());

    Retype(edit, "default");
    EXPECT_EQ("Duplicate name.", Warning(edit));
    EXPECT_FALSE(dialog.GetSaveButton()->isEnabled());
    // Return with Save disabled saves nothing; Escape does not close.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    // Neither the Return nor the Escape above emitted a save.
    EXPECT_EQ(0, saved.count());
    EXPECT_TRUE(dialog.isVisible());
    // Case counts.
    Retype(edit, "Default");
    // Only exact, case-sensitive matches count as duplicates, so "Default" is not "default".
    EXPECT_TRUE(Warning(edit).isEmpty());
    EXPECT_TRUE(dialog.GetSaveButton()->isEnabled());
    QTest::keyClick(edit, Qt::Key_Return);
    // With Save enabled, Return emits the save signal once, with the typed name as its only
    // argument.
    ASSERT_EQ(1, saved.count());
    EXPECT_EQ("Default", saved.at(0).at(0).toString());
    // Emptied: no content, Save disabled.
    Retype(edit, "");
    EXPECT_EQ("No content.", Warning(edit));
    EXPECT_FALSE(dialog.GetSaveButton()->isEnabled());

    // Cancel after typing asks: No keeps the text, Yes closes.
    Retype(edit, "Kept");
    // The counter is global and shared by every test, so it is reset before counting here.
    g_questions = 0;
    AnswerQuestion(QMessageBox::No);
    // The click blocks until the scheduled answer presses No in the question box.
    QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
    EXPECT_EQ(1, g_questions);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ("Kept", edit->text());
    // A second scheduled answer, Yes, lets the next Cancel close the dialog.
    AnswerQuestion(QMessageBox::Yes);
    QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
    EXPECT_EQ(2, g_questions);
    EXPECT_FALSE(dialog.isVisible());

    // Opened again: empty; Cancel without typing closes at once.
    dialog.ClearWarning();
    // The reopened dialog is expected to show an empty name, not the "Kept" text from before.
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(edit->text().isEmpty());
    QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
    // The count stays at 2: with nothing typed, Cancel closes without a question.
    EXPECT_EQ(2, g_questions);
    EXPECT_FALSE(dialog.isVisible());
    // Only the earlier "Default" save was ever emitted; closing through Cancel saves nothing.
    EXPECT_EQ(1, saved.count());
}

TEST_F(PlotTemplateDialogs, SettingsKeepNamesDistinctRenameAndDelete)
{
    PlotTemplateSettingsDialog dialog(nullptr);
    dialog.Initialize();
    QSignalSpy deleted(&dialog, &PlotTemplateSettingsDialog::SignalDeleteButtonClicked);
    QSignalSpy renamed(&dialog, &PlotTemplateSettingsDialog::SignalSettingsSaveButtonClicked);
    // Rows are created in the order the names are given, so index 1 is "A" and index 2 is "B".
    dialog.UpdateTemplateNames({"default", "A", "B"});
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ("Template Settings", dialog.windowTitle());
    ASSERT_EQ(3, dialog.GetRows().size());
    EXPECT_FALSE(dialog.GetEmptyLabel()->isVisible());
    EXPECT_TRUE(dialog.GetSaveButton()->isEnabled());
    PlotSettingsItem* a = dialog.GetRows()[1];
    PlotSettingsItem* b = dialog.GetRows()[2];
    EXPECT_EQ("A", a->GetDisplayName());

    // A takes B's name: both rows warn and Save is disabled; B moves on: both clear.
    Retype(a->GetNameEdit(), "B");
    // The duplicate is mutual, so both rows of the clash carry the warning, not only the edited
    // one.
    EXPECT_EQ("Duplicate name.", Warning(a->GetNameEdit()));
    EXPECT_EQ("Duplicate name.", Warning(b->GetNameEdit()));
    EXPECT_FALSE(dialog.GetSaveButton()->isEnabled());
    // Return while Save is disabled must emit no rename.
    QTest::keyClick(a->GetNameEdit(), Qt::Key_Return);
    EXPECT_EQ(0, renamed.count());
    // "B" renamed to "A" resolves the clash. The names become default, B and A, all distinct.
    Retype(b->GetNameEdit(), "A");
    EXPECT_TRUE(Warning(a->GetNameEdit()).isEmpty());
    EXPECT_TRUE(Warning(b->GetNameEdit()).isEmpty());
    EXPECT_TRUE(dialog.GetSaveButton()->isEnabled());
    // Escape does not close.
    QTest::keyClick(b->GetNameEdit(), Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    // Save (Return): old names to new ones, A and B swapped; the list refills the rows with
    // the old names in key order before the dialog closes, so it closes without asking.
    QObject::connect(&dialog, &PlotTemplateSettingsDialog::SignalSettingsSaveButtonClicked, &dialog,
                     [&](const QMap<QString, QString>& map) { dialog.UpdateTemplateNames(map.keys()); });
    g_questions = 0;
    QTest::keyClick(b->GetNameEdit(), Qt::Key_Return);
    ASSERT_EQ(1, renamed.count());
    // The map goes from each old name to its new one. QMap orders it by key: A→B, B→A,
    // default→default.
    const auto names = renamed.at(0).at(0).value<QMap<QString, QString>>();
    EXPECT_EQ((QMap<QString, QString> {{"default", "default"}, {"A", "B"}, {"B", "A"}}), names);
    // No question was asked: the handler refilled the rows with unedited names before the dialog
    // closed.
    EXPECT_EQ(0, g_questions);
    EXPECT_FALSE(dialog.isVisible());

    // Opened again: delete every row with its button.
    dialog.UpdateTemplateNames({"default", "B", "A"});
    // A fresh set of three rows is loaded before reopening.
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The height with three rows, compared once all rows are gone.
    const int fullHeight = dialog.height();
    // The guarded pointer turns null when the row widget is destroyed, letting Spin wait for a
    // deferred deletion.
    QPointer<PlotSettingsItem> first = dialog.GetRows()[0];
    QTest::mouseClick(first->GetDeleteButton(), Qt::LeftButton);
    ASSERT_EQ(1, deleted.count());
    EXPECT_EQ("default", deleted.at(0).at(0).toString());
    ASSERT_TRUE(Spin([&] { return first == nullptr; }));
    // The remaining names keep their order.
    EXPECT_EQ((QStringList {"B", "A"}), dialog.GetTemplateNames());
    // A deletion and Cancel: no question, the deletion stands.
    g_questions = 0;
    QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
    // A deletion alone does not trigger the unsaved-changes question.
    EXPECT_EQ(0, g_questions);
    EXPECT_FALSE(dialog.isVisible());
    dialog.open();
    // Rows are fetched anew on each pass. Each click must drop its row from GetRows at once, even
    // if the widget is destroyed later, or the same row would be clicked again.
    while (!dialog.GetRows().isEmpty()) {
        QTest::mouseClick(dialog.GetRows().first()->GetDeleteButton(), Qt::LeftButton);
    }
    // Three in all: "default" earlier, then "B" and "A" here.
    EXPECT_EQ(3, deleted.count());
    EXPECT_TRUE(dialog.GetEmptyLabel()->isVisible());
    // With no rows left, the dialog shrinks below its three-row height.
    EXPECT_LT(dialog.height(), fullHeight);
    EXPECT_TRUE(dialog.GetSaveButton()->isEnabled());
    QTest::mouseClick(dialog.GetSaveButton(), Qt::LeftButton);
    // Saving with no rows still emits, with an empty map.
    ASSERT_EQ(2, renamed.count());
    const auto none = renamed.at(1).at(0).value<QMap<QString, QString>>();
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(PlotTemplateDialogs, EditedSettingsAskBeforeClosing)
{
    PlotTemplateSettingsDialog dialog(nullptr);
    dialog.Initialize();
    dialog.UpdateTemplateNames({"default", "Mine"});
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Row 1 holds "Mine"; renaming it makes the dialog count as edited.
    Retype(dialog.GetRows()[1]->GetNameEdit(), "Yours");
    g_questions = 0;
    AnswerQuestion(QMessageBox::No);
    QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
    EXPECT_EQ(1, g_questions);
    EXPECT_TRUE(dialog.isVisible());
    // The No answer keeps the typed name in the row.
    EXPECT_EQ("Yours", dialog.GetRows()[1]->GetDisplayName());
    AnswerQuestion(QMessageBox::Yes);
    QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
    EXPECT_EQ(2, g_questions);
    EXPECT_FALSE(dialog.isVisible());
    // An emptied row: no content, Save disabled.
    dialog.UpdateTemplateNames({"default", "Mine"});
    // Rows are refilled from the names, dropping the earlier edit before the dialog opens again.
    dialog.open();
    // Row 0 holds "default"; emptying it must warn and disable Save.
    Retype(dialog.GetRows()[0]->GetNameEdit(), "");
    EXPECT_EQ("No content.", Warning(dialog.GetRows()[0]->GetNameEdit()));
    EXPECT_FALSE(dialog.GetSaveButton()->isEnabled());
    // The screenshot records the dialog in its warning state.
    const QString path = tarnview_test::OutputPath("plot_template_settings.png");
    EXPECT_TRUE(tarnview_test::GrabWidgetToPng(&dialog, path));
    // The edited dialog is expected to ask on close, so a Yes answer is scheduled first and
    // close() can return.
    AnswerQuestion(QMessageBox::Yes);
    dialog.close();
}

// ---------------------------------------------------------------------------------------
// Template list (the panel that hosts it stands in as a widget of the test's own)

namespace {

using LogCapture = tarnview_test::CoutCapture;

// Implements the host interface for the list by recording what it is asked to do. Every applied
// template pointer is kept in order, removeChecks counts calls, and each request for the current
// layout returns a new record.
class Host : public QWidget, public PlotTemplateHost {
public:
    // Only the pointer is stored; the test reads it while the list that handed it over is still
    // alive.
    void SetCurrentPlotTemplate(PlotTemplateData* data) override { applied.push_back(data); }
    void SetRemoveItemDisabled() override { ++removeChecks; }
    // Each call builds a new record: a splitter with a single first plot and no template name.
    // Saves through the list take this record, which is why the saved entry's templateName stays
    // empty.
    std::unique_ptr<PlotTemplateData> GetCurrentPlotTemplate() const override
    {
        auto data = std::make_unique<PlotTemplateData>();
        data->splitter = std::make_unique<SplitterData>();
        data->splitter->firstPlot = std::make_unique<PlotCanvasData>();
        return data;
    }
    std::vector<PlotTemplateData*> applied;
    int removeChecks = 0;
};

// Builds a named record with an empty splitter and no plots, enough for the list to show an entry.
std::unique_ptr<PlotTemplateData> Named(const QString& name)
{
    auto data = std::make_unique<PlotTemplateData>();
    data->templateName = name;
    data->splitter = std::make_unique<SplitterData>();
    return data;
}

// Collects the entries' display texts in list order.
QStringList Names(const PlotTemplateWidget& list)
{
    QStringList names;
    for (const PlotTemplateItem* item : list.GetTemplateItems()) {
        names.append(item->GetDisplayText());
    }
    return names;
}

}  // namespace

TEST_F(PlotTemplateDialogs, ListStartsWithDefaultAndAppliesIt)
{
    Host host;
    auto* list = new PlotTemplateWidget(&host);
    list->InitTemplateWidget();
    QSignalSpy closed(list, &PlotTemplateWidget::SignalPlotTemplateClosed);
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    EXPECT_EQ("Save as Template", list->GetSaveAsItem()->GetDisplayText());
    EXPECT_EQ("Template Settings", list->GetSettingsItem()->GetDisplayText());
    EXPECT_TRUE(list->GetSaveAsItem()->isEnabled());
    EXPECT_TRUE(list->GetSettingsItem()->isEnabled());
    EXPECT_TRUE(list->GetLineLabel()->isVisible());
    // A new list shows only the built-in "default" entry.
    EXPECT_EQ(QStringList {"default"}, Names(*list));
    EXPECT_EQ(QSize(166, 58), list->sizeHint());
    EXPECT_EQ(164, list->width());

    // Pressed on the entry and released elsewhere still counts as a click.
    PlotTemplateItem* entry = list->GetTemplateItems().first();
    // The press lands inside the entry at (10, 10) and the release at (300, 300), outside it. The
    // test expects this to count as a click.
    QTest::mousePress(entry, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(entry, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    EXPECT_EQ(1, closed.count());
    EXPECT_FALSE(list->isVisible());
    // One click applied one template and asked the host to update its remove item once.
    ASSERT_EQ(1U, host.applied.size());
    EXPECT_EQ(1, host.removeChecks);
    const PlotTemplateData* data = host.applied[0];
    ASSERT_NE(nullptr, data->splitter);
    // Only the orientation values themselves are checked: 1 for the top splitter, 0 for its two
    // child splitters.
    EXPECT_EQ(1, data->splitter->orientation);
    // Pairs each leaf plot with its expected title, line color and y field, so all four leaves are
    // checked in one loop.
    struct Expected {
        const PlotCanvasData* plot;
        QString title, color, field;
    };
    const SplitterData* left = data->splitter->firstSplitter.get();
    const SplitterData* right = data->splitter->secondSplitter.get();
    ASSERT_NE(nullptr, left);
    ASSERT_NE(nullptr, right);
    EXPECT_EQ(0, left->orientation);
    EXPECT_EQ(0, right->orientation);
    // The four leaves are the first and second plots of the left and right child splitters.
    for (const Expected& e : {Expected {left->firstPlot.get(), "Speed", "#77A0F0", "/TopicVehicleInfo/vehicleSpeed"},
                              Expected {left->secondPlot.get(), "Acceleration", "#009DA5",
                                        "/TopicVehicleInfo/vehicleAcceleration"},
                              Expected {right->firstPlot.get(), "Brake", "#F8CF49", "/TopicVehicleInfo/brake"},
                              Expected {right->secondPlot.get(), "Throttle", "#596077", "/TopicVehicleInfo/throttle"}}) {
        ASSERT_NE(nullptr, e.plot);
        EXPECT_EQ(e.title, e.plot->setting.title);
        EXPECT_FALSE(e.plot->axisData.isMsgPath);
        // Each leaf plot has exactly one axis line.
        ASSERT_EQ(1, e.plot->axisData.axisLineList.size());
        EXPECT_EQ(e.color, e.plot->axisData.axisLineList[0].color);
        EXPECT_EQ(e.field, e.plot->axisData.axisLineList[0].yField);
    }
}

TEST_F(PlotTemplateDialogs, LoadedTemplatesBeyondTheListAreKept)
{
    Host host;
    auto* list = new PlotTemplateWidget(&host);
    list->InitTemplateWidget();
    // The capture starts before any addition so the warnings for unlisted templates are recorded.
    LogCapture log;
    std::unique_ptr<PlotTemplateData> record = Named("default");
    // The raw pointer is kept to prove that the list adopted this very record instead of a copy.
    const PlotTemplateData* mine = record.get();
    list->AddTemplateItem(std::move(record));
    for (int i = 1; i < 10; ++i) {
        list->AddTemplateItem(Named(QString("T%1").arg(i)));
    }
    // The test expects a null record to be ignored: it appears neither in the list nor among the
    // unlisted ones.
    list->AddTemplateItem(nullptr);
    // The user's own "default" takes the built-in one's place; seven more are listed.
    EXPECT_EQ((QStringList {"default", "T1", "T2", "T3", "T4", "T5", "T6", "T7"}), Names(*list));
    // The user's "default" record replaced the built-in one in the first entry.
    EXPECT_EQ(mine, list->GetTemplateItems().first()->GetPlotTemplateData());
    // The list holds eight entries, "default" plus T1 to T7, so T8 and T9 are kept aside in the
    // order they were added.
    ASSERT_EQ(2U, list->GetUnlistedTemplates().size());
    EXPECT_EQ("T8", list->GetUnlistedTemplates()[0]->templateName);
    EXPECT_EQ("T9", list->GetUnlistedTemplates()[1]->templateName);
    EXPECT_NE(std::string::npos, log.Text().find("[Warn][Plot] The template \"T8\" is not listed (8 templates are listed)"));
    EXPECT_NE(std::string::npos, log.Text().find("The template \"T9\" is not listed"));
    // A full list disables "Save as Template" and removes its icon pixmap.
    EXPECT_FALSE(list->GetSaveAsItem()->isEnabled());
    EXPECT_TRUE(list->GetSaveAsItem()->GetIconLabel()->pixmap(Qt::ReturnByValue).isNull());
    // A name that is listed already is kept unlisted too.
    for (int i = 0; i < 7; ++i) {
        // i + 1 deletes T1 to T7 by name, leaving only "default" listed.
        list->SlotDeleteButtonClicked(QString("T%1").arg(i + 1));
    }
    // With room again, saving is enabled.
    EXPECT_TRUE(list->GetSaveAsItem()->isEnabled());
    // Room alone does not list a record: a name already listed goes to the unlisted set, making
    // three.
    list->AddTemplateItem(Named("default"));
    EXPECT_EQ(3U, list->GetUnlistedTemplates().size());
    EXPECT_NE(std::string::npos, log.Text().find("The template \"default\" is not listed (its name is listed already)"));
}

TEST_F(PlotTemplateDialogs, SavingDeletingAndRenamingTemplates)
{
    Host host;
    auto* list = new PlotTemplateWidget(&host);
    list->InitTemplateWidget();
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    QSignalSpy changed(list, &PlotTemplateWidget::SignalConfigChanged);
    for (int i = 1; i <= 6; ++i) {
        list->AddTemplateItem(Named(QString("T%1").arg(i)));
    }
    // Adding records programmatically does not emit a configuration change; only user actions
    // below do.
    EXPECT_EQ(0, changed.count());
    // (The list is laid out again before the user can reach it.)
    Spin([&] { return list->height() == list->layout()->sizeHint().height(); }, 5000);
    EXPECT_EQ(list->layout()->sizeHint().height(), list->height());
    // The eighth save disables "Save as Template" and clears its icon.
    const int height = list->height();
    // "default", T1 to T6 and this save make eight, which fills the list.
    list->SlotSaveAsSaveButtonClicked("Eighth");
    EXPECT_EQ(1, changed.count());
    EXPECT_EQ(8, list->GetTemplateItems().size());
    EXPECT_EQ("Eighth", list->GetTemplateItems().last()->GetDisplayText());
    // The record comes from the host, which sets no name. The test expects the name to stay empty
    // while the entry shows the typed text.
    EXPECT_TRUE(list->GetTemplateItems().last()->GetPlotTemplateData()->templateName.isEmpty());
    EXPECT_FALSE(list->GetSaveAsItem()->isEnabled());
    // One entry adds exactly 24 pixels, and the list resizes at once here.
    EXPECT_EQ(height + 24, list->height());
    // Through the dialog: a long name is elided, the whole name is its tool tip.
    list->SlotDeleteButtonClicked("Eighth");
    // Deleting "Eighth" frees a slot, so saving is enabled again.
    EXPECT_TRUE(list->GetSaveAsItem()->isEnabled());
    // Opens the save-as dialog as a click on the item would.
    list->SlotSaveAsItemClicked();
    PlotSaveAsTemplateDialog* dialog = list->GetSaveAsDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // "default" is a listed name, so the dialog must refuse it.
    Retype(dialog->GetNameEdit(), "default");
    EXPECT_FALSE(dialog->GetSaveButton()->isEnabled());
    const QString longName = "A template name far wider than the room of one entry";
    Retype(dialog->GetNameEdit(), longName);
    QTest::mouseClick(dialog->GetSaveButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    PlotTemplateItem* last = list->GetTemplateItems().last();
    EXPECT_EQ(longName, last->GetDisplayText());
    EXPECT_EQ(longName, last->GetDisplayLabel()->toolTip());
    // The shown text is elided with a trailing horizontal ellipsis (U+2026), while the tool tip
    // keeps the full name.
    EXPECT_TRUE(last->GetDisplayLabel()->text().endsWith(QChar(0x2026)));

    // Renaming T1 and T2 into each other swaps them; an unchanged save says nothing.
    changed.clear();
    // Old-to-new map: T1 and T2 trade names, and T3 maps to itself.
    list->SlotSettingsSaveButtonClicked({{"T1", "T2"}, {"T2", "T1"}, {"T3", "T3"}});
    // Only the first four entries are compared; the long-named entry follows them.
    EXPECT_EQ((QStringList {"default", "T2", "T1", "T3"}), Names(*list).mid(0, 4));
    EXPECT_EQ(1, changed.count());
    // A map where every name maps to itself changes nothing and emits no configuration change.
    list->SlotSettingsSaveButtonClicked({{"T1", "T1"}, {"T2", "T2"}});
    EXPECT_EQ(1, changed.count());

    // Deleting every template hides the line and disables "Template Settings"; a save
    // shows and enables them again.
    for (const QString& name : Names(*list)) {
        // The names are copied before the loop, so deleting entries does not disturb the
        // iteration.
        list->SlotDeleteButtonClicked(name);
    }
    EXPECT_TRUE(list->GetTemplateItems().isEmpty());
    EXPECT_FALSE(list->GetLineLabel()->isVisibleTo(list));
    EXPECT_FALSE(list->GetSettingsItem()->isEnabled());
    // A save into the empty list brings back the separator line and "Template Settings".
    list->SlotSaveAsSaveButtonClicked("Again");
    // The list resizes itself from a queued layout request; wait for it, not a fixed time.
    Spin([&] { return list->height() == list->layout()->sizeHint().height(); }, 5000);
    EXPECT_EQ(list->layout()->sizeHint().height(), list->height());
    EXPECT_TRUE(list->GetLineLabel()->isVisibleTo(list));
    EXPECT_TRUE(list->GetSettingsItem()->isEnabled());
    const QString path = tarnview_test::OutputPath("plot_template_list.png");
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    // A condition that is never true just pumps events for 200 ms, so painting settles before the
    // grab.
    Spin([] { return false; }, 200);
    EXPECT_TRUE(tarnview_test::GrabWidgetToPng(list, path));
}
