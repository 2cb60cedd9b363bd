#ifndef TARNVIEW_QBX_VISION_PIPELINE_FREQUENCY_TOOL_H
#define TARNVIEW_QBX_VISION_PIPELINE_FREQUENCY_TOOL_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <QObject>
#include <QTimer>

#include "qbx_vision/pipeline/message_queue.h"

namespace tarnview {

// Counts the messages of each input that reach a vision item's node and reports the
// counts once a second as frequencies; averages the node's per-frame processing time
// over the same second.
class FrequencyTool : public QObject {
    Q_OBJECT
public:
    explicit FrequencyTool(const std::vector<MessageId>& inputs);
    ~FrequencyTool() override;

    void Start();

signals:
    void ProcessingTimeChanged(float milliseconds);
    void DetectedPerformanceProblem();
    // Once a second for each input, in the order of the inputs given.
    void FrequencyChanged(MessageId messageId, unsigned int hz);

public slots:
    void OnMessageReceived(MessageId id);
    void OnDetectedSingleFrameProcessingTime(float milliseconds);
    void RefreshFrequency();

private:
    void CollectFrequenciesFromCounts();
    void UpdateHzStatus();
    void UpdatePerformanceStatus();

    const std::vector<MessageId>& inputs;
    std::map<MessageId, uint32_t> counts;
    std::map<MessageId, uint32_t> frequencies;
    std::map<MessageId, std::unique_ptr<std::mutex>> countMutexes;
    uint32_t processedFrames = 0;
    float processingTimeSum = 0.0F;
    float averageProcessingTime = 0.0F;
    const float performanceThreshold = 33.0F;
    std::mutex processingTimeMutex;
    QTimer* timer = nullptr;
};

} // namespace tarnview

#endif
