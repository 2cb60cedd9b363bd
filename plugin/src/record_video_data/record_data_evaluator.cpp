/*
 * Finds how many of the given topics can be recorded at once. Each trial starts recorders for the
 * first currentCount topics, writing trial files into the target directory, while a timer on a
 * worker thread samples system CPU usage. After ticksPerTrial samples, the GUI thread judges the
 * trial: every recorder must be within the encoding time limit and the mean CPU must stay below
 * cpuLimit. It then binary-searches the count between lowerBound and upperBound. When the search
 * closes or a trial cannot be set up, the trial files and any directory the evaluation made are
 * removed, and EvaluateFinished reports whether all topics passed.
 */
#include "record_video_data/record_data_evaluator.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include "record_video_data/recording_log.h"
#include "record_video_data/render_panel_data_handler.h"
#include "record_video_data/vision_data_handler.h"

namespace tarnview {

namespace {

// The explicit length keeps the conversion from stopping at an embedded null byte.
QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.c_str(), static_cast<int>(text.size()));
}

} // namespace

RecordDataEvaluator::RecordDataEvaluator(QObject* parent) : QObject(parent) {}

RecordDataEvaluator::~RecordDataEvaluator()
{
    // Stopped first, so no tick runs while the recorders are torn down.
    ReleaseThread();
    Clear();
    // The thread has ended, so its timer and the thread object go at once; a deferred
    // deletion would wait for an event loop that never runs again.
    delete timer;
    timer = nullptr;
    delete thread;
    thread = nullptr;
}

void RecordDataEvaluator::Initialize(rviz::DisplayContext* displayContext)
{
    context = displayContext;
    cpuSampler.UpdateCpuTimeRecord();
    // The thread and timer are made only once; later calls only replace the display context.
    if (thread != nullptr) {
        return;
    }
    thread = new QThread(this);
    // The timer has no parent so it can move to the worker thread; the destructor deletes it.
    timer = new QTimer();
    timer->setInterval(timerInterval);
    timer->moveToThread(thread);
    // The timer starts and stops with the thread's event loop, so thread->start begins sampling
    // and quit ends it.
    connect(thread, &QThread::started, timer, static_cast<void (QTimer::*)()>(&QTimer::start));
    connect(thread, &QThread::finished, timer, &QTimer::stop);
    // The direct connection runs UpdateOnTime on the worker thread, which is why the sample state
    // sits under sampleMutex and the trial's end is posted back.
    connect(timer, &QTimer::timeout, this, &RecordDataEvaluator::UpdateOnTime, Qt::DirectConnection);
}

void RecordDataEvaluator::Start(bool nvidia, const QString& directoryText, const QString& format,
                                const std::vector<std::string>& topicList,
                                const std::map<std::string, std::pair<int, int>>& resolutionMap)
{
    // The ticks of an evaluation still running stop before anything is changed.
    ReleaseThread();
    // With nothing to evaluate it finishes at once, before any stored setting is replaced.
    if (topicList.empty() || resolutionMap.empty()) {
        CompleteEvaluation();
        return;
    }
    Clear();
    // What an interrupted evaluation left goes before the new one starts.
    DeleteEvaluateFile(directory, true);
    useNvidia = nvidia;
    directory = directoryText.toUtf8().toStdString();
    formatName = format.toUtf8().toStdString();
    topics = topicList;
    resolutions = resolutionMap;
    recommendedCount = 0;
    topicEncoderMap.clear();
    InitEvaluateNums();

    cpuSampler.CalculateCpuUsage();
    char usage[64];
    // The fraction is scaled to percent, e.g. 0.25 is logged as 25.000000%.
    std::snprintf(usage, sizeof(usage), "%f", cpuSampler.GetSystemCpuUsage() * 100.0);
    LogRecording(Tarn::Info, std::string("The CPU usage before video recording evaluation is ") + usage + "%.");

    if (thread == nullptr) {
        CompleteEvaluation();
        return;
    }
    // The trial files need the directory; one the evaluation makes is removed with them.
    madeDirectory = false;
    const QString folder = FromUtf8(directory);
    if (!directory.empty() && !QFileInfo::exists(folder)) {
        // mkdir makes one level only; madeDirectory is true only when this call created the
        // folder.
        madeDirectory = QDir().mkdir(folder);
    }
    thread->start();
    // The first trial is set up on the GUI thread; if it cannot start, the evaluation ends.
    if (!UpdateEvaluation()) {
        CompleteEvaluation();
    }
}

void RecordDataEvaluator::CancelEvaluation()
{
    ReleaseThread();
    Clear();
    DeleteEvaluateFile(directory, true);
}

void RecordDataEvaluator::UpdateOnTime()
{
    if (!updating) {
        return;
    }
    cpuSampler.CalculateCpuUsage();
    const double usage = cpuSampler.GetSystemCpuUsage() * 100.0;
    bool trialEnded = false;
    {
        std::lock_guard<std::mutex> lock(sampleMutex);
        cpuSamples.push_back(usage);
        // Counted under the lock because StartUpdate and ClearTmpValue reset it from the GUI
        // thread.
        if (++tickCount >= ticksPerTrial) {
            tickCount = 0;
            trialEnded = true;
        }
    }
    if (!trialEnded) {
        return;
    }
    // Further ticks are ignored until the next StartUpdate.
    updating = false;
    // The recorders are judged and replaced on the GUI thread, where they were made.
    const int trial = trialSerial;
    // The serial is captured now, so FinishTrial can tell this end from a later trial's.
    QMetaObject::invokeMethod(
        this, [this, trial] { FinishTrial(trial); }, Qt::QueuedConnection);
}

void RecordDataEvaluator::FinishTrial(int trial)
{
    // A trial that was cancelled or replaced after it posted its end is over already.
    if (trial != trialSerial || thread == nullptr || !thread->isRunning()) {
        return;
    }
    const bool passed = IsEvaluatedSuccess();
    // Continues only when the search has a count left and its trial could start; otherwise it
    // finishes.
    if (UpdateEvaluateResult(passed) && UpdateEvaluation()) {
        return;
    }
    CompleteEvaluation();
}

std::unique_ptr<DataRecorderBase> RecordDataEvaluator::MakeRecorder(const std::string& topic) const
{
    // Only the render panel topic gets its own handler; every other topic is treated as a vision
    // topic.
    if (topic == renderPanelTopic) {
        return RenderPanelDataHandler::CreateDataHandler();
    }
    return VisionDataHandler::CreateDataHandler();
}

bool RecordDataEvaluator::IsEvaluatedSuccess()
{
    bool slow = false;
    for (auto& recorder : recorders) {
        // Every recorder is asked: each call also starts its next measuring interval.
        if (TrialEncodingDuration(recorder.first, *recorder.second) > static_cast<double>(encodingTimeLimit)) {
            slow = true;
        }
    }
    // With no samples the mean counts as 100%, which fails any cpuLimit of 100 or below.
    double mean = 100.0;
    {
        std::lock_guard<std::mutex> lock(sampleMutex);
        if (!cpuSamples.empty()) {
            mean = std::accumulate(cpuSamples.begin(), cpuSamples.end(), 0.0) / static_cast<double>(cpuSamples.size());
        }
        cpuSamples.clear();
    }
    // The mean must be strictly below the limit.
    return !slow && static_cast<double>(cpuLimit) > mean;
}

double RecordDataEvaluator::TrialEncodingDuration(const std::string&, DataRecorderBase& recorder)
{
    return recorder.GetEncodingDuration();
}

void RecordDataEvaluator::InitEvaluateNums()
{
    lowerBound = 1;
    // The range is [lowerBound, upperBound), so counts 1 to topics.size() are candidates, and the
    // search starts with one topic.
    upperBound = static_cast<int>(topics.size()) + 1;
    currentCount = 1;
}

bool RecordDataEvaluator::CalcEvaluateNums(bool passed)
{
    if (passed) {
        lowerBound = currentCount + 1;
    } else {
        upperBound = currentCount;
    }
    if (lowerBound >= upperBound) {
        return false;
    }
    // With 4 topics: [1,5) tries 1; a pass gives [2,5) and tries 3; a pass gives [4,5) and tries
    // 4; a fail gives [4,4), so the search stops with recommendedCount 3.
    currentCount = (upperBound - lowerBound) / 2 + lowerBound;
    return true;
}

bool RecordDataEvaluator::UpdateEvaluateResult(bool passed)
{
    if (passed) {
        // Only a passing trial records its encoder types, and only those of active recorders; a
        // failed trial keeps the last passing set.
        topicEncoderMap.clear();
        for (const auto& recorder : recorders) {
            if (recorder.second->GetIsActive()) {
                topicEncoderMap[recorder.first] = recorder.second->GetEncoderType();
            }
        }
        recommendedCount = currentCount;
    }
    return CalcEvaluateNums(passed);
}

bool RecordDataEvaluator::UpdateEvaluation()
{
    // Sampling stops before the recorders go, so no tick measures a half-dismantled trial.
    StopUpdate();
    ClearEncoder();
    // The previous trial's files are removed, but the directory is kept for the next one.
    DeleteEvaluateFile(directory, false);
    const bool created = CreateMultiEncoder();
    if (created) {
        StartUpdate();
    }
    return created;
}

bool RecordDataEvaluator::SwitchEncoder(EncoderType& type) const
{
    if (type == EncoderNvidia) {
        type = EncoderSoftware;
        return true;
    }
    return false;
}

bool RecordDataEvaluator::CreateMultiEncoder()
{
    EncoderType type = useNvidia ? EncoderNvidia : EncoderSoftware;
    // index advances only when a topic is configured or skipped; a configuration failure on NVIDIA
    // retries the same index with the software encoder.
    for (int index = 0; index < currentCount && index < static_cast<int>(topics.size());) {
        const std::string& topic = topics[static_cast<size_t>(index)];
        std::unique_ptr<DataRecorderBase> recorder = MakeRecorder(topic);
        const auto size = resolutions.find(topic);
        // Topics without a known resolution are skipped and do not count.
        if (recorder == nullptr || size == resolutions.end()) {
            ++index;
            continue;
        }
        (void)recorder->Initialize(context, topic);
        const bool configured = recorder->ReadyConfig(directory, formatName, size->second, type);
        // A recorder's path names a file it created itself (a free name, claimed
        // exclusively): only such files are the evaluation's to delete.
        const std::string& path = recorder->GetFilePath();
        if (!path.empty() && std::find(trialFiles.begin(), trialFiles.end(), path) == trialFiles.end()) {
            trialFiles.push_back(path);
        }
        if (configured) {
            recorders[topic] = std::move(recorder);
            ++index;
            continue;
        }
        recorder.reset();
        // A failure with the software encoder ends setup: the recorders made so far are shut down
        // and false goes to the caller.
        if (!SwitchEncoder(type)) {
            ClearEncoder();
            return false;
        }
        // The same topic once more, with the software encoder from here on.
    }
    // Every recorder starts recording in one pass, and their threads are started in a second pass.
    for (auto& recorder : recorders) {
        recorder.second->StartRecordData();
    }
    for (auto& recorder : recorders) {
        recorder.second->StartThread();
    }
    return true;
}

void RecordDataEvaluator::CompleteEvaluation()
{
    Clear();
    DeleteEvaluateFile(directory, true);
    // True only when the search ended with every topic passing; for example, 3 of 4 reports false.
    emit EvaluateFinished(recommendedCount == static_cast<int>(topics.size()));
}

bool RecordDataEvaluator::DeleteEvaluateFile(const std::string& folder, bool removeDirectory)
{
    // An empty folder removes nothing and leaves trialFiles as they are.
    if (folder.empty()) {
        return false;
    }
    for (const std::string& path : trialFiles) {
        const QString file = FromUtf8(path);
        // Paths that are no longer regular files are skipped.
        if (QFileInfo(file).isFile()) {
            (void)QFile::remove(file);
        }
    }
    trialFiles.clear();
    const QString directoryPath = FromUtf8(folder);
    if (!QFileInfo::exists(directoryPath)) {
        // The folder is gone, so there is no directory left to remove.
        madeDirectory = false;
        return true;
    }
    if (!removeDirectory) {
        return true;
    }
    // A directory that was there before belongs to someone else (the recording itself).
    if (!madeDirectory) {
        return true;
    }
    madeDirectory = false;
    return QDir().rmdir(directoryPath);
}

void RecordDataEvaluator::StartUpdate()
{
    {
        std::lock_guard<std::mutex> lock(sampleMutex);
        tickCount = 0;
    }
    // A new serial for each trial, so FinishTrial can tell its end from a stale one.
    ++trialSerial;
    updating = true;
}

void RecordDataEvaluator::StopUpdate()
{
    updating = false;
}

void RecordDataEvaluator::ClearTmpValue()
{
    updating = false;
    // An end that a finished trial has posted no longer applies.
    ++trialSerial;
    // The lock is held until the end of the function.
    std::lock_guard<std::mutex> lock(sampleMutex);
    tickCount = 0;
    cpuSamples.clear();
}

void RecordDataEvaluator::ClearEncoder()
{
    for (auto& recorder : recorders) {
        // Only active recorders are closed and shut down, but every recorder is destroyed.
        if (recorder.second->GetIsActive()) {
            recorder.second->CloseRecordData();
            recorder.second->ShutDown();
        }
    }
    recorders.clear();
}

void RecordDataEvaluator::Clear()
{
    // The thread stops first, so no tick races the reset below.
    ReleaseThread();
    ClearTmpValue();
    ClearEncoder();
}

void RecordDataEvaluator::ReleaseThread()
{
    // quit then wait returns only after the timer has stopped and the thread has ended; when the
    // thread is not running, this does nothing.
    if (thread != nullptr && thread->isRunning()) {
        thread->quit();
        thread->wait();
    }
}

} // namespace tarnview
