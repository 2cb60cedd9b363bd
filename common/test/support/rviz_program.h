#ifndef TARNVIEW_TEST_SUPPORT_RVIZ_PROGRAM_H
#define TARNVIEW_TEST_SUPPORT_RVIZ_PROGRAM_H

// The real rviz program on a saved configuration, as a user starts it: the configuration's
// frame, the program in a process group of its own with its output in a log file, the wait
// for it to come up, its end, and the plug-in errors in its log.

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <ros/service.h>
#include <rviz/config.h>

namespace tarnview_test {

// Fills `root` with the frame of a saved configuration: the "Displays" panel, fixed frame "map"
// and a 1400 x 900 window at the screen's corner. The caller adds its displays and tools to
// the returned "Visualization Manager" entry.
inline rviz::Config RvizConfigFrame(rviz::Config& root)
{
    rviz::Config panel = root.mapMakeChild("Panels").listAppendNew();
    panel.mapSetValue("Class", "rviz/Displays");
    panel.mapSetValue("Name", "Displays");
    rviz::Config manager = root.mapMakeChild("Visualization Manager");
    manager.mapSetValue("Class", "");
    manager.mapMakeChild("Global Options").mapSetValue("Fixed Frame", "map");
    rviz::Config window = root.mapMakeChild("Window Geometry");
    window.mapSetValue("Height", 900);
    window.mapSetValue("Width", 1400);
    window.mapSetValue("X", 0);
    window.mapSetValue("Y", 0);
    return manager;
}

// Forks and runs `rviz -d <config> __name:=<nodeName>` in a process group of its own, its
// standard output and error written to `log`. The child's id in the parent (-1 on failure).
inline pid_t StartRviz(const std::string& config, const std::string& nodeName, const std::string& log)
{
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        const std::string name = "__name:=" + nodeName;
        execlp("rviz", "rviz", "-d", config.c_str(), name.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// Waits up to a minute for the program to offer its "reload_shaders" service, which rviz does
// once its window and configuration are loaded, calling `pause` (a quarter of a second of
// serving events or of sleep) before each look. False when the time is up or the program
// ended by itself; `exited` tells the latter, with its wait status in `status`.
inline bool WaitForRviz(pid_t child, const std::string& nodeName, const std::function<void()>& pause, int& status,
                        bool& exited)
{
    exited = false;
    const std::string service = "/" + nodeName + "/reload_shaders";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        pause();
        if (waitpid(child, &status, WNOHANG) == child) {
            exited = true;
            return false;
        }
        if (ros::service::exists(service, false)) {
            return true;
        }
    }
    return false;
}

// Ends the program's process group: SIGINT, up to five seconds for it to end, then SIGKILL.
// `status` receives its wait status.
inline void StopRviz(pid_t child, int& status)
{
    kill(-child, SIGINT);
    for (int i = 0; i < 50 && waitpid(child, &status, WNOHANG) != child; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (kill(child, 0) == 0) {
        kill(-child, SIGKILL);
        waitpid(child, &status, 0);
    }
}

inline std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The log's lines that hold one of the error words and one of the words naming ours.
inline std::vector<std::string> LogLinesWithBoth(const std::string& log, const std::vector<std::string>& errorWords,
                                                 const std::vector<std::string>& ourWords)
{
    const auto holdsOne = [](const std::string& line, const std::vector<std::string>& words) {
        for (const std::string& word : words) {
            if (line.find(word) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    std::vector<std::string> lines;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (holdsOne(line, errorWords) && holdsOne(line, ourWords)) {
            lines.push_back(line);
        }
    }
    return lines;
}

// rviz's log lines that report a pluginlib failure or an error of a tarnview class.
inline std::vector<std::string> PluginErrors(const std::string& log)
{
    return LogLinesWithBoth(log, {"ERROR", "rror:", "ailed to load"}, {"tarnview", "luginlib"});
}

} // namespace tarnview_test

#endif
