/*
 * Fills the fixed lookup tables of the evaluation and runs its per-evaluation counters. These are
 * the progress budget in milliseconds, the count of channel reports in a pass, the pass criteria,
 * and the binary search over channel counts from 1 to 14.
 */
#include "qbx_vision/evaluation/evaluate_types.h"

namespace tarnview {

EvaluateHelper::EvaluateHelper()
    : decoderNames {{DECODER_SOFTWARE, "Software Decoder"},
                    {DECODER_INTEL_HARDWARE, "Intel Hardware Decoder"},
                    {DECODER_NVIDIA_HARDWARE, "NVIDIA Hardware Decoder"}},
      decoderItemNames {{DECODER_SOFTWARE, QStringLiteral("softwareDecoderItem")},
                        {DECODER_INTEL_HARDWARE, QStringLiteral("intelHardwareDecoderItem")},
                        {DECODER_NVIDIA_HARDWARE, QStringLiteral("nvidiaHardwareDecoderItem")}},
      formatTexts {{FORMAT_1080P_30FPS, "1080p | 30 fps"}, {FORMAT_4K_30FPS, "4k | 30 fps"}},
      formatTypes {{"1080p | 30 fps", FORMAT_1080P_30FPS}, {"4k | 30 fps", FORMAT_4K_30FPS}},
      streamFileNames {{FORMAT_1080P_30FPS, "1080p_30hz_data.h265"}, {FORMAT_4K_30FPS, "4k_30hz_data.h265"}},
      stateTexts {{STATE_NOT_SUPPORTED, QString::fromUtf8("Not Supported")},
                  {STATE_NOT_EVALUATED, QString::fromUtf8("Not Evaluated")},
                  {STATE_EVALUATING, QString::fromUtf8("Evaluating\xE2\x80\xA6")}}
{
}

void EvaluateProcessData::InitProcessData(uint32_t decodeLoops, uint32_t pairCount)
{
    // Example: 3 loops over 2 pairs gives 2 × 3 × 5 × 1000 = 30000 ms of estimated progress.
    totalProgress = pairCount * decodeLoops * passesPerItem * millisecondsPerSecond;
    // With 3 loops, a pass may run (3 + 1) × 1000 = 4000 ms before it counts as timed out.
    overTimesLimit = (decodeLoops + 1U) * millisecondsPerSecond;
    currentProgress = 0;
}

void EvaluateProcessData::InitDecodeNums()
{
    decodeNums = minDecodeNums;
    lowerDecodeNums = minDecodeNums;
    // The upper bound is exclusive, so 15 keeps 14 reachable.
    upperDecodeNums = static_cast<uint16_t>(maxDecodeNums + 1U);
}

bool EvaluateProcessData::UpdateFinishedNums()
{
    // fetch_add returns the old value. With decodeNums 3, the first two reports return false and
    // the third resets the count and returns true.
    const uint16_t finished = static_cast<uint16_t>(finishedNums.fetch_add(1) + 1U);
    if (finished < decodeNums) {
        return false;
    }
    finishedNums.store(0);
    return true;
}

void EvaluateProcessData::UpdateResultData(double threadTime, double frameTime, double usage)
{
    decodeThreadTime = threadTime;
    oneFrameTime = frameTime;
    cpuUsage = usage;
}

bool EvaluateProcessData::IsEvaluatedSuccess() const
{
    // Written as "strictly below" so that a NaN measurement fails.
    if (!(decodeThreadTime < maxDecodeThreadTime)) {
        return false;
    }
    if (!(oneFrameTime < maxOneFrameTime)) {
        return false;
    }
    return cpuUsage < static_cast<double>(maxCpuUsage);
}

bool EvaluateProcessData::UpdateNextDecodeNums(bool isSuccess)
{
    if (isSuccess) {
        // Example search: from 1 (lower 1, upper 15) success gives 8; failure at 8 gives 5;
        // success gives 7; success makes lower 8, equal to upper, so the search stops. The largest
        // passing count is lower − 1 = 7.
        lowerDecodeNums = static_cast<uint16_t>(decodeNums + 1U);
    } else {
        upperDecodeNums = decodeNums;
    }
    if (lowerDecodeNums >= upperDecodeNums) {
        return false;
    }
    decodeNums = static_cast<uint16_t>(lowerDecodeNums + (upperDecodeNums - lowerDecodeNums) / 2);
    return true;
}

bool EvaluateProcessData::UpdateProgress(int& percent, int& remainingSeconds, uint32_t step)
{
    currentProgress += step;
    // Once the estimate is used up, the outputs keep their last values.
    if (currentProgress >= totalProgress) {
        return true;
    }
    // Example: 15000 of 30000 ms gives 50 percent and 15 seconds remaining.
    percent = static_cast<int>(static_cast<uint64_t>(currentProgress) * 100U / totalProgress);
    remainingSeconds = static_cast<int>((totalProgress - currentProgress) / millisecondsPerSecond);
    return false;
}

bool EvaluateProcessData::UpdateOverTimes(uint32_t step)
{
    overTimes += step;
    if (overTimes >= overTimesLimit) {
        overTimes = 0;
        return true;
    }
    return false;
}

void EvaluateProcessData::Clear()
{
    // Only the per-pass counters are reset; the search bounds and the measurements are kept.
    finishedNums.store(0);
    overTimes = 0;
}

EvaluateRecord EvaluateProcessData::GetResult() const
{
    return EvaluateRecord {decodeNums, cpuUsage, decodeThreadTime, oneFrameTime};
}

} // namespace tarnview
