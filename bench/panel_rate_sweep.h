#ifndef TARN_BENCH_PANEL_RATE_SWEEP_H
#define TARN_BENCH_PANEL_RATE_SWEEP_H

// The rate sweep of the panel benchmarks: one topic published by another process at 10, 100
// and 1000 Hz for some seconds each while a panel shows it in an rviz host (render panel
// updating at rviz's 30 Hz), and the same time of the empty host first. Per phase: the GUI
// thread's CPU time over the wall time, the whole process's CPU time over the wall time,
// rviz's frame time (from one Ogre frame start to the next) p50 and p95, and how much of the
// slowest frames (those at or above the p95) the GUI thread spent working: little work in a
// slow frame means the thread waited for a core, not for its own work.
//
//   RateSweep<custom::VehicleStatus> sweep("/bench/vehicle", MakeMessage);  // before ROS and Qt
//   ...EnsureRosAndQt, host...
//   sweep.Empty(seconds); make the panel; sweep.Run(rate, seconds, count) for each rate.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <OgreFrameListener.h>
#include <OgreRoot.h>
#include <ros/ros.h>

#include "display_phase_timing.h"
#include "support/rviz_test_host.h"

namespace bench_sweep {

using Clock = std::chrono::steady_clock;

inline double ProcessCpu()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Milliseconds from one Ogre frame start to the next, and the GUI thread's CPU time in each.
class FrameIntervals : public Ogre::FrameListener {
public:
    bool frameStarted(const Ogre::FrameEvent&) override
    {
        const Clock::time_point now = Clock::now();
        const double cpu = bench_support::ThreadCpuSeconds();
        if (started) {
            intervals.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            busy.push_back((cpu - lastCpu) * 1000.0);
        }
        last = now;
        lastCpu = cpu;
        started = true;
        return true;
    }
    void Clear()
    {
        intervals.clear();
        busy.clear();
        started = false;
    }
    // The GUI thread's mean CPU share of the frames at or above the p95.
    double SlowBusyShare() const
    {
        const double p95 = Percentile(0.95);
        double wall = 0;
        double cpu = 0;
        for (std::size_t i = 0; i < intervals.size(); ++i) {
            if (intervals[i] >= p95) {
                wall += intervals[i];
                cpu += busy[i];
            }
        }
        return wall > 0 ? cpu / wall : 0.0;
    }
    double Percentile(double p) const
    {
        if (intervals.empty()) {
            return 0.0;
        }
        std::vector<double> sorted = intervals;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t at = std::min(sorted.size() - 1, static_cast<std::size_t>(p * (sorted.size() - 1) + 0.5));
        return sorted[at];
    }
    std::size_t Count() const { return intervals.size(); }

private:
    std::vector<double> intervals;
    std::vector<double> busy;
    Clock::time_point last;
    double lastCpu = 0;
    bool started = false;
};

struct Phase {
    int rate = 0;
    double guiShare = 0;      // GUI thread CPU / wall
    double processShare = 0;  // process CPU / wall
    double frameP50 = 0;
    double frameP95 = 0;
    double slowBusy = 0;  // GUI thread CPU / wall within the frames at or above the p95
    long published = 0;
    long received = -1;  // as the panel counted them; -1 when not known
};

// The publisher child: forked before this process becomes a ROS node; told the rate over a
// pipe (0 stops, -1 ends it), it answers each new rate with the number published since the last.
template <typename Message>
class RateSweep {
public:
    RateSweep(const std::string& topic, std::function<Message(uint32_t)> make)
    {
        if (pipe(commands) != 0 || pipe(replies) != 0) {
            std::perror("pipe");
            std::exit(1);
        }
        child = fork();
        if (child == 0) {
            close(commands[1]);
            close(replies[0]);
            Publish(topic, make);
        }
        close(commands[0]);
        close(replies[1]);
    }

    ~RateSweep()
    {
        Tell(-1);
        close(commands[1]);
        close(replies[0]);
        if (child > 0) {
            waitpid(child, nullptr, 0);
        }
    }

    void Attach()
    {
        frames = new FrameIntervals();
        Ogre::Root::getSingleton().addFrameListener(frames);
    }

    // The empty host for the given seconds.
    Phase Empty(double seconds) { return Measure(0, seconds, nullptr); }

    // The rate for the given seconds after a second of warm-up; counted() (may be null) is the
    // panel's running count of received messages.
    Phase Run(int rate, double seconds, const std::function<long()>& counted)
    {
        return Measure(rate, seconds, counted);
    }

    static void PrintHeader(const char* what)
    {
        std::printf("\nrate sweep: %s\n", what);
        std::printf("%-24s %10s %10s %10s %10s %10s %10s %10s\n", "phase", "GUI CPU %", "proc CPU %", "frame p50",
                    "frame p95", "slow busy%", "published", "received");
    }
    static void Print(const char* name, const Phase& p)
    {
        char received[32];
        if (p.received >= 0) {
            std::snprintf(received, sizeof received, "%ld", p.received);
        } else {
            std::snprintf(received, sizeof received, "-");
        }
        std::printf("%-24s %10.1f %10.1f %10.1f %10.1f %10.1f %10ld %10s\n", name, p.guiShare * 100.0,
                    p.processShare * 100.0, p.frameP50, p.frameP95, p.slowBusy * 100.0, p.published, received);
        std::fflush(stdout);
    }

private:
    Phase Measure(int rate, double seconds, const std::function<long()>& counted)
    {
        auto& host = tarnview_test::RvizTestHost::Get();
        Tell(rate);
        ReadReply();
        if (rate > 0) {
            host.ProcessEvents(1000);
        }
        const long count0 = counted ? counted() : 0;
        Tell(rate);  // restarts the child's count
        ReadReply();
        frames->Clear();
        const double thread0 = bench_support::ThreadCpuSeconds();
        const double process0 = ProcessCpu();
        const Clock::time_point wall0 = Clock::now();
        host.ProcessEvents(static_cast<int>(seconds * 1000));
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        Phase p;
        p.rate = rate;
        p.guiShare = (bench_support::ThreadCpuSeconds() - thread0) / wall;
        p.processShare = (ProcessCpu() - process0) / wall;
        p.frameP50 = frames->Percentile(0.5);
        p.frameP95 = frames->Percentile(0.95);
        p.slowBusy = frames->SlowBusyShare();
        Tell(0);
        p.published = ReadReply();
        // What was on its way when the publisher stopped.
        host.ProcessEvents(500);
        if (counted) {
            p.received = counted() - count0;
        }
        return p;
    }

    void Tell(int32_t rate) { (void)!write(commands[1], &rate, sizeof rate); }

    long ReadReply()
    {
        int64_t value = 0;
        pollfd in {replies[0], POLLIN, 0};
        if (poll(&in, 1, 15000) > 0 && read(replies[0], &value, sizeof value) == sizeof value) {
            return static_cast<long>(value);
        }
        return -1;
    }

    [[noreturn]] void Publish(const std::string& topic, const std::function<Message(uint32_t)>& make)
    {
        int argc = 0;
        ros::init(argc, nullptr, "bench_rate_sweep_publisher", ros::init_options::NoSigintHandler);
        ros::NodeHandle handle;
        ros::Publisher publisher = handle.advertise<Message>(topic, 1000);
        int32_t rate = 0;
        int64_t published = 0;
        uint32_t seq = 0;
        Clock::time_point next = Clock::now();
        for (;;) {
            // With no rate, wait for a command; otherwise only look.
            pollfd in {commands[0], POLLIN, 0};
            if (poll(&in, 1, rate > 0 ? 0 : 1000) > 0) {
                int32_t command = 0;
                if (read(commands[0], &command, sizeof command) != sizeof command || command < 0) {
                    _exit(0);
                }
                (void)!write(replies[1], &published, sizeof published);
                published = 0;
                rate = command;
                next = Clock::now();
            }
            if (rate <= 0) {
                continue;
            }
            publisher.publish(make(++seq));
            ++published;
            next += std::chrono::nanoseconds(1000000000LL / rate);
            const Clock::time_point now = Clock::now();
            if (now - next > std::chrono::milliseconds(100)) {
                next = now;  // far behind (the machine is loaded): no burst to catch up
            }
            std::this_thread::sleep_until(next);
        }
    }

    int commands[2] = {-1, -1};
    int replies[2] = {-1, -1};
    pid_t child = -1;
    FrameIntervals* frames = nullptr;  // Ogre keeps a pointer; lives as long as the process
};

// The phases at 10, 100 and 1000 Hz, printed as "<label> <rate> Hz".
template <typename Message>
void RunRates(RateSweep<Message>& sweep, const std::string& label, double seconds, const std::function<long()>& counted)
{
    for (int rate : {10, 100, 1000}) {
        const std::string name = label + " " + std::to_string(rate) + " Hz";
        RateSweep<Message>::Print(name.c_str(), sweep.Run(rate, seconds, counted));
    }
}

// The seconds per phase (argument after "sweep", default 10).
inline double SweepSeconds(int argc, char** argv, int at)
{
    return argc > at ? std::max(1.0, std::atof(argv[at])) : 10.0;
}

}  // namespace bench_sweep

#endif
