/*
 * Runs a recorder's life across the GUI, timer and encoding threads. Initialize sets up the
 * subscriber and, only on success, creates the thread and timer objects. ReadyConfig resets the
 * statistics, builds the encoder and calls the subclass's Start. StartThread launches both threads
 * once the encoder is initialized. ShutDown stops the timer thread before the encoding thread and
 * then finishes the encoder, so no tick reaches the encoder after its trailer. Ticks move from
 * OnTick on the timer thread to HandleTick on the encoding thread through queued calls, and
 * queuedTicks bounds how many are in flight.
 */
#include "record_video_data/data_recorder_base.h"

#include <cstdio>

#include <QThread>
#include <QTimer>

#include "record_video_data/encoders.h"
#include "record_video_data/recording_log.h"
#include "record_video_data/recording_names.h"

namespace tarnview {

DataRecorderBase::DataRecorderBase() = default;

DataRecorderBase::~DataRecorderBase()
{
    // The order matters: go idle, stop the timer so no new ticks are queued, join the encoding
    // thread, and only then delete the thread objects.
    isActive = false;
    CloseRecordData();
    ShutDownTimerThread();
    ShutDownEncodingThread();
    ClearThread();
}

bool DataRecorderBase::Initialize(rviz::DisplayContext* context, const std::string& sourceTopic)
{
    topic = sourceTopic;
    // Thread objects are made only after a working subscriber; otherwise the pointers stay null
    // and StartThread and the shutdown steps skip them.
    const bool ok = InitSubscriber(context);
    if (ok) {
        InitThread();
    }
    return ok;
}

void DataRecorderBase::InitThread()
{
    encodingThread = new QThread();
    // Once encodingThread starts, queued calls to the recorder, such as HandleTick, run on that
    // thread.
    moveToThread(encodingThread);
    timerThread = new QThread();
    timer = new QTimer();
    // A QTimer must be started and stopped from its own thread, so the started and finished
    // signals of timerThread do this inside it.
    timer->moveToThread(timerThread);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(timerInterval);
    connect(timerThread, &QThread::started, timer, static_cast<void (QTimer::*)()>(&QTimer::start));
    connect(timerThread, &QThread::finished, timer, &QTimer::stop);
    // With a direct connection, OnTick runs on the timer thread instead of being queued to the
    // recorder's encoding thread.
    connect(timer, &QTimer::timeout, this, &DataRecorderBase::OnTick, Qt::DirectConnection);
}

void DataRecorderBase::OnTick()
{
    OnTimeout();
    // With the limit of 3 and three ticks still queued, a fourth is dropped. Drops are counted
    // only while actively recording, so previews neither leave gaps nor log warnings.
    if (queuedTicks.load() >= queuedTickLimit) {
        // Only this thread adds to queuedTicks, so the check and the hand-over below
        // cannot overshoot the limit.
        if (recordState == StateRecording && isActive) {
            ++skippedTicks;
            ++skippedInRecording;
        }
        return;
    }
    ++queuedTicks;
    QMetaObject::invokeMethod(
        this, [this] { HandleTick(); }, Qt::QueuedConnection);
}

void DataRecorderBase::HandleTick()
{
    // Exchange reads and clears the count in one step, so a tick skipped meanwhile counts toward
    // the next one. For example, 2 skipped ticks make the encoder leave two picture times empty
    // before this tick's picture.
    const int skipped = skippedTicks.exchange(0);
    if (skipped > 0 && encoder != nullptr && recordState == StateRecording && isActive) {
        encoder->SkipPictures(skipped);
    }
    Recording();
    // The tick is released only after Recording returns, so the picture being encoded still counts
    // against the limit.
    --queuedTicks;
}

void DataRecorderBase::ReportSkippedTicks()
{
    const int skipped = skippedInRecording.exchange(0);
    if (skipped > 0) {
        LogRecording(Tarn::Warn, "The encoding queue of topic " + topic + " is stacked. " +
                                           std::to_string(skipped) + " ticks were skipped.");
    }
}

bool DataRecorderBase::ClaimFile(const std::string& name)
{
    filePath = ClaimFreeFile(recordFolder, name, extension);
    if (filePath.empty()) {
        LogRecording(Tarn::Error, recording_log::EncoderSetupFailure("File not opened"));
        return false;
    }
    return true;
}

std::unique_ptr<Encoder> DataRecorderBase::MakeEncoder(const EncoderType& type) const
{
    switch (type) {
    case EncoderNvidia:
        return std::make_unique<NvEncoder>();
    case EncoderQsv:
        return std::make_unique<QsvEncoder>();
    default:
        return std::make_unique<SoftwareEncoder>();
    }
}

bool DataRecorderBase::ReadyConfig(const std::string& path, const std::string& format,
                                   const std::pair<int, int>& resolution, const EncoderType& type)
{
    const auto found = formatExtensions.find(format);
    // Only MP4 is offered; another name gets the MP4 extension rather than none.
    extension = found != formatExtensions.end() ? found->second : formatExtensions.at("MP4");
    recordFolder = path;
    width = resolution.first;
    height = resolution.second;
    {
        std::lock_guard<std::mutex> lock(durationMutex);
        encodingDurationSum = 0.0;
        encodedFrameCount = 0;
    }
    encoderType = type;
    // Any previous encoder is replaced here, before Start runs.
    encoder = MakeEncoder(type);
    // Cleared so that a path present after a failed Start must have been claimed by this call.
    filePath.clear();
    const bool started = Start();
    if (!started && !filePath.empty()) {
        // The file was created for this recorder and holds no recording.
        (void)std::remove(filePath.c_str());
        filePath.clear();
    }
    return started;
}

bool DataRecorderBase::GetIsStartSuccess() const
{
    return encoder != nullptr && encoder->GetIsInitialized();
}

void DataRecorderBase::StartThread()
{
    if (!GetIsStartSuccess()) {
        return;
    }
    // Counters from a previous run are reset so they cannot block the first ticks or add false
    // skips.
    queuedTicks = 0;
    skippedTicks = 0;
    skippedInRecording = 0;
    if (encodingThread != nullptr && timerThread != nullptr) {
        encodingThread->start();
        timerThread->start();
    }
    // isActive is set only when the subscriber starts, even though the threads are already
    // running.
    if (StartSubscriber()) {
        isActive = true;
    }
}

void DataRecorderBase::ShutDownTimerThread()
{
    if (timerThread != nullptr && timerThread->isRunning()) {
        timerThread->quit();
        timerThread->wait();
    }
}

void DataRecorderBase::ShutDownEncodingThread()
{
    if (encodingThread == nullptr || !encodingThread->isRunning()) {
        return;
    }
    encodingThread->quit();
    // After an encoding failure the encoding thread shuts its own recorder down: it
    // cannot wait for itself, and ends when this tick returns.
    if (QThread::currentThread() != encodingThread) {
        encodingThread->wait();
    }
}

void DataRecorderBase::ShutDown()
{
    isActive = false;
    ShutDownTimerThread();
    ShutDownEncodingThread();
    if (encoder != nullptr) {
        encoder->Finished();
    }
    ReportSkippedTicks();
}

void DataRecorderBase::ClearThread()
{
    // Both threads have been joined here, so nothing runs on them any more: the timer and
    // the thread objects go at once instead of waiting for event loops that may never run.
    delete timer;
    timer = nullptr;
    delete timerThread;
    timerThread = nullptr;
    delete encodingThread;
    encodingThread = nullptr;
}

double DataRecorderBase::GetEncodingDuration()
{
    std::lock_guard<std::mutex> lock(durationMutex);
    if (encodedFrameCount == 0) {
        return timerInterval + 1.0;
    }
    // For example, 90 ms over 3 pictures gives 30. The sums are reset so each call covers only the
    // span since the previous call.
    const double mean = encodingDurationSum / encodedFrameCount;
    encodingDurationSum = 0.0;
    encodedFrameCount = 0;
    return mean;
}

void DataRecorderBase::AddEncodingDuration(double milliseconds)
{
    // Written outside the lock; the header gives this field to the encoding thread alone.
    lastEncodingDuration = milliseconds;
    std::lock_guard<std::mutex> lock(durationMutex);
    encodingDurationSum += milliseconds;
    ++encodedFrameCount;
}

} // namespace tarnview
