/*
 * Turns per-input message counts into frequencies, and per-frame processing times into an average,
 * once a second. Start creates a count and a mutex for each monitored input and starts a
 * one-second timer. The receive slots add to the counts and to the time sum. Each timeout moves
 * the counts into frequencies, zeroes them, and emits one frequency per input. When frames were
 * timed, it also emits their average processing time.
 */
#include "qbx_vision/pipeline/frequency_tool.h"

namespace tarnview {
namespace {

constexpr int kRefreshMilliseconds = 1000;

} // namespace

// inputs is kept as a reference to the caller's vector, so that vector must outlive the tool.
FrequencyTool::FrequencyTool(const std::vector<MessageId>& monitoredInputs) : inputs(monitoredInputs) {}

FrequencyTool::~FrequencyTool()
{
    delete timer;
}

void FrequencyTool::Start()
{
    for (const MessageId id : inputs) {
        if (counts.find(id) == counts.end()) {
            counts[id] = 0;
            countMutexes[id] = std::make_unique<std::mutex>();
        }
    }
    // A repeated Start replaces the old timer instead of adding a second one.
    delete timer;
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &FrequencyTool::RefreshFrequency);
    timer->start(kRefreshMilliseconds);
}

void FrequencyTool::OnMessageReceived(MessageId id)
{
    auto mutex = countMutexes.find(id);
    if (mutex == countMutexes.end()) {
        // An id not prepared by Start gets its own count and mutex here. It is counted but never
        // reported, since reports go only over inputs.
        mutex = countMutexes.emplace(id, std::make_unique<std::mutex>()).first;
    }
    std::lock_guard<std::mutex> lock(*mutex->second);
    ++counts[id];
}

void FrequencyTool::OnDetectedSingleFrameProcessingTime(float milliseconds)
{
    std::lock_guard<std::mutex> lock(processingTimeMutex);
    processingTimeSum += milliseconds;
    ++processedFrames;
}

void FrequencyTool::RefreshFrequency()
{
    std::lock_guard<std::mutex> lock(processingTimeMutex);
    CollectFrequenciesFromCounts();
    UpdateHzStatus();
    UpdatePerformanceStatus();
}

void FrequencyTool::CollectFrequenciesFromCounts()
{
    for (auto& entry : counts) {
        std::lock_guard<std::mutex> lock(*countMutexes[entry.first]);
        // The timer fires every 1000 ms, so the count is the rate: 30 messages in the window read
        // as 30 Hz.
        frequencies[entry.first] = entry.second;
        entry.second = 0;
    }
}

void FrequencyTool::UpdateHzStatus()
{
    const auto frequencyOf = [this](MessageId id) -> unsigned int {
        auto found = frequencies.find(id);
        // An input with no recorded count reports 0.
        return found == frequencies.end() ? 0U : found->second;
    };
    for (const MessageId id : inputs) {
        emit FrequencyChanged(id, frequencyOf(id));
    }
}

void FrequencyTool::UpdatePerformanceStatus()
{
    // With no timed frames nothing is emitted, and the last average stays.
    if (processedFrames == 0) {
        return;
    }
    averageProcessingTime = processingTimeSum / static_cast<float>(processedFrames);
    processingTimeSum = 0.0F;
    processedFrames = 0;
    emit ProcessingTimeChanged(averageProcessingTime);
    // Example: 90 ms over 3 frames averages 30 ms, which is under the 33 ms threshold. 120 ms over
    // 3 frames averages 40 ms and also emits DetectedPerformanceProblem.
    if (averageProcessingTime > performanceThreshold) {
        emit DetectedPerformanceProblem();
    }
}

} // namespace tarnview
