#ifndef TARNVIEW_QBX_VISION_EVALUATION_EVALUATE_TYPES_H
#define TARNVIEW_QBX_VISION_EVALUATION_EVALUATE_TYPES_H

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include <QString>

namespace tarnview {

// Decoder kinds of the evaluation; the numbers of the decoding modes of the decoder
// information topics (not of its decoder types).
enum DecoderType : int {
    DECODER_SOFTWARE = 0,
    DECODER_INTEL_HARDWARE = 1,
    DECODER_NVIDIA_HARDWARE = 2,
};

// Test-stream formats.
enum FormatType : int {
    FORMAT_1080P_30FPS = 0,
    FORMAT_4K_30FPS = 1,
};

// States sharing the value range of a channel count: 0 or more is a count.
enum EvaluateState : int {
    STATE_NOT_SUPPORTED = -3,
    STATE_NOT_EVALUATED = -2,
    STATE_EVALUATING = -1,
};

// The fixed names, texts and file names of the evaluation, in ascending key order.
class EvaluateHelper {
public:
    EvaluateHelper();
    ~EvaluateHelper() = default;

    std::map<DecoderType, std::string> decoderNames;
    std::map<DecoderType, QString> decoderItemNames;
    std::map<FormatType, std::string> formatTexts;
    std::map<std::string, FormatType> formatTypes;
    std::map<FormatType, std::string> streamFileNames;
    std::map<EvaluateState, QString> stateTexts;
};

// The result of one pass whose decoding completed and whose measurements passed.
struct EvaluateRecord {
    uint16_t decodeNums = 0;
    double cpuUsage = 0.0;          // percent
    double decodeThreadTime = 0.0;  // ms, mean duration of one stream loop
    double oneFrameTime = 0.0;      // ms, mean decode time of one frame
};

// Search and progress state of one evaluation. Only finishedNums is touched from
// more than one place at once; everything else belongs to the manager's thread.
struct EvaluateProcessData {
    std::atomic<uint16_t> finishedNums {0};
    uint16_t minDecodeNums = 1;
    uint16_t maxDecodeNums = 14;
    uint16_t lowerDecodeNums = 0;  // inclusive
    uint16_t upperDecodeNums = 0;  // exclusive
    uint16_t decodeNums = 0;
    uint32_t totalProgress = 0;    // ms
    uint32_t overTimes = 0;        // ms
    uint32_t currentProgress = 0;  // ms
    uint32_t overTimesLimit = 0;   // ms
    double decodeThreadTime = 0.0;
    double oneFrameTime = 0.0;
    double cpuUsage = 0.0;
    uint32_t passesPerItem = 5;
    uint32_t millisecondsPerSecond = 1000;
    double maxDecodeThreadTime = 1000.0;
    double maxOneFrameTime = 33.0;
    uint32_t maxCpuUsage = 80;

    void InitProcessData(uint32_t decodeLoops, uint32_t pairCount);
    void InitDecodeNums();
    // True exactly for the report that completes the pass.
    bool UpdateFinishedNums();
    void UpdateResultData(double threadTime, double frameTime, double usage);
    bool IsEvaluatedSuccess() const;
    // False when the pair's search is over; otherwise decodeNums is the next count.
    bool UpdateNextDecodeNums(bool isSuccess);
    // True once the estimate is used up (outputs untouched then).
    bool UpdateProgress(int& percent, int& remainingSeconds, uint32_t step);
    // True when the pass has run out of time.
    bool UpdateOverTimes(uint32_t step);
    void Clear();
    EvaluateRecord GetResult() const;
    uint16_t GetDecodeNums() const { return decodeNums; }
};

} // namespace tarnview

#endif
