// Remote commands, the remote JSON reader, the built-in and default commands and the interface
// version check against the private sshd (tools/test_env.sh --sshd), whose tree holds stub
// forwarding scripts, the built-in commands file and /etc/version.json.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <rviz/config.h>

#include "qbx_remote_commands_panel/command.h"
#include "qbx_remote_commands_panel/command_manager.h"
#include "qbx_remote_commands_panel/connection.h"
#include "qbx_remote_commands_panel/read_json_file_command.h"
#include "qbx_remote_commands_panel/version_compatibility_checker.h"
#include "support/remote.h"
#include "support/rviz_test_host.h"

namespace {

using tarnview::Command;
using tarnview::CommandManager;

// The setenv call runs during static initialization, before any test code, so verbose logging is
// set for every command these tests build. The overwrite flag 1 replaces any level already in the
// environment. Verbose logging lets the stdout checks in TearDown cover as much of the log as the
// tool writes.
const int kVerbose = ::setenv("QBX_TOOL_LOG_LEVEL", "Verbose", 1);
// Printed by the remote side only (the command texts that print them hold other text).
const char* const kOutputMark = "outmark_9x";

// The vehicle-side folder of the forwarding scripts. Remote() prefixes the sshd tree so the tests
// can write the stub scripts there. The built-in commands' texts name the same folder.
const char* const kScriptDir = "/opt/platform/qbx_platform/script/";
// The built-in list that CommandManager reads over SSH. SetUp unlinks it, so each test starts
// without it. A missing file makes the manager fall back to the four compiled-in defaults.
const char* const kBuiltinFile = "/opt/platform/qbx_platform/manual_service/jox/jox_builtin_commands.json";
// The file the address command appends to. Its folder is made writable for the sshd user in SetUp.
const char* const kAddressFile = "/opt/cfg/conf_run/jox/jox_address.conf";

// Creates the folder and its parents with mode 755. The single quotes keep blanks in the path as
// part of one word.
void MakeDirs(const std::string& path)
{
    remote_test::Run("mkdir -p '" + path + "' && chmod 755 '" + path + "'");
}

// A command's run: the statuses it went through and its output.
struct CommandRun {
    // Every status change in the order it arrived. The first is expected to be RUNNING and the
    // last STANDBY for a completed run.
    std::vector<int> statuses;
    // Output pieces joined in arrival order. Lines from the remote side end in "\r\n".
    QString output;
    // Messages from LaunchCommandFailed. A refused argument or template lands here and nothing is
    // sent.
    QStringList failures;
};

// Runs one command and records what it emits until it is done, or until timeoutMs passes. The
// result of WaitForCondition is ignored: on a timeout the record holds whatever arrived, and the
// caller's assertions fail on it.
CommandRun Execute(Command& command, int timeoutMs = 20000)
{
    // Each lambda holds a copy of this shared pointer, so all three signals write into one record.
    auto run = std::make_shared<CommandRun>();
    // The connections are tied to this local object and end when it is destroyed at return. This
    // matters when a test calls Execute again on the same command: the second call must not also
    // fill the first call's record.
    QObject context;
    QObject::connect(&command, &Command::ExecutionStatusChanged, &context,
                     [run](Command::ExecutionStatus status) { run->statuses.push_back(status); });
    QObject::connect(&command, &Command::ReceivedOutput, &context,
                     [run](const QString& piece) { run->output += piece; });
    QObject::connect(&command, &Command::LaunchCommandFailed, &context,
                     [run](const QString& message) { run->failures << message; });
    command.Execute();
    tarnview_test::WaitForCondition(
        [&]() {
            // A launch failure ends the wait at once. Otherwise both the last emitted status and
            // the command's current status must be STANDBY, so a run counts as done only after it
            // has actually started and ended. A run that has not begun has no statuses yet.
            return !run->failures.isEmpty() ||
                   (!run->statuses.empty() && run->statuses.back() == Command::STANDBY &&
                    command.GetExecutionStatus() == Command::STANDBY);
        },
        timeoutMs);
    // Lets output or signals that arrive just after the final status change reach the record
    // before it is copied out.
    tarnview_test::ProcessEventsFor(50);
    return *run;
}

class RemoteCommandsTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. It prepares the local installation folder: the tests write
    // settings.json under its config folder and version.json at its top, and the commands under
    // test are expected to find them there.
    static void SetUpTestSuite()
    {
        (void)kVerbose;
        // ROS and Qt must exist before the NodeHandle below and before any QObject is made.
        tarnview_test::EnsureRosAndQt();
        const std::string workdir = remote_test::Env("TARN_TEST_WORKDIR");
        // The trailing slash lets later code append "config" or "version.json" directly. Without
        // TARN_TEST_WORKDIR the folder is made under the current directory.
        root_ = (workdir.empty() ? std::string(".") : workdir) + "/installation/";
        ::mkdir(root_.c_str(), 0755);
        ::mkdir((root_ + "config").c_str(), 0700);
        // The tarnPath parameter points the code under test at this local installation folder.
        ros::NodeHandle().setParam("tarnPath", root_);
        tarnview::Connection::cipherHandler.Initialize();
    }

    void SetUp() override
    {
        // Without the private sshd every test is skipped, and TearDown then reads no capture
        // because capturing_ stays false.
        if (!sshd_.Available()) {
            GTEST_SKIP() << sshd_.SkipReason();
        }
        // Capture starts before any connection or command exists, so everything they print is
        // scanned in TearDown.
        testing::internal::CaptureStdout();
        capturing_ = true;
        ASSERT_TRUE(remote_test::TrustSshd(sshd_));
        connections_.Init([]() {});
        // One connection to the private sshd. Every Command and reader in these tests is
        // initialized with this manager.
        connections_.Add(remote_test::GoodConnection(sshd_));
        // The vehicle side: stub forwarding scripts that print their arguments, a writable
        // address folder, and whatever files each case writes.
        MakeDirs(Remote(kScriptDir));
        // Each stub prints "start <name>" and then one "arg:<word>" line per argument it received.
        // The tests read from this how the remote shell split and kept the argument.
        for (const char* name : {"camera", "lidar", "radar"}) {
            remote_test::WriteFile(Remote(kScriptDir) + name + "_tarn_start.sh",
                                   "#!/bin/sh\necho \"start " + std::string(name) +
                                       "\"\nfor a in \"$@\"; do echo \"arg:$a\"; done\n",
                                   0755);
        }
        MakeDirs(Remote("/opt/cfg/conf_run/jox"));
        // The command runs as the sshd user, who must be able to create and edit the address file
        // in this folder.
        remote_test::Run("chown " + sshd_.Uid() + " '" + Remote("/opt/cfg/conf_run/jox") + "'");
        ::unlink(Remote(kAddressFile).c_str());
        MakeDirs(Remote("/opt/platform/qbx_platform/manual_service/jox"));
        ::unlink(Remote(kBuiltinFile).c_str());
        ::unlink(Home("p").c_str());
        ::unlink((root_ + "config/settings.json").c_str());
    }

    // Ends the capture that SetUp started. The log must never hold the password or any of the
    // remote side's output: kOutputMark and "arg:71" appear only in output, never in the command
    // texts.
    void TearDown() override
    {
        if (capturing_) {
            const std::string log = testing::internal::GetCapturedStdout();
            // gtest prints its failure messages to stdout, so they were captured too. They are
            // re-sent to stderr only when the test failed.
            if (HasFailure()) {
                // The failure messages went into the capture with the log.
                std::cerr << log;
            }
            EXPECT_EQ(log.find(sshd_.password), std::string::npos);
            EXPECT_EQ(log.find(kOutputMark), std::string::npos);
            EXPECT_EQ(log.find("arg:71"), std::string::npos);
        }
    }

    // Maps a vehicle path into the sshd tree as seen locally, so ::unlink and ::access can check
    // the vehicle's files directly.
    std::string Remote(const std::string& path) const { return sshd_.root + path; }
    // The sshd user's home folder. Commands start there, so a stray "touch p" would create
    // Home("p").
    std::string Home(const std::string& name) const { return sshd_.root + "/home/" + sshd_.user + "/" + name; }

    // The manager after one read of the built-in list; the signals it gave.
    struct BuiltinRead {
        // Messages from ReadBuiltinCommandsConfigFailed during one read.
        QStringList failures;
        // Counts BuiltinCommandAdded signals. A successful read emits it once for the whole list,
        // not once per command: three commands still give 1.
        int added = 0;
    };
    // AddBuiltinCommands starts an asynchronous read, so IsLoading must be true straight after it.
    // The wait ends when loading stops. The local context object drops the connections at return,
    // so a later read starts with fresh counts.
    BuiltinRead ReadBuiltins(CommandManager& manager)
    {
        auto read = std::make_shared<BuiltinRead>();
        QObject context;
        QObject::connect(&manager, &CommandManager::ReadBuiltinCommandsConfigFailed, &context,
                         [read](const QString& message) { read->failures << message; });
        QObject::connect(&manager, &CommandManager::BuiltinCommandAdded, &context, [read]() { ++read->added; });
        manager.AddBuiltinCommands();
        EXPECT_TRUE(manager.IsLoading());
        tarnview_test::WaitForCondition([&]() { return !manager.IsLoading(); }, 20000);
        tarnview_test::ProcessEventsFor(50);
        return *read;
    }

    // Names in the manager's own order. Built-in commands come before user commands.
    QStringList Names(const CommandManager& manager) const
    {
        QStringList names;
        for (const auto& command : manager.GetCommands()) {
            names << command->GetName();
        }
        return names;
    }

    // Set once in SetUpTestSuite and shared by every test in the suite.
    static std::string root_;
    remote_test::Sshd sshd_;
    tarnview::ConnectionManager connections_;
    bool capturing_ = false;
};

std::string RemoteCommandsTest::root_;

// A trailing "&" or comment does not keep the shell alive: every run ends in STANDBY.
TEST_F(RemoteCommandsTest, UserCommandsRunAndEnd)
{
    struct Case {
        QString text;
        QString expected;
    };
    // "$((4+5))" is evaluated by the remote shell, so only real output reads "outmark_9x". "sleep
    // 1 &" expects the empty string, which every output contains, so only the statuses and the
    // finish line are checked for it. "opt" comes from listing the sshd tree's root.
    const std::vector<Case> cases = {
        {"echo outmark_$((4+5))x", kOutputMark},
        {"sleep 1 &", ""},
        {"ls / # x", "opt"},
    };
    for (const Case& c : cases) {
        Command command;
        command.Init(connections_, []() {});
        command.SetName("user");
        command.SetEditableCommand(c.text);
        // A user command has no template, so its full command is the editable text unchanged.
        EXPECT_EQ(command.GetFullCommand(), c.text);
        const CommandRun run = Execute(command);
        ASSERT_TRUE(run.failures.isEmpty()) << run.failures.join("|").toStdString();
        ASSERT_GE(run.statuses.size(), 2u) << c.text.toStdString();
        // The first status is RUNNING and the last STANDBY. No intermediate status is pinned down.
        EXPECT_EQ(run.statuses.front(), Command::RUNNING);
        EXPECT_EQ(run.statuses.back(), Command::STANDBY) << c.text.toStdString();
        EXPECT_TRUE(run.output.contains(c.expected)) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("The command execution is finished: 0")) << run.output.toStdString();
    }
}

TEST_F(RemoteCommandsTest, BuiltinArgumentsAreCheckedAndQuoted)
{
    tarnview::CameraTarnCommand camera;
    camera.Init(connections_, []() {});
    // The camera command splits its argument at blanks and single-quotes each word. "71 72"
    // becomes '71' '72'.
    camera.SetEditableCommand("71 72");
    EXPECT_EQ(camera.GetFullCommand(), "/opt/platform/qbx_platform/script/camera_tarn_start.sh '71' '72'");
    CommandRun run = Execute(camera);
    // The stub got two separate arguments, each printed on its own line.
    EXPECT_TRUE(run.output.contains("start camera\r\narg:71\r\narg:72\r\n")) << run.output.toStdString();

    // The camera default takes numbers only: refused before anything is sent.
    camera.SetEditableCommand("71; touch p");
    // The failure comes before any status change, so the command never leaves STANDBY.
    run = Execute(camera);
    ASSERT_EQ(run.failures.size(), 1);
    EXPECT_TRUE(run.failures[0].contains("decimal numbers"));
    EXPECT_EQ(camera.GetExecutionStatus(), Command::STANDBY);

    // Another built-in of the same template takes any printable text, but as words.
    Command generic;
    // A Command marked built-in with the camera script's template. It uses the generic argument
    // check, which allows printable ASCII, instead of the camera's numbers-only check.
    generic.Init(connections_, []() {});
    generic.SetName("from the vehicle");
    generic.SetIsBuiltinCommand(true);
    generic.SetTemplate(QString(kScriptDir) + "camera_tarn_start.sh {}");
    generic.SetEditableCommand("71;touch p $(touch p) `touch p` it's");
    run = Execute(generic);
    // Every blank-separated word arrives as one literal argument. The ";", "$(", backquotes and
    // the apostrophe reach the script as text.
    EXPECT_TRUE(run.output.contains("arg:71;touch\r\narg:p\r\narg:$(touch\r\narg:p)\r\narg:`touch\r\narg:p`\r\narg:it's"))
        << run.output.toStdString();
    EXPECT_NE(::access(Home("p").c_str(), F_OK), 0) << "the argument ran as shell code";
    // A newline is not printable ASCII, so the argument is refused at launch.
    generic.SetEditableCommand("71\ntouch p");
    run = Execute(generic);
    ASSERT_EQ(run.failures.size(), 1);
    EXPECT_TRUE(run.failures[0].contains("printable ASCII"));
    generic.SetEditableCommand(QString::fromUtf8("71 \xc3\xa9"));
    // The non-ASCII "é" fails the same check. VerifyArgument returns a non-empty message instead
    // of an empty string.
    EXPECT_FALSE(generic.VerifyArgument(generic.GetEditableCommand()).isEmpty());

    struct Case {
        QString tmpl;
        QString argument;
        QString filled;
    };
    // Each case shows how FillTemplateQuoted fills the template. A bare "{}" takes each word
    // quoted separately; "{}" inside quotes takes the whole argument as one word. Example: "run
    // '{}' {}" with "x y" gives 'x y' followed by 'x' 'y'. An apostrophe inside a word becomes
    // '\'' (close the quote, escape it, reopen). A template without "{}" ignores the argument. The
    // empty argument in the empty template gives an empty, not null, string.
    const std::vector<Case> cases = {
        {"run {}", "a b", "run 'a' 'b'"},
        {"run \"{}\"", "a b", "run 'a b'"},
        {"run '{}'", "it's", "run 'it'\\''s'"},
        {"run {} {}", "1", "run '1' '1'"},
        {"run '{}' {}", "x y", "run 'x y' 'x' 'y'"},
        // Inside a longer quoted word: the word's quoting ends before the argument and begins again after it.
        {"run \"--n={}\"", "a b", "run \"--n=\"'a b'"},
        {"run \"{}/conf\"", "$(id)", "run '$(id)'\"/conf\""},
        {"run 'a {} b'", "it's", "run 'a ''it'\\''s'' b'"},
        {"run $'\\t{}'", "x", "run $'\\t''x'"},
        {"run \"{}{}\"", "1", "run '1''1'"},
        {"run \"$(cat \"{}\")\" {}", "a b", "run \"$(cat 'a b')\" 'a' 'b'"},
        {"run \"${HOME}/{}\"", "x", "run \"${HOME}/\"'x'"},
        {"run \\{}", "x", "run \\{}"},
        {"run # it's {}\nrun \"{}\"", "x", "run # it's 'x'\nrun 'x'"},
        {"run \"{}'", "a", "run 'a'\"'"},
        // In quotes "\{" is no escape: the backslash stays, doubled so that it cannot escape the closing quote.
        {"run \"\\{}\"", "x", "run \"\\\\\"'x'"},
        {"run $'\\{}'", "x", "run $'\\\\''x'"},
        // Commands whose words are data, also when an evaluating one stands nearby.
        {"export v=\"{}\"; printf '%s' \"{}\"", "x", "export v='x'; printf '%s' 'x'"},
        {"[ -f \"{}\" ] && let n=1; run {}", "x", "[ -f 'x' ] && let n=1; run 'x'"},
        // A line continuation inside a word: the "#" starts no comment.
        {"run a\\\n#\"{}\"", "x", "run a\\\n#'x'"},
        {"run", "ignored", "run"},
        {"{}", "", ""},
    };
    // Every template that fills successfully must also pass VerifyTemplate, so the two functions
    // agree on these shapes.
    for (const Case& c : cases) {
        EXPECT_EQ(Command::FillTemplateQuoted(c.tmpl, c.argument), c.filled) << c.tmpl.toStdString();
        EXPECT_TRUE(Command::VerifyTemplate(c.tmpl).isEmpty()) << c.tmpl.toStdString();
    }
    // Where quotes do not keep the argument literal, the template is refused, also when run.
    for (const char* tmpl : {"run `echo {}`", "run ${x:-{}}", "run \"$(( {} ))\"", "run $[{}]", "((x={}))",
                             "cat <<E\n{}\nE",
                             // Where the shell evaluates the quoted argument as arithmetic, code or a
                             // variable name, or where the filler loses track of the quoting.
                             "run $\"{}\"", "[[ \"{}\" == x ]]", "x && [[ $(run {}) -eq 1 ]]", "let \"{}\"",
                             "2>&1 let \"{}\"", "\"l\"et \"{}\"", "if x; then let \"{}\"; fi", "eval \"run {}\"",
                             "read \"{}\"", "unset \"{}\"", "declare v=\"{}\"", "printf -v \"{}\" x", "printf {}",
                             "test -v \"{}\"", "[ {} ]", "export \"{}\"", "a[{}]=1", "a=([{}]=1)", "let \"$(run {})\"",
                             "run \"$(case x in x) run {} ;; esac)\"", "run \"$([[ x =~ [)] ]]; run {})\"",
                             "run ${x:-\"}\"} \"{}\"", "\\\n let \"{}\""}) {
        // For a refused template, FillTemplateQuoted returns a null QString, which is distinct
        // from the empty result of the "{}" case above. VerifyTemplate returns the reason.
        EXPECT_TRUE(Command::FillTemplateQuoted(tmpl, "1").isNull()) << tmpl;
        EXPECT_FALSE(Command::VerifyTemplate(tmpl).isEmpty()) << tmpl;
    }
    // Executing a built-in with a refused template fails at launch with one message that names
    // backquotes.
    generic.SetTemplate("echo `echo {}`");
    generic.SetEditableCommand("1");
    run = Execute(generic);
    ASSERT_EQ(run.failures.size(), 1);
    EXPECT_TRUE(run.failures[0].contains("backquotes")) << run.failures[0].toStdString();
    // The address default takes an IPv4 address, a blank and a port.
    for (const char* bad : {"10.0.0.1", "10.0.0.1 0", "10.0.0.1 70000", "010.0.0.1 7000", "10.0.0.1  7000",
                               "10.0.0.1 7000;id", "host 7000"}) {
        EXPECT_FALSE(Command::VerifyArgument(bad, Command::ArgumentForm::ADDRESS).isEmpty()) << bad;
    }
    EXPECT_TRUE(Command::VerifyArgument("10.0.0.1 7000", Command::ArgumentForm::ADDRESS).isEmpty());
}

// Whatever the template does with "{}", the argument reaches the remote shell as literal text:
// each case runs in a fresh folder on the vehicle, prints the argument's text exactly, and no
// file that the argument's shell code would make appears. Where the shell would not keep it
// literal, the template is refused and nothing runs.
TEST_F(RemoteCommandsTest, ArgumentsStayLiteralInEveryTemplate)
{
    // A folder in the sshd user's home. Each run starts with it empty and owned by that user, so
    // any file the argument's code created would show up in it.
    const std::string folder = "/home/" + sshd_.user + "/quoting";
    auto runInFreshFolder = [&](const QString& tmpl, const QString& argument) {
        remote_test::Run("rm -rf '" + Remote(folder) + "'");
        MakeDirs(Remote(folder));
        remote_test::Run("chown " + sshd_.Uid() + " '" + Remote(folder) + "'");
        Command command;
        command.Init(connections_, []() {});
        command.SetName("quoting");
        command.SetIsBuiltinCommand(true);
        // "cd" first, so a "touch" run by the argument lands in the folder that expectNothingMade
        // lists.
        command.SetTemplate(QString::fromStdString("cd " + folder + " && ") + tmpl);
        command.SetEditableCommand(argument);
        return Execute(command);
    };
    // The folder must list nothing, and the home folder must not hold p, q or r, the names the
    // arguments' shell code would create.
    auto expectNothingMade = [&](const std::string& where) {
        EXPECT_EQ(remote_test::Run("ls -A '" + Remote(folder) + "'"), "") << where;
        for (const char* made : {"p", "q", "r"}) {
            EXPECT_NE(::access(Home(made).c_str(), F_OK), 0) << where << ": " << made;
        }
    };

    struct Shape {
        QString tmpl;
        QString before;  // what the remote output shows around the argument
        QString after;
    };
    // Five template shapes times five arguments gives 25 remote runs. The before and after texts
    // are what each template prints around the argument.
    const std::vector<Shape> shapes = {
        {"echo \"--x={}\"", "--x=", ""}, {"echo \"{}/y\"", "", "/y"}, {"echo \"a {} b\"", "a ", " b"},
        {"echo '{}'", "", ""},           {"echo {}", "", ""},
    };
    const QStringList arguments = {"$(touch p)", "`touch q`", "a\"b", "x'y", "; touch r"};
    for (const Shape& shape : shapes) {
        for (const QString& argument : arguments) {
            const std::string where = shape.tmpl.toStdString() + " with " + argument.toStdString();
            const CommandRun run = runInFreshFolder(shape.tmpl, argument);
            ASSERT_TRUE(run.failures.isEmpty()) << where << ": " << run.failures.join("|").toStdString();
            // The whole line is matched between "\r\n" pairs, so the argument must appear exactly,
            // with nothing added or lost around it.
            EXPECT_TRUE(run.output.contains("\r\n" + shape.before + argument + shape.after + "\r\n"))
                << where << ": " << run.output.toStdString();
            EXPECT_TRUE(run.output.contains("The command execution is finished: 0")) << where;
            expectNothingMade(where);
        }
    }

    // Templates where quoting the argument is not enough. Null `printed`: refused.
    struct Trap {
        QString tmpl;
        QString argument;
        QString printed;
    };
    // A null printed text means the template must be refused. A non-null one is the exact line the
    // run must print. Example: in "echo \"\\{}\"" the backslash is doubled when filled, so echo
    // prints one backslash followed by the argument unchanged.
    const std::vector<Trap> traps = {
        // $"..." less its '"' would leave $'...', where the argument's backslash escapes the quote.
        {"echo $\"{}\"", ";touch p;#\\", QString()},
        {"echo $\"{}\" '{}'", ";touch p;#\\", QString()},
        // The case pattern's ")" does not end the $( ... ): the argument is not in double quotes.
        {"echo \"$(case x in x) echo {} ;; esac)\"", "$(touch p)", QString()},
        // Arithmetic evaluation runs the subscript's command substitution.
        {"[[ \"{}\" -eq 1 ]]", "a[$(touch p)]", QString()},
        {"let n=\"{}\"+1", "a[$(touch p)]", QString()},
        {"read \"{}\" <<< x", "a[$(touch p)]", QString()},
        {"[ {} ]", "-v a[$(touch${IFS}p)]", QString()},
        {"a=([{}]=x)", "$(touch p)", QString()},
        // Quotes inside ${...}: where it ends is not followed.
        {"echo ${x:-\"}\"} \"{}\"", "$(touch${IFS}p)", QString()},
        // Every "{}" is replaced, also after a backslash that quotes keep.
        {"echo \"\\{}\"", "$(touch p)", "\\$(touch p)"},
        {"echo $'\\{}'", "$(touch p)", "\\$(touch p)"},
        // An escaped blank does not end the word: the "#" starts no comment.
        {"echo \\ #\"{}\"", "$(touch${IFS}p)", " #$(touch${IFS}p)"},
        {"printf '%s\\n' \"{}\"", "a[$(touch p)]", "a[$(touch p)]"},
    };
    for (const Trap& trap : traps) {
        const std::string where = trap.tmpl.toStdString() + " with " + trap.argument.toStdString();
        const CommandRun run = runInFreshFolder(trap.tmpl, trap.argument);
        // Checked before the result, since a refused template and a run that prints correctly must
        // both leave no file behind.
        expectNothingMade(where);
        if (trap.printed.isNull()) {
            EXPECT_EQ(run.failures.size(), 1) << where << ": " << run.output.toStdString();
            // value(0) yields an empty string when there is no failure, so a missing message fails
            // the check instead of indexing out of range.
            EXPECT_TRUE(run.failures.value(0).startsWith("The argument of the command is refused.")) << where;
            // Refused means nothing ran, so no output at all, not even the finish line.
            EXPECT_TRUE(run.output.isEmpty()) << where << ": " << run.output.toStdString();
        } else {
            EXPECT_TRUE(run.failures.isEmpty()) << where << ": " << run.failures.join("|").toStdString();
            EXPECT_TRUE(run.output.contains("\r\n" + trap.printed + "\r\n"))
                << where << ": " << run.output.toStdString();
        }
    }
    // Leaves the home folder as it was for later tests.
    remote_test::Run("rm -rf '" + Remote(folder) + "'");
}

// The compiled-in built-in commands send exactly the texts the vehicle's scripts expect.
TEST_F(RemoteCommandsTest, DefaultCommandTextsAreUnchanged)
{
    tarnview::CameraTarnCommand camera;
    // The camera command's default argument is the fourteen numbers 71 to 84, each single-quoted.
    // None of these commands is initialized, so the full command is built without a connection.
    EXPECT_EQ(camera.GetFullCommand(), "/opt/platform/qbx_platform/script/camera_tarn_start.sh '71' '72' '73' '74' "
                                       "'75' '76' '77' '78' '79' '80' '81' '82' '83' '84'");
    tarnview::LidarTarnCommand lidar;
    // Lidar and radar take no default argument, so their full command is the bare script path.
    EXPECT_EQ(lidar.GetFullCommand(), "/opt/platform/qbx_platform/script/lidar_tarn_start.sh");
    tarnview::RadarTarnCommand radar;
    EXPECT_EQ(radar.GetFullCommand(), "/opt/platform/qbx_platform/script/radar_tarn_start.sh");
    tarnview::ModifyJoxAddressCommand address;
    address.SetEditableCommand("10.0.0.1 7000");
    // The address goes into a variable once. grep -qxF matches it as a fixed string against whole
    // lines only, sed appends it after the last line when it is absent, an empty or missing file
    // is written fresh, and cat prints the result.
    EXPECT_EQ(address.GetFullCommand(),
              "export tarn_listen_address='10.0.0.1 7000'; if [ -s /opt/cfg/conf_run/jox/jox_address.conf ] ; then "
              "grep -qxF -- \"$tarn_listen_address\" /opt/cfg/conf_run/jox/jox_address.conf || sed -i "
              "'$a'\"$tarn_listen_address\"'' /opt/cfg/conf_run/jox/jox_address.conf ; else echo "
              "\"$tarn_listen_address\" > /opt/cfg/conf_run/jox/jox_address.conf ; fi ; cat "
              "/opt/cfg/conf_run/jox/jox_address.conf");
}

TEST_F(RemoteCommandsTest, ExecutableCheckAndTextOperations)
{
    tarnview::CameraTarnCommand present;
    present.Init(connections_, []() {});
    // The spy records the bool that the check emits.
    QSignalSpy checked(&present, &Command::CommandValidityChecked);
    present.CheckCommandValidity();
    // The check runs asynchronously. The status is CHECKING_VALIDITY straight after the call and
    // goes back to STANDBY when the result arrives.
    EXPECT_EQ(present.GetExecutionStatus(), Command::CHECKING_VALIDITY);
    ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return checked.count() > 0; }, 20000));
    // The camera stub script exists in the sshd tree, so the check reports true.
    EXPECT_TRUE(checked.takeFirst().at(0).toBool());
    EXPECT_EQ(present.GetExecutionStatus(), Command::STANDBY);

    Command absent;
    absent.Init(connections_, []() {});
    absent.SetIsBuiltinCommand(true);
    // Without this flag the check below would do nothing. With it, the template's script path is
    // checked, and no such file exists.
    absent.SetShouldVerifyValidity(true);
    absent.SetTemplate("/opt/platform/qbx_platform/script/none_here.sh {}");
    QSignalSpy absentChecked(&absent, &Command::CommandValidityChecked);
    absent.CheckCommandValidity();
    ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return absentChecked.count() > 0; }, 20000));
    EXPECT_FALSE(absentChecked.takeFirst().at(0).toBool());

    // No check wanted: nothing happens.
    Command user;
    // A default user command does not ask for the check, so not even AboutToCheckCommandValidity
    // is emitted.
    QSignalSpy nothing(&user, &Command::AboutToCheckCommandValidity);
    user.CheckCommandValidity();
    EXPECT_EQ(nothing.count(), 0);

    // GetCommandExecutable returns the text before the first separator, or the whole text when the
    // separator is absent.
    EXPECT_EQ(user.GetCommandExecutable("ls&&pwd", "&&"), "ls");
    EXPECT_EQ(user.GetCommandExecutable("ls", ";"), "ls");
    // GetLastCommand drops the text up to and including the first separator: "a;b;exit" gives
    // "b;exit", and a text without the separator comes back whole.
    EXPECT_EQ(user.GetLastCommand("a;b;exit", ";"), "b;exit");
    EXPECT_EQ(user.GetLastCommand("make", ";"), "make");
    // Not built-in, so the template is filled without quotes: "1" replaces both "{}", giving
    // "/opt/x/run.sh 1 1".
    user.SetTemplate("/opt/x/run.sh {} {}");
    user.SetEditableCommand("1");
    EXPECT_EQ(user.GetFullCommand(), "/opt/x/run.sh 1 1");

    // Terminate on a command that is not running calls back at once.
    bool done = false;
    // Terminating a command that is not running calls back synchronously, before Terminate
    // returns.
    user.Terminate([&done]() { done = true; });
    EXPECT_TRUE(done);
}

TEST_F(RemoteCommandsTest, TerminateARunningCommand)
{
    Command command;
    command.Init(connections_, []() {});
    command.SetName("sleeper");
    command.SetEditableCommand("sleep 20");
    QSignalSpy statuses(&command, &Command::ExecutionStatusChanged);
    command.Execute();
    // Terminate is called only once the command really runs, so the TERMINATING path is exercised
    // and not the immediate callback.
    ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return command.GetExecutionStatus() == Command::RUNNING; }, 20000));
    bool done = false;
    command.Terminate([&done]() { done = true; });
    EXPECT_EQ(command.GetExecutionStatus(), Command::TERMINATING);
    // The callback must come within 8 s, long before "sleep 20" would end by itself.
    ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return done; }, 8000));
    tarnview_test::ProcessEventsFor(50);
    EXPECT_EQ(command.GetExecutionStatus(), Command::STANDBY);
    ASSERT_GE(statuses.count(), 2);
    // Reading the status from the spy's QVariant needs Command::ExecutionStatus to be a registered
    // metatype.
    EXPECT_EQ(statuses.last().at(0).value<Command::ExecutionStatus>(), Command::STANDBY);
}

// The session's threads hand their last output on while the command's destruction ends them:
// the command must still reach its session then.
TEST_F(RemoteCommandsTest, DestroyedWhileItsOutputStillArrives)
{
    // Three rounds, because output arriving during destruction depends on timing. Each round
    // destroys the command while the loop is still printing every 10 ms.
    for (int round = 0; round < 3; ++round) {
        auto command = std::make_unique<Command>();
        command->Init(connections_, []() {});
        command->SetName("talker");
        command->SetEditableCommand("while :; do echo x; sleep 0.01; done");
        int pieces = 0;
        // The connection has no context object, so it ends only when the command, its sender, is
        // destroyed, before pieces goes out of scope.
        QObject::connect(command.get(), &Command::ReceivedOutput, [&pieces](const QString&) { ++pieces; });
        command->Execute();
        ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return pieces >= 3; }, 20000)) << round;
        command.reset();
        // Runs any queued events left from the destroyed command. The test passes when none of
        // them reach a destroyed object.
        tarnview_test::ProcessEventsFor(20);
    }
}

TEST_F(RemoteCommandsTest, AddressCommandAddsOneExactLine)
{
    remote_test::WriteFile(root_ + "config/settings.json", R"({"ip": "10.0.0.1", "port": "7000"})");
    tarnview::ModifyJoxAddressCommand address;
    // The default argument is read from the local settings.json as "ip port".
    EXPECT_EQ(address.GetEditableCommand(), "10.0.0.1 7000");
    address.Init(connections_, []() {});
    Execute(address);
    // The second run finds the exact line already present and adds nothing, so the file holds a
    // single line.
    Execute(address);
    EXPECT_EQ(remote_test::ReadFile(Remote(kAddressFile)), "10.0.0.1 7000\n");

    // A line that holds the address as a substring is another address.
    remote_test::WriteFile(Remote(kAddressFile), "110.0.0.1 7000\n");
    // WriteFile made the file as the local user. The command, running as the sshd user, must be
    // able to edit it.
    remote_test::Run("chown " + sshd_.Uid() + " '" + Remote(kAddressFile) + "'");
    const CommandRun run = Execute(address);
    EXPECT_EQ(remote_test::ReadFile(Remote(kAddressFile)), "110.0.0.1 7000\n10.0.0.1 7000\n");
    // The cat at the end of the command shows both lines in the output.
    EXPECT_TRUE(run.output.contains("110.0.0.1 7000\r\n10.0.0.1 7000\r\n")) << run.output.toStdString();

    struct Case {
        std::string settings;
        std::string ip;
        std::string port;
    };
    const std::vector<Case> cases = {
        {R"({"ip": "10.1.2.3", "port": 7000})", "10.1.2.3", "1234"},
        {R"({"ip": "10.1.2.3", "port": "7001"})", "10.1.2.3", "7001"},
        {R"({"ip": "10.1.2.3\"; touch p; \"", "port": "7001"})", "192.168.0.9", "7001"},
        {R"({"ip": "10.1.2.3", "port": "7001; id"})", "10.1.2.3", "1234"},
        {R"({"ip": "10.1.2.3", "port": "0"})", "10.1.2.3", "1234"},
        {R"([1, 2])", "192.168.0.9", "1234"},
    };
    for (const Case& c : cases) {
        remote_test::WriteFile(root_ + "config/settings.json", c.settings);
        std::string ip = "192.168.0.9";
        std::string port = "1234";
        tarnview::ModifyJoxAddressCommand::GetTarnListenIpAndPort(ip, port);
        EXPECT_EQ(ip, c.ip) << c.settings;
        EXPECT_EQ(port, c.port) << c.settings;
    }
    ::unlink((root_ + "config/settings.json").c_str());
    // Without settings.json, the default argument is kDefaultIp followed by port 7000.
    tarnview::ModifyJoxAddressCommand fallback;
    EXPECT_EQ(fallback.GetEditableCommand().toStdString(),
              std::string(tarnview::ModifyJoxAddressCommand::kDefaultIp) + " 7000");
}

// One JSON object for the built-in list, with an "extra" key that the reader must ignore. The text
// is inserted without JSON escaping, so callers pass only text that needs none.
std::string BuiltinItem(const std::string& name, const std::string& type, const std::string& tmpl,
                        const std::string& arg, const std::string& flags)
{
    return R"({"name": ")" + name + R"(", "type": ")" + type + R"(", "command_template": ")" + tmpl +
           R"(", "default_arg": ")" + arg + R"(", "actions_flag": ")" + flags + R"(", "description": "d )" + name +
           R"(", "extra": 1})";
}

TEST_F(RemoteCommandsTest, BuiltinListFromTheVehicle)
{
    remote_test::WriteFile(root_ + "config/settings.json", R"({"ip": "10.0.0.7", "port": "7100"})");
    CommandManager manager;
    manager.Init(connections_, []() {});
    const std::string script = std::string(kScriptDir) + "camera_tarn_start.sh {}";
    // Four items. "one" is of type app with the stub script. "two" uses the placeholder default
    // argument. "three" has an unknown flag. The last item repeats the name "one".
    remote_test::WriteFile(
        Remote(kBuiltinFile),
        "{\"jox_builtin_commands\": [" + BuiltinItem("one", "app", script, "1 2", "HAS_EXECUTE | HAS_VIEW") + "," +
            BuiltinItem("two", "shell", "echo {}", "$GET_TARN_SERVER_IP_PORT", "HAS_EXECUTE|HAS_VIEW") + "," +
            BuiltinItem("three", "shell", "echo {}", "", "HAS_EDIT | HAS_FOO") + "," +
            BuiltinItem("one", "shell", "echo dup", "", "") + "]}");
    BuiltinRead read = ReadBuiltins(manager);
    EXPECT_TRUE(read.failures.isEmpty()) << read.failures.join("|").toStdString();
    // The whole list counts as one addition. The duplicate "one" is dropped, and the first item
    // with that name stays.
    EXPECT_EQ(read.added, 1);
    ASSERT_EQ(Names(manager), QStringList({"one", "two", "three"}));
    // The flags "HAS_EXECUTE | HAS_VIEW" give 3. The same words without blanks give 0. "HAS_EDIT |
    // HAS_FOO" gives 4, so the unknown word adds nothing.
    EXPECT_EQ(manager.GetCommand("one")->GetButtonFlag(), 3);
    EXPECT_EQ(manager.GetCommand("two")->GetButtonFlag(), 0);
    EXPECT_EQ(manager.GetCommand("three")->GetButtonFlag(), 4);
    // The app item asks for the executable check; the shell item does not.
    EXPECT_TRUE(manager.GetCommand("one")->ShouldVerifyValidity());
    EXPECT_FALSE(manager.GetCommand("two")->ShouldVerifyValidity());
    // "$GET_TARN_SERVER_IP_PORT" is replaced by the ip and port from the local settings.json
    // written above.
    EXPECT_EQ(manager.GetCommand("two")->GetEditableCommand(), "10.0.0.7 7100");
    EXPECT_EQ(manager.GetCommand("one")->GetCommandDescription(), "d one");
    // "one" asks for the executable check after the list is installed.
    tarnview_test::WaitForCondition([&]() { return !manager.IsLoading(); }, 20000);

    // A user's argument survives a reload of the list.
    manager.GetCommand("one")->SetEditableCommand("5 6");
    read = ReadBuiltins(manager);
    // After a reload, "one" keeps the argument the user typed instead of the list's default "1 2".
    EXPECT_EQ(manager.GetCommand("one")->GetEditableCommand(), "5 6");

    // An empty list is valid.
    remote_test::WriteFile(Remote(kBuiltinFile), "{\"jox_builtin_commands\": []}");
    read = ReadBuiltins(manager);
    EXPECT_TRUE(read.failures.isEmpty());
    // An empty list still emits one addition and no failure, and leaves no built-in command.
    EXPECT_EQ(read.added, 1);
    EXPECT_TRUE(Names(manager).isEmpty());

    // 18 user commands leave room for the first two built-in ones only.
    for (int i = 0; i < 18; ++i) {
        ASSERT_TRUE(manager.AddCommand(QString("user %1").arg(i), "echo", false));
    }
    remote_test::WriteFile(
        Remote(kBuiltinFile),
        "{\"jox_builtin_commands\": [" + BuiltinItem("b1", "shell", "echo", "", "") + "," +
            BuiltinItem("b2", "shell", "echo", "", "") + "," + BuiltinItem("b3", "shell", "echo", "", "") + "," +
            BuiltinItem("b4", "shell", "echo", "", "") + "]}");
    read = ReadBuiltins(manager);
    QStringList names = Names(manager);
    ASSERT_EQ(names.size(), 20);
    EXPECT_EQ(names.mid(0, 2), QStringList({"b1", "b2"}));
    EXPECT_FALSE(manager.AddCommand("21st", "echo", false));
    for (int i = 0; i < 18; ++i) {
        manager.RemoveCommand(QString("user %1").arg(i));
    }

    // Wrong format: no built-in command remains, the format text is given.
    remote_test::WriteFile(Remote(kBuiltinFile), "{\"jox_builtin_commands\": [" +
                                                     BuiltinItem("x", "App", "echo", "", "") + "]}");
    read = ReadBuiltins(manager);
    EXPECT_EQ(read.failures, QStringList({"The jox_builtin_commands.json file format is incorrect. The built-in "
                                          "commands cannot be displayed."}));
    EXPECT_EQ(read.added, 0);
    EXPECT_TRUE(Names(manager).isEmpty());

    // Missing: the reader gives no object; the four defaults follow the message.
    ::unlink(Remote(kBuiltinFile).c_str());
    read = ReadBuiltins(manager);
    EXPECT_EQ(read.failures, QStringList({"No valid builtin command info is read from the SSH server. The default "
                                          "builtin commands will be displayed. For details, see the log."}));
    EXPECT_EQ(Names(manager), QStringList({"launch camera_tarn", "launch lidar_tarn", "launch radar_tarn",
                                           "setting jox_address.conf"}));
    EXPECT_EQ(manager.GetCommand("setting jox_address.conf")->GetEditableCommand(), "10.0.0.7 7100");
    tarnview_test::WaitForCondition([&]() { return !manager.IsLoading(); }, 20000);

    // 2 MiB: the read stops at 1 MiB, then the defaults.
    remote_test::WriteFile(Remote(kBuiltinFile), "{\"jox_builtin_commands\": [], \"pad\": \"" +
                                                     std::string(2 * 1024 * 1024, 'a') + "\"}");
    read = ReadBuiltins(manager);
    EXPECT_EQ(read.failures, QStringList({"An abnormal length data is received (over 1MB). Check whether the content "
                                          "in the file is correct."}));
    EXPECT_EQ(Names(manager).size(), 4);
    tarnview_test::WaitForCondition([&]() { return !manager.IsLoading(); }, 20000);
}

TEST_F(RemoteCommandsTest, JsonReaderTakesTheObjectOfTheOutput)
{
    tarnview::ReadJsonFileCommand reader;
    // The path holds an apostrophe and a blank. It is single-quoted with '\'' for the apostrophe,
    // and ";exit" ends the session after cat.
    reader.Init(connections_, "/etc/it's here.json");
    EXPECT_EQ(reader.GetCommandText(), "cat '/etc/it'\\''s here.json';exit");
    remote_test::WriteFile(Remote("/etc/it's here.json"), "{\"a\": {\"b\": [1, {}]}}\n");
    QSignalSpy finished(&reader, &tarnview::ReadJsonFileCommand::ReadJsonFileFinished);
    reader.Read();
    ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return finished.count() > 0; }, 20000));
    // The signal carries the object text without the file's trailing newline.
    EXPECT_EQ(finished.takeFirst().at(0).toString(), "{\"a\": {\"b\": [1, {}]}}");

    // Large output below 1 MiB passes whole.
    QSignalSpy failed(&reader, &tarnview::ReadJsonFileCommand::ReadJsonFileFailed);
    // 1,000,000 padding bytes plus 11 wrapper characters make 1,000,011 bytes, below the 1,048,576
    // bytes of 1 MiB.
    const std::string large = "{\"pad\": \"" + std::string(1000 * 1000, 'a') + "\"}";
    remote_test::WriteFile(Remote("/etc/big.json"), large);
    // The same reader is set to a new path with Init and read again.
    reader.Init(connections_, "/etc/big.json");
    reader.Read();
    ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return finished.count() > 0; }, 20000));
    EXPECT_EQ(finished.takeFirst().at(0).toString().toStdString(), large);

    remote_test::WriteFile(Remote("/etc/empty.json"), "");
    reader.Init(connections_, "/etc/empty.json");
    reader.Read();
    ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return finished.count() > 0; }, 20000));
    // An empty file still finishes, with an empty string, and no failure is emitted in any of the
    // three reads.
    EXPECT_EQ(finished.takeFirst().at(0).toString(), "");
    EXPECT_EQ(failed.count(), 0);
}

TEST_F(RemoteCommandsTest, SavedCommandsAreCheckedOnLoad)
{
    CommandManager manager;
    manager.Init(connections_, []() {});
    rviz::Config config;
    // Builds one saved entry with the three keys that Load reads.
    auto add = [&config](const QString& name, const QString& command, bool builtin) {
        rviz::Config entry = config.listAppendNew();
        entry.mapSetValue("name", name);
        entry.mapSetValue("command", command);
        entry.mapSetValue("isBuiltinCommand", builtin);
    };
    // Load drops "71;touch p" (camera takes numbers only), a user command with "é", a 26-letter
    // name (the limit is 25, as below), and "lidar", which is not a built-in name. A non-ASCII
    // name with an ASCII command is kept.
    add("launch camera_tarn", "71;touch p", true);
    add("setting jox_address.conf", "10.0.0.1 7000", true);
    add("mine", QString::fromUtf8("echo \xc3\xa9"), false);
    add(QString::fromUtf8("n\xc3\xa9"), "echo ok", false);
    add("abcdefghijklmnopqrstuvwxyz", "echo", false);
    add("lidar", "", true);
    manager.Load(config);
    EXPECT_EQ(Names(manager), QStringList({"setting jox_address.conf", QString::fromUtf8("n\xc3\xa9")}));

    rviz::Config saved;
    manager.AddCommand("launch lidar_tarn", "", true);
    manager.Save(saved);
    // Save writes two entries, and the first keeps its built-in flag.
    ASSERT_EQ(saved.listLength(), 2);
    QString name;
    bool builtin = false;
    saved.listChildAt(0).mapGetString("name", &name);
    saved.listChildAt(0).mapGetBool("isBuiltinCommand", &builtin);
    EXPECT_EQ(name, "setting jox_address.conf");
    EXPECT_TRUE(builtin);

    // The arguments are the text, the length limit, and a flag that turns on the character check.
    // Empty text gives "No content.".
    EXPECT_EQ(CommandManager::VerifyContent("", 25, false), "No content.");
    EXPECT_EQ(CommandManager::VerifyContent(QString(26, 'a'), 25, false),
              "The current number of characters is 26, which exceeds 25.");
    // Each invalid character is listed once, separated by ", ", and the list ends with ".".
    EXPECT_EQ(CommandManager::VerifyContent(QString::fromUtf8("a\xc3\xa9\xc3\xa8\xc3\xaa"), 4000, true),
              QString::fromUtf8("Invalid character: \xc3\xa9, \xc3\xa8, \xc3\xaa."));
    // With seven invalid characters only the first five are named, and "..." ends the message.
    EXPECT_EQ(CommandManager::VerifyContent(QString::fromUtf8("\xc3\xa0\xc3\xa1\xc3\xa2\xc3\xa3\xc3\xa4\xc3\xa5\xc3\xa6"),
                                            4000, true),
              QString::fromUtf8("Invalid character: \xc3\xa0, \xc3\xa1, \xc3\xa2, \xc3\xa3, \xc3\xa4..."));
}

TEST_F(RemoteCommandsTest, InterfaceVersionCheck)
{
    tarnview::VersionCompatibilityChecker checker;
    checker.Init(connections_);
    QSignalSpy finished(&checker, &tarnview::VersionCompatibilityChecker::CheckFinished);
    // Builds a version file from name and versions pairs, in the given order.
    auto file = [](const std::vector<std::pair<std::string, std::string>>& entries) {
        std::string text = "{\"InterfaceList\": [";
        for (size_t i = 0; i < entries.size(); ++i) {
            text += (i ? "," : "") + std::string("{\"InterfaceName\": \"") + entries[i].first +
                    "\", \"InterfaceVersions\": \"" + entries[i].second + "\"}";
        }
        return text + "]}";
    };
    struct Case {
        std::string remote;
        std::string local;
        QStringList expected;
    };
    // Each case writes a remote and a local file and fixes the signal's three arguments: the
    // verdict, then the remote and local version texts. Any remote file that is missing, not JSON,
    // has no array, or has no matching interface gives "Unknown" for all three.
    const std::vector<Case> cases = {
        {file({{"A", "2.3"}}), file({{"A", "1.0;2.5;3.0"}}), {"Compatible", "2.3", "1.0;2.5;3.0"}},
        {file({{"A", "2.3"}}), file({{"A", "2.1;3.0"}}), {"Partially compatible", "2.3", "2.1;3.0"}},
        {file({{"A", "2.3"}}), file({{"A", "1.9;3.3"}}), {"Incompatible", "2.3", "1.9;3.3"}},
        {file({{"A", "2.3;1.0"}}), file({{"A", "1.0"}}), {"Incompatible", "2.3;1.0", "1.0"}},
        {file({{"A", "2.3"}}), file({{"A", "2.3 ;a2.3;2.3.1;"}}), {"Incompatible", "2.3", "2.3 ;a2.3;2.3.1;"}},
        {file({{"A", "1.0"}, {"B", "2.0"}}), file({{"B", "2.0"}, {"A", "1.1"}}), {"Compatible", "1.0", "1.1"}},
        {file({{"A", "1.0"}}), file({{"A", "1.0"}, {"A", "0.1"}}), {"Compatible", "1.0", "1.0"}},
        {file({{"A", "x;1.0.0"}}), file({{"A", "1.0"}}), {"Unknown", "x;1.0.0", "1.0"}},
        {file({{"C", "1.0"}}), file({{"A", "1.0"}}), {"Unknown", "Unknown", "Unknown"}},
        {"not json", file({{"A", "1.0"}}), {"Unknown", "Unknown", "Unknown"}},
        {"{\"InterfaceList\": {}}", file({{"A", "1.0"}}), {"Unknown", "Unknown", "Unknown"}},
        {"", file({{"A", "1.0"}}), {"Unknown", "Unknown", "Unknown"}},
    };
    for (const Case& c : cases) {
        // The empty remote text stands for a deleted /etc/version.json, so the read finds no file.
        if (c.remote.empty()) {
            ::unlink(Remote("/etc/version.json").c_str());
        } else {
            remote_test::WriteFile(Remote("/etc/version.json"), c.remote);
        }
        remote_test::WriteFile(root_ + "version.json", c.local);
        finished.clear();
        checker.Check();
        // The flag is set at once and cleared again by the time the result is signalled.
        EXPECT_TRUE(checker.IsChecking());
        ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return finished.count() > 0; }, 20000)) << c.remote;
        const QList<QVariant> arguments = finished.takeFirst();
        EXPECT_EQ(QStringList({arguments[0].toString(), arguments[1].toString(), arguments[2].toString()}), c.expected)
            << c.remote << " / " << c.local;
        EXPECT_FALSE(checker.IsChecking());
    }
    // A failed read clears the flag and gives no result.
    tarnview::ConnectionManager nobody;
    // A connection with credentials the sshd does not accept, so the remote read fails.
    nobody.Add(remote_test::MakeConnection("127.0.0.1", "abc", "x", "y"));
    tarnview::VersionCompatibilityChecker failing;
    failing.Init(nobody);
    QSignalSpy failingFinished(&failing, &tarnview::VersionCompatibilityChecker::CheckFinished);
    failing.Check();
    ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return !failing.IsChecking(); }, 20000));
    // A failed read clears IsChecking but emits no CheckFinished.
    EXPECT_EQ(failingFinished.count(), 0);
}

}  // namespace
