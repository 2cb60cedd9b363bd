/*
 * Runs the `tarn` executable as a child process for tests, picks loopback ports for it and reads
 * its log. Start forks and execs the binary with stdout and stderr sent to a per-start log file,
 * and StartServer adds the address arguments and waits until that file holds the listening line.
 * Output, Count and WaitForLog all reread the whole file on each call, so they see everything the
 * child has written so far. Wait and Interrupt reap the child and clear the stored pid; the
 * destructor kills and reaps any child that is still stored.
 */
#include "support/tarn_process.h"

#include "support/test_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace tarn_test {

namespace {
using Clock = std::chrono::steady_clock;
// Numbers each log file within this process; together with the pid in the name, two starts never
// share a file.
std::atomic<int> g_counter {0};
}  // namespace

uint16_t FreePort()
{
    // Ports the kernel hands out by itself (the ephemeral range, from 32768 up) are also taken
    // by ROS's own connections of every test running in parallel, so a port that was free a
    // moment ago may be gone when tarn binds it. Pick from below that range instead, at random,
    // and keep the first one that binds.
    static thread_local std::mt19937 random(std::random_device {}() ^ static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> pick(20000, 32000);
    // Each attempt uses a fresh socket that is closed right after the bind test, so the port is
    // only known to be free at that moment; after 200 failed draws the result is 0.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(pick(random)));
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        if (bound) {
            return ntohs(address.sin_port);
        }
    }
    return 0;
}

int ServerSocketOf(const TarnProcess& tarn, const TestClient& client, int timeoutMs)
{
    sockaddr_in local {};
    socklen_t length = sizeof(local);
    if (::getsockname(client.Fd(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return -1;
    }
    // The accept line names the client's own port, which is the local port of the client's socket,
    // so it identifies this connection among several.
    const std::string prefix =
        "Accepted a visual application node from 127.0.0.1:" + std::to_string(ntohs(local.sin_port)) + " on socket [";
    if (!tarn.WaitForLog(prefix, timeoutMs)) {
        return -1;
    }
    const std::string out = tarn.Output();
    // The socket number runs from the end of the prefix to the next ']'.
    const size_t at = out.find(prefix) + prefix.size();
    return std::stoi(out.substr(at, out.find(']', at) - at));
}

TarnProcess::~TarnProcess()
{
    // Kills and reaps the child so no zombie or stray server outlives the test.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool TarnProcess::Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env)
{
    const char* bin = std::getenv("TARN_BIN");
    if (bin == nullptr) {
        return false;
    }
    const char* workdir = std::getenv("TARN_TEST_WORKDIR");
    // The file name is built, e.g. "/tmp/tarn_output_4321_0.log" for the first start of process
    // 4321 without TARN_TEST_WORKDIR.
    outputPath_ = std::string(workdir != nullptr ? workdir : "/tmp") + "/tarn_output_" +
                  std::to_string(::getpid()) + "_" + std::to_string(g_counter++) + ".log";
    // O_CLOEXEC closes only this descriptor at exec; the child's copies made by dup2 onto stdout
    // and stderr stay open in tarn.
    const int out = ::open(outputPath_.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (out < 0) {
        return false;
    }
    std::vector<std::string> words {bin};
    words.insert(words.end(), args.begin(), args.end());
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out);
        return false;
    }
    // Child: the environment entries are set after fork, so they reach tarn but not the test
    // process.
    if (pid == 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        for (const auto& entry : env) {
            ::setenv(entry.first.c_str(), entry.second.c_str(), 1);
        }
        std::vector<char*> argv;
        // argv points into `words`, which stays alive until execv replaces the process.
        for (auto& w : words) {
            argv.push_back(const_cast<char*>(w.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(bin, argv.data());
        ::_exit(127);
    }
    ::close(out);
    pid_ = pid;
    return true;
}

bool TarnProcess::StartServer(uint16_t port, const std::vector<std::string>& extra,
                              const std::map<std::string, std::string>& env, int timeoutMs)
{
    std::vector<std::string> args {"-i", "127.0.0.1", "-p", std::to_string(port)};
    args.insert(args.end(), extra.begin(), extra.end());
    return Start(args, env) && WaitForLog("TCP listening port[" + std::to_string(port) + "]", timeoutMs);
}

std::string TarnProcess::Output() const
{
    std::ifstream in(outputPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t TarnProcess::Count(const std::string& text) const
{
    const std::string output = Output();
    size_t count = 0;
    // Counts non-overlapping matches: "aa" in "aaaa" is found at 0 and 2, giving 2.
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

bool TarnProcess::WaitForLog(const std::string& text, int timeoutMs, size_t times) const
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        // Checks before the deadline, so `times` of 0 or a line already written returns true even
        // with a time-out of 0.
        if (Count(text) >= times) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int TarnProcess::Wait(int timeoutMs)
{
    if (pid_ <= 0) {
        return -1000;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Once the child is reaped, the pid is cleared, so Running is false and the destructor
            // sends nothing; on time-out the pid is kept.
            pid_ = -1;
            if (WIFEXITED(status)) {
                return WEXITSTATUS(status);
            }
            // -999 marks a status that is neither a normal exit nor a signal.
            return WIFSIGNALED(status) ? -WTERMSIG(status) : -999;
        }
        if (Clock::now() >= deadline) {
            return -1000;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int TarnProcess::Interrupt(int timeoutMs)
{
    if (pid_ <= 0) {
        return -1000;
    }
    ::kill(pid_, SIGINT);
    return Wait(timeoutMs);
}

}  // namespace tarn_test
