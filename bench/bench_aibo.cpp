// The robot link over loopback against the stand-in: camera packets fetched
// per second, and the round trip of one value request.
#include "../tools/aibo_sim/StandInProcess.h"

#include "TyxAiboRCode.h"
#include "TyxAiboTelemetry.h"
#include "TyxYuv10.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// The stand-in is built into the program folder beside the library; the
// benchmarks live one level below the build folder.
std::string StandInProgram()
{
    if (const char* path = std::getenv("QUOL_AIBO_SIM"))
        return path;
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "run" / "bin" / "aibo_sim").string();
}

void BM_ImagePackets(benchmark::State& state)
{
    aibo_sim::StandInProcess standIn(StandInProgram(), {});
    TyxAiboTelemetry telemetry;
    if (!standIn.Started() || !telemetry.Connect(standIn.Ip())) {
        state.SkipWithError("robot stand-in not reachable");
        return;
    }
    auto packet = std::make_unique<TyxYuv10>();
    for (auto _ : state) {
        if (!telemetry.GetImageYUV10(*packet)) {
            state.SkipWithError("image fetch failed");
            break;
        }
        benchmark::DoNotOptimize(packet->yPlane[0]);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof(TyxYuv10)));
}
BENCHMARK(BM_ImagePackets)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GetIntValue(benchmark::State& state)
{
    aibo_sim::StandInProcess standIn(StandInProgram(), {});
    TyxAiboRCode rcode;
    if (!standIn.Started() || !rcode.Connect(standIn.Ip())) {
        state.SkipWithError("robot stand-in not reachable");
        return;
    }
    for (auto _ : state) {
        short value = rcode.GetIntValue("Batt_Rest");
        if (value == -999) {
            state.SkipWithError("value request failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetIntValue)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
