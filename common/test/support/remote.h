#ifndef TARNVIEW_TEST_SUPPORT_REMOTE_H
#define TARNVIEW_TEST_SUPPORT_REMOTE_H

// Shared helpers of the remote commands' tests, which log in to the private sshd that
// tools/test_env.sh --sshd starts (user, password, port and tree in TARN_TEST_SSHD_*).

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <ros/ros.h>

#include "qbx_remote_commands_panel/connection.h"
#include "qbx_remote_commands_panel/session.h"

namespace remote_test {

inline std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

struct Sshd {
    std::string port = Env("TARN_TEST_SSHD_PORT");
    std::string user = Env("TARN_TEST_SSHD_USER");
    std::string password = Env("TARN_TEST_SSHD_PASSWORD");
    std::string root = Env("TARN_TEST_SSHD_ROOT");
    std::string pidFile = Env("TARN_TEST_SSHD_PIDFILE");
    std::string log = Env("TARN_TEST_SSHD_LOG");
    std::string hostKey = Env("TARN_TEST_SSHD_HOSTKEY");
    // The test user's uid (the user exists only in the sshd's copy of /etc).
    std::string Uid() const
    {
        struct stat info {};
        return ::stat((root + "/home/" + user).c_str(), &info) == 0 ? std::to_string(info.st_uid) : std::string("0");
    }
    bool Available() const { return !port.empty() && !user.empty() && !password.empty(); }
    std::string SkipReason() const
    {
        const std::string reason = Env("TARN_TEST_SSHD_SKIP");
        return reason.empty() ? std::string("no private sshd (run under tools/test_env.sh --sshd)") : reason;
    }
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return ::chmod(path.c_str(), mode) == 0 && !out.fail();
}

// Output of a shell command line run here (not on the sshd side).
inline std::string Run(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        output.append(buffer, n);
    }
    ::pclose(pipe);
    return output;
}

inline tarnview::Connection MakeConnection(const std::string& ip, const std::string& port, const std::string& user,
                                           const std::string& password)
{
    tarnview::Connection connection;
    connection.SetIp(ip);
    connection.SetPort(port);
    connection.SetUserName(user);
    connection.SetPassword(password);
    return connection;
}

inline tarnview::Connection GoodConnection(const Sshd& sshd)
{
    return MakeConnection("127.0.0.1", sshd.port, sshd.user, sshd.password);
}

// Connects and waits for the callback; FAILURE when it does not come in time.
inline tarnview::Session::Status ConnectAndWait(tarnview::Session& session, const tarnview::Connection& connection,
                                                int timeoutMs = 20000)
{
    auto done = std::make_shared<std::promise<tarnview::Session::Status>>();
    std::future<tarnview::Session::Status> result = done->get_future();
    session.Connect(connection, [done](const tarnview::Session::Status& status) { done->set_value(status); });
    if (result.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready) {
        return tarnview::Session::FAILURE;
    }
    return result.get();
}

// The output of one command up to and including the final message; empty on time-out.
class OutputCollector {
public:
    // Keeps at most `limit` bytes (the first ones) of the output; the final message is always kept.
    explicit OutputCollector(size_t limit = std::string::npos) : limit_(limit) {}
    void Add(const std::string& chunk)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (output_.size() < limit_) {
            output_ += chunk.substr(0, limit_ - output_.size());
        }
        ++chunks_;
        if (!finished_ && chunk.find("The command execution is finished: ") != std::string::npos) {
            finished_ = true;
            if (output_.size() >= limit_) {
                output_ += chunk;
            }
            finishedPromise_.set_value();
        }
    }
    bool WaitFinished(int timeoutMs)
    {
        return finishedFuture_.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
    }
    std::string Output() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return output_;
    }
    int Chunks() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return chunks_;
    }

private:
    mutable std::mutex mutex_;
    size_t limit_;
    std::string output_;
    int chunks_ = 0;
    bool finished_ = false;
    std::promise<void> finishedPromise_;
    std::future<void> finishedFuture_ = finishedPromise_.get_future();
};

inline std::string ExecAndWait(tarnview::Session& session, const std::string& command, int timeoutMs = 20000)
{
    auto collector = std::make_shared<OutputCollector>();
    session.Exec(command, [collector](const std::string& chunk) { collector->Add(chunk); });
    collector->WaitFinished(timeoutMs);
    return collector->Output();
}

inline std::string FinalMessage(const std::string& reason)
{
    return "\nThe command execution is finished: " + reason + "\n\n";
}

// Makes the sshd's host key trusted in the installation's known_hosts (a first login that
// is refused as unknown, then the trust call).
inline bool TrustSshd(const Sshd& sshd)
{
    std::unique_ptr<tarnview::Session> session(tarnview::SessionFactory::CreateSession());
    if (ConnectAndWait(*session, GoodConnection(sshd)) == tarnview::Session::SUCCESS) {
        session->Disconnect();
        return true;
    }
    return session->GetLastErrorCode() == tarnview::Session::HOST_KEY_UNKNOWN && session->TrustPresentedHostKey();
}

inline pid_t SshdPid(const Sshd& sshd)
{
    return static_cast<pid_t>(std::atoi(ReadFile(sshd.pidFile).c_str()));
}

// Replaces the sshd's host key by a new one (or by the given saved key) and makes sshd
// read it (SIGHUP; it re-executes itself with the same pid).
inline bool ReplaceHostKey(const Sshd& sshd, const std::string& privateKey = std::string(),
                           const std::string& publicKey = std::string())
{
    if (privateKey.empty()) {
        ::unlink(sshd.hostKey.c_str());
        ::unlink((sshd.hostKey + ".pub").c_str());
        Run("ssh-keygen -q -t ed25519 -N '' -C replaced -f '" + sshd.hostKey + "' >/dev/null 2>&1");
    } else {
        WriteFile(sshd.hostKey, privateKey, 0600);
        WriteFile(sshd.hostKey + ".pub", publicKey, 0644);
    }
    const pid_t pid = SshdPid(sshd);
    return pid > 0 && ::kill(pid, SIGHUP) == 0;
}

// The fingerprint that OpenSSH's own tool gives for the sshd's current host key.
inline std::string OpenSshFingerprint(const Sshd& sshd)
{
    const std::string line = Run("ssh-keygen -l -E sha256 -f '" + sshd.hostKey + ".pub'");
    const size_t start = line.find("SHA256:");
    return start == std::string::npos ? std::string() : line.substr(start, line.find(' ', start) - start);
}

}  // namespace remote_test

#endif
