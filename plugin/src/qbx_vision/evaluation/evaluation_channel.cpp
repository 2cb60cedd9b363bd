/*
 * Runs one decoding channel of the evaluation on two threads. Initialize picks a decoder by kind,
 * copies the packets and starts them. The reader thread feeds the first framesPerLoop packets into
 * a shared queue once per loop, packetInterval microseconds apart. The decode thread takes them
 * off, decodes and times each frame, and emits DecodeThreadFinished from its own thread: false on
 * a decode failure, true after decodeLoops × framesPerLoop frames. Both threads share packetMutex,
 * isRunning and the queue. Clearing isRunning and notifying both conditions stops them, which the
 * destructor does before joining.
 */
#include "qbx_vision/evaluation/evaluation_channel.h"

#include <exception>
#include <string>
#include <system_error>

#include "common/logger.h"
#include "qbx_vision/qbx_vision_log.h"

namespace tarnview {
namespace {


double Milliseconds(DecodePerformanceEvaluate::Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

} // namespace

DecodePerformanceEvaluate::DecodePerformanceEvaluate(QObject* parent) : EvaluationChannel(parent)
{
}

DecodePerformanceEvaluate::~DecodePerformanceEvaluate()
{
    {
        std::lock_guard<std::mutex> guard(packetMutex);
        isRunning = false;
    }
    // Both threads wait on conditions that end with the stop: the reader does not have
    // to deliver the rest of its packets, so this returns at once.
    packetCondition.notify_all();
    readerCondition.notify_all();
    if (decodeThread.joinable()) {
        decodeThread.join();
    }
    if (readThread.joinable()) {
        readThread.join();
    }
}

// Kind 1 selects the QSV decoder, kind 2 the NV decoder, and any other value the software decoder;
// an uninitialised decoder yields -2.
int DecodePerformanceEvaluate::InitializeDecoder()
{
    switch (decoderType) {
    case 1:
        decoder = std::make_unique<QsvDecoder>();
        break;
    case 2:
        decoder = std::make_unique<NvDecoder>();
        break;
    default:
        decoder = std::make_unique<SoftwareDecoder>();
        break;
    }
    decoder->Initialize();
    return decoder->GetIsInitialized() ? 1 : -2;
}

bool DecodePerformanceEvaluate::Initialize(int type, const std::vector<std::vector<uint8_t>>& packets, int loops)
{
    customAvFrameData = std::make_shared<CustomAvFrameData>();
    decoderType = type;
    if (InitializeDecoder() == -2) {
        return false;
    }
    // A count of zero or below becomes 0 loops, and the reader then pushes nothing.
    decodeLoops = loops > 0 ? static_cast<uint32_t>(loops) : 0U;
    videoData = packets;
    // The reader indexes one loop's packets; a shorter list could not make a run.
    if (videoData.size() < framesPerLoop) {
        return false;
    }
    // For example, with 30 packets per loop, 3 loops make the decode thread wait for 90 frames.
    totalFrameCount = decodeLoops * framesPerLoop;
    decodedFrameCount = 0;
    decodeThreadTime = 0.0;
    lastFrameTime = 0.0;
    totalOneFrameTimes = 0.0;
    {
        std::lock_guard<std::mutex> guard(packetMutex);
        // isRunning is set before either thread starts, so neither leaves at its first check.
        isRunning = true;
    }
    auto stop = [this]() {
        std::lock_guard<std::mutex> guard(packetMutex);
        isRunning = false;
    };
    try {
        decodeThread = std::thread(&DecodePerformanceEvaluate::DecodeDataStream, this);
    } catch (const std::system_error&) {
        stop();
        LogVision(Tarn::Error,
                  "Fail to create a new thread for VideoDecoder. Release memory and "
                  "restart Tarn.");
        return false;
    }
    try {
        readThread = std::thread(&DecodePerformanceEvaluate::PushVideoData, this);
    } catch (const std::system_error&) {
        // The decode thread is already waiting on packetCondition; it has to be woken to see the
        // stop, so the destructor's join can finish.
        stop();
        packetCondition.notify_all();
        LogVision(Tarn::Error,
                  "Fail to create a new thread for VideoInput. Release memory and "
                  "restart Tarn.");
        return false;
    }
    if (!imageConvert.Initialize()) {
        stop();
        packetCondition.notify_all();
        // Both threads are running by now, so both are woken to leave.
        readerCondition.notify_all();
        return false;
    }
    return true;
}

void DecodePerformanceEvaluate::CheckDecoderDevice(std::map<int, bool>& availability)
{
    // Each probe decoder is destroyed at the end of this call; software decoding is always
    // reported as available.
    std::unique_ptr<Decoder> nvidia = std::make_unique<NvDecoder>();
    nvidia->Initialize();
    availability[2] = nvidia->GetIsInitialized();
    std::unique_ptr<Decoder> qsv = std::make_unique<QsvDecoder>();
    qsv->Initialize();
    availability[1] = qsv->GetIsInitialized();
    availability[0] = true;
}

void DecodePerformanceEvaluate::ConvertImage()
{
    imageConvert.UpdateImage();
}

void DecodePerformanceEvaluate::PushVideoData()
{
    for (uint32_t loop = 0; loop < decodeLoops; ++loop) {
        for (uint32_t i = 0; i < framesPerLoop; ++i) {
            boost::shared_ptr<custom::Video> message = boost::make_shared<custom::Video>();
            // Every loop replays the same first framesPerLoop packets.
            message->data = videoData[i];
            {
                std::lock_guard<std::mutex> guard(packetMutex);
                // The stop is checked under the lock, so nothing is pushed after isRunning is
                // cleared.
                if (!isRunning) {
                    return;
                }
                packetQueue.push_back(message);
            }
            packetCondition.notify_one();
            std::unique_lock<std::mutex> lock(packetMutex);
            // wait_for returns true only when stopped; a timeout moves on to the next packet,
            // which paces delivery at packetInterval.
            if (readerCondition.wait_for(lock, std::chrono::microseconds(packetInterval),
                                         [this] { return !isRunning; })) {
                return;
            }
        }
    }
}

void DecodePerformanceEvaluate::DecodeDataStream()
{
    try {
        while (true) {
            boost::shared_ptr<custom::Video> message;
            {
                std::unique_lock<std::mutex> lock(packetMutex);
                // A stop wins over queued packets, so packets still waiting are dropped.
                packetCondition.wait(lock, [this] { return !isRunning || !packetQueue.empty(); });
                if (!isRunning) {
                    return;
                }
                message = packetQueue.front();
                packetQueue.pop_front();
            }
            // Decoding runs outside packetMutex, so the reader can keep queuing meanwhile.
            DecodeFrame(message);
        }
    } catch (const std::exception& e) {
        LogVision(Tarn::Error, Tarn::kUnexpectedExceptionWithInfo + std::string(e.what()));
    } catch (...) {
        LogVision(Tarn::Error, Tarn::kUnexpectedException);
    }
}

void DecodePerformanceEvaluate::DecodeFrame(const boost::shared_ptr<custom::Video>& message)
{
    std::shared_ptr<YuvTextureData> texture = std::make_shared<YuvTextureData>();
    // startTime marks the first frame of a run; the counter is reset at the end of each run, so
    // every run times itself.
    if (decodedFrameCount == 0) {
        startTime = Clock::now();
    }
    int result = -1;
    {
        std::lock_guard<std::mutex> guard(decoderMutex);
        decoder->customAvFrameData = customAvFrameData;
        decodeStartTime = Clock::now();
        result = decoder->Decode(message, texture);
        decodeEndTime = Clock::now();
    }
    lastFrameTime = Milliseconds(decodeEndTime - decodeStartTime);
    totalOneFrameTimes += lastFrameTime;
    // A failure stops the reader and reports false; the decode loop then sees the stop at its next
    // wait and returns.
    if (result == -1) {
        {
            std::lock_guard<std::mutex> guard(packetMutex);
            isRunning = false;
        }
        readerCondition.notify_all();
        emit DecodeThreadFinished(false);
        return;
    }
    // Only a result of 0 hands the decoded image to the converter.
    if (result == 0) {
        imageConvert.SaveImageToCache(texture);
    }
    ++decodedFrameCount;
    if (decodedFrameCount >= totalFrameCount) {
        endTime = Clock::now();
        // Example: 90 frames done in 2700 ms over 3 loops give 900 ms per loop.
        decodeThreadTime = Milliseconds(endTime - startTime) / static_cast<double>(decodeLoops);
        decodedFrameCount = 0;
        emit DecodeThreadFinished(true);
    }
}

} // namespace tarnview
