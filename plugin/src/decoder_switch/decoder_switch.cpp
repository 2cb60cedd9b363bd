/*
 * Runs the decoder switch flow of an rviz tool: activate asks how many decoders exist, lets the
 * user pick a mode, publishes it, gathers one report per decoder, shows the outcome and stores the
 * selection in an rviz property. Each wait is a nested Qt event loop on the GUI thread. It ends on
 * a signal or a 500 ms timer. The subscriber callbacks run on rviz's threaded queue. They write
 * atomics or the mutex-guarded result map, then emit the signal that ends the wait. A one-second
 * timer keeps sampling CPU usage so the warning check can read a recent value.
 */
#include "decoder_switch/decoder_switch.h"

#include <exception>
#include <new>

#include <QEventLoop>
#include <QIcon>
#include <QTimer>
#include <pluginlib/class_list_macros.hpp>
#include <rviz/display_context.h>
#include <rviz/properties/int_property.h>
#include <rviz/tool_manager.h>

#include "common/logger.h"
#include "common/plugin_helpers.h"
#include "common/utils.h"
#include "decoder_switch/decoder_switch_dialogs.h"
#include "decoder_switch/decoder_switch_log.h"

namespace tarnview {

namespace {

// The catch-all handlers pass nullptr here, because they have no std::exception to hand over.
void LogException(const std::exception* error)
{
    LogDecoderSwitch.Exception(error);
}

}  // namespace

DecoderSwitch::DecoderSwitch()
    : iconPath(":/qss/resource/icons/switching_decoder.png"),
      toolName("Decoder Switch"),
      highUsageWarning("The CPU usage is high. Switching the decoding mode of all QBX Vision decoders from hardware "
                       "to software will increase the CPU usage and frame freezing of the Tarn interface.\nAre you "
                       "sure you want to proceed?"),
      usageUnavailableWarning("The CPU usage cannot be obtained. Switching may cause frame freezing.\nAre you sure "
                              "you want to proceed?"),
      publishingNode(""),
      subscribingNode("")
{
    // rviz's Tool leaves its context unset until initialize().
    context_ = nullptr;
}

DecoderSwitch::~DecoderSwitch()
{
    // No answer may reach this object once its destruction has begun: shutting the
    // subscribers down waits for a callback in progress.
    countSubscriber.shutdown();
    reportSubscriber.shutdown();
    inquiryPublisher.shutdown();
    modePublisher.shutdown();
    delete selectionProperty;
    delete warningDialog;
    delete resultDialog;
    delete selectDialog;
}

void DecoderSwitch::onInitialize()
{
    // operator new calls this handler whenever an allocation fails.
    std::set_new_handler(Tarn::HandleMemoryException);
    selectionProperty = new rviz::IntProperty("Decoder Selection", 0,
                                              "The property to save the decoder selection of the switch.",
                                              getPropertyContainer());
    // Both publishers are created unlatched, so a message only reaches subscribers that already
    // exist.
    inquiryPublisher = publishingNode.advertise<custom::DecoderInfo>("/inquire_decoder_number", queueSize, false);
    modePublisher = publishingNode.advertise<custom::DecoderInfo>("/decoder_selection_mode", queueSize, false);
    // This must come before the subscribe calls below, because a subscription takes the node
    // handle's queue at the moment it is created.
    subscribingNode.setCallbackQueue(context_->getThreadedQueue());
    countSubscriber =
        subscribingNode.subscribe("/decoder_number", queueSize, &DecoderSwitch::StatisticsDecoderNumber, this);
    reportSubscriber = subscribingNode.subscribe("/decoder_information", queueSize,
                                                 &DecoderSwitch::StatisticsDecoderInformation, this);
    cpuUsageHandler.InitCpuUsageThreshold(cpuUsageThreshold);
    cpuUsageHandler.UpdateCpuTimeRecord();
    cpuTimer = new QTimer(this);
    connect(cpuTimer, &QTimer::timeout, this, &DecoderSwitch::CalculateCpuUsage);
    // Sampling runs every 1000 ms for the tool's whole life, not only while a flow is running.
    cpuTimer->start(static_cast<int>(cpuSamplingIntervalMs));
    setIcon(QIcon(iconPath));
    setName(toolName);
    warningDialog = new DecoderMessageBoxAlarm(nullptr);
    resultDialog = new DecoderMessageBoxDetail(nullptr);
    selectDialog = new DecoderTypeSelectDlg();
    // The property is still 0 unless a configuration has already set it; a later load reaches the
    // dialog through ChangeTheButtonContent.
    selectDialog->SetSelectType(static_cast<unsigned>(selectionProperty->getInt()));
    connect(selectionProperty, SIGNAL(changed()), this, SLOT(ChangeTheButtonContent()));
}

void DecoderSwitch::activate()
{
    // selectDialog is null until onInitialize has run, so picking the tool before then does
    // nothing.
    if (flowRunning || selectDialog == nullptr) {
        return;
    }
    flowRunning = true;
    // The count must be known first, because the switch step compares collected reports against
    // it. SaveSwitchResult then writes the dialog's selection into the property whether the user
    // applied, cancelled or declined.
    try {
        UpdateDecoderNumber();
        SwitchDecoderSelectionMode();
        SaveSwitchResult();
    } catch (const std::exception& error) {
        LogException(&error);
    } catch (...) {
        LogException(nullptr);
    }
    // Every exception is caught above, so the flag is always cleared and the tool can run again.
    flowRunning = false;
}

void DecoderSwitch::deactivate() {}

int DecoderSwitch::processMouseEvent(rviz::ViewportMouseEvent& /*event*/)
{
    // Any mouse event in the viewport hands control back to the interact tool.
    SetInteractToolAsDefaultTool();
    return Render | Finished;
}

void DecoderSwitch::CalculateCpuUsage()
{
    cpuUsageHandler.CalculateCpuUsage();
}

void DecoderSwitch::ChangeTheButtonContent()
{
    // Only the first change (normally the loaded configuration) reaches the dialog; the
    // dialog's selection is what every later activation writes back.
    if (selectionSynchronised) {
        return;
    }
    selectDialog->SetSelectType(static_cast<unsigned>(selectionProperty->getInt()));
    selectionSynchronised = true;
}

void DecoderSwitch::WaitFor(void (DecoderSwitch::*signal)(), const std::function<void()>& start)
{
    // Loop and connections exist before the request goes out, so that an answer on the
    // callback thread can never come before the loop listens.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // The signal is emitted on the callback thread while the loop lives on the GUI thread, so quit
    // reaches the loop through its event queue.
    connect(this, signal, &loop, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    start();
    timer.start(static_cast<int>(replyWaitMs));
    loop.exec();
}

void DecoderSwitch::UpdateDecoderNumber()
{
    // Count answers are only accepted between these two writes; StatisticsDecoderNumber drops any
    // that arrive outside them.
    waitingForCount = true;
    WaitFor(&DecoderSwitch::ReceiveDecoderNumInfo, [this]() { InquireDecoderNumber(); });
    waitingForCount = false;
}

void DecoderSwitch::InquireDecoderNumber()
{
    // The count is reset before asking, so if nobody answers within 500 ms it stays 0 and the
    // switch step takes its no-decoder path.
    decoderCount = 0;
    custom::DecoderInfo inquiry;
    inquiry.isInquiring = true;
    inquiryPublisher.publish(inquiry);
}

void DecoderSwitch::StatisticsDecoderNumber(const custom::DecoderInfo& message)
{
    try {
        if (!waitingForCount) {
            return;
        }
        // Each accepted answer overwrites the count, so the last one to arrive before the wait
        // closes wins.
        decoderCount = message.decoderNum;
        emit ReceiveDecoderNumInfo();
    } catch (const std::exception& error) {
        LogException(&error);
    } catch (...) {
        LogException(nullptr);
    }
}

void DecoderSwitch::SwitchDecoderSelectionMode()
{
    // 1 means Apply; on Cancel or close nothing is published.
    if (selectDialog->ExecSelectDlg() != 1) {
        return;
    }
    if (decoderCount == 0) {
        // Nobody to report, but vision items created later start in the mode.
        PublishDecoderSetting();
        return;
    }
    // When the warning is declined, the dialog goes back to the saved property value, and
    // SaveSwitchResult then writes that same value back.
    if (IsNeededToDisplayWarning() && !DisplayWarningPanel()) {
        selectDialog->SetSelectType(static_cast<unsigned>(selectionProperty->getInt()));
        return;
    }
    // Clearing before publishing means completion counts only this run's reports.
    ClearDecoderSwitchResult();
    WaitFor(&DecoderSwitch::ReceiveAllDecodersInfo, [this]() { PublishDecoderSetting(); });
    // The result dialog shows whatever arrived, which is fewer than the count if the 500 ms timer
    // ended the wait.
    ShowDecodersSwitchResult();
}

bool DecoderSwitch::IsNeededToDisplayWarning()
{
    // With the 0.5 threshold, usage 0.7 warns only when the target is software decoding. If usage
    // could not be read, any target warns.
    if (selectDialog->GetSelectType() == static_cast<unsigned>(custom::DecoderInfo::SOFTWARE_DECODING_MODE) &&
        cpuUsageHandler.GetSystemCpuUsage() > cpuUsageThreshold) {
        return true;
    }
    return cpuUsageHandler.IsCpuStatError();
}

bool DecoderSwitch::DisplayWarningPanel()
{
    warningDialog->SetPromptingMessage(cpuUsageHandler.IsCpuStatError() ? usageUnavailableWarning
                                                                        : highUsageWarning);
    return warningDialog->ExecDecoderMessageBox();
}

void DecoderSwitch::ClearDecoderSwitchResult()
{
    std::lock_guard<std::mutex> lock(resultMutex);
    switchResults.clear();
}

void DecoderSwitch::PublishDecoderSetting()
{
    try {
        custom::DecoderInfo setting;
        setting.targetMode = static_cast<int32_t>(selectDialog->GetSelectType());
        modePublisher.publish(setting);
    } catch (const std::exception& error) {
        LogException(&error);
    } catch (...) {
        LogException(nullptr);
    }
}

void DecoderSwitch::StatisticsDecoderInformation(const custom::DecoderInfo& message)
{
    try {
        bool complete = false;
        {
            std::lock_guard<std::mutex> lock(resultMutex);
            // The first report of a topic stays.
            switchResults.emplace(message.decoderTopic.data, message.resultCode);
            complete = switchResults.size() == static_cast<size_t>(decoderCount.load());
        }
        if (complete) {
            // The signal is emitted after the lock is released. A fourth report makes the size 4,
            // not 3, so the signal is not emitted again.
            emit ReceiveAllDecodersInfo();
        }
    } catch (const std::exception& error) {
        LogException(&error);
    } catch (...) {
        LogException(nullptr);
    }
}

void DecoderSwitch::ShowDecodersSwitchResult()
{
    // The property is set first, because the dialog reads the mode back from it.
    selectionProperty->setValue(selectDialog->GetSelectType());
    std::map<std::string, int> results;
    {
        std::lock_guard<std::mutex> lock(resultMutex);
        // The copy is taken under the lock, so the modal dialog below never holds the mutex while
        // late reports keep arriving.
        results.insert(switchResults.begin(), switchResults.end());
    }
    resultDialog->SetDecoderMessage(static_cast<unsigned>(selectionProperty->getInt()), results);
    resultDialog->ExecDecoderMessageBox();
}

void DecoderSwitch::SaveSwitchResult()
{
    selectionProperty->setValue(selectDialog->GetSelectType());
}

void DecoderSwitch::SetInteractToolAsDefaultTool()
{
    // context_ is null until initialize, so an early mouse event sets no default tool.
    rviz::ToolManager* tools = context_ != nullptr ? context_->getToolManager() : nullptr;
    if (tools != nullptr) {
        tools->setDefaultTool(GetInteractToolButton(tools));
    }
}

}  // namespace tarnview

// Registers the class with pluginlib as an rviz::Tool.
PLUGINLIB_EXPORT_CLASS(tarnview::DecoderSwitch, rviz::Tool)
