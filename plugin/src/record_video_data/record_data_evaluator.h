#ifndef TARNVIEW_RECORD_VIDEO_DATA_RECORD_DATA_EVALUATOR_H
#define TARNVIEW_RECORD_VIDEO_DATA_RECORD_DATA_EVALUATOR_H

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include "common/cpu_usage_handler.h"
#include "decoder_switch/decoder_switch_log.h"
#include "record_video_data/data_recorder_base.h"

class QThread;
class QTimer;

namespace rviz {
class DisplayContext;
}

namespace tarnview {

// Finds how many of the chosen windows this machine records at once: trial recordings
// of 3 seconds with the real recorders, 1 channel first, then a halving search for the
// largest count whose recorders all stay within 25 ms per picture while the system's
// CPU usage stays below 80 %. EvaluateFinished says whether every channel passed; the
// encoder types of the last passing trial are kept for the recording.
//
// Threads: the evaluator lives on the GUI thread, where every trial is set up, judged
// and torn down (the recorders add Ogre listeners and read the screen, which only the
// GUI thread may do). Its own thread runs the 50 ms timer and UpdateOnTime, which only
// samples the CPU and counts ticks, and posts the end of a trial to the GUI thread.
// Start, CancelEvaluation and the destructor stop that thread before they touch
// anything it uses.
class RecordDataEvaluator : public QObject {
    Q_OBJECT
public:
    explicit RecordDataEvaluator(QObject* parent = nullptr);
    ~RecordDataEvaluator() override;

    void Initialize(rviz::DisplayContext* context);
    void Start(bool useNvidia, const QString& directory, const QString& format, const std::vector<std::string>& topics,
               const std::map<std::string, std::pair<int, int>>& resolutions);
    // Ends the evaluation without a signal; its recorders and trial files are removed.
    void CancelEvaluation();

    int GetRetEvaNums() const { return recommendedCount; }
    const std::map<std::string, EncoderType>& GetTopicEncoderMap() const { return topicEncoderMap; }
    // The expected duration of an evaluation in milliseconds (three trials).
    int GetAvgEvaluationTimes() const { return timerInterval * ticksPerTrial * 3; }

signals:
    void EvaluateFinished(bool isSuccess);

public slots:
    // One tick of the evaluator's thread.
    void UpdateOnTime();

protected:
    // A recorder for a topic: the 3D view's for "/3d_area_data", else a camera stream's.
    virtual std::unique_ptr<DataRecorderBase> MakeRecorder(const std::string& topic) const;
    // The verdict of the trial that just ended (GUI thread); empties the CPU samples.
    virtual bool IsEvaluatedSuccess();
    // A trial recorder's mean milliseconds per picture during the trial.
    virtual double TrialEncodingDuration(const std::string& topic, DataRecorderBase& recorder);

    void InitEvaluateNums();
    bool CalcEvaluateNums(bool passed);
    bool UpdateEvaluateResult(bool passed);
    bool CreateMultiEncoder();
    bool UpdateEvaluation();
    void CompleteEvaluation();
    // Deletes the files the trial recorders wrote, and the directory when the
    // evaluation made it and it is empty then (removeDirectory).
    bool DeleteEvaluateFile(const std::string& directory, bool removeDirectory);
    bool SwitchEncoder(EncoderType& type) const;
    void StartUpdate();
    void StopUpdate();
    void ClearTmpValue();
    void ClearEncoder();
    void Clear();
    // Stops the timer thread and waits for it: nothing runs on it afterwards.
    void ReleaseThread();
    // The end of a trial, posted by the evaluator's thread (GUI thread).
    void FinishTrial(int trial);

    rviz::DisplayContext* context = nullptr;  // GUI thread, as everything below unless noted
    std::vector<std::string> topics;
    std::map<std::string, std::pair<int, int>> resolutions;
    bool useNvidia = false;
    std::string directory;
    std::string formatName;
    int recommendedCount = 0;
    int currentCount = 0;
    int upperBound = 0;
    int lowerBound = 0;
    QTimer* timer = nullptr;    // owned; lives on thread
    QThread* thread = nullptr;  // owned
    std::mutex sampleMutex;
    int tickCount = 0;                // guarded by sampleMutex
    std::vector<double> cpuSamples;   // guarded by sampleMutex; percent, one per tick
    std::atomic<bool> updating{false};  // set on the GUI thread, read by the evaluator's thread
    std::atomic<int> trialSerial{0};    // names the running trial in the end it posts
    Tarn::CpuUsageHandler cpuSampler{LogDecoderSwitch};  // evaluator's thread while it runs, else GUI thread
    std::map<std::string, std::unique_ptr<DataRecorderBase>> recorders;
    std::map<std::string, EncoderType> topicEncoderMap;
    std::vector<std::string> trialFiles;  // files the trial recorders created
    bool madeDirectory = false;           // the evaluation created `directory`
    const std::string renderPanelTopic = "/3d_area_data";
    int timerInterval = 50;
    int ticksPerTrial = 60;
    int encodingTimeLimit = 25;
    int cpuLimit = 80;
};

} // namespace tarnview

#endif
