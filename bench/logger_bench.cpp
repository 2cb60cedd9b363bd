// Cost of a statement below the log threshold ("QBX_TOOL_LOG_LEVEL" unset: Info), for
// the logger's two front ends, next to rosconsole's macro for the same dropped
// statement and a bare integer comparison as the floor.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <ros/console.h>

#include "common/logger.h"

namespace {

const std::string kModule = "Bench";
const std::string kText = "converted 1024 points of topic /lidar/points";

void BM_IntegerCompare(benchmark::State& state)
{
    volatile int32_t threshold = Tarn::Info;
    int32_t level = Tarn::Debug;
    for (auto _ : state) {
        bool enabled = level >= threshold;
        benchmark::DoNotOptimize(enabled);
    }
}
BENCHMARK(BM_IntegerCompare);

void BM_WriteLogBelowThreshold(benchmark::State& state)
{
    Tarn::Logger& logger = Tarn::Logger::GetInstance();
    for (auto _ : state) {
        logger.WriteLog(kModule, Tarn::Debug, kText);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WriteLogBelowThreshold);

void BM_LoggerStreamBelowThreshold(benchmark::State& state)
{
    Tarn::Logger::GetInstance();
    for (auto _ : state) {
        Tarn::LoggerStream(kModule, Tarn::Debug) << "converted " << 1024 << " points";
    }
}
BENCHMARK(BM_LoggerStreamBelowThreshold);

void BM_RosDebugBelowThreshold(benchmark::State& state)
{
    for (auto _ : state) {
        ROS_DEBUG_NAMED("Bench", "%s", kText.c_str());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RosDebugBelowThreshold);

}  // namespace

int main(int argc, char** argv)
{
    unsetenv("QBX_TOOL_LOG_LEVEL");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
