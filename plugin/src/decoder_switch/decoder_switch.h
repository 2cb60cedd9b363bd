#ifndef TARNVIEW_DECODER_SWITCH_DECODER_SWITCH_H
#define TARNVIEW_DECODER_SWITCH_DECODER_SWITCH_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <QString>
#include <custom/DecoderInfo.h>
#include <ros/node_handle.h>
#include <ros/publisher.h>
#include <ros/subscriber.h>
#include <rviz/tool.h>

#include "common/cpu_usage_handler.h"
#include "decoder_switch/decoder_switch_log.h"

class QTimer;

namespace rviz {
class IntProperty;
}  // namespace rviz

namespace tarnview {

class DecoderTypeSelectDlg;
class DecoderMessageBoxAlarm;
class DecoderMessageBoxDetail;

// rviz tool that switches every camera decoder of every vision display at once.
// Picking it asks the vision items how many decoders exist ("/inquire_decoder_number",
// answers on "/decoder_number"), lets the user choose the mode, sends it on
// "/decoder_selection_mode" and collects one report per decoder from
// "/decoder_information" for the result dialog. The waits are nested event loops on the
// GUI thread: the vision items answer from rviz's update queue, which those loops keep
// serving. The answers reach this tool on rviz's threaded callback queue.
class DecoderSwitch : public rviz::Tool {
    Q_OBJECT
public:
    DecoderSwitch();
    ~DecoderSwitch() override;

    void activate() override;
    void deactivate() override;
    int processMouseEvent(rviz::ViewportMouseEvent& event) override;
    void onInitialize() override;

    rviz::IntProperty* GetSelectionProperty() const { return selectionProperty; }
    DecoderTypeSelectDlg* GetSelectDialog() const { return selectDialog; }
    DecoderMessageBoxAlarm* GetWarningDialog() const { return warningDialog; }
    DecoderMessageBoxDetail* GetResultDialog() const { return resultDialog; }
    Tarn::CpuUsageHandler& GetCpuUsageHandler() { return cpuUsageHandler; }
    QTimer* GetCpuTimer() const { return cpuTimer; }
    bool IsFlowRunning() const { return flowRunning; }

signals:
    // Emitted on the callback thread: a count answer was taken during the count wait.
    void ReceiveDecoderNumInfo();
    // Emitted on the callback thread: as many reports as decoders were counted.
    void ReceiveAllDecodersInfo();

private slots:
    void CalculateCpuUsage();
    void ChangeTheButtonContent();

private:
    void UpdateDecoderNumber();
    void InquireDecoderNumber();
    void StatisticsDecoderNumber(const custom::DecoderInfo& message);
    void SwitchDecoderSelectionMode();
    bool IsNeededToDisplayWarning();
    bool DisplayWarningPanel();
    void ClearDecoderSwitchResult();
    void PublishDecoderSetting();
    void StatisticsDecoderInformation(const custom::DecoderInfo& message);
    void ShowDecodersSwitchResult();
    void SaveSwitchResult();
    void SetInteractToolAsDefaultTool();
    // Runs a nested event loop until `signal` arrives or the reply wait has passed.
    void WaitFor(void (DecoderSwitch::*signal)(), const std::function<void()>& start);

    const uint32_t queueSize = 30;
    const uint32_t replyWaitMs = 500;
    const uint32_t cpuSamplingIntervalMs = 1000;
    const QString iconPath;
    const double cpuUsageThreshold = 0.5;
    const QString toolName;
    const QString highUsageWarning;
    const QString usageUnavailableWarning;
    // GUI thread: the property, the dialogs, the timer and the flow's state.
    rviz::IntProperty* selectionProperty = nullptr;
    ros::NodeHandle publishingNode;
    // Its callbacks run on rviz's threaded queue.
    ros::NodeHandle subscribingNode;
    ros::Publisher modePublisher;
    ros::Publisher inquiryPublisher;
    ros::Subscriber reportSubscriber;
    ros::Subscriber countSubscriber;
    // Written on the GUI thread, read on the callback thread.
    std::atomic<bool> waitingForCount {false};
    // Written on the callback thread, read on the GUI thread.
    std::atomic<uint8_t> decoderCount {0};
    // Guarded by resultMutex: written on the callback thread, copied on the GUI thread.
    std::map<std::string, int32_t> switchResults;
    std::mutex resultMutex;
    Tarn::CpuUsageHandler cpuUsageHandler{LogDecoderSwitch};
    QTimer* cpuTimer = nullptr;
    bool selectionSynchronised = false;
    DecoderMessageBoxAlarm* warningDialog = nullptr;
    DecoderMessageBoxDetail* resultDialog = nullptr;
    DecoderTypeSelectDlg* selectDialog = nullptr;
    // True from the start of activate until its last dialog closes: picking the tool
    // again meanwhile must not start a second flow inside the first.
    bool flowRunning = false;
};

}  // namespace tarnview

#endif
