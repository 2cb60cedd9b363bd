// The remote commands panel in rviz's own main window, loaded from a saved .rviz
// configuration, against the private sshd (tools/test_env.sh --sshd): login with the host-key
// question, the built-in list, running commands with their output panes, log-out, and the
// form's errors.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTimer>
#include <rviz/panel_dock_widget.h>
#include <rviz/visualization_frame.h>

#include "qbx_remote_commands_panel/cipher_handler.h"
#include "qbx_remote_commands_panel/command_dialog.h"
#include "qbx_remote_commands_panel/command_list_widget.h"
#include "qbx_remote_commands_panel/login_widget.h"
#include "qbx_remote_commands_panel/qbx_remote_commands_panel.h"
#include "support/remote.h"
#include "support/rviz_main_window.h"
#include "support/rviz_test_host.h"
#include "ui_kit/ui_kit.h"

namespace {

using tarnview::Command;
using tarnview::QbxRemoteCommandsPanel;

// Runs during static initialization, before main, so the variable is already in the environment
// before any test or thread starts. The int exists only so the call can run at namespace scope,
// and SetUpTestSuite casts it to void to keep it referenced.
const int kVerbose = ::setenv("QBX_TOOL_LOG_LEVEL", "Verbose", 1);
// Set by main: the process runs in a mount namespace of its own, so a test may mount.
bool privateMounts = false;
// The trailing slash lets the stubs be built by plain concatenation, as in root + kScriptDir +
// "camera" + "_tarn_start.sh". The same text, run through the template, is the prefix the edit and
// view dialogs are expected to show.
const char* const kScriptDir = "/opt/platform/qbx_platform/script/";
// SetUp deletes this file under the server's root before each test. Reading the built-in list
// therefore fails, and the panel falls back to its default built-in commands.
const char* const kBuiltinFile = "/opt/platform/qbx_platform/manual_service/jox/jox_builtin_commands.json";

// The text of a kit widget's own tool tip bubble.
QString TipOf(QWidget* widget)
{
    // Only direct children are searched, so a tool tip owned by a nested widget is not picked up
    // instead of this widget's own.
    ToolTip* tip = widget->findChild<ToolTip*>(QString(), Qt::FindDirectChildrenOnly);
    // An empty QString comes back when there is no tip or no label. Comparisons against texts like
    // "Launch" then fail visibly instead of crashing.
    QLabel* label = tip != nullptr ? tip->findChild<QLabel*>() : nullptr;
    return label != nullptr ? label->text() : QString();
}

// Answers every modal message box that comes up: records it and clicks the button that the
// rule names (none: the first button).
class BoxResponder : public QObject {
public:
    // One message box as it was seen at poll time, with its text format recorded so a test can
    // check that a message was shown as plain text.
    struct Box {
        QString title;
        QString text;
        Qt::TextFormat format;
    };
    // Returns the text of the button to click. An empty result, or an unset rule, clicks the first
    // button the box lists.
    std::function<QString(const QString& title, const QString& text)> rule;
    // Boxes are kept in the order they appeared, and tests index into it, such as seen[0] for the
    // first question of a login. It only grows; tests clear it by hand between phases.
    std::vector<Box> seen;

    // The responder only acts while something spins the event loop: WaitFor, ProcessEventsFor, or
    // the local loop of a box's exec(). A box opened inside a synchronous call is still answered
    // before that call returns.
    BoxResponder()
    {
        timer_.setInterval(50);
        // The timer is a member, so its timeout connection ends when the responder is destroyed
        // and the lambda never runs on a dead object.
        QObject::connect(&timer_, &QTimer::timeout, [this]() { Poll(); });
        timer_.start();
    }

private:
    // One box is handled per tick. If the rule names a button the box lacks, nothing is clicked,
    // and the same box is recorded again on every later tick until it closes.
    void Poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Both a missing modal and a modal that is not a message box, such as a QProgressDialog,
        // fall out here, because qobject_cast yields null.
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        seen.push_back({box->windowTitle(), box->text(), box->textFormat()});
        // The rule sees the title and the text, so one responder can give different answers to the
        // host-key question and the log-out confirmation.
        const QString answer = rule ? rule(box->windowTitle(), box->text()) : QString();
        for (QAbstractButton* button : box->buttons()) {
            if (answer.isEmpty() || button->text() == answer) {
                button->click();
                return;
            }
        }
    }
    QTimer timer_;
};

// root_ is shared by the whole suite, because the ROS parameter and the cipher store point at it.
// sshd_ is a member, so each test gets its own instance.
class RemotePanelTest : public ::testing::Test {
protected:
    // Runs once for the suite. The parameter must be set before Initialize. The second test
    // deletes the parameter and calls Initialize again to get a store that cannot encrypt, then
    // restores both in the same order.
    static void SetUpTestSuite()
    {
        (void)kVerbose;
        tarnview_test::EnsureRosAndQt();
        const std::string workdir = remote_test::Env("TARN_TEST_WORKDIR");
        // An empty TARN_TEST_WORKDIR falls back to the current directory. For example, "/tmp/w"
        // gives "/tmp/w/installation/". The trailing slash lets later code append "version.json"
        // or "config" directly.
        root_ = (workdir.empty() ? std::string(".") : workdir) + "/installation/";
        ::mkdir(root_.c_str(), 0755);
        ros::NodeHandle().setParam("tarnPath", root_);
        // This must come after tarnPath is set, because Hex and the saved-password logins in every
        // test use this handler.
        tarnview::Connection::cipherHandler.Initialize();
    }

    // Skipping happens before any file is written, so tests on a machine without the server leave
    // nothing behind. Every file below is rewritten for each test, which keeps an earlier test's
    // edits from leaking into the next.
    void SetUp() override
    {
        if (!sshd_.Available()) {
            GTEST_SKIP() << sshd_.SkipReason();
        }
        // The vehicle side: stub scripts (colourful output), no built-in file, version files.
        remote_test::Run("mkdir -p '" + sshd_.root + kScriptDir + "' '" + sshd_.root +
                         "/opt/platform/qbx_platform/manual_service/jox'");
        // The names match the camera, lidar and radar built-ins. Each stub prints "start <name>"
        // wrapped in colour escape codes, then one "arg:<value>" line per argument. The first test
        // checks for "start camera" and "arg:71" with no ESC character left.
        for (const char* name : {"camera", "lidar", "radar"}) {
            remote_test::WriteFile(sshd_.root + kScriptDir + name + "_tarn_start.sh",
                                   "#!/bin/sh\nprintf '\\033[0;32mstart " + std::string(name) +
                                       "\\033[0m\\n'\nfor a in \"$@\"; do echo \"arg:$a\"; done\n",
                                   0755);
        }
        ::unlink((sshd_.root + kBuiltinFile).c_str());
        // The server offers "1.2" while the local file lists "1.0;1.4". The first test expects
        // this pair to be shown as Compatible with version 1.2.
        const std::string version = R"({"InterfaceList": [{"InterfaceName": "jox", "InterfaceVersions": "1.2"}]})";
        remote_test::WriteFile(sshd_.root + "/etc/version.json", version);
        remote_test::WriteFile(root_ + "version.json",
                               R"({"InterfaceList": [{"InterfaceName": "jox", "InterfaceVersions": "1.0;1.4"}]})");
    }

    // The path ends in a slash, and the cipher handler and the known_hosts file under "config"
    // live below it.
    static std::string root_;
    remote_test::Sshd sshd_;
};

// The out-of-class definition that the static member needs.
std::string RemotePanelTest::root_;

// A plain password goes in through Connection's own setter and comes back from its getter as hex
// text. That is the form written after "password:" in the saved configuration, so a loaded panel
// can log in with the saved password.
std::string Hex(const std::string& password)
{
    tarnview::Connection connection;
    connection.SetPassword(password);
    return tarnview::CipherHandler::BinaryToHex(connection.GetPassword());
}

// Builds the YAML of a whole rviz configuration. It holds a Displays panel, the commands panel
// with a current connection and two saved connections, three saved commands, a grid display, and
// the window size.
std::string PanelConfig(const remote_test::Sshd& sshd)
{
    const std::string hex = Hex(sshd.password);
    auto entry = [](const std::string& prefix, const std::string& ip, const std::string& port,
                    const std::string& user, const std::string& password) {
        // The continuation lines are indented by the prefix's length so that they align under the
        // first key. For example, the list prefix "        - " is ten characters, so port,
        // userName and the rest get ten spaces and stay inside the same list item.
        const std::string indent(prefix.size(), ' ');
        return prefix + "ip: " + ip + "\n" + indent + "port: \"" + port + "\"\n" + indent + "userName: " + user +
               "\n" + indent + "password: " + password + "\n" + indent + "passwordVersion: \"2\"\n";
    };
    // The Displays panel is there alongside the commands panel, as in an ordinary saved rviz
    // layout.
    std::string text = "Panels:\n  - Class: rviz/Displays\n    Name: Displays\n";
    text += "  - Class: tarnview::QbxRemoteCommandsPanel\n    Name: QbxRemoteCommandsPanel\n";
    text += "    Connections:\n      Current Connection:\n";
    text += entry("        ", "127.0.0.1", sshd.port, sshd.user, hex);
    text += "      Connections:\n";
    // A second address with a different port, user and password lets the first test show that
    // choosing an entry refills the form but still leaves the password field empty.
    text += entry("        - ", "127.0.0.2", "22", "other", Hex("another-secret"));
    text += entry("        - ", "127.0.0.1", sshd.port, sshd.user, hex);
    text += "    Commands:\n";
    // The built-in entry stores only its argument text, and the quotes keep "71 72" a YAML string.
    // After login the first test expects the built-in command to carry this argument again.
    text += "      - name: launch camera_tarn\n        command: \"71 72\"\n        isBuiltinCommand: true\n";
    // A 20 second sleep outlives the checks that need a running command: the row kept across a
    // list change, and the termination on log-out.
    text += "      - name: sleeper\n        command: sleep 20\n        isBuiltinCommand: false\n";
    // Prints three known lines, which the mount test looks for in the received output.
    text += "      - name: counter\n        command: \"for i in 1 2 3; do echo line$i; done\"\n"
            "        isBuiltinCommand: false\n";
    text += "Visualization Manager:\n  Class: \"\"\n  Displays:\n    - Class: rviz/Grid\n      Enabled: true\n"
            "      Name: Grid\n  Global Options:\n    Fixed Frame: map\n  Tools:\n    - Class: rviz/Interact\n";
    // The frame is also resized to the same size after opening, so the screenshot has a fixed
    // size.
    text += "Window Geometry:\n  Height: 900\n  Width: 1300\n";
    return text;
}

// Returns the first commands panel found in the frame, or null if the plugin was not created.
// Callers assert on null before use.
QbxRemoteCommandsPanel* OpenPanel(const remote_test::Sshd& sshd)
{
    auto& window = tarnview_test::RvizMainWindow::Open(PanelConfig(sshd));
    window.Frame()->resize(1300, 900);
    return window.Frame()->findChild<QbxRemoteCommandsPanel*>();
}

// A 20 second default covers SSH logins, the version check and the built-in list reads. Callers
// that wait on less pass a shorter time.
bool WaitFor(const std::function<bool()>& condition, int ms = 20000)
{
    return tarnview_test::WaitForCondition(condition, ms);
}

// Loads the saved state, logs in after the host-key question, runs a built-in command and
// reads its output in a dock pane, keeps a running row when the list changes, and logs out.
TEST_F(RemotePanelTest, LoginRunCommandsAndLogout)
{
    ::unlink((root_ + "config/known_hosts").c_str());
    // known_hosts was removed just before, so this login must ask the host-key question.
    QbxRemoteCommandsPanel* panel = OpenPanel(sshd_);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetConnectionManager().GetConnections().size(), 2u);
    // Before login only the three saved commands exist. The defaults for the built-in list are
    // added later, when loading from the server fails.
    ASSERT_EQ(panel->GetCommandManager().GetCommands().size(), 3u);

    // The saved login fills the form, but never the password field.
    tarnview::LoginWidget* form = panel->GetLoginWidget();
    EXPECT_EQ(form->IpComboBox()->currentText().toStdString(), "127.0.0.1");
    EXPECT_EQ(form->PortEdit()->text().toStdString(), sshd_.port);
    EXPECT_EQ(form->UserNameComboBox()->currentText().toStdString(), sshd_.user);
    EXPECT_TRUE(form->PasswordEdit()->text().isEmpty());
    EXPECT_EQ(form->PasswordEdit()->placeholderText(), "Saved password");
    // The eye toggle switches the echo mode but never puts the saved password into the field.
    // After two clicks the field is back to password mode.
    IconButton* eye = form->PasswordEdit()->findChild<IconButton*>();
    ASSERT_NE(eye, nullptr);
    eye->click();
    EXPECT_EQ(form->PasswordEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(form->PasswordEdit()->text().isEmpty());
    eye->click();
    // Choosing the other saved address fills its port and user, still no password.
    form->IpComboBox()->setCurrentText("127.0.0.2");
    // Changing the index to the other saved address refills port and user from that entry.
    form->IpComboBox()->setCurrentIndex(form->IpComboBox()->findText("127.0.0.2"));
    EXPECT_EQ(form->PortEdit()->text(), "22");
    EXPECT_EQ(form->UserNameComboBox()->currentText(), "other");
    EXPECT_TRUE(form->PasswordEdit()->text().isEmpty());
    form->IpComboBox()->setCurrentIndex(form->IpComboBox()->findText("127.0.0.1"));
    EXPECT_EQ(form->PortEdit()->text().toStdString(), sshd_.port);

    // The responder is created only now, so no box during the form checks above is answered. Both
    // the log-out confirmation and the host-key question get "Yes".
    BoxResponder responder;
    responder.rule = [](const QString& title, const QString&) {
        return title == "Logout" ? QString("Yes") : title == "Unknown Host Key" ? QString("Yes") : QString();
    };
    form->LoginButton()->click();
    // Read-only while the login runs.
    EXPECT_FALSE(form->IpComboBox()->isEnabled());
    ASSERT_TRUE(WaitFor([&]() { return panel->GetLoginStatusWidget()->isVisible(); }));
    // The host-key question must be the first box of the login. Its text is compared against the
    // fingerprint OpenSSH reports for the same key.
    ASSERT_GE(responder.seen.size(), 1u);
    EXPECT_EQ(responder.seen[0].title, "Unknown Host Key");
    EXPECT_EQ(responder.seen[0].text,
              QString("The host key of 127.0.0.1:%1 is not known. SHA256 fingerprint: %2. Trust this host?")
                  .arg(QString::fromStdString(sshd_.port), QString::fromStdString(remote_test::OpenSshFingerprint(sshd_))));
    tarnview::LoginStatusWidget* status = panel->GetLoginStatusWidget();
    EXPECT_EQ(status->IpLabel()->text(), "127.0.0.1");
    EXPECT_EQ(status->PortLabel()->text().toStdString(), sshd_.port);
    EXPECT_EQ(status->UserNameLabel()->text().toStdString(), sshd_.user);
    EXPECT_FALSE(form->isVisible());

    // The version check and the built-in list (missing on the vehicle: the defaults).
    ASSERT_TRUE(WaitFor([&]() { return status->ResultLabel()->text() == "Compatible"; }));
    EXPECT_EQ(status->VersionLabel()->text(), "1.2");
    // The status dot's colour is compared exactly against the colour given for a compatible
    // version.
    EXPECT_EQ(status->Dot()->GetColor(), QColor("#4CBF69"));
    // The failure box comes from loading the built-in list, so it is looked for only after loading
    // is finished.
    ASSERT_TRUE(WaitFor([&]() { return !panel->GetCommandManager().IsLoading(); }));
    bool failureBox = false;
    for (const auto& box : responder.seen) {
        if (box.title == "Loading Builtin Command Failed") {
            failureBox = true;
            EXPECT_EQ(box.text, "No valid builtin command info is read from the SSH server. The default builtin "
                                "commands will be displayed. For details, see the log.");
            EXPECT_EQ(box.format, Qt::PlainText);
        }
    }
    EXPECT_TRUE(failureBox);
    tarnview::CommandListWidget* list = panel->GetCommandListWidget();
    QStringList names;
    // The expected order is the built-in defaults first and then the user commands in saved order.
    // The saved "launch camera_tarn" entry merges with its default rather than adding a seventh
    // row.
    for (tarnview::CommandWidget* row : list->Rows()) {
        names << row->GetCmdName();
    }
    EXPECT_EQ(names, QStringList({"launch camera_tarn", "launch lidar_tarn", "launch radar_tarn",
                                  "setting jox_address.conf", "sleeper", "counter"}));
    // The saved argument of the built-in command came back.
    EXPECT_EQ(panel->GetCommandManager().GetCommand("launch camera_tarn")->GetEditableCommand(), "71 72");

    // Run "launch camera_tarn"; its output arrives while the pane is closed.
    tarnview::CommandWidget* camera = list->Row("launch camera_tarn");
    ASSERT_NE(camera, nullptr);
    // Launch may be disabled until the row is ready after login, so the test waits for it instead
    // of clicking at once.
    ASSERT_TRUE(WaitFor([&]() { return camera->LaunchButton()->isEnabled(); }));
    EXPECT_EQ(TipOf(camera->LaunchButton()), "Launch");
    camera->LaunchButton()->click();
    ASSERT_TRUE(WaitFor([&]() { return camera->OutputCache().contains("The command execution is finished"); }));
    // The output finished arriving while no pane was open, so the output button shows its unread
    // state. Opening the pane switches it to plain "echo".
    EXPECT_EQ(camera->OutputImages(), "echo_unread");
    EXPECT_EQ(TipOf(camera->OutputButton()), "Viewed unread output");
    camera->OutputButton()->click();
    rviz::PanelDockWidget* pane = camera->OutputPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->windowTitle(), "\"launch camera_tarn\" Output");
    EXPECT_EQ(camera->OutputImages(), "echo");
    auto* output = pane->findChild<tarnview::OutputWidget*>();
    ASSERT_NE(output, nullptr);
    const QString shown = output->TextView()->toPlainText();
    EXPECT_TRUE(shown.contains("start camera")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("arg:71")) << shown.toStdString();
    // Character 27 is ESC. The stub's colour codes must have been stripped before the text reached
    // the view.
    EXPECT_FALSE(shown.contains(QChar(27))) << "colour codes left";

    // A running command keeps its row, look and output when the list changes.
    tarnview::CommandWidget* sleeper = list->Row("sleeper");
    ASSERT_NE(sleeper, nullptr);
    sleeper->LaunchButton()->click();
    // The launch button turns into a terminate button once the command is running.
    ASSERT_TRUE(WaitFor([&]() { return sleeper->LaunchImages() == "terminate"; }));
    const QString sleeperOutput = sleeper->OutputCache();
    // Adding a command rebuilds the list. The checks below require the running row to be the same
    // widget object, with the same button look, tool tip, output cache, and the camera row's open
    // pane.
    ASSERT_TRUE(panel->GetCommandManager().AddCommand("added", "echo added", false));
    EXPECT_EQ(list->Row("sleeper"), sleeper);
    EXPECT_EQ(sleeper->LaunchImages(), "terminate");
    EXPECT_EQ(TipOf(sleeper->LaunchButton()), "Terminate");
    EXPECT_EQ(sleeper->OutputCache(), sleeperOutput);
    EXPECT_EQ(list->Row("launch camera_tarn")->OutputPane(), pane);
    ASSERT_NE(list->Row("added"), nullptr);
    // Lets the list and panes finish laying out before the screenshot.
    tarnview_test::ProcessEventsFor(300);

    const QString shot = tarnview_test::OutputPath("remote_commands_panel.png");
    // The whole rviz window is grabbed, not just the panel, and the path is printed so the image
    // can be found after the run.
    EXPECT_TRUE(tarnview_test::GrabWidgetToPng(panel->window(), shot));
    std::cout << "screenshot: " << shot.toStdString() << std::endl;

    // Log-out while the command runs: it is terminated and the form comes back.
    responder.seen.clear();
    // Taken before log-out so the test can check that the command object itself went back to
    // STANDBY once the session was closed.
    Command* running = panel->GetCommandManager().GetCommand("sleeper");
    status->LogoutButton()->click();
    // Log-out waits for the running command to be terminated, so this allows up to 15 seconds
    // before the form returns.
    ASSERT_TRUE(WaitFor([&]() { return form->isVisible(); }, 15000));
    EXPECT_EQ(running->GetExecutionStatus(), Command::STANDBY);
    ASSERT_GE(responder.seen.size(), 1u);
    EXPECT_EQ(responder.seen[0].text, "Are you sure you want to log out?");
    EXPECT_FALSE(status->isVisible());
    EXPECT_EQ(form->LoginButton()->text(), "Login");
    EXPECT_TRUE(form->PasswordEdit()->text().isEmpty());
    // Removes the command added above from the manager.
    panel->GetCommandManager().RemoveCommand("added");
}

// Errors of the form and of the session in red; a replaced host key is refused without a question.
TEST_F(RemotePanelTest, LoginErrorsAndChangedHostKey)
{
    // The server's key is made known beforehand, so no host-key question comes up and the
    // responder only meets error boxes, if any.
    ASSERT_TRUE(remote_test::TrustSshd(sshd_));
    QbxRemoteCommandsPanel* panel = OpenPanel(sshd_);
    ASSERT_NE(panel, nullptr);
    tarnview::LoginWidget* form = panel->GetLoginWidget();
    ASSERT_TRUE(form->isVisible());
    BoxResponder responder;

    // The error label is cleared first so the wait can only end on this attempt's message or a
    // successful login. The result of the wait is ignored, and the label's text at that moment is
    // returned.
    auto login = [&]() {
        form->ErrorLabel()->clear();
        form->LoginButton()->click();
        WaitFor([&]() { return !form->ErrorLabel()->text().isEmpty() || panel->GetLoginStatusWidget()->isVisible(); });
        return form->ErrorLabel()->text();
    };
    form->IpComboBox()->setCurrentIndex(form->IpComboBox()->findText("127.0.0.1"));
    form->PasswordEdit()->setText("wrong password");
    // QLineEdit::setText does not emit textEdited. It is emitted by hand so the form treats the
    // text as typed rather than using the saved password.
    Q_EMIT form->PasswordEdit()->textEdited("wrong password");
    EXPECT_EQ(login(), "Authorization failed. Invalid username or password.");
    // The error label's style sheet must contain the error colour.
    EXPECT_NE(form->ErrorLabel()->styleSheet().indexOf("#D93030"), -1);
    form->PortEdit()->setText("abc");
    // A non-numeric port is rejected with its own message, before the password is looked at.
    EXPECT_EQ(login(), "Incorrect port.");
    form->PasswordEdit()->clear();
    // With the typed password cleared the form has nothing to log in with and says so.
    EXPECT_EQ(login(), "Please enter the login information.");

    // A typed password that the store cannot encrypt (no "tarnPath", no store): told at once,
    // and no login is tried with it.
    ros::NodeHandle().deleteParam("tarnPath");
    // Re-initialized without the tarnPath parameter, the handler has no store, so encrypting the
    // typed password fails.
    tarnview::Connection::cipherHandler.Initialize();
    form->PortEdit()->setText(QString::fromStdString(sshd_.port));
    form->PasswordEdit()->setText(QString::fromStdString(sshd_.password));
    Q_EMIT form->PasswordEdit()->textEdited(form->PasswordEdit()->text());
    form->ErrorLabel()->clear();
    form->LoginButton()->click();
    // Read right after the click, without waiting. The failure is reported synchronously and no
    // login starts, so the form stays enabled and the button keeps its "Login" text.
    EXPECT_EQ(form->ErrorLabel()->text(), "Failed to decrypted password. For error information, see the log.");
    EXPECT_TRUE(form->IpComboBox()->isEnabled());
    EXPECT_EQ(form->LoginButton()->text(), "Login");
    ros::NodeHandle().setParam("tarnPath", root_);
    // The parameter and the handler are restored in the same order as in SetUpTestSuite, so later
    // logins can encrypt again.
    tarnview::Connection::cipherHandler.Initialize();
    form->PasswordEdit()->clear();

    // The server's key changes: the refusal in red, and no question.
    const std::string oldPrivate = remote_test::ReadFile(sshd_.hostKey);
    const std::string oldPublic = remote_test::ReadFile(sshd_.hostKey + ".pub");
    ASSERT_TRUE(remote_test::ReplaceHostKey(sshd_));
    // Moving the selection and then returning to the saved address puts the form back on the saved
    // password, as the next assertion requires.
    form->IpComboBox()->setCurrentIndex(0);
    form->IpComboBox()->setCurrentIndex(form->IpComboBox()->findText("127.0.0.1"));
    ASSERT_TRUE(form->UsesSavedPassword());
    QString text;
    // Login is retried for up to 20 seconds until the refusal text appears, because earlier
    // attempts can end with other texts.
    WaitFor(
        [&]() {
            text = login();
            return text == "The host key of the SSH server has changed. The connection was refused.";
        },
        20000);
    EXPECT_EQ(text, "The host key of the SSH server has changed. The connection was refused.");
    // A changed key must be refused outright. No box of the run may be the question that offers to
    // trust a key.
    for (const auto& box : responder.seen) {
        EXPECT_NE(box.title, "Unknown Host Key");
    }
    ASSERT_TRUE(remote_test::ReplaceHostKey(sshd_, oldPrivate, oldPublic));
    // Waits until a fresh session logs in with the restored key, so the next test finds the server
    // presenting the trusted key again.
    WaitFor([&]() {
        auto session = std::unique_ptr<tarnview::Session>(tarnview::SessionFactory::CreateSession());
        return remote_test::ConnectAndWait(*session, remote_test::GoodConnection(sshd_)) == tarnview::Session::SUCCESS;
    });
}

// The command dialog's modes and texts, and the add button's limit.
TEST_F(RemotePanelTest, CommandDialogAndListLimit)
{
    QbxRemoteCommandsPanel* panel = OpenPanel(sshd_);
    ASSERT_NE(panel, nullptr);
    tarnview::CommandManager& manager = panel->GetCommandManager();

    tarnview::CommandDialog add;
    // An empty name puts the dialog in add mode, which the save below relies on.
    add.Init(QString(), manager);
    add.show();
    EXPECT_TRUE(add.NameEdit()->HasWarning() || !add.NameEdit()->isVisible());
    add.NameEdit()->setText("mine");
    // The UTF-8 bytes make a non-ASCII character, and the command text must raise a warning for
    // it.
    add.CommandEdit()->setPlainText(QString::fromUtf8("echo \xc3\xa9"));
    EXPECT_TRUE(add.HasAnyWarning());
    add.CommandEdit()->setPlainText(QString(4100, 'a'));
    // Text beyond 4000 characters is cut off: 4100 characters in leaves exactly 4000.
    EXPECT_EQ(add.CommandEdit()->toPlainText().size(), 4000);
    add.CommandEdit()->setPlainText("echo mine");
    EXPECT_FALSE(add.HasAnyWarning());
    // Called directly rather than through a button, so the command is in the manager as soon as
    // this returns.
    add.OnSaveButtonClickedInAddModel();
    ASSERT_NE(manager.GetCommand("mine"), nullptr);
    EXPECT_EQ(manager.GetCommand("mine")->GetEditableCommand(), "echo mine");

    // A second "mine": the name box, titled "New Command".
    BoxResponder responder;
    tarnview::CommandDialog again;
    again.Init(QString(), manager);
    again.show();
    again.NameEdit()->setText("mine");
    again.CommandEdit()->setPlainText("echo");
    // The duplicate-name box opens inside this call. The responder answers it from the box's own
    // loop, which is why exactly one box has been seen right after the call.
    again.OnSaveButtonClickedInAddModel();
    ASSERT_EQ(responder.seen.size(), 1u);
    EXPECT_EQ(responder.seen[0].title, "New Command");
    EXPECT_EQ(responder.seen[0].text, "Command name already exists.");

    // Editing a built-in command: the template's text around the argument, a read-only name,
    // and the argument's form checked.
    manager.RemoveCommand("launch camera_tarn");
    // The built-in command is replaced by a fresh one, so the edit starts from the template rather
    // than from the saved argument.
    ASSERT_TRUE(manager.AddBuiltinCommand(std::make_unique<tarnview::CameraTarnCommand>()));
    tarnview::CommandDialog edit;
    edit.Init("launch camera_tarn", manager);
    // The timer rejects the dialog 100 ms later, so EditCommandDetail returns even if it runs the
    // dialog modally. The checks then run on the dialog shown again.
    QTimer::singleShot(100, &edit, [&edit]() { edit.reject(); });
    edit.EditCommandDetail();
    edit.show();
    EXPECT_TRUE(edit.NameEdit()->isReadOnly());
    // The prefix is the script directory plus "camera_tarn_start.sh " with a trailing space before
    // the argument. No suffix follows this template.
    EXPECT_EQ(edit.PrefixLabel()->text(), "/opt/platform/qbx_platform/script/camera_tarn_start.sh ");
    EXPECT_TRUE(edit.SuffixLabel()->isHidden());
    edit.CommandEdit()->setPlainText("71; touch p");
    // A command separator in the argument raises a warning. Plain space-separated arguments like
    // "71 73" do not.
    EXPECT_TRUE(edit.HasAnyWarning());
    edit.CommandEdit()->setPlainText("71 73");
    EXPECT_FALSE(edit.HasAnyWarning());
    edit.OnSaveButtonClickedInEditModel();
    EXPECT_EQ(manager.GetCommand("launch camera_tarn")->GetEditableCommand(), "71 73");

    // Up to 20 commands: then the add button is disabled with its tool tip.
    for (int i = 0; static_cast<int>(manager.GetCommands().size()) < 20; ++i) {
        manager.AddCommand(QString("c%1").arg(i), "echo", false);
    }
    IconButton* addButton = panel->GetCommandListWidget()->AddButton();
    // (The list itself is disabled after the log-out of the first case.)
    EXPECT_FALSE(addButton->isEnabledTo(panel->GetCommandListWidget()));
    EXPECT_EQ(TipOf(addButton), "The maximum number of 20 has been reached");
    manager.RemoveCommand("mine");
    // Going below 20 commands re-enables the button and restores its "Add" tool tip.
    EXPECT_TRUE(addButton->isEnabledTo(panel->GetCommandListWidget()));
    EXPECT_EQ(TipOf(addButton), "Add");

    // Colour, reset and cursor-hide sequences are removed, leaving "ok". The title sequence and
    // the cursor-shape sequence below must come back unchanged.
    EXPECT_EQ(tarnview::OutputWidget::TrimAnsiEscapeCode(QString(QChar(27)) + "[0;32mok" + QChar(27) + "[m" +
                                                         QChar(27) + "[?25l"),
              "ok");
    const QString kept = QString(QChar(27)) + "]0;title" + QChar(27) + "[1 q";
    EXPECT_EQ(tarnview::OutputWidget::TrimAnsiEscapeCode(kept), kept);
    tarnview::OutputWidget lines;
    lines.Init(QString());
    for (int i = 0; i < 150; ++i) {
        lines.OnReceivedOutput(QString("line %1\n").arg(i));
    }
    EXPECT_LE(lines.TextView()->blockCount(), 100);
    EXPECT_TRUE(lines.TextView()->toPlainText().contains("line 149"));
    EXPECT_FALSE(lines.TextView()->toPlainText().contains("line 40\n"));
    // The check that the edit started ends before the process does.
    EXPECT_TRUE(WaitFor([&]() { return !manager.IsLoading(); }));
}

// Log-out is refused while the built-in list is read; closing the panel with two running
// commands terminates both behind the progress dialog.
TEST_F(RemotePanelTest, LogoutWhileLoadingAndDestructionWithRunningCommands)
{
    ASSERT_TRUE(remote_test::TrustSshd(sshd_));
    auto& window = tarnview_test::RvizMainWindow::Open(PanelConfig(sshd_));
    // The panel is built outside the window's layout with the window's manager, so the test can
    // delete it by hand and observe its destruction.
    auto* panel = new QbxRemoteCommandsPanel();
    panel->initialize(window.Manager());
    tarnview::LoginWidget* form = panel->GetLoginWidget();
    // The fields are typed directly rather than picked from the saved entries. The later check of
    // the port shows what the login stored.
    form->IpComboBox()->setEditText("127.0.0.1");
    form->PortEdit()->setText(QString::fromStdString(sshd_.port));
    form->UserNameComboBox()->setEditText(QString::fromStdString(sshd_.user));
    form->PasswordEdit()->setText(QString::fromStdString(sshd_.password));
    BoxResponder responder;
    form->LoginButton()->click();
    // isVisibleTo is used because this panel is never shown on screen.
    ASSERT_TRUE(WaitFor([&]() { return panel->GetLoginStatusWidget()->isVisibleTo(panel); }));
    // The built-in list and the version file are read over new logins of their own: still running.
    ASSERT_TRUE(panel->GetCommandManager().IsLoading() || panel->GetVersionChecker().IsChecking());
    // Calling the slot directly shows the refusal box synchronously. The responder clicks its only
    // button, and the status view stays up.
    panel->OnLogoutButtonClicked();
    ASSERT_GE(responder.seen.size(), 1u);
    EXPECT_EQ(responder.seen.back().title, "Logout");
    EXPECT_EQ(responder.seen.back().text, "Some tasks are loading. Try again later.");
    EXPECT_TRUE(panel->GetLoginStatusWidget()->isVisibleTo(panel));
    // Both the built-in list read and the version check must finish before commands are started.
    ASSERT_TRUE(WaitFor([&]() {
        return !panel->GetCommandManager().IsLoading() && !panel->GetVersionChecker().IsChecking();
    }));
    // The login saved what was tried: the form's fields are not read again.
    EXPECT_EQ(panel->GetConnectionManager().GetCurrentConnection().GetPort(), sshd_.port);

    tarnview::CommandManager& manager = panel->GetCommandManager();
    // Distinct durations let the /proc scan tell the two remote processes apart and find both.
    ASSERT_TRUE(manager.AddCommand("first sleep", "sleep 27", false));
    ASSERT_TRUE(manager.AddCommand("second sleep", "sleep 28", false));
    manager.GetCommand("first sleep")->Execute();
    manager.GetCommand("second sleep")->Execute();
    ASSERT_TRUE(WaitFor([&]() {
        return manager.GetCommand("first sleep")->GetExecutionStatus() == Command::RUNNING &&
               manager.GetCommand("second sleep")->GetExecutionStatus() == Command::RUNNING;
    }));
    // The test user's command lines, from /proc.
    const uid_t uid = static_cast<uid_t>(std::stoul(sshd_.Uid()));
    // Collects the command lines of every process owned by the test user. The NUL separators of
    // /proc/<pid>/cmdline are replaced by spaces, so "sleep 27" matches its argv. A failed opendir
    // yields an empty string.
    auto processes = [uid]() {
        std::string lines;
        DIR* proc = ::opendir("/proc");
        while (dirent* entry = proc != nullptr ? ::readdir(proc) : nullptr) {
            const std::string dir = std::string("/proc/") + entry->d_name;
            struct stat info {};
            // Entries that are not process ids, processes that vanished before stat, and other
            // users' processes are skipped.
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9' || ::stat(dir.c_str(), &info) != 0 ||
                info.st_uid != uid) {
                continue;
            }
            std::string line = remote_test::ReadFile(dir + "/cmdline");
            std::replace(line.begin(), line.end(), '\0', ' ');
            lines += line + "\n";
        }
        if (proc != nullptr) {
            ::closedir(proc);
        }
        return lines;
    };
    EXPECT_TRUE(WaitFor([&]() {
        const std::string running = processes();
        return running.find("sleep 27") != std::string::npos && running.find("sleep 28") != std::string::npos;
    }, 10000)) << processes();

    QString progressText;
    QTimer watch;
    // Polls every 20 ms for the modal progress dialog and keeps its label. The label is captured
    // only if the destructor processes events while the dialog is up.
    QObject::connect(&watch, &QTimer::timeout, [&progressText]() {
        auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr) {
            progressText = dialog->labelText();
        }
    });
    watch.start(20);
    // Deleting the panel with two running commands must terminate both behind the progress dialog
    // before it returns.
    delete panel;
    watch.stop();
    EXPECT_EQ(progressText, "Terminating QBX Remote Commands, please wait.");
    // Up to 10 seconds for the server to reap both sleeps after termination.
    EXPECT_TRUE(WaitFor([&]() {
        const std::string left = processes();
        return left.find("sleep 27") == std::string::npos && left.find("sleep 28") == std::string::npos;
    }, 10000)) << processes();
}

// A row whose pane cannot be made disables its output button; the view mode shows the filled
// template read-only; the remove button removes at once.
TEST_F(RemotePanelTest, RowWithoutPaneViewModeAndRemove)
{
    // A standalone manager and list, with no window and no login, so only the row and dialog logic
    // are exercised.
    tarnview::ConnectionManager connections;
    tarnview::CommandManager manager;
    manager.Init(connections, []() {});
    ASSERT_TRUE(manager.AddBuiltinCommand(std::make_unique<tarnview::CameraTarnCommand>()));
    ASSERT_TRUE(manager.AddCommand("user", "echo", false));
    tarnview::CommandListWidget list;
    // The pane factory always returns null, so opening output can never succeed.
    list.Init(manager, [](const QString&, QWidget*) { return static_cast<rviz::PanelDockWidget*>(nullptr); });
    list.show();
    tarnview::CommandWidget* camera = list.Row("launch camera_tarn");
    ASSERT_NE(camera, nullptr);
    // Flags 7: no remove button, a blank place instead.
    EXPECT_TRUE(camera->RemoveButton()->isHidden());
    // A failed pane makes the row disable its output button and explain why in the tool tip.
    camera->OutputButton()->click();
    EXPECT_FALSE(camera->OutputButton()->isEnabled());
    EXPECT_EQ(TipOf(camera->OutputButton()), "The output pane cannot be opened.");

    tarnview::CommandDialog view(camera);
    view.Init("launch camera_tarn", manager);
    // The same 100 ms reject as in the edit case, so ShowCommandDetail returns.
    QTimer::singleShot(100, &view, [&view]() { view.reject(); });
    view.ShowCommandDetail();
    EXPECT_EQ(view.windowTitle(), "View launch camera_tarn");
    EXPECT_TRUE(view.CommandEdit()->isReadOnly());
    // View mode shows the whole filled template: the script path followed by a fresh built-in
    // command's default arguments, each single-quoted.
    EXPECT_EQ(view.CommandEdit()->toPlainText(), "/opt/platform/qbx_platform/script/camera_tarn_start.sh '71' '72' '73' "
                                                 "'74' '75' '76' '77' '78' '79' '80' '81' '82' '83' '84'");

    list.Row("user")->RemoveButton()->click();
    // The manager drops the command at once on the click, while the row goes only after events are
    // processed. The other row stays the same widget.
    EXPECT_EQ(manager.GetCommand("user"), nullptr);
    tarnview_test::ProcessEventsFor(50);
    EXPECT_EQ(list.Row("user"), nullptr);
    EXPECT_EQ(list.Row("launch camera_tarn"), camera);
}

// The installation is read-only (a read-only bind mount over its config folder, seen by this
// process alone): the host key cannot be saved. The panel says where and why, the confirmed key
// holds for this run, so the login and the commands work, and a changed key is still refused.
TEST_F(RemotePanelTest, HostKeyThatCannotBeSavedHoldsForTheRun)
{
    // Mounting needs the private namespace made in main. Without it the test cannot hide its
    // read-only mount from the rest of the system.
    if (!privateMounts) {
        GTEST_SKIP() << "no mount namespace of our own here";
    }
    // Clearing the run-wide trusted keys at the start and at the end keeps keys trusted by other
    // tests from letting this login through, and keeps this test's trust from leaking out.
    struct Forget {
        Forget() { tarnview::Session::ForgetRunTrustedHostKeys(); }
        ~Forget() { tarnview::Session::ForgetRunTrustedHostKeys(); }
    } forget;
    const std::string config = root_ + "config";
    const std::string knownHosts = config + "/known_hosts";
    ::unlink(knownHosts.c_str());
    // A bind mount cannot be made read-only in one step. The folder is first bound onto itself,
    // then that one mount is remounted read-only.
    ASSERT_EQ(::mount(config.c_str(), config.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    // MNT_DETACH unmounts lazily, even if something still uses the folder. The guard is declared
    // only after the bind succeeded.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{config};
    ASSERT_EQ(::mount(nullptr, config.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    // Not even root writes there now.
    ASSERT_LT(::open((config + "/probe").c_str(), O_CREAT | O_WRONLY, 0600), 0);
    // EROFS proves the write failed because of the read-only mount and not for lack of permission.
    ASSERT_EQ(errno, EROFS);

    QbxRemoteCommandsPanel* panel = OpenPanel(sshd_);
    ASSERT_NE(panel, nullptr);
    tarnview::LoginWidget* form = panel->GetLoginWidget();
    form->IpComboBox()->setCurrentIndex(form->IpComboBox()->findText("127.0.0.1"));
    ASSERT_TRUE(form->UsesSavedPassword());
    BoxResponder responder;
    responder.rule = [](const QString& title, const QString&) {
        return title == "Unknown Host Key" ? QString("Yes") : QString();
    };
    form->LoginButton()->click();
    ASSERT_TRUE(WaitFor([&]() { return panel->GetLoginStatusWidget()->isVisible(); }));
    std::vector<QString> titles;
    QString notSaved;
    for (const auto& box : responder.seen) {
        titles.push_back(box.title);
        if (box.title == "Host Key Not Saved") {
            notSaved = box.text;
        }
    }
    // The host-key question must come first, and the notice that the key was not saved follows it.
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles[0], "Unknown Host Key");
    EXPECT_EQ(titles[1], "Host Key Not Saved");
    // The notice names the known_hosts path and the system's text for EROFS.
    EXPECT_EQ(notSaved, QString("The host key cannot be saved in %1: %2. It is trusted until rviz is closed.")
                            .arg(QString::fromStdString(knownHosts), QString(std::strerror(EROFS))));
    EXPECT_NE(::access(knownHosts.c_str(), F_OK), 0);
    ASSERT_TRUE(WaitFor([&]() { return !panel->GetCommandManager().IsLoading(); }));

    // A command logs in over a session of its own: the key trusted for the run lets it in.
    Command* counter = panel->GetCommandManager().GetCommand("counter");
    ASSERT_NE(counter, nullptr);
    QString output;
    QObject context;
    // The context object ends the connection when it goes out of scope at the end of the test.
    QObject::connect(counter, &Command::ReceivedOutput, &context, [&output](const QString& piece) { output += piece; });
    counter->Execute();
    ASSERT_TRUE(WaitFor([&]() { return output.contains("The command execution is finished: "); }))
        << output.toStdString();
    // The lines must arrive with CR LF endings, followed by the finish line with exit status 0.
    EXPECT_TRUE(output.contains("line1\r\nline2\r\nline3\r\n")) << output.toStdString();
    EXPECT_TRUE(output.contains("The command execution is finished: 0")) << output.toStdString();

    // Another key for the same server is refused, and cannot be trusted.
    const std::string oldPrivate = remote_test::ReadFile(sshd_.hostKey);
    const std::string oldPublic = remote_test::ReadFile(sshd_.hostKey + ".pub");
    ASSERT_TRUE(remote_test::ReplaceHostKey(sshd_));
    std::unique_ptr<tarnview::Session> changed;
    // Reconnects for up to 20 seconds until the session reports HOST_KEY_CHANGED. The last session
    // tried stays in changed for the checks below.
    WaitFor(
        [&]() {
            changed.reset(tarnview::SessionFactory::CreateSession());
            remote_test::ConnectAndWait(*changed, remote_test::GoodConnection(sshd_));
            return changed->GetLastErrorCode() == tarnview::Session::HOST_KEY_CHANGED;
        },
        20000);
    EXPECT_EQ(changed->GetLastErrorCode(), tarnview::Session::HOST_KEY_CHANGED);
    EXPECT_EQ(changed->GetErrorDescription(), "The host key of the SSH server has changed. The connection was refused.");
    // A key that differs from the one trusted for this server cannot be trusted, not even for the
    // run.
    EXPECT_FALSE(changed->TrustPresentedHostKey());
    ASSERT_TRUE(remote_test::ReplaceHostKey(sshd_, oldPrivate, oldPublic));
    // The original key is back, so a fresh session must log in again.
    EXPECT_TRUE(WaitFor([&]() {
        auto session = std::unique_ptr<tarnview::Session>(tarnview::SessionFactory::CreateSession());
        return remote_test::ConnectAndWait(*session, remote_test::GoodConnection(sshd_)) == tarnview::Session::SUCCESS;
    }));
}

}  // namespace

// Runs before InitGoogleTest and before ROS or Qt create any thread.
int main(int argc, char** argv)
{
    // A mount namespace of this process alone (as root), made before any thread exists so
    // that every thread shares it: a test may then mount over the installation unseen by others.
    if (geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
        // Set only when running as root and all three steps succeed. Otherwise the read-only mount
        // test skips itself.
        privateMounts = true;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
