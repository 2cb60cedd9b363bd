/*
 * Runs the decoder performance evaluation behind the dialog. A queue of (decoder, format) pairs is
 * worked off one pair at a time; each pair runs passes of several parallel channels, and
 * processData picks each next channel count from the previous pass until it reports no further
 * pass. The result of the last successful pass is then shown and recorded. Two timers sample CPU
 * usage and poll for progress and timeouts only while isDecoding is set, and passSerial makes
 * channel reports from an earlier pass harmless. When the queue is empty the counts are written to
 * the history and HasDecodeHistoryRecord is emitted.
 */
#include "qbx_vision/evaluation/evaluate_manager.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include <QPushButton>
#include <QRect>

#include "common/logger.h"
#include "qbx_vision/evaluation/evaluate_dialog.h"
#include "qbx_vision/evaluation/evaluation_channel.h"
#include "qbx_vision/qbx_vision_log.h"

namespace tarnview {
namespace {

// After sorting descending, this many of the lowest samples are dropped before averaging.
constexpr size_t kDroppedCpuSamples = 40;

} // namespace

EvaluateManager::EvaluateManager(QWidget* parent) : QWidget(parent)
{
    // Default channel factories; sampleCpuPercent is left unset, so CPU usage comes from
    // cpuUsageHandler.
    channelSource.create = []() -> std::unique_ptr<EvaluationChannel> {
        return std::make_unique<DecodePerformanceEvaluate>(nullptr);
    };
    // A throwaway channel probes which decoder devices are available.
    channelSource.checkDevices = [](std::map<int, bool>& devices) {
        DecodePerformanceEvaluate probe(nullptr);
        probe.CheckDecoderDevice(devices);
    };
}

EvaluateManager::~EvaluateManager()
{
    Clear();
}

void EvaluateManager::Initialize()
{
    InitTarnPath();
    history.Initialize(tarnPath);
    if (!history.ParseConfigFile()) {
        LogVision(Tarn::Error, "Failed to parse the JSON file");
    }
    // Deleting any earlier dialog and resetting the timers lets Initialize be run again without
    // leaving duplicates.
    delete dialog;
    dialog = new EvaluateDialog(this);
    dialog->Initialize();
    InitConnection();
    streamLoader.Initialize(tarnPath);
    cpuTimer.reset();
    updateTimer.reset();
    cpuTimer = std::make_unique<QTimer>(this);
    updateTimer = std::make_unique<QTimer>(this);
    connect(cpuTimer.get(), &QTimer::timeout, this, &EvaluateManager::UpdateCpuUsage);
    connect(updateTimer.get(), &QTimer::timeout, this, &EvaluateManager::Update);
}

void EvaluateManager::InitTarnPath()
{
    // An empty path leaves the history unusable, because EvaluateHistory::Initialize returns early
    // on an empty root.
    nodeHandle.getParam("tarnPath", tarnPath);
    if (tarnPath.empty()) {
        LogVision(Tarn::Error, "Failed to get tarn path.");
    }
}

void EvaluateManager::InitConnection()
{
    // Buttons are matched by the object names the dialog gives them: the Evaluate button starts a
    // run and the notice's No closes the notice; renaming either in the dialog breaks this wiring.
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->objectName() == "evaluateButton") {
            connect(button, &QPushButton::clicked, this, &EvaluateManager::PrepareForEvaluate);
        } else if (button->objectName() == "cancelButton") {
            connect(button, &QPushButton::clicked, this, &EvaluateManager::ContinueEvaluate);
        }
    }
    connect(dialog, SIGNAL(NoticeOkButtonSignal()), this, SLOT(StopEvaluate()));
}

void EvaluateManager::InitEvaluateMethodBox()
{
    // Devices are probed and records copied only on the first opening that finds devices; later
    // openings reuse both.
    if (!deviceStates.empty()) {
        return;
    }
    channelSource.checkDevices(deviceStates);
    decodeHistoryRecords = history.GetEvaluateRecords();
    dialog->InitDecodeBoxState(deviceStates, decodeHistoryRecords);
}

bool EvaluateManager::ExecDisplayDialog()
{
    if (dialog == nullptr) {
        return false;
    }
    InitEvaluateMethodBox();
    dialog->setGeometry(QRect(745, 245, 480, 540));
    // exec blocks in a modal loop until the dialog closes; true means it was accepted.
    return dialog->exec() != 0;
}

bool EvaluateManager::AreTimersActive() const
{
    return (cpuTimer && cpuTimer->isActive()) || (updateTimer && updateTimer->isActive());
}

void EvaluateManager::PrepareForEvaluate()
{
    // An emptied queue goes to the dialog, and whatever it holds afterwards is what gets loaded
    // and evaluated.
    evaluateQueue = std::queue<std::pair<int, int>>();
    dialog->SetEvaluatingInfo(evaluateQueue);
    // On a load failure the dialog lists the missing files, and neither the timers nor any channel
    // start.
    if (!streamLoader.Load(evaluateQueue)) {
        dialog->SetFailedInfo(streamLoader.GetDataLoadChecker());
        return;
    }
    dialog->SetEvaluateButtonProperty(true);
    processData.InitProcessData(decodeLoops, static_cast<uint32_t>(evaluateQueue.size()));
    cpuSamples.clear();
    cpuTimer->start(static_cast<int>(cpuInterval));
    updateTimer->start(static_cast<int>(updateInterval));
    StartDecodePerformanceEvaluate();
}

void EvaluateManager::ContinueEvaluate()
{
    dialog->RejectNoticeDialog();
}

void EvaluateManager::StartDecodePerformanceEvaluate()
{
    // Also reached at once when the queue was empty from the start, which finishes right away.
    if (evaluateQueue.empty()) {
        DecodePerformanceEvaluateFinished();
        return;
    }
    currentDecoder = evaluateQueue.front().first;
    currentFormat = evaluateQueue.front().second;
    evaluateQueue.pop();
    videoData = streamLoader.GetVideoStream(static_cast<FormatType>(currentFormat));
    processData.InitDecodeNums();
    evaluateRecords.clear();
    dialog->UpdateEvaluateStatus(currentDecoder, currentFormat, STATE_EVALUATING);
    InitMultiChannelDecode();
}

void EvaluateManager::InitMultiChannelDecode()
{
    isDecoding = false;
    processData.Clear();
    // Samples of a pass that failed or timed out must not weigh on this one.
    cpuSamples.clear();
    ClearDecoders();
    // ClearDecoders has just incremented passSerial; each connection captures this value, so
    // reports from earlier passes' channels are ignored.
    const uint64_t serial = passSerial;
    for (uint16_t i = 0; i < processData.GetDecodeNums(); ++i) {
        EvaluationChannel* channel = (channels[i] = channelSource.create()).get();
        // Connected before the channel starts, so that no report can come too early.
        connect(channel, &EvaluationChannel::DecodeThreadFinished, this, [this, serial](bool isDecodeSuccess) {
            if (serial == passSerial) {
                SingleChannelDecodeFinished(isDecodeSuccess);
            }
        });
        // A channel that fails to start ends the pass as a failure, so processData chooses the
        // next channel count or the pair ends.
        if (!channel->Initialize(currentDecoder, videoData, static_cast<int>(decodeLoops))) {
            TerminateEvaluate();
            return;
        }
    }
    // Takes a CPU time baseline before isDecoding lets the timers start sampling.
    cpuUsageHandler.UpdateCpuTimeRecord();
    isDecoding = true;
}

void EvaluateManager::UpdateCpuUsage()
{
    if (!isDecoding) {
        return;
    }
    if (channelSource.sampleCpuPercent) {
        cpuSamples.push_back(channelSource.sampleCpuPercent());
        return;
    }
    cpuUsageHandler.CalculateCpuUsage();
    // The system usage is a fraction; scaling by 100 keeps the samples in percent.
    cpuSamples.push_back(cpuUsageHandler.GetSystemCpuUsage() * 100.0);
}

void EvaluateManager::Update()
{
    if (!isDecoding) {
        return;
    }
    // A pass that runs too long is treated like a failed one.
    if (processData.UpdateOverTimes(updateInterval)) {
        TerminateEvaluate();
        return;
    }
    for (auto& channel : channels) {
        channel.second->ConvertImage();
    }
    UpdateEvaluateProgress();
}

void EvaluateManager::UpdateEvaluateProgress()
{
    int percent = 0;
    int remainingSeconds = 0;
    // The dialog is updated only when UpdateProgress returns false.
    if (!processData.UpdateProgress(percent, remainingSeconds, updateInterval)) {
        dialog->UpdateEvaluatingProgress(percent, remainingSeconds);
    }
}

void EvaluateManager::SingleChannelDecodeFinished(bool isDecodeSuccess)
{
    if (!isDecoding) {
        return;
    }
    if (!isDecodeSuccess) {
        TerminateEvaluate();
        return;
    }
    // Waits until processData reports that every channel of the pass has finished.
    if (processData.UpdateFinishedNums()) {
        LoopDecodePerformanceEvaluate(true);
    }
}

void EvaluateManager::TerminateEvaluate()
{
    isDecoding = false;
    processData.Clear();
    ClearDecoders();
    LoopDecodePerformanceEvaluate(false);
}

void EvaluateManager::LoopDecodePerformanceEvaluate(bool isSuccess)
{
    // Either starts another pass with the channel count processData picked, or records this pair
    // and moves to the next.
    if (UpdateDecodingChannelsNumber(isSuccess)) {
        InitMultiChannelDecode();
        return;
    }
    SetEvaluateResult();
    StartDecodePerformanceEvaluate();
}

bool EvaluateManager::UpdateDecodingChannelsNumber(bool isSuccess)
{
    if (isSuccess) {
        double threadTime = 0.0;
        double frameTime = 0.0;
        GetTimes(threadTime, frameTime);
        processData.UpdateResultData(threadTime, frameTime, GetAvgCpuUsage());
        cpuSamples.clear();
        // A pass that finished but fails processData's check counts as a failure for choosing the
        // next count.
        isSuccess = processData.IsEvaluatedSuccess();
        if (isSuccess) {
            evaluateRecords.push_back(processData.GetResult());
        }
    }
    return processData.UpdateNextDecodeNums(isSuccess);
}

void EvaluateManager::SetEvaluateResult()
{
    // The channel count of the last successful pass, or 0 when none succeeded.
    const int value = evaluateRecords.empty() ? 0 : evaluateRecords.back().decodeNums;
    dialog->UpdateEvaluateStatus(currentDecoder, currentFormat, value);
    SetDecodeHistoryRecords(currentDecoder, currentFormat, value);
}

void EvaluateManager::SetDecodeHistoryRecords(int decoder, int format, int value)
{
    decodeHistoryRecords[decoder][format] = value;
}

void EvaluateManager::DecodePerformanceEvaluateFinished()
{
    // Timers and channels stop before the success view; the write result is ignored and the signal
    // is emitted in any case.
    Clear();
    dialog->SetEvaluateFinished();
    history.SetEvaluateRecords(decodeHistoryRecords);
    history.WriteConfigFile();
    emit HasDecodeHistoryRecord();
}

void EvaluateManager::GetTimes(double& threadTime, double& frameTime) const
{
    threadTime = 0.0;
    frameTime = 0.0;
    if (channels.empty()) {
        return;
    }
    for (const auto& channel : channels) {
        threadTime += channel.second->GetDecodeThreadTime();
        // Per-frame time of one channel: total frame time divided by loops and frames per loop,
        // e.g. 1200 over 2 loops of 300 frames gives 2.
        frameTime += channel.second->GetTotalOneFrameTimes() / decodeLoops / framesPerLoop;
    }
    threadTime /= static_cast<double>(channels.size());
    frameTime /= static_cast<double>(channels.size());
}

double EvaluateManager::AverageCpuUsage(std::vector<double> samples)
{
    if (samples.empty()) {
        // Without samples the usage counts as full, 100 percent.
        return 100.0;
    }
    std::sort(samples.begin(), samples.end(), std::greater<double>());
    if (samples.size() > kDroppedCpuSamples) {
        // For example, 50 samples leave the 10 highest to average; with 40 or fewer, all are
        // averaged.
        samples.resize(samples.size() - kDroppedCpuSamples);
    }
    return std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
}

void EvaluateManager::StopEvaluate()
{
    // Does nothing when no pass is decoding; the remaining queue is kept and only reset by the
    // next PrepareForEvaluate.
    if (!isDecoding) {
        return;
    }
    Clear();
    dialog->UpdateEvaluateStatus(currentDecoder, currentFormat, STATE_NOT_EVALUATED);
}

void EvaluateManager::Clear()
{
    isDecoding = false;
    // A manager destroyed without Initialize has no timers.
    if (cpuTimer) {
        cpuTimer->stop();
    }
    if (updateTimer) {
        updateTimer->stop();
    }
    ClearDecoders();
}

void EvaluateManager::ClearDecoders()
{
    for (auto& channel : channels) {
        if (channel.second) {
            // Disconnecting before destroying the channels, together with the serial increment,
            // keeps late reports from reaching SingleChannelDecodeFinished.
            disconnect(channel.second.get(), &EvaluationChannel::DecodeThreadFinished, this, nullptr);
        }
    }
    ++passSerial;
    channels.clear();
}

} // namespace tarnview
