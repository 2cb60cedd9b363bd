#ifndef TARN_COMMON_CPU_USAGE_HANDLER_H
#define TARN_COMMON_CPU_USAGE_HANDLER_H

#include <cstdint>
#include <mutex>
#include <string>

#include "common/module_log.h"

namespace Tarn {

// Busy share of all processors between two samples of the first line of "/proc/stat"
// (user, nice, system, idle, iowait, irq, softirq). Usage is a fraction in [0.0, 1.0];
// when none can be computed the threshold is reported instead. Sampling operations
// run on one thread per object; GetSystemCpuUsage may be called from any thread.
class CpuUsageHandler {
public:
    // Failed readings are logged as `log`'s lines.
    explicit CpuUsageHandler(const tarnview::ModuleLog& log) noexcept : log_(log) {}

    // The value reported as usage whenever none can be computed (1.0 by default).
    void InitCpuUsageThreshold(double threshold);
    // Takes a sample; the next calculation measures from here.
    void UpdateCpuTimeRecord();
    // Takes a sample and computes the usage of the interval since the previous one.
    // An unreadable sample or inconsistent counters set the stat error.
    void CalculateCpuUsage();
    double GetSystemCpuUsage() const;
    bool IsCpuStatError() const;

    // Reads another file in place of "/proc/stat"; for tests only.
    void SetStatFilePathForTest(const std::string& path) { statFilePath_ = path; }

private:
    // Reads one sample into the current counters (the old ones become the previous);
    // false, with all counters unchanged, when the file cannot be opened or read.
    bool TakeSample();

    const tarnview::ModuleLog log_;
    mutable std::mutex mutex_;
    uint64_t prevIdleTime_ = 0;
    uint64_t curIdleTime_ = 0;
    uint64_t prevIowaitTime_ = 0;
    uint64_t curIowaitTime_ = 0;
    uint64_t prevTotalTime_ = 0;
    uint64_t curTotalTime_ = 0;
    double usage_ = 0.0;
    bool statError_ = false;
    double threshold_ = 1.0;
    std::string statFilePath_ = "/proc/stat";
    uint32_t counterNum_ = 7;
    uint32_t idleIndex_ = 3;
    uint32_t iowaitIndex_ = 4;
};

}  // namespace Tarn

#endif
