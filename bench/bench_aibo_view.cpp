// The stand-in's replies with and without its window (--view, offscreen):
// a motion command and a value request per round, so that every round changes
// the room and the window draws it again, and camera packets after a turn.
// The window must not slow the server's replies.
#include "../tools/aibo_sim/StandInProcess.h"
#include "StandInProgram.h"

#include "TyxAiboRCode.h"
#include "TyxAiboTelemetry.h"
#include "TyxYuv10.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

std::vector<std::string> Args(const benchmark::State& state)
{
    if (state.range(0) == 0)
        return {"--busy-ms", "0"};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return {"--busy-ms", "0", "--view"};
}

void BM_TurnThenValue(benchmark::State& state)
{
    aibo_sim::StandInProcess standIn(StandInProgram(), Args(state));
    TyxAiboRCode rcode;
    if (!standIn.Started() || !rcode.Connect(standIn.Ip())) {
        state.SkipWithError("robot stand-in not reachable");
        return;
    }
    for (auto _ : state) {
        rcode.SendCommandString("PLAY:ACTION:TURN:7");
        short value = rcode.GetIntValue("Batt_Rest");
        if (value == -999) {
            state.SkipWithError("value request failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TurnThenValue)->ArgName("view")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TurnThenImage(benchmark::State& state)
{
    aibo_sim::StandInProcess standIn(StandInProgram(), Args(state));
    TyxAiboRCode rcode;
    TyxAiboTelemetry telemetry;
    if (!standIn.Started() || !rcode.Connect(standIn.Ip()) || !telemetry.Connect(standIn.Ip())) {
        state.SkipWithError("robot stand-in not reachable");
        return;
    }
    auto packet = std::make_unique<TyxYuv10>();
    for (auto _ : state) {
        rcode.SendCommandString("PLAY:ACTION:TURN:7");
        if (!telemetry.GetImageYUV10(*packet)) {
            state.SkipWithError("image fetch failed");
            break;
        }
        benchmark::DoNotOptimize(packet->yPlane[0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TurnThenImage)->ArgName("view")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
