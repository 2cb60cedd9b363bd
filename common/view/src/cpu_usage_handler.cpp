/*
 * Samples the aggregate CPU counters in a stat file and turns the change between two samples into
 * a busy fraction. TakeSample reads a label and then counterNum_ counters, sums them, and picks
 * idle and iowait by index. It then moves the current sample into the previous slot.
 * CalculateCpuUsage takes a sample and then, under mutex_, derives usage_ and statError_ from the
 * deltas. The two getters read those fields under the same mutex, and usage_ falls back to
 * threshold_ whenever no figure can be formed.
 */
#include "common/cpu_usage_handler.h"

#include <fstream>
#include <limits>

#include "common/logger.h"

namespace Tarn {
namespace {
constexpr uint64_t kMaxCount = std::numeric_limits<uint64_t>::max();
}  // namespace

void CpuUsageHandler::InitCpuUsageThreshold(double threshold)
{
    std::lock_guard<std::mutex> lock(mutex_);
    threshold_ = threshold;
}

// Only moves the sample window forward, so the next CalculateCpuUsage measures from here. A failed
// read is ignored, and the old records then stay in place.
void CpuUsageHandler::UpdateCpuTimeRecord()
{
    (void)TakeSample();
}

bool CpuUsageHandler::TakeSample()
{
    std::ifstream file(statFilePath_);
    if (!file.is_open()) {
        log_(Error, "Failed to open " + statFilePath_);
        return false;
    }
    std::string label;
    if (!(file >> label)) {
        log_(Error, "Failed to read stat from " + statFilePath_);
        return false;
    }
    uint64_t total = 0;
    uint64_t idle = 0;
    uint64_t iowait = 0;
    for (uint32_t i = 0; i < counterNum_; ++i) {
        uint64_t value = 0;
        if (!(file >> value)) {
            // A line with fewer counters than expected is not a usable sample.
            log_(Error, "Failed to read stat from " + statFilePath_);
            return false;
        }
        // Stops summing at the first counter that would overflow the total. Later counters are not
        // read, and an idle or iowait counter after that point stays 0 for this sample.
        if (value > kMaxCount - total) {
            break;
        }
        total += value;
        if (i == idleIndex_) {
            idle = value;
        } else if (i == iowaitIndex_) {
            iowait = value;
        }
    }
    // The newest sample becomes the previous one, so each successful read covers the interval
    // since the last successful read.
    prevIdleTime_ = curIdleTime_;
    prevIowaitTime_ = curIowaitTime_;
    prevTotalTime_ = curTotalTime_;
    curIdleTime_ = idle;
    curIowaitTime_ = iowait;
    curTotalTime_ = total;
    return true;
}

void CpuUsageHandler::CalculateCpuUsage()
{
    const bool sampled = TakeSample();

    std::lock_guard<std::mutex> lock(mutex_);
    // Reset first, so that every early return below reports the threshold. Only a return from a
    // failed read, an overflow or a backwards step also raises statError_.
    usage_ = threshold_;
    statError_ = false;
    if (!sampled) {
        // No fresh sample: the figures of an older interval would pass for current.
        statError_ = true;
        return;
    }
    // If no time has passed or the total went backwards, there is no interval to measure: the
    // threshold is reported without an error.
    if (curTotalTime_ <= prevTotalTime_) {
        return;
    }
    // Guards the idle + iowait sums formed just below against wrapping past 2^64 - 1.
    if (curIdleTime_ > kMaxCount - curIowaitTime_ || prevIdleTime_ > kMaxCount - prevIowaitTime_) {
        statError_ = true;
        return;
    }
    const uint64_t curIdleSum = curIdleTime_ + curIowaitTime_;
    const uint64_t prevIdleSum = prevIdleTime_ + prevIowaitTime_;
    if (curIdleSum < prevIdleSum) {
        statError_ = true;
        return;
    }
    // Example: a previous total of 1000 with an idle sum of 600, and a current total of 1200 with
    // an idle sum of 650, give idleDelta 50 and totalDelta 200, so usage is 1 - 50/200 = 0.75.
    const uint64_t idleDelta = curIdleSum - prevIdleSum;
    const uint64_t totalDelta = curTotalTime_ - prevTotalTime_;
    if (idleDelta > totalDelta) {
        statError_ = true;
        log_(Debug,
             "Failed to read stat from " + statFilePath_ + ". current cpu time : " + std::to_string(curTotalTime_) +
                 " last cpu time: " + std::to_string(prevTotalTime_) +
                 " current idle time: " + std::to_string(curIdleTime_) +
                 " last idle time: " + std::to_string(prevIdleTime_) +
                 " current iowait time: " + std::to_string(curIowaitTime_) +
                 " last iowait time: " + std::to_string(prevIowaitTime_));
        return;
    }
    // A wholly idle interval (idleDelta == totalDelta) is 0 % busy.
    usage_ = 1.0 - static_cast<double>(idleDelta) / static_cast<double>(totalDelta);
}

double CpuUsageHandler::GetSystemCpuUsage() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return usage_;
}

bool CpuUsageHandler::IsCpuStatError() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return statError_;
}

}  // namespace Tarn
