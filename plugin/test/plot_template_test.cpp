// The plot's template dialogs under real keys and clicks on the harness's display.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "plot_plugin/plot_template_dialogs.h"
#include "plot_plugin/plot_warn_edit.h"
#include "support/rviz_test_host.h"

using namespace tarnview;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

class PlotTemplateDialogs : public testing::Test {
protected:
    static void SetUpTestSuite() { tarnview_test::EnsureRosAndQt("plot_template_test"); }
};

bool Spin(const std::function<bool()>& condition, int milliseconds = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (condition()) {
            return true;
        }
        QTest::qSleep(5);
    }
    return condition();
}

// Answers the next question box with the given button; counts the boxes answered.
int g_questions = 0;
void AnswerQuestion(QMessageBox::StandardButton answer)
{
    QTimer::singleShot(100, [answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr) {
            EXPECT_EQ("Do you want to continue canceling the operation?", box->text());
            EXPECT_EQ("Plot", box->windowTitle());
            ++g_questions;
            box->button(answer)->click();
        }
    });
}

// The warning the edit shows in its bubble.
QString Warning(const PlotWarnEdit* edit)
{
    const auto* icon = edit->findChild<QLabel*>("warnLabel");
    const auto* text = icon == nullptr ? nullptr : icon->findChild<QLabel*>();
    return text == nullptr || !icon->isVisibleTo(edit) ? QString() : text->text();
}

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
    dialog.SetVerifyNames({"default", "Mine"});
    dialog.ClearWarning();
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ("Save As Template", dialog.windowTitle());
    EXPECT_EQ(QSize(359, 112), dialog.size());
    PlotWarnEdit* edit = dialog.GetNameEdit();
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_FALSE(dialog.GetSaveButton()->isEnabled());

    Retype(edit, "default");
    EXPECT_EQ("Duplicate name.", Warning(edit));
    EXPECT_FALSE(dialog.GetSaveButton()->isEnabled());
    // Return with Save disabled saves nothing; Escape does not close.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(0, saved.count());
    EXPECT_TRUE(dialog.isVisible());
    // Case counts.
    Retype(edit, "Default");
    EXPECT_TRUE(Warning(edit).isEmpty());
    EXPECT_TRUE(dialog.GetSaveButton()->isEnabled());
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(1, saved.count());
    EXPECT_EQ("Default", saved.at(0).at(0).toString());
    // Emptied: no content, Save disabled.
    Retype(edit, "");
    EXPECT_EQ("No content.", Warning(edit));
    EXPECT_FALSE(dialog.GetSaveButton()->isEnabled());

    // Cancel after typing asks: No keeps the text, Yes closes.
    Retype(edit, "Kept");
    g_questions = 0;
    AnswerQuestion(QMessageBox::No);
    QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
    EXPECT_EQ(1, g_questions);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ("Kept", edit->text());
    AnswerQuestion(QMessageBox::Yes);
    QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
    EXPECT_EQ(2, g_questions);
    EXPECT_FALSE(dialog.isVisible());

    // Opened again: empty; Cancel without typing closes at once.
    dialog.ClearWarning();
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(edit->text().isEmpty());
    QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
    EXPECT_EQ(2, g_questions);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(1, saved.count());
}

TEST_F(PlotTemplateDialogs, SettingsKeepNamesDistinctRenameAndDelete)
{
    PlotTemplateSettingsDialog dialog(nullptr);
    dialog.Initialize();
    QSignalSpy deleted(&dialog, &PlotTemplateSettingsDialog::SignalDeleteButtonClicked);
    QSignalSpy renamed(&dialog, &PlotTemplateSettingsDialog::SignalSettingsSaveButtonClicked);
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
    EXPECT_EQ("Duplicate name.", Warning(a->GetNameEdit()));
    EXPECT_EQ("Duplicate name.", Warning(b->GetNameEdit()));
    EXPECT_FALSE(dialog.GetSaveButton()->isEnabled());
    QTest::keyClick(a->GetNameEdit(), Qt::Key_Return);
    EXPECT_EQ(0, renamed.count());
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
    const auto names = renamed.at(0).at(0).value<QMap<QString, QString>>();
    EXPECT_EQ((QMap<QString, QString> {{"default", "default"}, {"A", "B"}, {"B", "A"}}), names);
    EXPECT_EQ(0, g_questions);
    EXPECT_FALSE(dialog.isVisible());

    // Opened again: delete every row with its button.
    dialog.UpdateTemplateNames({"default", "B", "A"});
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const int fullHeight = dialog.height();
    QPointer<PlotSettingsItem> first = dialog.GetRows()[0];
    QTest::mouseClick(first->GetDeleteButton(), Qt::LeftButton);
    ASSERT_EQ(1, deleted.count());
    EXPECT_EQ("default", deleted.at(0).at(0).toString());
    ASSERT_TRUE(Spin([&] { return first == nullptr; }));
    EXPECT_EQ((QStringList {"B", "A"}), dialog.GetTemplateNames());
    // A deletion and Cancel: no question, the deletion stands.
    g_questions = 0;
    QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
    EXPECT_EQ(0, g_questions);
    EXPECT_FALSE(dialog.isVisible());
    dialog.open();
    while (!dialog.GetRows().isEmpty()) {
        QTest::mouseClick(dialog.GetRows().first()->GetDeleteButton(), Qt::LeftButton);
    }
    EXPECT_EQ(3, deleted.count());
    EXPECT_TRUE(dialog.GetEmptyLabel()->isVisible());
    EXPECT_LT(dialog.height(), fullHeight);
    EXPECT_TRUE(dialog.GetSaveButton()->isEnabled());
    QTest::mouseClick(dialog.GetSaveButton(), Qt::LeftButton);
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
    Retype(dialog.GetRows()[1]->GetNameEdit(), "Yours");
    g_questions = 0;
    AnswerQuestion(QMessageBox::No);
    QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
    EXPECT_EQ(1, g_questions);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ("Yours", dialog.GetRows()[1]->GetDisplayName());
    AnswerQuestion(QMessageBox::Yes);
    QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
    EXPECT_EQ(2, g_questions);
    EXPECT_FALSE(dialog.isVisible());
    // An emptied row: no content, Save disabled.
    dialog.UpdateTemplateNames({"default", "Mine"});
    dialog.open();
    Retype(dialog.GetRows()[0]->GetNameEdit(), "");
    EXPECT_EQ("No content.", Warning(dialog.GetRows()[0]->GetNameEdit()));
    EXPECT_FALSE(dialog.GetSaveButton()->isEnabled());
    const QString path = tarnview_test::OutputPath("plot_template_settings.png");
    EXPECT_TRUE(tarnview_test::GrabWidgetToPng(&dialog, path));
    AnswerQuestion(QMessageBox::Yes);
    dialog.close();
}
