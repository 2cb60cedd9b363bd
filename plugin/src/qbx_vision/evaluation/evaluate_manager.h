#ifndef TARNVIEW_QBX_VISION_EVALUATION_EVALUATE_MANAGER_H
#define TARNVIEW_QBX_VISION_EVALUATION_EVALUATE_MANAGER_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include <QTimer>
#include <QWidget>
#include <ros/node_handle.h>

#include "common/cpu_usage_handler.h"
#include "decoder_switch/decoder_switch_log.h"
#include "qbx_vision/evaluation/evaluate_history.h"
#include "qbx_vision/evaluation/evaluate_types.h"
#include "qbx_vision/evaluation/video_stream_loader.h"

namespace tarnview {

class EvaluateDialog;
class EvaluationChannel;

// Runs the decoder performance evaluation: for every ticked pair of a decoder kind and
// a test format it runs passes of 1 to 14 channels, measures decode times and system
// CPU usage, searches the largest passing channel count, shows progress and results in
// its dialog and stores them in the records file at the end. Never shown itself; it is
// the parent of its dialog and timers. Everything runs on the GUI thread.
class EvaluateManager : public QWidget {
    Q_OBJECT
public:
    // Where channels and the device check come from; the default makes decoding channels.
    // Tests put scripted channels and a fixed CPU load in their place.
    struct ChannelSource {
        std::function<std::unique_ptr<EvaluationChannel>()> create;
        std::function<void(std::map<int, bool>&)> checkDevices;
        std::function<double()> sampleCpuPercent;  // empty: the system's usage
    };

    explicit EvaluateManager(QWidget* parent = nullptr);
    ~EvaluateManager() override;

    void Initialize();
    bool ExecDisplayDialog();
    bool GetIsEvaluated() const { return history.GetIsEvaluated(); }

    // Connected to the dialog's buttons and to the timers.
    void PrepareForEvaluate();
    void ContinueEvaluate();
    void UpdateCpuUsage();
    void Update();

    // The mean usage of a pass: the 40 smallest samples dropped when there are more than
    // 40, all of them otherwise, 100.0 without any.
    static double AverageCpuUsage(std::vector<double> samples);

    // For tests.
    void SetChannelSourceForTest(ChannelSource source) { channelSource = std::move(source); }
    EvaluateDialog* GetDialog() const { return dialog; }
    const std::map<int, std::map<int, int>>& GetDecodeHistoryRecords() const { return decodeHistoryRecords; }
    bool IsDecoding() const { return isDecoding; }
    bool AreTimersActive() const;
    QTimer* GetUpdateTimer() const { return updateTimer.get(); }
    QTimer* GetCpuTimer() const { return cpuTimer.get(); }
    size_t GetCpuSampleCount() const { return cpuSamples.size(); }
    uint16_t GetCurrentChannelCount() const { return static_cast<uint16_t>(channels.size()); }

signals:
    void HasDecodeHistoryRecord();

public slots:
    void StopEvaluate();
    void SingleChannelDecodeFinished(bool isDecodeSuccess);

private:
    void InitTarnPath();
    void InitConnection();
    void InitEvaluateMethodBox();
    void StartDecodePerformanceEvaluate();
    void InitMultiChannelDecode();
    void TerminateEvaluate();
    void LoopDecodePerformanceEvaluate(bool isSuccess);
    bool UpdateDecodingChannelsNumber(bool isSuccess);
    void SetEvaluateResult();
    void SetDecodeHistoryRecords(int decoder, int format, int value);
    void DecodePerformanceEvaluateFinished();
    void UpdateEvaluateProgress();
    void GetTimes(double& threadTime, double& frameTime) const;
    double GetAvgCpuUsage() const { return AverageCpuUsage(cpuSamples); }
    void Clear();
    void ClearDecoders();

    ros::NodeHandle nodeHandle;
    std::string tarnPath;
    EvaluateDialog* dialog = nullptr;  // Qt child
    EvaluateHistory history;
    std::map<int, bool> deviceStates;
    VideoStreamLoader streamLoader;
    std::vector<std::vector<uint8_t>> videoData;
    std::unique_ptr<QTimer> cpuTimer;     // also a Qt child
    std::unique_ptr<QTimer> updateTimer;  // also a Qt child
    uint32_t cpuInterval = 15;
    uint32_t updateInterval = 33;
    uint32_t framesPerLoop = 30;
    Tarn::CpuUsageHandler cpuUsageHandler{LogDecoderSwitch};
    std::vector<double> cpuSamples;
    int currentDecoder = 0;
    int currentFormat = 0;
    uint32_t decodeLoops = 3;
    EvaluateProcessData processData;
    bool isDecoding = false;
    std::queue<std::pair<int, int>> evaluateQueue;
    std::map<int, std::map<int, int>> decodeHistoryRecords;
    std::map<uint16_t, std::unique_ptr<EvaluationChannel>> channels;
    std::vector<EvaluateRecord> evaluateRecords;
    // Numbers the passes: a report queued by a channel of an earlier pass (posted before
    // its channel was disconnected and destroyed) is recognised and dropped.
    uint64_t passSerial = 0;
    ChannelSource channelSource;
};

} // namespace tarnview

#endif
