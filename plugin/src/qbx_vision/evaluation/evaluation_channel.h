#ifndef TARNVIEW_QBX_VISION_EVALUATION_EVALUATION_CHANNEL_H
#define TARNVIEW_QBX_VISION_EVALUATION_EVALUATION_CHANNEL_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QObject>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <custom/Video.h>

#include "qbx_vision/decode/custom_av_frame_data.h"
#include "qbx_vision/decode/decoder.h"
#include "qbx_vision/evaluation/image_convert.h"

namespace tarnview {

// What the evaluation manager needs of one channel of a pass. The decoding channel
// below is the one real kind; the manager's tests put scripted channels in its place.
class EvaluationChannel : public QObject {
    Q_OBJECT
public:
    explicit EvaluationChannel(QObject* parent = nullptr) : QObject(parent) {}
    ~EvaluationChannel() override = default;

    // Sets the channel up and starts it; false when it cannot run.
    virtual bool Initialize(int decoderType, const std::vector<std::vector<uint8_t>>& packets, int decodeLoops) = 0;
    // Mean duration of one stream loop of the last completed run, ms.
    virtual double GetDecodeThreadTime() const = 0;
    // Sum of all decode durations since Initialize, ms.
    virtual double GetTotalOneFrameTimes() const = 0;
    // GUI thread: uploads the channel's waiting picture.
    virtual void ConvertImage() = 0;

signals:
    // Exactly once per run: true when every Decode call of the run is done, false when
    // one failed. Emitted on a channel thread.
    void DecodeThreadFinished(bool isDecodeSuccess);
};

// One channel of an evaluation pass: plays the packets of a test stream to its own
// decoder at the camera rate (one packet every 33 ms, decodeLoops times over), hands
// the pictures to its frame converter and times the decoding with a steady clock, so
// that simulated ROS time (a bag played with --clock) cannot distort the result.
//
// Threads: a reader (PushVideoData) produces into packetQueue, a decoder thread
// (DecodeDataStream) consumes; the converter runs a third. Destruction stops and joins
// them at once, whatever the run's state.
class DecodePerformanceEvaluate : public EvaluationChannel {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    explicit DecodePerformanceEvaluate(QObject* parent = nullptr);
    ~DecodePerformanceEvaluate() override;

    bool Initialize(int decoderType, const std::vector<std::vector<uint8_t>>& packets, int decodeLoops) override;
    // Which decoder kinds can be set up on this machine: [0] software, [1] Intel QSV,
    // [2] NVIDIA. Uses no state of the object.
    void CheckDecoderDevice(std::map<int, bool>& availability);
    double GetDecodeThreadTime() const override { return decodeThreadTime; }
    double GetTotalOneFrameTimes() const override { return totalOneFrameTimes; }
    void ConvertImage() override;

    // Observation for tests.
    const ImageConvert& GetImageConvert() const { return imageConvert; }

private:
    int InitializeDecoder();
    void PushVideoData();
    void DecodeDataStream();
    void DecodeFrame(const boost::shared_ptr<custom::Video>& message);

    int decoderType = 0;
    std::vector<std::vector<uint8_t>> videoData;  // written before the threads start
    uint32_t decodeLoops = 1;
    uint32_t totalFrameCount = 0;
    // Guarded by packetMutex: isRunning and packetQueue.
    bool isRunning = false;
    std::mutex packetMutex;
    std::thread decodeThread;
    std::condition_variable packetCondition;  // a new packet or the stop, for the decoder thread
    std::condition_variable readerCondition;  // the stop, for the reader between two packets
    std::thread readThread;
    std::deque<boost::shared_ptr<custom::Video>> packetQueue;
    // Decoder thread only while a run goes; read by the GUI thread after the run's
    // queued signal, which orders the reads after the writes.
    uint32_t decodedFrameCount = 0;
    double decodeThreadTime = 0.0;
    Clock::time_point startTime;
    Clock::time_point endTime;
    double lastFrameTime = 0.0;
    double totalOneFrameTimes = 0.0;
    Clock::time_point decodeStartTime;
    Clock::time_point decodeEndTime;
    std::shared_ptr<CustomAvFrameData> customAvFrameData;
    std::unique_ptr<Decoder> decoder;
    // Held by the decoder thread around the record attachment and each Decode.
    std::mutex decoderMutex;
    ImageConvert imageConvert;
    uint32_t framesPerLoop = 30;
    uint32_t packetInterval = 33000;  // microseconds
    double millisecondsPerSecond = 1000.0;
};

} // namespace tarnview

#endif
