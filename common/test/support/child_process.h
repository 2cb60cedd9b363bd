// Runs scenarios of a test program in child processes of their own: the logger reads
// its threshold and its root once per process, so every variant needs a fresh one.
//
// A test file registers scenarios with TARN_CHILD_SCENARIO(name) { ...; return rc; }
// and ends with TARN_CHILD_DISPATCH(). RunChild starts a copy of the test program
// (installed under a root of the test's choosing) that runs just that scenario.
#ifndef TARN_TEST_SUPPORT_CHILD_PROCESS_H
#define TARN_TEST_SUPPORT_CHILD_PROCESS_H

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The current process environment, which RunChild copies into each child.
extern char** environ;

namespace TarnTest {

inline std::map<std::string, std::function<int()>>& Scenarios()
{
    // A function-local static, so registrations made by static initializers find the map already
    // constructed.
    static std::map<std::string, std::function<int()>> scenarios;
    return scenarios;
}

struct ScenarioRegistration {
    // Registering a name that already exists replaces the earlier body.
    ScenarioRegistration(const std::string& name, std::function<int()> body) { Scenarios()[name] = std::move(body); }
};

struct ChildDispatch {
    // Runs during static initialization. In the parent the variable is unset and it returns. In a
    // child it runs the named scenario and exits, so gtest never runs there; an unknown name exits
    // with 99.
    ChildDispatch()
    {
        const char* name = std::getenv("TARN_CHILD_SCENARIO");
        if (name == nullptr) {
            return;
        }
        auto it = Scenarios().find(name);
        int rc = it == Scenarios().end() ? 99 : it->second();
        // Flushed so the scenario's output reaches the pipe before the process ends.
        std::cout.flush();
        std::exit(rc);
    }
};

// A fresh directory below the harness's work directory.
inline std::string MakeTempDir(const std::string& tag)
{
    const char* base = std::getenv("TARN_TEST_WORKDIR");
    // mkdtemp fills in the XXXXXX suffix in place, which is why the pattern is copied into a
    // writable, terminated buffer; on failure the result is empty.
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/" + tag + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        return std::string();
    }
    return std::string(buffer.data());
}

inline bool MakeDirs(const std::string& path)
{
    std::string partial;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        // Creates each prefix that ends before a slash, skipping the root slash at index 0, and
        // then the whole path. For "/a/b" that is "/a", then "/a/b", and an existing directory is
        // accepted.
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            partial = path.substr(0, i);
            if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return true;
}

// Copies the running test program to dir/name (dir created) and returns its path.
inline std::string InstallCopy(const std::string& dir, const std::string& name)
{
    if (!MakeDirs(dir)) {
        return std::string();
    }
    std::string target = dir + "/" + name;
    // /proc/self/exe is the running test program, so the copy holds the same scenarios.
    std::ifstream in("/proc/self/exe", std::ios::binary);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.close();
    // The stream state is checked after close, so a failed write or flush returns empty before
    // chmod makes the file executable.
    if (!out || chmod(target.c_str(), 0755) != 0) {
        return std::string();
    }
    return target;
}

struct ChildResult {
    int exitCode = -1;
    std::string out;
};

// Runs scenario in the program at path; env holds extra or changed variables, and a
// variable given with the value "\x01unset" is removed.
inline ChildResult RunChild(const std::string& path, const std::string& scenario,
                            const std::map<std::string, std::string>& env = {})
{
    ChildResult result;
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        std::size_t eq = entry.find('=');
        if (eq != std::string::npos) {
            merged[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    // Drops any inherited level, so a child's threshold comes only from env.
    merged.erase("QBX_TOOL_LOG_LEVEL");
    for (const auto& kv : env) {
        // This value removes the variable instead of setting it.
        if (kv.second == "\x01unset") {
            merged.erase(kv.first);
        } else {
            merged[kv.first] = kv.second;
        }
    }
    // Tells ChildDispatch in the child which scenario to run.
    merged["TARN_CHILD_SCENARIO"] = scenario;
    std::vector<std::string> entries;
    for (const auto& kv : merged) {
        entries.push_back(kv.first + "=" + kv.second);
    }
    std::vector<char*> envp;
    for (auto& entry : entries) {
        // The pointers refer into entries, which must stay alive until execve.
        envp.push_back(&entry[0]);
    }
    envp.push_back(nullptr);
    std::vector<char*> argv {const_cast<char*>(path.c_str()), nullptr};

    int pipeFds[2];
    // O_CLOEXEC closes both original descriptors on exec; the dup2 copy on stdout lacks the flag,
    // so only the child's stdout stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return result;
    }
    // Flushed so nothing buffered in the parent is copied into the forked child.
    std::cout.flush();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        execve(path.c_str(), argv.data(), envp.data());
        // Reached only if execve fails; _exit skips destructors and stream flushing in the forked
        // copy.
        _exit(127);
    }
    // The parent closes its write end so that read returns 0 once the child's stdout is closed.
    close(pipeFds[1]);
    char buffer[65536];
    ssize_t n;
    // Reads until end of file, retrying on EINTR and stopping on any other error.
    while ((n = read(pipeFds[0], buffer, sizeof(buffer))) != 0) {
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    // exitCode stays -1 if fork or waitpid failed or the child was ended by a signal.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

// A trailing newline yields no empty last line, while empty lines in between are kept: "a\n\nb\n"
// gives {"a", "", "b"}.
inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from parsing as a function declaration; a missing file
    // yields an empty string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace TarnTest

#define TARN_CHILD_CONCAT2(a, b) a##b
#define TARN_CHILD_CONCAT(a, b) TARN_CHILD_CONCAT2(a, b)
// Declares the scenario function, registers it under its stringized name through a static
// ScenarioRegistration, then opens its definition so the braces after the macro become its body.
#define TARN_CHILD_SCENARIO(name)                                                                   \
    static int TARN_CHILD_CONCAT(ChildScenario_, name)();                                           \
    static TarnTest::ScenarioRegistration TARN_CHILD_CONCAT(childScenarioRegistration_, name)(      \
        #name, &TARN_CHILD_CONCAT(ChildScenario_, name));                                          \
    static int TARN_CHILD_CONCAT(ChildScenario_, name)()
// Defines the static dispatcher; it must follow all scenarios in the file, as noted at its use.
#define TARN_CHILD_DISPATCH() static TarnTest::ChildDispatch tarnChildDispatch_

#endif
