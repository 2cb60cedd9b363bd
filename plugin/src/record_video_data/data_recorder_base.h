#ifndef TARNVIEW_RECORD_VIDEO_DATA_DATA_RECORDER_BASE_H
#define TARNVIEW_RECORD_VIDEO_DATA_DATA_RECORDER_BASE_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <QImage>
#include <QObject>

class QThread;
class QTimer;

namespace rviz {
class DisplayContext;
}

namespace tarnview {

class Encoder;

enum RecordState : int32_t {
    StateIdle = 0,
    StatePreviewing = 1,
    StateRecording = 2,
};

// Which encoder a recorder writes its file with.
enum EncoderType : int32_t {
    EncoderNvidia = 0,
    EncoderQsv = 1,
    EncoderSoftware = 2,
};

// One source recorded into one MP4 file. Pictures are paced, not driven by arrivals:
// a 33 ms precise timer on the recorder's timer thread counts ticks, and each tick has
// the encoding thread (on which the recorder itself lives) encode one picture.
//
// An encoder slower than the ticks never builds a backlog: at most queuedTickLimit
// ticks are handed to the encoding thread at a time (one being encoded, the others
// waiting); a tick beyond that is skipped and counted. A skipped tick leaves a gap in
// the file's presentation times, so the video keeps its real pace instead of running
// fast, and ShutDown reports the recording's skipped ticks in one line.
//
// Threads: the GUI thread calls every public operation and feeds the source; the
// timer thread runs OnTimeout; the encoding thread runs Recording and owns the
// encoder while the threads run (the GUI thread uses it only before they start and
// after they were joined).
class DataRecorderBase : public QObject {
    Q_OBJECT
public:
    DataRecorderBase();
    ~DataRecorderBase() override;

    virtual bool Initialize(rviz::DisplayContext* context, const std::string& topic);
    virtual bool ReadyConfig(const std::string& path, const std::string& format,
                             const std::pair<int, int>& resolution, const EncoderType& type);
    virtual void StartThread();
    virtual void ShutDown();
    virtual QImage GetPreviewImage() { return previewImage; }
    virtual std::pair<int, int> GetDataResolution() = 0;
    virtual bool GetIsActive() const { return isActive; }
    virtual bool GetIsInitFilter() const { return false; }
    virtual bool GetIsPreviewImageReady() const { return true; }

    void StartPreviewData() { recordState = StatePreviewing; }
    void StartRecordData() { recordState = StateRecording; }
    void CloseRecordData() { recordState = StateIdle; }
    bool IsPreviewing() const { return recordState == StatePreviewing; }
    bool IsRecording() const { return recordState == StateRecording; }
    const EncoderType& GetEncoderType() const { return encoderType; }
    bool GetIsStartSuccess() const;
    // Mean milliseconds per picture since the last call, or the timer interval plus one
    // when nothing was encoded (above the 33 ms warning line).
    double GetEncodingDuration();
    const std::string& GetTopic() const { return topic; }
    // The file the recording writes, as Start claimed it: a file this recorder created
    // (empty before, and again when the configuration failed and the file was removed).
    const std::string& GetFilePath() const { return filePath; }

public slots:
    virtual void Recording() = 0;
    virtual void OnTimeout() = 0;

protected:
    virtual bool InitSubscriber(rviz::DisplayContext* context) = 0;
    virtual bool Start() = 0;
    virtual bool StartSubscriber() { return true; }
    // The encoder of a type: 0 NVIDIA, 1 Quick Sync, anything else software.
    virtual std::unique_ptr<Encoder> MakeEncoder(const EncoderType& type) const;

    // Claims the first free "<recordFolder>/<name>[_N]<extension>" as filePath (see
    // ClaimFreeFile); false, with the encoder's line for a file it cannot open, when
    // none could be created.
    bool ClaimFile(const std::string& name);

    void InitThread();
    void ClearThread();
    void ShutDownEncodingThread();
    void ShutDownTimerThread();
    // Adds one encoded picture's time to the statistics.
    void AddEncodingDuration(double milliseconds);

    std::atomic<RecordState> recordState{StateIdle};  // written on the GUI thread
    std::atomic<bool> isActive{false};  // GUI thread; cleared by ShutDown on the encoding thread too
    std::string topic;
    std::string recordFolder;
    std::string extension;
    std::string filePath;  // set by Start on the GUI thread
    int width = 0;
    int height = 0;
    QImage previewImage;  // GUI thread
    std::mutex durationMutex;
    double lastEncodingDuration = 0.0;  // encoding thread
    double encodingDurationSum = 0.0;   // guarded by durationMutex
    int encodedFrameCount = 0;          // guarded by durationMutex
    EncoderType encoderType = EncoderSoftware;
    std::unique_ptr<Encoder> encoder;
    int timerInterval = 33;
    int queuedTickLimit = 3;                // ticks handed to the encoding thread at most
    std::atomic<int> queuedTicks{0};        // handed over and not yet handled
    std::atomic<int> skippedTicks{0};       // skipped since the last tick handed over
    std::atomic<int> skippedInRecording{0};  // skipped and not yet reported
    std::map<std::string, std::string> formatExtensions{{"MP4", ".mp4"}};
    QThread* encodingThread = nullptr;  // owned
    QThread* timerThread = nullptr;     // owned
    QTimer* timer = nullptr;            // owned; lives on timerThread

private:
    // Timer thread, every tick: OnTimeout, then the tick is handed to the encoding
    // thread or, with queuedTickLimit ticks still there, skipped.
    void OnTick();
    // Encoding thread: the gap of the ticks skipped before this one, then Recording.
    void HandleTick();
    // The recording's skipped ticks in one Warn line, when there were any.
    void ReportSkippedTicks();
};

} // namespace tarnview

#endif
