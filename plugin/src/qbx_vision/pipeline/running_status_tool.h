/*
 * Declares the once-a-second status aggregator for a vision pipeline. Six OnDetected slots feed
 * flags, RefreshRunningStatus turns them into one IppStatus subclass, and RunningStatusChanged
 * carries that state's level and text out. The state classes are only declared here, and each
 * calls back into its matching ChangeStatusTo method. The predicates are static and take the flags
 * as arguments, so they can be checked without a timer or an instance.
 */
#ifndef TARNVIEW_QBX_VISION_PIPELINE_RUNNING_STATUS_TOOL_H
#define TARNVIEW_QBX_VISION_PIPELINE_RUNNING_STATUS_TOOL_H

#include <memory>
#include <mutex>

#include <QObject>
#include <QString>
#include <QTimer>
#include <rviz/properties/status_property.h>

namespace tarnview {

// Collects what a vision item's node reported during each second and once a second
// decides and reports one overall running state ("Running Status").
class RunningStatusTool : public QObject {
    Q_OBJECT
public:
    // Base of the states: a number read through GetNumber and a non-owning pointer back to the
    // tool. This base class does nothing when updated, and Start uses it with number 0.
    class IppStatus {
    public:
        IppStatus(int number, RunningStatusTool* owner) : statusNumber(number), tool(owner) {}
        virtual ~IppStatus() = default;
        virtual void UpdateRunningStatus() {}
        int GetNumber() const { return statusNumber; }

    protected:
        int statusNumber;
        RunningStatusTool* tool;
    };
    class WaitingDataStatus;
    class InsufficientDataStatus;
    class TooSmallQueueSizeStatus;
    class NoNormalDataStatus;
    class HasPerformanceProblem;
    class LowPerceptionDataFrequency;
    class UnstableDataStatus;
    class NormalStatus;

    RunningStatusTool();
    ~RunningStatusTool() override;

    void Start();
    int GetOverViewStatus() const;

    static bool IsNoNormalDataStatus(bool perceptionDiscarded, bool imageDiscarded, bool dataSent);
    static bool IsInsufficientDataStatus(bool queueEmpty);
    static bool IsTooSmallQueueSizeStatus(bool queueEmpty, bool queueFull);
    static bool IsLowPerceptionDataFrequency(bool perceptionDiscarded, bool imageDiscarded, bool dataSent);
    static bool IsUnstableDataStatus(bool perceptionDiscarded, bool dataSent);
    static bool IsNormalStatus(bool perceptionDiscarded, bool imageDiscarded, bool dataSent);

    void ChangeStatusToWaitingData();
    void ChangeStatusToInsufficientData();
    void ChangeStatusToTooSmallQueueSize();
    void ChangeStatusToNoNormalData();
    void ChangeStatusToHasPerformanceProblem();
    void ChangeStatusToLowPerceptionDataFrequency();
    void ChangeStatusToUnstableData();
    void ChangeStatusToNormal();

signals:
    // name is the same string on every emit; level and text depend on the state.
    void RunningStatusChanged(rviz::StatusProperty::Level level, const QString& name, const QString& text);

public slots:
    void OnDetectedQueueFull();
    void OnDetectedQueueEmpty();
    void OnDetectedDiscardPerceptionData();
    void OnDetectedDiscardImageData();
    void OnDetectedDataSend();
    void OnDetectedPerformanceProblem();
    void RefreshRunningStatus();

private:
    void UpdateCurrentStatus();
    void SetFlagToInitialStatus();
    void Report(rviz::StatusProperty::Level level, const QString& text);

    // Set by the slots and cleared on every refresh; queueEmpty is also cleared by discard and
    // send reports.
    bool queueEmpty = false;
    bool queueFull = false;
    bool perceptionDataDiscarded = false;
    bool imageDataDiscarded = false;
    bool dataSent = false;
    bool performanceProblem = false;
    // Null until Start; after that it is replaced only when the decided number changes.
    std::unique_ptr<IppStatus> currentStatus;
    // Guards every flag and currentStatus; it is mutable so that GetOverViewStatus, which is
    // const, can lock it.
    mutable std::mutex mutex;
    // Created by Start and deleted by the destructor or by the next Start.
    QTimer* timer = nullptr;
};

} // namespace tarnview

#endif
