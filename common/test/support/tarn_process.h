#ifndef TARN_TEST_SUPPORT_TARN_PROCESS_H
#define TARN_TEST_SUPPORT_TARN_PROCESS_H

// Runs the real `tarn` executable (path in the environment variable TARN_BIN) as a child process
// of the test, with its standard output and error captured in a file of the test's work directory.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarn_test {

// A TCP port on 127.0.0.1 that was free a moment ago.
uint16_t FreePort();

class TarnProcess;
class TestClient;
// The server's socket number of a connected client, from the server's accept line (waited for up
// to timeoutMs); -1 when the line does not come.
int ServerSocketOf(const TarnProcess& tarn, const TestClient& client, int timeoutMs = 5000);

class TarnProcess {
public:
    TarnProcess() = default;
    ~TarnProcess();  // kills a process still running
    TarnProcess(const TarnProcess&) = delete;
    TarnProcess& operator=(const TarnProcess&) = delete;

    // Starts TARN_BIN with the arguments (the program name is added). Extra environment entries
    // are set in the child only, e.g. {"QBX_TOOL_LOG_LEVEL", "Debug"}.
    bool Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});
    // Starts "tarn -i 127.0.0.1 -p <port> [extra...]" and waits for its "TCP listening port[" line.
    bool StartServer(uint16_t port, const std::vector<std::string>& extra = {},
                     const std::map<std::string, std::string>& env = {}, int timeoutMs = 15000);

    // Everything the process has written so far.
    std::string Output() const;
    size_t Count(const std::string& text) const;
    // Waits until the output holds the text at least `times` times.
    bool WaitForLog(const std::string& text, int timeoutMs, size_t times = 1) const;

    // Waits for the process to end; its exit status (0..255), -(signal) when killed by a signal,
    // or -1000 on time-out (the process keeps running).
    int Wait(int timeoutMs);
    // Sends SIGINT and waits as Wait does.
    int Interrupt(int timeoutMs);
    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string outputPath_;
};

}  // namespace tarn_test

#endif
