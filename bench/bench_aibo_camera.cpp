// The robot object's camera call over loopback against the stand-in: one
// UpdateImage fetches two packets and converts one into the ten images; and
// the conversion alone (one packet into the colour image and nine channels).
#include "../tools/aibo_sim/StandInProcess.h"
#include "StandInProgram.h"

#include "TyxAibo.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

void BM_UpdateImageLive(benchmark::State& state)
{
    aibo_sim::StandInProcess standIn(StandInProgram(), {});
    TyxAibo aibo;
    if (!standIn.Started() || !aibo.Connect(standIn.Address().c_str())) {
        state.SkipWithError("robot stand-in not reachable");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(aibo.UpdateImage());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateImageLive)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Decoder : TyxAibo {
    using TyxAibo::LiveImage;
    using TyxAibo::m_yuvPacket;
};

void BM_DecodePacket(benchmark::State& state)
{
    aibo_sim::StandInProcess standIn(StandInProgram(), {});
    TyxAiboTelemetry telemetry;
    auto decoder = std::make_unique<Decoder>();
    if (!standIn.Started() || !telemetry.Connect(standIn.Ip()) || !telemetry.GetImageYUV10(decoder->m_yuvPacket)) {
        state.SkipWithError("robot stand-in not reachable");
        return;
    }
    decoder->LiveImage(); // the first call builds the conversion table
    for (auto _ : state)
        decoder->LiveImage();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodePacket)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
