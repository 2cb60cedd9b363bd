#ifndef TARN_BENCH_DISPLAY_PHASE_TIMING_H
#define TARN_BENCH_DISPLAY_PHASE_TIMING_H

// The measurement of the display benchmarks: the GUI thread's CPU time per message and
// Ogre's mean frame time over a phase of messages published at a fixed rate, and the median
// over the rounds of a phase.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <OgreFrameListener.h>
#include <QApplication>

namespace bench_support {

using Clock = std::chrono::steady_clock;

inline double ThreadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Time between Ogre's frame start and frame end, averaged.
class FrameTimer : public Ogre::FrameListener {
public:
    bool frameStarted(const Ogre::FrameEvent&) override
    {
        start = Clock::now();
        return true;
    }
    bool frameEnded(const Ogre::FrameEvent&) override
    {
        total += std::chrono::duration<double>(Clock::now() - start).count();
        ++frames;
        return true;
    }
    void Clear()
    {
        total = 0;
        frames = 0;
    }
    double MeanMs() const { return frames > 0 ? total * 1000.0 / frames : 0.0; }

private:
    Clock::time_point start;
    double total = 0;
    long frames = 0;
};

struct Sample {
    double cpuMsPerMessage = 0;
    double frameMs = 0;
};

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// One phase: `messages` calls of `publish` (none for an empty one), one every `period`, with
// Qt's events served in between as rviz's GUI thread serves them.
inline Sample RunPhase(FrameTimer& frameTimer, int messages, std::chrono::milliseconds period,
                       const std::function<void()>& publish)
{
    frameTimer.Clear();
    const double cpu0 = ThreadCpuSeconds();
    for (int i = 0; i < messages; ++i) {
        const auto next = Clock::now() + period;
        if (publish) {
            publish();
        }
        while (Clock::now() < next) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    Sample s;
    s.cpuMsPerMessage = (ThreadCpuSeconds() - cpu0) * 1000.0 / messages;
    s.frameMs = frameTimer.MeanMs();
    return s;
}

}  // namespace bench_support

#endif
