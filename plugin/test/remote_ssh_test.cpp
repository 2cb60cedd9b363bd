// The SSH session of the remote commands against a real OpenSSH server (the private sshd of
// tools/test_env.sh --sshd): login with host-key checking, one command line per execution,
// its output and exit code, the connect errors, and ctrl+c termination.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/remote.h"
#include "support/rviz_test_host.h"

namespace {

using remote_test::ConnectAndWait;
using remote_test::ExecAndWait;
using remote_test::FinalMessage;
using tarnview::Session;
using tarnview::SessionFactory;

// Every log line of the suite, Verbose included, is checked for secrets.
const int kVerbose = ::setenv("QBX_TOOL_LOG_LEVEL", "Verbose", 1);
// Marks in command texts that must never reach the log.
const char* const kCommandMark = "cmdmark_5c1e";

// Wraps the factory's raw pointer so that each test owns its sessions and destroys them at scope
// end.
std::unique_ptr<Session> NewSession()
{
    return std::unique_ptr<Session>(SessionFactory::CreateSession());
}

// Finds a loopback TCP port that nothing listens on. It binds to port 0 so the kernel picks a free
// port, reads the chosen port back with getsockname, then closes the socket without ever
// listening. A connect to that port is therefore refused, which gives the 111 text checked in the
// connect-error test.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialised, so sin_port is 0 and the bind asks the kernel for any free port.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // getsockname returns the port in network byte order, so it is converted before the caller
    // turns it into a decimal string.
    return ntohs(address.sin_port);
}

// Shared SSH fixture. The suite setup prepares the installation root and the password store once.
// Each test then captures stdout, so that TearDown can scan the whole log for the password, the
// command mark and the wrong password.
class RemoteSshTest : public ::testing::Test {
protected:
    // Runs once before the first test. root_ is static, so every test shares one installation root
    // and one known_hosts file.
    static void SetUpTestSuite()
    {
        (void)kVerbose;
        tarnview_test::EnsureRosAndQt();
        const std::string workdir = remote_test::Env("TARN_TEST_WORKDIR");
        // An unset or empty TARN_TEST_WORKDIR falls back to the current directory, giving
        // "./installation/".
        root_ = (workdir.empty() ? std::string(".") : workdir) + "/installation/";
        ::mkdir(root_.c_str(), 0755);
        // The store finds its root through the "tarnPath" ROS parameter, so the parameter must be
        // set before Initialize on the next line.
        ros::NodeHandle().setParam("tarnPath", root_);
        tarnview::Connection::cipherHandler.Initialize();
    }

    // A test is skipped, not failed, when the private sshd is missing. Capture starts only after
    // this check, so a skipped test leaves capturing_ false and TearDown checks nothing.
    void SetUp() override
    {
        if (!sshd_.Available()) {
            GTEST_SKIP() << sshd_.SkipReason();
        }
        testing::internal::CaptureStdout();
        capturing_ = true;
    }

    void TearDown() override
    {
        if (capturing_) {
            // Reading the capture also ends it; the text is kept in log_ after the secret checks.
            const std::string log = testing::internal::GetCapturedStdout();
            if (HasFailure()) {
                // The failure messages went into the capture with the log.
                std::cerr << log;
            }
            // Neither the password nor a command text is ever logged.
            EXPECT_EQ(log.find(sshd_.password), std::string::npos);
            // The mark is embedded in the command texts sent below, so finding it here would mean
            // a command line reached the log.
            EXPECT_EQ(log.find(kCommandMark), std::string::npos);
            // The wrong password used in the connect-error test must stay out of the log as well.
            EXPECT_EQ(log.find("wrong-secret-1"), std::string::npos);
            log_ += log;
        }
    }

    // known_hosts lies under the shared root, so a test that deletes or rewrites it affects later
    // tests; those tests first call TrustSshd.
    std::string KnownHosts() const { return root_ + "config/known_hosts"; }

    static std::string root_;
    // The private server: its address data, user, password, host key files and log file are all
    // read by the tests below.
    remote_test::Sshd sshd_;
    bool capturing_ = false;
    // The captured output of the test, appended in TearDown.
    std::string log_;
};

// Definition of the static root, which SetUpTestSuite assigns.
std::string RemoteSshTest::root_;

// First use refuses an unknown key with the fingerprint OpenSSH gives, trust stores exactly
// one line of mode 0600, and a replaced key is refused before any password goes out.
TEST_F(RemoteSshTest, HostKeyIsCheckedBeforeThePasswordIsSent)
{
    ::unlink(KnownHosts().c_str());
    // known_hosts was just removed, so this first connect meets an unknown key.
    auto session = NewSession();
    // The key check refuses before login. The reported fingerprint must equal the one the OpenSSH
    // tools compute for the server's key.
    ASSERT_EQ(ConnectAndWait(*session, remote_test::GoodConnection(sshd_)), Session::FAILURE);
    EXPECT_EQ(session->GetLastErrorCode(), Session::HOST_KEY_UNKNOWN);
    EXPECT_EQ(session->GetErrorDescription(),
              "The host key of the SSH server is not known. Check its fingerprint and confirm it.");
    const std::string fingerprint = remote_test::OpenSshFingerprint(sshd_);
    ASSERT_FALSE(fingerprint.empty());
    EXPECT_EQ(session->GetPresentedHostKeyFingerprint(), fingerprint);
    // A refused host key leaves the session disconnected.
    EXPECT_FALSE(session->IsConnected());

    // Trusting writes the presented key to known_hosts. The checks that follow require owner-only
    // mode 0600, exactly one line, and the bracketed "[ip]:port" host form followed by the key
    // type.
    ASSERT_TRUE(session->TrustPresentedHostKey());
    struct stat info {};
    ASSERT_EQ(::stat(KnownHosts().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string stored = remote_test::ReadFile(KnownHosts());
    EXPECT_EQ(std::count(stored.begin(), stored.end(), '\n'), 1);
    // rfind starting at position 0 is a starts-with test.
    EXPECT_EQ(stored.rfind("[127.0.0.1]:" + sshd_.port + " ssh-ed25519 ", 0), 0u) << stored;
    // Trust is given once, for the refused attempt only.
    EXPECT_FALSE(session->TrustPresentedHostKey());

    // With the key stored, connects succeed. Connecting twice must not append a duplicate line, so
    // the file is compared with stored afterwards.
    ASSERT_EQ(ConnectAndWait(*session, remote_test::GoodConnection(sshd_)), Session::SUCCESS);
    EXPECT_TRUE(session->IsConnected());
    session->Disconnect();
    ASSERT_EQ(ConnectAndWait(*session, remote_test::GoodConnection(sshd_)), Session::SUCCESS);
    session->Disconnect();
    EXPECT_EQ(remote_test::ReadFile(KnownHosts()), stored);

    // The server's key is replaced: refused with the changed-key code, no question to trust.
    const std::string oldPrivate = remote_test::ReadFile(sshd_.hostKey);
    const std::string oldPublic = remote_test::ReadFile(sshd_.hostKey + ".pub");
    // Remembers the current length of the sshd log, so that only lines written after the key swap
    // are inspected.
    const size_t logStart = remote_test::ReadFile(sshd_.log).size();
    ASSERT_TRUE(remote_test::ReplaceHostKey(sshd_));
    Session::ErrorCode code = Session::NONE;
    // The server may go on presenting the old key for a while after the swap. New sessions are
    // therefore tried every 100 ms for up to 20 s until the changed-key code appears, and any
    // success in the meantime is disconnected.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        auto attempt = NewSession();
        if (ConnectAndWait(*attempt, remote_test::GoodConnection(sshd_)) == Session::SUCCESS) {
            attempt->Disconnect();
        }
        code = attempt->GetLastErrorCode();
        if (code == Session::HOST_KEY_CHANGED) {
            EXPECT_EQ(attempt->GetErrorDescription(),
                      "The host key of the SSH server has changed. The connection was refused.");
            EXPECT_EQ(attempt->GetPresentedHostKeyFingerprint(), remote_test::OpenSshFingerprint(sshd_));
            // A changed key offers nothing to trust.
            EXPECT_FALSE(attempt->TrustPresentedHostKey());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(code, Session::HOST_KEY_CHANGED);
    // Refusing a changed key leaves known_hosts untouched.
    EXPECT_EQ(remote_test::ReadFile(KnownHosts()), stored);
    const std::string sshdLog = remote_test::ReadFile(sshd_.log).substr(logStart);
    // The server logged the connection but no password attempt, so the key check happened before
    // authentication.
    EXPECT_EQ(sshdLog.find("password"), std::string::npos) << sshdLog;
    EXPECT_NE(sshdLog.find("Connection from 127.0.0.1"), std::string::npos) << sshdLog;

    // A stored key of another type only also counts as a changed key.
    remote_test::WriteFile(KnownHosts(),
                           "[127.0.0.1]:" + sshd_.port + " " + remote_test::Run("ssh-keygen -q -t rsa -b 1024 -N '' -f " +
                                                                               root_ + "other_rsa >/dev/null; cut -d' ' -f1,2 " +
                                                                               root_ + "other_rsa.pub"),
                           0600);
    // known_hosts now holds only an RSA key for this host and port, made with ssh-keygen, keeping
    // its type and base64 fields. The server gets its ed25519 key back, so the stored entry for
    // this host has another type than the presented one.
    ASSERT_TRUE(remote_test::ReplaceHostKey(sshd_, oldPrivate, oldPublic));
    code = Session::NONE;
    const auto restoreDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Same retry as above, ending as soon as the changed-key code is seen.
    while (std::chrono::steady_clock::now() < restoreDeadline && code != Session::HOST_KEY_CHANGED) {
        auto attempt = NewSession();
        ConnectAndWait(*attempt, remote_test::GoodConnection(sshd_));
        code = attempt->GetLastErrorCode();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(code, Session::HOST_KEY_CHANGED);

    // An unreadable list is its own error.
    ::unlink(KnownHosts().c_str());
    ::mkdir(KnownHosts().c_str(), 0700);
    // known_hosts is now a directory, which cannot be read as a file. This gives its own code
    // rather than an unknown key.
    auto unreadable = NewSession();
    EXPECT_EQ(ConnectAndWait(*unreadable, remote_test::GoodConnection(sshd_)), Session::FAILURE);
    EXPECT_EQ(unreadable->GetLastErrorCode(), Session::KNOWN_HOSTS_UNREADABLE);
    ::rmdir(KnownHosts().c_str());

    // Leaves known_hosts trusting the server again, because later tests share this root.
    ASSERT_TRUE(remote_test::TrustSshd(sshd_));
}

TEST_F(RemoteSshTest, CommandOutputExitCodeAndDisconnection)
{
    // Every test that logs in first makes sure the server's key is trusted.
    ASSERT_TRUE(remote_test::TrustSshd(sshd_));
    auto session = NewSession();
    ASSERT_EQ(ConnectAndWait(*session, remote_test::GoodConnection(sshd_)), Session::SUCCESS);
    // The mark follows ":", the shell's no-op command, so it reaches the shell but prints nothing.
    // The trailing exit ends the shell, and with it the connection.
    std::string output = ExecAndWait(*session, std::string("echo hi; : ") + kCommandMark + "; exit");
    // The output comes through a terminal, so lines end in "\r\n".
    EXPECT_NE(output.find("hi\r\n"), std::string::npos) << output;
    // Guards the substr below, which would throw if the output were shorter than the final
    // message.
    EXPECT_GE(output.size(), FinalMessage("0").size());
    // The output always ends with the final message that carries the exit code.
    EXPECT_EQ(output.substr(output.size() - FinalMessage("0").size()), FinalMessage("0")) << output;
    EXPECT_EQ(session->GetLastExitCode(), 0);
    EXPECT_FALSE(session->IsConnected());

    ASSERT_EQ(ConnectAndWait(*session, remote_test::GoodConnection(sshd_)), Session::SUCCESS);
    output = ExecAndWait(*session, "exit 3");
    EXPECT_EQ(output.substr(output.size() - FinalMessage("3").size()), FinalMessage("3")) << output;
    EXPECT_EQ(session->GetLastExitCode(), 3);
    // "exit 3" closed the connection, so a further Exec only answers with the not-connected final
    // message.
    EXPECT_EQ(ExecAndWait(*session, "echo again"), FinalMessage("Not connected."));

    // An empty command is refused and leaves the session connected.
    ASSERT_EQ(ConnectAndWait(*session, remote_test::GoodConnection(sshd_)), Session::SUCCESS);
    EXPECT_EQ(ExecAndWait(*session, ""), FinalMessage("Refer to the error information in the log."));
    EXPECT_TRUE(session->IsConnected());

    // A long command line reaches the shell whole (every byte written).
    const std::string body(3960, 'x');
    const std::string command = "printf '%s\\n' 'A" + body + "Z' | tr x y; exit";
    ASSERT_GE(command.size(), 3990u);
    output = ExecAndWait(*session, command);
    EXPECT_NE(output.find("A" + std::string(body.size(), 'y') + "Z"), std::string::npos);
    EXPECT_EQ(session->GetLastExitCode(), 0);
}

TEST_F(RemoteSshTest, ConnectErrorsCarryTheirCodesAndTexts)
{
    ASSERT_TRUE(remote_test::TrustSshd(sshd_));
    auto session = NewSession();
    // A session that has never connected has an empty error text.
    EXPECT_EQ(session->GetErrorDescription(), "");

    ASSERT_EQ(ConnectAndWait(*session, remote_test::MakeConnection("127.0.0.1", sshd_.port, sshd_.user,
                                                                   "wrong-secret-1")),
              Session::FAILURE);
    // The right user with a wrong password is reported as an authorization failure.
    EXPECT_EQ(session->GetLastErrorCode(), Session::AUTHORIZATION_FAILED);
    EXPECT_EQ(session->GetErrorDescription(), "Authorization failed. Invalid username or password.");

    // Connecting to a port nobody listens on fails at TCP level.
    const std::string closed = std::to_string(ClosedPort());
    ASSERT_EQ(ConnectAndWait(*session, remote_test::MakeConnection("127.0.0.1", closed, sshd_.user, sshd_.password)),
              Session::FAILURE);
    EXPECT_EQ(session->GetLastErrorCode(), Session::CONNECT_FAILED);
    EXPECT_EQ(session->GetErrorDescription(), "Failed to connect to the SSH server. Error code: 111 Connection refused.");

    struct Case {
        std::string ip;
        std::string port;
        Session::ErrorCode code;
        std::string text;
    };
    // Ports refused: non-digits, 70000, trailing characters, 0, a sign and a leading space. IPs
    // refused: an octet of 256, a leading zero, the short form "127.1" and 255.255.255.255. In the
    // last case both values are bad and the port error is reported.
    const std::vector<Case> cases = {
        {"127.0.0.1", "abc", Session::INCORRECT_PORT, "Incorrect port."},
        {"127.0.0.1", "70000", Session::INCORRECT_PORT, "Incorrect port."},
        {"127.0.0.1", "22x", Session::INCORRECT_PORT, "Incorrect port."},
        {"127.0.0.1", "0", Session::INCORRECT_PORT, "Incorrect port."},
        {"127.0.0.1", "-22", Session::INCORRECT_PORT, "Incorrect port."},
        {"127.0.0.1", " 22", Session::INCORRECT_PORT, "Incorrect port."},
        {"256.1.1.1", sshd_.port, Session::INCORRECT_IP, "Incorrect IP."},
        {"010.0.0.1", sshd_.port, Session::INCORRECT_IP, "Incorrect IP."},
        {"127.1", sshd_.port, Session::INCORRECT_IP, "Incorrect IP."},
        {"255.255.255.255", sshd_.port, Session::INCORRECT_IP, "Incorrect IP."},
        {"256.1.1.1", "abc", Session::INCORRECT_PORT, "Incorrect port."},
    };
    // A fresh session per case, so an earlier error cannot leak into the check.
    for (const Case& c : cases) {
        auto attempt = NewSession();
        EXPECT_EQ(ConnectAndWait(*attempt, remote_test::MakeConnection(c.ip, c.port, sshd_.user, sshd_.password)),
                  Session::FAILURE);
        EXPECT_EQ(attempt->GetLastErrorCode(), c.code) << c.ip << " " << c.port;
        EXPECT_EQ(attempt->GetErrorDescription(), c.text) << c.ip << " " << c.port;
    }
    // The refused text stays until the next failed TCP connect.
    EXPECT_EQ(session->GetErrorDescription(), "Failed to connect to the SSH server. Error code: 111 Connection refused.");

    // A connected session given other login data logs in anew instead of answering success.
    ASSERT_EQ(ConnectAndWait(*session, remote_test::GoodConnection(sshd_)), Session::SUCCESS);
    // Same host and user with another password: the connected session logs in again, fails, and is
    // left disconnected.
    EXPECT_EQ(ConnectAndWait(*session, remote_test::MakeConnection("127.0.0.1", sshd_.port, sshd_.user,
                                                                   "wrong-secret-1")),
              Session::FAILURE);
    EXPECT_EQ(session->GetLastErrorCode(), Session::AUTHORIZATION_FAILED);
    EXPECT_FALSE(session->IsConnected());
}

// ctrl+c during a sleeping and a flooding command: the reading ends within 5 s every time.
TEST_F(RemoteSshTest, TerminateEndsTheReadingOfSleepAndEndlessOutput)
{
    ASSERT_TRUE(remote_test::TrustSshd(sshd_));
    // Each command runs in 10 sessions at once. "sleep 30" blocks without output and "yes" floods
    // output, so both ways a read can hang are covered.
    for (const std::string command : {"sleep 30", "yes"}) {
        constexpr int kSessions = 10;
        std::vector<std::unique_ptr<Session>> sessions;
        std::vector<std::shared_ptr<remote_test::OutputCollector>> outputs;
        for (int i = 0; i < kSessions; ++i) {
            sessions.push_back(NewSession());
            ASSERT_EQ(ConnectAndWait(*sessions.back(), remote_test::GoodConnection(sshd_)), Session::SUCCESS) << i;
            // Shared with the output callback, so the collector lives as long as the session may
            // still call it.
            auto collector = std::make_shared<remote_test::OutputCollector>(4096);
            outputs.push_back(collector);
            sessions.back()->Exec(command, [collector](const std::string& chunk) { collector->Add(chunk); });
        }
        // The shells have the command once its echo is back.
        for (int i = 0; i < kSessions; ++i) {
            // Waits up to 10 s per session for the echo. A timeout does not fail the test;
            // Terminate is tried anyway.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (outputs[i]->Output().find(command) == std::string::npos &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        // Each flag is shared with its callback and is atomic, because the test thread polls it
        // while the callback sets it.
        std::vector<std::shared_ptr<std::atomic<bool>>> ended;
        // One start time for all ten sessions, so the whole batch must end within 5 s of the first
        // Terminate, not 5 s per session.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSessions; ++i) {
            auto flag = std::make_shared<std::atomic<bool>>(false);
            ended.push_back(flag);
            sessions[i]->Terminate([flag]() { *flag = true; });
        }
        for (int i = 0; i < kSessions; ++i) {
            while (!*ended[i] && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_TRUE(*ended[i]) << command << " session " << i;
        }
        // Only the first session is sampled: its chunk count must not grow in the 300 ms after its
        // reading ended.
        const int chunks = outputs[0]->Chunks();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(outputs[0]->Chunks(), chunks) << "output after the reading ended";
        // Each Disconnect fulfils its own promise, and each promise is waited on for up to 5 s.
        std::vector<std::shared_ptr<std::promise<void>>> disconnected;
        for (auto& session : sessions) {
            auto done = std::make_shared<std::promise<void>>();
            disconnected.push_back(done);
            session->Disconnect([done]() { done->set_value(); });
        }
        for (int i = 0; i < kSessions; ++i) {
            EXPECT_EQ(disconnected[i]->get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
            EXPECT_FALSE(sessions[i]->IsConnected());
        }
    }
}

// Terminate with no running command still calls its callback within 2 s. No login is made, but
// SetUp still skips the test when there is no sshd.
TEST_F(RemoteSshTest, TerminateOnAnIdleSessionOnlyCallsBack)
{
    auto session = NewSession();
    std::promise<void> done;
    session->Terminate([&done]() { done.set_value(); });
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(2)), std::future_status::ready);
}

// Exercises the known_hosts lookup without a server. It is given the file text, the host name and
// the key blob, and answers UNKNOWN, MATCH or CHANGED.
TEST(KnownHosts, LookUpOfPlainHashedAndOtherTypeEntries)
{
    // Two 51-byte blobs with the same 19-byte prefix that differ only in their 32 trailing bytes.
    const std::string key = std::string("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19) + std::string(32, '\x07');
    const std::string other = std::string("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19) + std::string(32, '\x08');
    // An entry line with the blob in base64.
    auto entry = [](const std::string& host, const std::string& blob) {
        std::string b64;
        const std::string table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        size_t i = 0;
        // Standard base64: each full 3-byte group becomes four 6-bit characters. A 51-byte blob is
        // 17 groups, giving 68 characters and no padding.
        for (; i + 2 < blob.size(); i += 3) {
            const unsigned v = (unsigned char)blob[i] << 16 | (unsigned char)blob[i + 1] << 8 | (unsigned char)blob[i + 2];
            b64 += table[v >> 18 & 63];
            b64 += table[v >> 12 & 63];
            b64 += table[v >> 6 & 63];
            b64 += table[v & 63];
        }
        // A leftover single byte gives two characters and "==". Two leftover bytes give three
        // characters and "=".
        if (blob.size() - i == 1) {
            const unsigned v = (unsigned char)blob[i] << 16;
            b64 += std::string(1, table[v >> 18 & 63]) + table[v >> 12 & 63] + "==";
        } else if (blob.size() - i == 2) {
            const unsigned v = (unsigned char)blob[i] << 16 | (unsigned char)blob[i + 1] << 8;
            b64 += std::string(1, table[v >> 18 & 63]) + table[v >> 12 & 63] + table[v >> 6 & 63] + "=";
        }
        // One known_hosts line: host field, key type, base64 key, newline.
        return host + " ssh-ed25519 " + b64 + "\n";
    };
    using tarnview::CheckKnownHost;
    using tarnview::KnownHostResult;
    // Port 22 gives the bare address; any other port gives the bracketed "[ip]:port" form.
    EXPECT_EQ(tarnview::KnownHostName("10.0.0.2", 2222), "[10.0.0.2]:2222");
    EXPECT_EQ(tarnview::KnownHostName("10.0.0.2", 22), "10.0.0.2");
    // An empty file knows no host.
    EXPECT_EQ(CheckKnownHost("", "[10.0.0.2]:2222", key), KnownHostResult::UNKNOWN);
    EXPECT_EQ(CheckKnownHost(entry("[10.0.0.2]:2222", key), "[10.0.0.2]:2222", key), KnownHostResult::MATCH);
    // The same host name with a different key is a changed key.
    EXPECT_EQ(CheckKnownHost(entry("[10.0.0.2]:2222", other), "[10.0.0.2]:2222", key), KnownHostResult::CHANGED);
    // The same key for another port or address says nothing about this one.
    EXPECT_EQ(CheckKnownHost(entry("[10.0.0.2]:2223", other) + entry("10.0.0.2", other), "[10.0.0.2]:2222", key),
              KnownHostResult::UNKNOWN);
    // Comments and blank lines are skipped, and a comma-separated host list is searched. The first
    // entry holds the other key yet the result is MATCH, so a matching entry anywhere wins over a
    // mismatching one.
    EXPECT_EQ(CheckKnownHost("# comment\n\n" + entry("a,[10.0.0.2]:2222", other) + entry("[10.0.0.2]:2222", key),
                             "[10.0.0.2]:2222", key),
              KnownHostResult::MATCH);
    // OpenSSH's hashed form of "[127.0.0.1]:2222" (salt and HMAC-SHA1 made with ssh-keygen -H).
    const std::string hashedHosts = remote_test::Run(
        "d=$(mktemp -d) && printf '%s' '" + entry("[127.0.0.1]:2222", key).substr(0, entry("[127.0.0.1]:2222", key).size() - 1) +
        "' > $d/kh && ssh-keygen -q -H -f $d/kh >/dev/null 2>&1 && cat $d/kh; rm -rf $d");
    // The entry is written without its newline and hashed by ssh-keygen -H in a temporary
    // directory. A result not starting with "|1|" means the tool did not hash it, and the test
    // stops.
    ASSERT_EQ(hashedHosts.rfind("|1|", 0), 0u) << hashedHosts;
    // A hashed entry matches only the host it was made for, and with another key it reports a
    // change.
    EXPECT_EQ(CheckKnownHost(hashedHosts, "[127.0.0.1]:2222", key), KnownHostResult::MATCH);
    EXPECT_EQ(CheckKnownHost(hashedHosts, "[127.0.0.1]:2223", key), KnownHostResult::UNKNOWN);
    EXPECT_EQ(CheckKnownHost(hashedHosts, "[127.0.0.1]:2222", other), KnownHostResult::CHANGED);
}

}  // namespace
