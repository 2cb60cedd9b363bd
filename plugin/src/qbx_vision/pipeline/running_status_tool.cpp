/*
 * Turns the events a vision pipeline reports into one running state per second, chosen by
 * priority, and publishes it as a status text with a level. The OnDetected slots set flags under
 * the mutex. A QTimer started by Start calls RefreshRunningStatus every second, and that call
 * picks the first matching state from the flags. The chosen state object then calls back into the
 * tool to emit RunningStatusChanged, and every flag is cleared so the next second is judged only
 * on its own reports. The states are IppStatus subclasses numbered 1 to 8, and GetOverViewStatus
 * returns the current number.
 */
#include "qbx_vision/pipeline/running_status_tool.h"

namespace tarnview {
namespace {

constexpr int kStatusRefreshMilliseconds = 1000;
const QString kRunningStatusName = "Running Status";
const QString kWaitingDataText = "Waiting for data.";
const QString kInsufficientDataText =
    "No data for one or more selected items (Objects, Traffic Lights, Road Lines, Freespace Semantic Segmentation "
    "or MarkerArray).";
const QString kTooSmallQueueSizeText =
    "Some queues are full, possibly because the value of 'Timestamp Sync Queue Size' is too small.";
const QString kNoNormalDataText = "The timestamps of the received data entries are inconsistent, and the visualized "
                                  "perception data cannot be drawn on the image. ";
const QString kPerformanceProblemText =
    "The process of drawing a detection frame on a single-frame image takes more than 33 ms. This may cause frame "
    "loss. You can decrease the font size in 'Display effects', or use a computer with higher performance to avoid "
    "this problem.";
const QString kLowPerceptionFrequencyText =
    "The node is running. The frequency of the currently received visualized perception data is lower than the "
    "frequency of the image data, and the frequency of the output drawn image is the same as the frequency of the "
    "visualized perception data.";
const QString kUnstableDataText =
    "Timestamps of some data entries are inconsistent. The current data transmission is unstable.";
const QString kNormalText = "Running, Everything is normal.";

} // namespace

// The states: each one makes its tool emit its own report.
class RunningStatusTool::WaitingDataStatus : public IppStatus {
public:
    // Number 1 is also the fallback when no test matches, e.g. a second in which no data was sent,
    // nothing was discarded and no problem was reported.
    explicit WaitingDataStatus(RunningStatusTool* owner) : IppStatus(1, owner) {}
    void UpdateRunningStatus() override { tool->ChangeStatusToWaitingData(); }
};
class RunningStatusTool::InsufficientDataStatus : public IppStatus {
public:
    explicit InsufficientDataStatus(RunningStatusTool* owner) : IppStatus(2, owner) {}
    void UpdateRunningStatus() override { tool->ChangeStatusToInsufficientData(); }
};
class RunningStatusTool::TooSmallQueueSizeStatus : public IppStatus {
public:
    explicit TooSmallQueueSizeStatus(RunningStatusTool* owner) : IppStatus(3, owner) {}
    void UpdateRunningStatus() override { tool->ChangeStatusToTooSmallQueueSize(); }
};
class RunningStatusTool::NoNormalDataStatus : public IppStatus {
public:
    explicit NoNormalDataStatus(RunningStatusTool* owner) : IppStatus(4, owner) {}
    void UpdateRunningStatus() override { tool->ChangeStatusToNoNormalData(); }
};
class RunningStatusTool::HasPerformanceProblem : public IppStatus {
public:
    explicit HasPerformanceProblem(RunningStatusTool* owner) : IppStatus(5, owner) {}
    void UpdateRunningStatus() override { tool->ChangeStatusToHasPerformanceProblem(); }
};
class RunningStatusTool::LowPerceptionDataFrequency : public IppStatus {
public:
    explicit LowPerceptionDataFrequency(RunningStatusTool* owner) : IppStatus(6, owner) {}
    void UpdateRunningStatus() override { tool->ChangeStatusToLowPerceptionDataFrequency(); }
};
class RunningStatusTool::UnstableDataStatus : public IppStatus {
public:
    explicit UnstableDataStatus(RunningStatusTool* owner) : IppStatus(7, owner) {}
    void UpdateRunningStatus() override { tool->ChangeStatusToUnstableData(); }
};
class RunningStatusTool::NormalStatus : public IppStatus {
public:
    explicit NormalStatus(RunningStatusTool* owner) : IppStatus(8, owner) {}
    void UpdateRunningStatus() override { tool->ChangeStatusToNormal(); }
};

RunningStatusTool::RunningStatusTool() = default;

RunningStatusTool::~RunningStatusTool()
{
    delete timer;
}

void RunningStatusTool::Start()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The base state, number 0, emits nothing when updated; it stands until the first tick
        // replaces it with a numbered state.
        currentStatus = std::make_unique<IppStatus>(0, this);
    }
    // A repeated Start drops the previous timer so that only one ticks. Deleting a child QObject
    // also removes it from its parent, so this delete and Qt's parent cleanup never both free it.
    delete timer;
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &RunningStatusTool::RefreshRunningStatus);
    timer->start(kStatusRefreshMilliseconds);
}

int RunningStatusTool::GetOverViewStatus() const
{
    std::lock_guard<std::mutex> lock(mutex);
    // Returns 0 before Start and from Start until the first refresh has run.
    return currentStatus ? currentStatus->GetNumber() : 0;
}

bool RunningStatusTool::IsNoNormalDataStatus(bool perceptionDiscarded, bool imageDiscarded, bool sent)
{
    // Something was discarded and nothing reached the output during the second.
    return (perceptionDiscarded || imageDiscarded) && !sent;
}

bool RunningStatusTool::IsInsufficientDataStatus(bool empty)
{
    return empty;
}

bool RunningStatusTool::IsTooSmallQueueSizeStatus(bool empty, bool full)
{
    // A queue reported full counts only when the empty flag is not set at refresh time.
    return full && !empty;
}

bool RunningStatusTool::IsLowPerceptionDataFrequency(bool perceptionDiscarded, bool imageDiscarded, bool sent)
{
    // Images were dropped while perception data was not, and output still went out.
    return imageDiscarded && sent && !perceptionDiscarded;
}

bool RunningStatusTool::IsUnstableDataStatus(bool perceptionDiscarded, bool sent)
{
    // Perception data was dropped, yet output still went out.
    return perceptionDiscarded && sent;
}

bool RunningStatusTool::IsNormalStatus(bool perceptionDiscarded, bool imageDiscarded, bool sent)
{
    return sent && !perceptionDiscarded && !imageDiscarded;
}

void RunningStatusTool::OnDetectedQueueFull()
{
    std::lock_guard<std::mutex> lock(mutex);
    queueFull = true;
}

void RunningStatusTool::OnDetectedQueueEmpty()
{
    std::lock_guard<std::mutex> lock(mutex);
    queueEmpty = true;
}

void RunningStatusTool::OnDetectedDiscardPerceptionData()
{
    std::lock_guard<std::mutex> lock(mutex);
    perceptionDataDiscarded = true;
    // Each discard or send clears queueEmpty, so an empty report counts only if no discard or send
    // followed it in the same second.
    queueEmpty = false;
}

void RunningStatusTool::OnDetectedDiscardImageData()
{
    std::lock_guard<std::mutex> lock(mutex);
    imageDataDiscarded = true;
    queueEmpty = false;
}

void RunningStatusTool::OnDetectedDataSend()
{
    std::lock_guard<std::mutex> lock(mutex);
    dataSent = true;
    queueEmpty = false;
}

void RunningStatusTool::OnDetectedPerformanceProblem()
{
    std::lock_guard<std::mutex> lock(mutex);
    performanceProblem = true;
}

void RunningStatusTool::RefreshRunningStatus()
{
    // The lock is held through the emit. A slot connected directly to RunningStatusChanged
    // therefore runs under it and must not call the tool's locking methods, because std::mutex is
    // not recursive.
    std::lock_guard<std::mutex> lock(mutex);
    UpdateCurrentStatus();
    // The signal is emitted on every tick, not only when the state changes.
    currentStatus->UpdateRunningStatus();
    SetFlagToInitialStatus();
}

void RunningStatusTool::UpdateCurrentStatus()
{
    const bool p = perceptionDataDiscarded;
    const bool i = imageDataDiscarded;
    const bool s = dataSent;
    std::unique_ptr<IppStatus> next;
    // The order below is the priority: the first test that holds wins. Example: perception
    // discarded, images not, data sent, queue neither empty nor full, no performance report. The
    // first four tests fail, IsLowPerceptionDataFrequency needs imageDiscarded and fails, and
    // IsUnstableDataStatus holds, giving state 7.
    if (IsNoNormalDataStatus(p, i, s)) {
        next = std::make_unique<NoNormalDataStatus>(this);
    } else if (IsInsufficientDataStatus(queueEmpty)) {
        next = std::make_unique<InsufficientDataStatus>(this);
    } else if (IsTooSmallQueueSizeStatus(queueEmpty, queueFull)) {
        next = std::make_unique<TooSmallQueueSizeStatus>(this);
    } else if (performanceProblem) {
        next = std::make_unique<HasPerformanceProblem>(this);
    } else if (IsLowPerceptionDataFrequency(p, i, s)) {
        next = std::make_unique<LowPerceptionDataFrequency>(this);
    } else if (IsUnstableDataStatus(p, s)) {
        next = std::make_unique<UnstableDataStatus>(this);
    } else if (IsNormalStatus(p, i, s)) {
        next = std::make_unique<NormalStatus>(this);
    } else {
        next = std::make_unique<WaitingDataStatus>(this);
    }
    // An object with the same number is kept rather than replaced; the states carry no data beyond
    // their number.
    if (!currentStatus || currentStatus->GetNumber() != next->GetNumber()) {
        currentStatus = std::move(next);
    }
}

void RunningStatusTool::SetFlagToInitialStatus()
{
    // The flags are cleared after each decision while still under the refresh lock, so reports
    // during the next second start from false.
    queueEmpty = false;
    queueFull = false;
    perceptionDataDiscarded = false;
    imageDataDiscarded = false;
    dataSent = false;
    performanceProblem = false;
}

void RunningStatusTool::Report(rviz::StatusProperty::Level level, const QString& text)
{
    emit RunningStatusChanged(level, kRunningStatusName, text);
}

void RunningStatusTool::ChangeStatusToWaitingData()
{
    Report(rviz::StatusProperty::Warn, kWaitingDataText);
}

void RunningStatusTool::ChangeStatusToInsufficientData()
{
    // Missing data and unusable timestamps are reported as errors; the normal state is Ok and
    // every other state is a warning.
    Report(rviz::StatusProperty::Error, kInsufficientDataText);
}

void RunningStatusTool::ChangeStatusToTooSmallQueueSize()
{
    Report(rviz::StatusProperty::Warn, kTooSmallQueueSizeText);
}

void RunningStatusTool::ChangeStatusToNoNormalData()
{
    Report(rviz::StatusProperty::Error, kNoNormalDataText);
}

void RunningStatusTool::ChangeStatusToHasPerformanceProblem()
{
    Report(rviz::StatusProperty::Warn, kPerformanceProblemText);
}

void RunningStatusTool::ChangeStatusToLowPerceptionDataFrequency()
{
    Report(rviz::StatusProperty::Warn, kLowPerceptionFrequencyText);
}

void RunningStatusTool::ChangeStatusToUnstableData()
{
    Report(rviz::StatusProperty::Warn, kUnstableDataText);
}

void RunningStatusTool::ChangeStatusToNormal()
{
    Report(rviz::StatusProperty::Ok, kNormalText);
}

} // namespace tarnview
